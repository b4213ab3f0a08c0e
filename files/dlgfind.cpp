/*
 * Builds the find and replace windows from one class and passes their button presses on to
 * callbacks. The constructor creates the edit and check boxes, OnInitDialog places them and adds
 * labels and buttons, and ShowWith brings the window up with a search text. The callbacks carry no
 * arguments, so the editor reads the text and options back through the getters. Cancelling or
 * closing hides the window, so the texts and ticks are still there at the next ShowWith.
 */
#include "files/dlgfind.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "platform/ui/controls.h"

namespace {

constexpr int kFindWhatLabel = 1621, kSearchBox = 1620, kFindNextButton = 1618, kCancelButton = 1619;
constexpr int kWholeWordBox = 1622, kMatchCaseBox = 1623;
constexpr int kReplaceLabel = 1624, kReplaceBox = 1627, kReplaceButton = 1625, kReplaceAllButton = 1626;

using lang::Text;

}  // namespace

CDlgReplace::CDlgReplace(bool replaceDialog, FindActions actions)
    : CDialog(nullptr), m_replaceDialog(replaceDialog), m_actions(std::move(actions)) {
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  m_search = new QLineEdit(this);
  plat::SetDlgCtrlID(m_search, kSearchBox);
  m_wholeWord = new QCheckBox(this);
  plat::SetDlgCtrlID(m_wholeWord, kWholeWordBox);
  m_matchCase = new QCheckBox(this);
  plat::SetDlgCtrlID(m_matchCase, kMatchCaseBox);
  // Only the replace dialog gets this box. In the find dialog m_replace stays null, so code using
  // it must check the mode or the pointer first.
  if (m_replaceDialog) {
    m_replace = new QLineEdit(this);
    plat::SetDlgCtrlID(m_replace, kReplaceBox);
  }
}

bool CDlgReplace::OnInitDialog() {
  setWindowTitle(Text(m_replaceDialog ? 42513 : 42512));
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(17);
  font.setBold(g_language == 2);
  setFont(font);
  auto label = [this](int id, int textId, QRect du) {
    auto* l = new QLabel(Text(textId), this);
    plat::SetDlgCtrlID(l, id);
    l->setGeometry(DlgUnits(du.x(), du.y(), du.width(), du.height()));
  };
  // Returns the button so that the caller can make Find Next the default one.
  auto button = [this](int id, int textId, QRect du, void (CDlgReplace::*handler)()) {
    auto* b = new QPushButton(Text(textId), this);
    plat::SetDlgCtrlID(b, id);
    b->setGeometry(DlgUnits(du.x(), du.y(), du.width(), du.height()));
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
  };
  m_wholeWord->setText(Text(42507));
  m_matchCase->setText(Text(42508));
  if (!m_replaceDialog) {
    // The layout height does not include the title bar, so CaptionHeight() is added. Without it
    // the lowest controls would lose that much room.
    resize(DlgUnits(0, 0, 265, 102).size() + QSize(0, CaptionHeight()));
    label(kFindWhatLabel, 42504, {7, 10, 60, 12});
    m_search->setGeometry(DlgUnits(70, 8, 120, 16));
    button(kFindNextButton, 42505, {200, 7, 58, 18}, &CDlgReplace::OnFindNext)->setDefault(true);
    button(kCancelButton, 42506, {200, 31, 58, 18}, &CDlgReplace::OnCancel);
    m_wholeWord->setGeometry(DlgUnits(7, 50, 120, 14));
    m_matchCase->setGeometry(DlgUnits(7, 70, 120, 14));
  } else {
    resize(DlgUnits(0, 0, 309, 114).size() + QSize(0, CaptionHeight()));
    label(kFindWhatLabel, 42504, {7, 10, 60, 12});
    m_search->setGeometry(DlgUnits(70, 8, 160, 16));
    label(kReplaceLabel, 42509, {7, 32, 60, 12});
    m_replace->setGeometry(DlgUnits(70, 30, 160, 16));
    button(kFindNextButton, 42505, {240, 7, 62, 18}, &CDlgReplace::OnFindNext)->setDefault(true);
    button(kReplaceButton, 42510, {240, 29, 62, 18}, &CDlgReplace::OnReplace);
    button(kReplaceAllButton, 42511, {240, 51, 62, 18}, &CDlgReplace::OnReplaceAll);
    button(kCancelButton, 42506, {240, 73, 62, 18}, &CDlgReplace::OnCancel);
    m_wholeWord->setGeometry(DlgUnits(7, 64, 140, 14));
    m_matchCase->setGeometry(DlgUnits(7, 84, 140, 14));
  }
  return true;
}

// Create() comes first because the rest works on the window it sets up. An empty selection keeps
// the previous search text, and selectAll then lets typing replace it at once.
void CDlgReplace::ShowWith(const QString& selected) {
  Create();
  if (!selected.isEmpty()) m_search->setText(selected);
  // Only a hidden window is centred, so calling this again while it is open leaves it where the
  // operator has moved it.
  if (m_replaceDialog && !isVisible()) {
    // The replace dialog opens in the middle of the screen.
    move(screen()->geometry().center() - rect().center());
  }
  show();
  raise();
  activateWindow();
  m_search->selectAll();
  m_search->setFocus();
}

// Also reached from OnOK. An empty std::function throws when called, so each handler tests its
// callback first.
void CDlgReplace::OnFindNext() {
  if (m_actions.findNext) m_actions.findNext();
}

void CDlgReplace::OnReplace() {
  if (m_actions.replace) m_actions.replace();
}

void CDlgReplace::OnReplaceAll() {
  if (m_actions.replaceAll) m_actions.replaceAll();
}

// The focus goes back to the editor before the window disappears.
void CDlgReplace::OnCancel() {
  if (m_actions.focusEditor) m_actions.focusEditor();
  hide();
}

void CDlgReplace::closeEvent(QCloseEvent* e) {
  // The close box hides the dialog; the replace dialog hands the focus back
  // to the editor as its Cancel does, the find dialog leaves it where it is.
  e->accept();
  if (m_replaceDialog) {
    OnCancel();
  } else {
    hide();
  }
}

QString CDlgReplace::SearchText() const { return m_search->text(); }
// The find dialog has no replacement box and gives an empty string.
QString CDlgReplace::ReplaceText() const { return m_replace ? m_replace->text() : QString(); }
bool CDlgReplace::WholeWord() const { return m_wholeWord->isChecked(); }
bool CDlgReplace::MatchCase() const { return m_matchCase->isChecked(); }
