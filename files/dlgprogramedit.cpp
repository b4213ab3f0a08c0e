/*
 * Edits one program file at a time, either as a whole or, when the file is paged, one page at a
 * time. CProgramEdit is the text widget; it turns menu choices and shortcut keys into commands and
 * hands most of them to its page, CDlgProgramEdit, which owns the file, the name hold and the
 * searches. Opening claims the file's name in CWriteNames, and closing or destroying the page
 * gives it back. In pages the editor holds only the current page, so a changed page has to be
 * committed before another one is loaded. Scrolling and searching both follow that order.
 */
#include "files/dlgprogramedit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>
#include <cmath>

#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgmessage.h"
#include "control/globals.h"
#include "files/dlgfilemanage.h"
#include "files/dlgfind.h"
#include "files/filetexts.h"
#include "files/progfilemanager.h"
#include "files/writenames.h"
#include "platform/ui/controls.h"
#include "platform/ui/waitcursor.h"

namespace {

constexpr int kEditId = 1061, kNameId = 1062;
constexpr int kMsgNoFile = 40357;  // "没有打开编辑的文件不能保存!"
constexpr int kMsgSaveFailed = 42500;
constexpr int kMsgNotEncodable = 42501;
constexpr int kMsgCommitFailed = 42502;
constexpr int kMsgEndOfText = 42503;
constexpr int kMsgBeingWritten = 42942;  // a write holds the name: not opened
constexpr int kAskSave = 13;             // "是否保存文件?"
constexpr int kPageBarWidth = 17;

// What a search came to.
enum Search { kStopped = -1, kNone = 0, kFound = 1 };

using lang::Text;

// Sets the wait cursor for as long as it lives.
using plat::WaitCursor;

// Folds one UTF-16 unit at a time, so the result has the same length as the input. FindInText
// needs this: a position found in the folded copy is used as it stands in the original text.
QString Folded(const QString& s) {
  QString out(s);
  for (QChar& c : out) c = QChar(QChar::toCaseFolded(c.unicode()));
  return out;
}

// A match of n characters at p counts as a whole word when a space or a
// line break (or the start of the text) stands before it and a space or a
// line end after it.
bool WholeWordAt(const QString& text, int p, int n) {
  // Searching "G1" in "G10 X5" finds p = 0 and n = 2; the character at 2 is '0', so it is no whole
  // word. In "G1 X5" a space stands there and the match counts.
  const bool before = p == 0 || text[p - 1] == u' ' || text[p - 1] == u'\n';
  const bool after = p + n < text.size() && (text[p + n] == u' ' || text[p + n] == u'\n');
  return before && after;
}

// The context menu items of each language: (command, text) or a separator (0).
struct MenuItem {
  int command;
  int textId;
};
constexpr MenuItem kSep{0, 0};
constexpr MenuItem kUndo{kCmdUndo, 42514}, kCut{kCmdCut, 42515}, kCopy{kCmdCopy, 42516}, kPaste{kCmdPaste, 42517},
    kSelectAll{kCmdSelectAll, 42518}, kFind{kCmdFind, 42519}, kFindNext{kCmdFindNext, 42520},
    kReplace{kCmdReplace, 42521}, kSaveAndLoad{kCmdSaveAndLoad, 42522}, kQueueLoad{kCmdSaveAndQueueLoad, 42523},
    kSave{kCmdSave, 42524}, kClose{kCmdClose, 42525};

// The language decides which commands the menu offers. The shortcut keys in keyPressEvent do not
// look at it, so find and replace can be reached by key in each language.
std::vector<MenuItem> MenuItems(int language) {
  switch (language) {
    case 0:
      return {kUndo,     kSep,     kCut, kCopy,        kPaste, kSelectAll, kSep,  kFind,
              kFindNext, kReplace, kSep, kSaveAndLoad, kSave,  kSep,       kClose};
    case 2: return {kUndo, kSep, kCut, kCopy, kPaste, kSep, kSave, kQueueLoad, kSep, kClose};
    default: return {kUndo, kSep, kCut, kCopy, kPaste, kSep, kSave, kSep, kClose};
  }
}

}  // namespace

// ---- CProgramEdit ----

CProgramEdit::CProgramEdit(CDlgProgramEdit* page) : QPlainTextEdit(page), m_page(page) {
  // Both dialogs are made once and later only shown and hidden. The page's m_edit is still unset
  // while this constructor runs, so the callbacks that go to the page must not be called before it
  // returns.
  FindActions find;
  find.findNext = [this] { m_page->FindNext(); };
  find.focusEditor = [this] { setFocus(); };
  m_find = std::make_unique<CDlgFind>(find);
  FindActions replace;
  replace.findNext = [this] { m_page->FindNextForReplace(); };
  replace.replace = [this] { m_page->ReplaceOne(); };
  replace.replaceAll = [this] { m_page->ReplaceAll(); };
  replace.focusEditor = [this] { setFocus(); };
  m_replace = std::make_unique<CDlgReplace>(true, replace);
  m_find->Create();
  m_replace->Create();
}

CProgramEdit::~CProgramEdit() = default;

// Each action carries its command number as data, which contextMenuEvent hands to OnCommand. Undo,
// cut and copy are greyed by the state at this moment, so the menu has to be built anew for each
// opening.
std::unique_ptr<QMenu> CProgramEdit::BuildContextMenu() {
  auto menu = std::make_unique<QMenu>();
  const bool selection = textCursor().hasSelection();
  for (const MenuItem& item : MenuItems(g_language)) {
    if (!item.command) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(Text(item.textId));
    a->setData(item.command);
    if (item.command == kCmdUndo) a->setEnabled(document()->isUndoAvailable());
    if (item.command == kCmdCut || item.command == kCmdCopy) a->setEnabled(selection);
  }
  return menu;
}

void CProgramEdit::contextMenuEvent(QContextMenuEvent* e) {
  std::unique_ptr<QMenu> menu = BuildContextMenu();
  // A menu dismissed without a choice gives null, and then nothing is done.
  QAction* chosen = menu->exec(e->globalPos());
  if (chosen) OnCommand(chosen->data().toInt());
}

void CProgramEdit::OnCommand(int command) {
  switch (command) {
    case kCmdUndo:
      if (document()->isUndoAvailable()) undo();
      break;
    case kCmdCut: cut(); break;
    case kCmdCopy: copy(); break;
    case kCmdPaste: paste(); break;
    case kCmdSelectAll:
      selectAll();
      setFocus();
      break;
    case kCmdFind: OnFind(); break;
    case kCmdFindNext: OnFindNext(); break;
    case kCmdReplace: OnReplace(); break;
    case kCmdSaveAndLoad: m_page->SaveAndLoad(); break;
    case kCmdSaveAndQueueLoad: m_page->SaveAndQueueLoad(); break;
    case kCmdSave: m_page->Save(); break;
    case kCmdClose: OnClose(); break;
    default: break;
  }
}

// Hides the other dialog first, so that find and replace are not open together, and offers the
// selected text as the search text. OnReplace does the same the other way round.
void CProgramEdit::OnFind() {
  m_replace->hide();
  m_find->ShowWith(textCursor().selectedText());
}

void CProgramEdit::OnReplace() {
  m_find->hide();
  m_replace->ShowWith(textCursor().selectedText());
}

// Searches only the text now in the editor, from the end of the selection. Unlike the page's
// FindNext it turns no page and asks nothing at the end: without a match the selection is just
// dropped.
void CProgramEdit::OnFindNext() {
  QTextCursor c = textCursor();
  const QString text = QString::fromStdU16String(m_page->EditText());
  const QString what = m_find->SearchText();
  const int p = CDlgProgramEdit::FindInText(text, what, c.selectionEnd(), m_find->WholeWord(), m_find->MatchCase());
  if (p < 0) {
    c.clearSelection();
  } else {
    c.setPosition(p);
    c.setPosition(p + static_cast<int>(what.size()), QTextCursor::KeepAnchor);
  }
  setTextCursor(c);
}

void CProgramEdit::OnClose() {
  // CloseFile asks nothing itself, so unsaved text must be settled first. A failed save keeps the
  // file open.
  if (m_page->SettleBeforeLeaving()) m_page->CloseFile();
}

void CProgramEdit::keyPressEvent(QKeyEvent* e) {
  // Ctrl together with Alt is left to the editor, because AltGr can arrive as that pair when a
  // character is typed.
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) && !(e->modifiers() & Qt::AltModifier);
  if (ctrl && e->key() == Qt::Key_S) return OnCommand(kCmdSave);
  if (ctrl && e->key() == Qt::Key_F) return OnCommand(kCmdFind);
  if (ctrl && e->key() == Qt::Key_H) return OnCommand(kCmdReplace);
  if (e->key() == Qt::Key_F3 && e->modifiers() == Qt::NoModifier) return OnCommand(kCmdFindNext);
  QPlainTextEdit::keyPressEvent(e);
}

void CProgramEdit::wheelEvent(QWheelEvent* e) {
  if (!m_page->m_file.Paged()) return QPlainTextEdit::wheelEvent(e);
  // In pages one wheel event is one step of OnPagedScroll, whatever its delta, so that reaching
  // the end of the text can turn the page.
  m_page->OnPagedScroll(e->angleDelta().y() > 0 ? 0 : 1, 0);
  e->accept();
}

// ---- CDlgProgramEdit ----

CDlgProgramEdit::CDlgProgramEdit(QWidget* parent) : CDialog(parent) {
  m_edit = new CProgramEdit(this);
  plat::SetDlgCtrlID(m_edit, kEditId);
  m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_name = new QLabel(this);
  plat::SetDlgCtrlID(m_name, kNameId);
  m_pageBar = new QScrollBar(Qt::Vertical, this);
  // The bar stands for the whole file in thousandths, not for lines or bytes; UpdatePageBar and
  // code 5 of OnPagedScroll both count on 1000 being its end.
  m_pageBar->setRange(0, 1000);
  m_pageBar->setPageStep(1);
  m_pageBar->hide();
  connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
    // Text put in by ShowText also raises textChanged; m_showing keeps it from marking the file as
    // changed.
    if (!m_showing) m_file.MarkChanged();
  });
  connect(m_edit->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdatePageBar(); });
  // actionTriggered reports the operator's steps and not a setValue from UpdatePageBar. A drag
  // falls to the default case, so no page is loaded until the slider is released.
  connect(m_pageBar, &QScrollBar::actionTriggered, this, [this](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: return OnPagedScroll(0, 0);
      case QAbstractSlider::SliderSingleStepAdd: return OnPagedScroll(1, 0);
      case QAbstractSlider::SliderPageStepSub: return OnPagedScroll(2, 0);
      case QAbstractSlider::SliderPageStepAdd: return OnPagedScroll(3, 0);
      default: return;
    }
  });
  connect(m_pageBar, &QScrollBar::sliderReleased, this, [this] { OnPagedScroll(5, m_pageBar->sliderPosition()); });
}

CDlgProgramEdit::~CDlgProgramEdit() {
  Msg().Close();
  // Without this the name would stay claimed after the page is gone, and no write could take it.
  if (!m_editHold.empty()) CWriteNames::Instance().EndEdit(m_editHold);
}

bool CDlgProgramEdit::OnInitDialog() {
  resize(DlgUnits(0, 0, 376, 254).size());
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(20);
  font.setBold(g_language == 2);
  m_edit->setFont(font);
  m_name->setFont(font);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF7));
  setPalette(pal);
  LayoutControls();
  return true;
}

void CDlgProgramEdit::resizeEvent(QResizeEvent* e) {
  CDialog::resizeEvent(e);
  LayoutControls();
}

// The edit fills the page below the name line; in pages the scroll bar
// that moves through the whole file stands at its right.
void CDlgProgramEdit::LayoutControls() {
  const QRect name = DlgUnits(12, 4, 348, 10);
  m_name->setGeometry(name.x(), name.y(), std::max(width() - name.x() - 8, 10), name.height() + 6);
  const QRect edit = DlgUnits(10, 16, 361, 237);
  QRect area(edit.x(), edit.y(), std::max(width() - edit.x() - 7, 50), std::max(height() - edit.y() - 2, 50));
  // The page bar takes its 17 pixels from the text: an area 400 wide leaves 383 for the editor.
  // The editor's own bar is hidden then, but its value still tells OnPagedScroll where the text
  // stands.
  if (m_file.Paged()) {
    m_pageBar->setGeometry(area.right() - kPageBarWidth + 1, area.y(), kPageBarWidth, area.height());
    area.setWidth(area.width() - kPageBarWidth);
  }
  m_edit->setGeometry(area);
  m_pageBar->setVisible(m_file.Paged());
  m_edit->setVerticalScrollBarPolicy(m_file.Paged() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

QString CDlgProgramEdit::FileNameText() const { return m_name->text(); }

std::u16string CDlgProgramEdit::EditText() const {
  // The raw text has one separator character per line break, swapped here for one '\n'. Positions
  // in the result therefore equal cursor positions, which the searches use to set the selection.
  QString raw = m_edit->document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, u'\n');
  return raw.toStdU16String();
}

void CDlgProgramEdit::ShowText(const std::u16string& text) {
  // setPlainText raises textChanged before it returns, so the flag has to enclose the call. It
  // also clears the undo history, so undo does not reach back past a page turn.
  m_showing = true;
  m_edit->setPlainText(QString::fromStdU16String(text));
  m_showing = false;
}

bool CDlgProgramEdit::Ask(int messageNo) {
  // The message number travels through a global and must be set before the dialog is made.
  g_messageDlgNo = messageNo;
  CDlgMessage ask(this);
  return ask.DoModal() == IDOK;
}

// True for Ok only; each other result is told in a box. failedTextId is used for a failed write
// alone, so that a save and a page commit can name different failures.
bool CDlgProgramEdit::Report(CProgramEditFile::Result r, int failedTextId) {
  switch (r) {
    case CProgramEditFile::Result::Ok: return true;
    case CProgramEditFile::Result::NotOpen: ShowMsgBox(Text(kMsgNoFile), this); return false;
    case CProgramEditFile::Result::NotEncodable: ShowMsgBox(Text(kMsgNotEncodable), this); return false;
    case CProgramEditFile::Result::WriteFailed: ShowMsgBox(Text(failedTextId), this); return false;
  }
  return false;
}

bool CDlgProgramEdit::EditFile(const std::string& cePath) {
  if (m_file.IsOpen() && !SettleBeforeLeaving()) return false;
  // A write on its way to the name would replace the file under the
  // editor, and the editor's save would then overwrite what it wrote:
  // while it runs the file is not opened, and while the editor has it no
  // write takes its name.
  if (!CWriteNames::Instance().BeginEdit(cePath)) {
    ShowMsgBox(Text(kMsgBeingWritten), this);
    return false;
  }
  WaitCursor wait;
  // When the open fails only the new claim is given back; the hold on the previous file stays.
  // That one is released further down, once the new file is open.
  if (!m_file.Open(cePath)) {
    CWriteNames::Instance().EndEdit(cePath);
    return false;
  }
  if (!m_editHold.empty()) CWriteNames::Instance().EndEdit(m_editHold);
  m_editHold = cePath;
  // For \PROG\A1.NC the last backslash is at 5, so the label shows A1.NC; a path without one is
  // shown whole.
  const size_t slash = cePath.find_last_of('\\');
  m_name->setText(QString::fromStdString(slash == std::string::npos ? cePath : cePath.substr(slash + 1)));
  ShowText(m_file.Text());
  // Needed after each open, since the new file may be paged where the last one was not, and the
  // page bar comes or goes with that.
  LayoutControls();
  UpdatePageBar();
  m_edit->FindDialog()->SearchBox()->clear();
  if (m_host) m_host->PageFrame().m_strProgramName = cePath;
  return true;
}

bool CDlgProgramEdit::Save() {
  // Unchanged text counts as saved and nothing is written, even with no file open. This test comes
  // first, so the message about a missing file appears only when there is text to lose.
  if (!m_file.Modified()) return true;
  if (!m_file.IsOpen()) return Report(CProgramEditFile::Result::NotOpen, kMsgNoFile);
  WaitCursor wait;
  return Report(m_file.Save(EditText()), kMsgSaveFailed);
}

bool CDlgProgramEdit::SettleBeforeLeaving() {
  if (!m_file.Modified()) return true;
  // True means the text may be left: it was unchanged, the operator declined to save, or the save
  // succeeded. A failed save gives false, and the caller must stay.
  return !Ask(kAskSave) || Save();
}

void CDlgProgramEdit::CloseFile() {
  // Drops the text without asking, so callers save or settle first. The name is given back only
  // after the file is closed.
  m_file.Close();
  if (!m_editHold.empty()) CWriteNames::Instance().EndEdit(m_editHold);
  m_editHold.clear();
  ShowText(std::u16string());
  m_name->clear();
  if (m_host) m_host->PageFrame().m_strProgramName.clear();
  LayoutControls();
}

void CDlgProgramEdit::SaveAndLoad() {
  // What could not be saved stays open: loading would machine another text.
  if (!m_file.IsOpen() || !Save()) return;
  // With 0 here nothing is loaded and a message is shown instead. The file is closed at the end in
  // this case too, as it is after a failed load.
  if (g_importAndLoadPending == 0) {
    ShowMsgBox(Text(kMsgImportAndLoad), this);
  } else if (m_host) {
    // Set to 2 before the load; a failed load turns it to -1, while a successful one goes on to
    // FinishPageLoad.
    g_importAndLoadPending = 2;
    CProgFileManager& files = m_host->ProgFiles();
    bool loaded = false;
    {
      WaitCursor wait;
      // Only a result of 1 counts as loaded. The readers are closed either way, and the wait
      // cursor ends with this block, before the steps that follow the load.
      loaded = files.LoadEditedProgram(m_file.Path(), files.CurrentFolder()) == 1;
      files.CloseReaders();
    }
    if (loaded) {
      FinishPageLoad(*m_host);
    } else {
      g_importAndLoadPending = -1;
    }
  }
  CloseFile();
}

void CDlgProgramEdit::SaveAndQueueLoad() {
  if (!m_file.IsOpen() || !Save()) return;
  if (g_importAndLoadPending == 0) {
    ShowMsgBox(Text(kMsgImportAndLoad), this);
    return;
  }
  // The whole path: the monitor loads this file, whatever folder the file
  // page shows by then.
  g_pendingLoadPath = m_file.Path();
  // Raised after the path is in place, so that the flag does not announce an older path.
  g_loadPending = 1;
  CloseFile();
}

// ---- Pages ----

bool CDlgProgramEdit::CommitIfModified() {
  // True means the page may be replaced. Whole files and unchanged pages pass at once; a failed
  // commit is reported here, so callers just stop.
  if (!m_file.Paged() || !m_file.PageModified()) return true;
  WaitCursor wait;
  return Report(m_file.CommitPage(EditText()), kMsgCommitFailed);
}

// Replaces the editor's text, so a changed page must go through CommitIfModified first. When the
// load fails the shown text stays.
bool CDlgProgramEdit::LoadPageShown(uint32_t page) {
  if (!m_file.LoadPage(page)) return false;
  ShowText(m_file.Text());
  UpdatePageBar();
  return true;
}

void CDlgProgramEdit::UpdatePageBar() {
  if (!m_file.Paged() || m_file.FileLength() == 0) return;
  const QScrollBar* lines = m_edit->verticalScrollBar();
  // Example: the page covers bytes 65536 to 131072 of 262144 and the text is scrolled halfway.
  // Then within is 0.5, at is 98304 and the bar goes to 375. A text that does not scroll counts as
  // being at its start, which also avoids a division by zero.
  const double within = lines->maximum() > 0 ? double(lines->value()) / lines->maximum() : 0.0;
  const double at = m_file.PageStart() + within * double(m_file.PageEnd() - m_file.PageStart());
  const QSignalBlocker block(m_pageBar);
  m_pageBar->setValue(static_cast<int>(std::lround(at * 1000.0 / double(m_file.FileLength()))));
}

// Codes 0 and 1 step three lines up or down, 2 and 3 nearly a screenful, and 5 is the released
// slider, the only one that uses position.
void CDlgProgramEdit::OnPagedScroll(int code, int position) {
  if (!m_file.Paged()) return;
  QScrollBar* lines = m_edit->verticalScrollBar();
  const int lineHeight = std::max(m_edit->fontMetrics().lineSpacing(), 1);
  const int visible = std::max(m_edit->viewport()->height() / lineHeight, 1);
  auto goingUp = [&] {
    if (lines->value() > lines->minimum() || m_file.PageNumber() == 0) return;
    if (!CommitIfModified() || !LoadPageShown(m_file.PageNumber() - 1)) return;
    lines->setValue(lines->maximum());
  };
  auto goingDown = [&] {
    if (lines->value() < lines->maximum() || m_file.PageNumber() >= m_file.LastPage()) return;
    if (CommitIfModified()) LoadPageShown(m_file.PageNumber() + 1);
  };
  switch (code) {
    case 0: lines->setValue(lines->value() - 3); return goingUp();
    case 1: lines->setValue(lines->value() + 3); return goingDown();
    // One line less than fits, so that a line stays in view across the step: with 20 visible lines
    // it moves by 19.
    case 2: lines->setValue(lines->value() - (visible - 1)); return goingUp();
    case 3: lines->setValue(lines->value() + (visible - 1)); return goingDown();
    case 5: {
      // The commit comes before FileLength is read, so the target is worked out from the file as
      // it stands after the commit.
      if (!CommitIfModified()) return;
      if (position <= 0) {
        LoadPageShown(0);
      } else if (position >= 1000) {
        if (LoadPageShown(m_file.LastPage())) lines->setValue(lines->maximum());
      } else {
        // Position 500 in a file of 262144 bytes gives offset 131072. If its page runs from 98304
        // to 163840, the offset lies at 0.5 of the page and the text is scrolled to its middle.
        const auto offset = static_cast<uint64_t>(position * 0.001 * double(m_file.FileLength()));
        if (!LoadPageShown(m_file.PageOfOffset(offset))) return;
        // At least 1, so that an empty page does not cause a division by zero.
        const double size = double(std::max<uint64_t>(m_file.PageEnd() - m_file.PageStart(), 1));
        lines->setValue(static_cast<int>(lines->maximum() * (double(offset - m_file.PageStart()) / size)));
      }
      UpdatePageBar();
      return;
    }
    default: return;
  }
}

// ---- Searching ----

int CDlgProgramEdit::FindInText(const QString& text, const QString& what, int from, bool wholeWord, bool matchCase) {
  const int n = static_cast<int>(what.size());
  // An empty search text would match at each position, and with n = 0 the loop below could stay in
  // place forever.
  if (n == 0) return -1;
  const QString t = matchCase ? text : Folded(text);
  const QString w = matchCase ? what : Folded(what);
  // A negative start is raised to 0, because indexOf would count it from the end of the text.
  for (int p = std::max(from, 0);;) {
    p = static_cast<int>(t.indexOf(w, p));
    if (p < 0) return -1;
    if (!wholeWord || WholeWordAt(t, p, n)) return p;
    // Goes on behind the rejected match. A whole-word search for "G1" in "G10 G1 X5" rejects 0,
    // continues at 2 and returns 4.
    p += n;
  }
}

// Without a selection both positions are the cursor, so a search from end starts there.
bool CDlgProgramEdit::Selection(int* start, int* end) const {
  const QTextCursor c = m_edit->textCursor();
  *start = c.selectionStart();
  *end = c.selectionEnd();
  return c.hasSelection();
}

// Searches from the given position to the end of the file, page by page. A hit is left selected in
// the editor, which is how ReplaceAll learns where it is; after kNone the last page is the one
// shown.
int CDlgProgramEdit::SearchOn(const CDlgReplace& dlg, int from) {
  const QString what = dlg.SearchText();
  for (;;) {
    const QString text = QString::fromStdU16String(EditText());
    const int p = FindInText(text, what, from, dlg.WholeWord(), dlg.MatchCase());
    if (p >= 0) {
      QTextCursor c = m_edit->textCursor();
      c.setPosition(p);
      c.setPosition(p + static_cast<int>(what.size()), QTextCursor::KeepAnchor);
      m_edit->setTextCursor(c);
      m_edit->setFocus();
      return kFound;
    }
    if (!m_file.Paged() || m_file.PageNumber() >= m_file.LastPage()) return kNone;
    // kStopped differs from kNone so that callers do not claim the end of the text when a page
    // could not be committed or loaded.
    if (!CommitIfModified() || !LoadPageShown(m_file.PageNumber() + 1)) return kStopped;
    from = 0;
  }
}

void CDlgProgramEdit::AskEndOfText() {
  QMessageBox box(QMessageBox::Question, QString(), Text(kMsgEndOfText), QMessageBox::Ok | QMessageBox::Cancel,
                  this);
  // OK only goes back to the start of the file; the next press of the button does the searching.
  // Cancel leaves the cursor and page where the search ended.
  if (box.exec() != QMessageBox::Ok) return;
  if (m_file.Paged()) {
    if (CommitIfModified()) LoadPageShown(0);
  } else {
    QTextCursor c = m_edit->textCursor();
    c.setPosition(0);
    m_edit->setTextCursor(c);
  }
}

void CDlgProgramEdit::FindNext() {
  if (!CommitIfModified()) return;
  int start = 0, end = 0;
  Selection(&start, &end);
  // Starts behind the selection, or the current hit would be found again.
  if (SearchOn(*m_edit->FindDialog(), end) == kNone) AskEndOfText();
}

void CDlgProgramEdit::FindNextForReplace() {
  if (!CommitIfModified()) return;
  int start = 0, end = 0;
  const bool selected = Selection(&start, &end);
  // Without a selection the search begins at the top of the shown text, not at the cursor as
  // FindNext does.
  if (SearchOn(*m_edit->ReplaceDialog(), selected ? end : 0) == kNone) AskEndOfText();
}

void CDlgProgramEdit::ReplaceOne() {
  const CDlgReplace& dlg = *m_edit->ReplaceDialog();
  if (!CommitIfModified()) return;
  int start = 0, end = 0;
  int from = 0;
  // With nothing selected this only searches, so the first press finds a match and the next one
  // replaces it.
  if (Selection(&start, &end)) {
    const QString text = QString::fromStdU16String(EditText());
    from = end;
    if (!dlg.WholeWord() || WholeWordAt(text, start, end - start)) {
      const QString with = dlg.ReplaceText();
      m_edit->textCursor().insertText(with);
      if (!CommitIfModified()) return;
      // Goes on behind the inserted text: "X1" at 10 replaced by "X100" continues at 14. When the
      // whole-word test refuses the selection, from stays at its end.
      from = start + static_cast<int>(with.size());
    }
  }
  if (SearchOn(dlg, from) == kNone) AskEndOfText();
}

// Runs from the top of the page now shown to the end of the file; earlier pages are not touched.
void CDlgProgramEdit::ReplaceAll() {
  const CDlgReplace& dlg = *m_edit->ReplaceDialog();
  if (!CommitIfModified()) return;
  const QString with = dlg.ReplaceText();
  int from = 0;
  int found = kNone;
  while ((found = SearchOn(dlg, from)) == kFound) {
    const int start = m_edit->textCursor().selectionStart();
    m_edit->textCursor().insertText(with);
    // Skipping the inserted text is what ends the loop: replacing "G1" by "G1 X0" would otherwise
    // keep finding its own insertion.
    from = start + static_cast<int>(with.size());
  }
  if (found == kNone) AskEndOfText();
}
