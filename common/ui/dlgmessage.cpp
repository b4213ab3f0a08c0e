/*
 * Asks a numbered question with OK and Cancel. The caller sets g_messageDlgNo, and the name
 * globals the question uses, before the dialog opens; OnInitDialog reads them once. The number
 * selects a table row whose pieces, string ids and inserted names, are joined into one text. The
 * window is then laid out around that text, and the button pressed becomes the modal result.
 */
#include "common/ui/dlgmessage.h"

#include <QLabel>
#include <QPushButton>
#include <array>

#include "common/langstr.h"
#include "platform/ui/controls.h"

// Selects the row of kQuestions by its number field; changing it after the dialog has opened does
// not alter the text shown.
int g_messageDlgNo = 0;
QString g_msgFileName;
QString g_msgFileFolder;
QString g_msgOverwriteName;
QString g_msgDeleteName;
QString g_msgIoName;

namespace {

// Pieces of a question: string ids, or one of these.
enum Piece : int {
  // Zero on purpose: the unused places of a row's array are zero-filled and so end the row. The
  // inserted pieces are negative to stay apart from string ids, which are positive.
  kEnd = 0,
  kFileName = -1,
  kFileFolder = -2,
  kOverwriteName = -3,
  kDeleteName = -4,
  kIoName = -5,
  kToolText = -6,
  kLetterX = -7,
  kLetterY = -8,
};

constexpr int kMessageCaption = 40466;

struct Question {
  int number;
  int caption;
  // At most six pieces; a row that fills all six needs no kEnd.
  std::array<int, 6> pieces;
};

// Rows are found by number, not by position, so gaps are allowed: 52 and 53 have no row. With tool
// selection 12, question 47 reads as text 40898, "T12", text 40899, "X", text 40900.
constexpr Question kQuestions[] = {
    {0, kMessageCaption, {40272}},
    {1, kMessageCaption, {40273}},
    {2, kMessageCaption, {40274}},
    {3, kMessageCaption, {40275}},
    {4, kMessageCaption, {40309}},
    {5, kMessageCaption, {40309}},
    {6, kMessageCaption, {40309}},
    {7, kMessageCaption, {40309}},
    {8, kMessageCaption, {40286}},
    {9, kMessageCaption, {40302}},
    {10, kMessageCaption, {40228}},
    {11, kMessageCaption, {40228}},
    {12, kMessageCaption, {40228}},
    {13, kMessageCaption, {40346}},
    {14, 40215, {40214}},
    {15, 40231, {40232}},
    {16, 40217, {40217}},
    {17, 40221, {40221}},
    {18, 40239, {40433}},
    {19, kMessageCaption, {40250, kFileName, 40257}},
    {20, 40239, {40237, kFileFolder, kFileName, 40238}},
    {21, kMessageCaption, {40593, kOverwriteName, 40257}},
    {22, 40239, {40433}},
    {23, 40239, {40237, kDeleteName, 40238}},
    {24, kMessageCaption, {40309}},
    {25, kMessageCaption, {40489}},
    {26, kMessageCaption, {40529}},
    {27, kMessageCaption, {40528}},
    {28, kMessageCaption, {40532}},
    {29, kMessageCaption, {40533}},
    {30, kMessageCaption, {40534}},
    {31, kMessageCaption, {40535}},
    {32, kMessageCaption, {40536}},
    {33, kMessageCaption, {40552}},
    {34, kMessageCaption, {40556}},
    {35, kMessageCaption, {40559}},
    {36, kMessageCaption, {40319, kFileName, 40257}},
    {37, kMessageCaption, {40594}},
    {38, kMessageCaption, {40596}},
    {39, kMessageCaption, {40597}},
    {40, kMessageCaption, {40615}},
    {41, kMessageCaption, {40618}},
    {42, kMessageCaption, {40619}},
    {43, kMessageCaption, {40814}},
    {44, 40232, {40226}},
    {45, kMessageCaption, {40847, kIoName, 40848}},
    {46, kMessageCaption, {40881}},
    {47, kMessageCaption, {40898, kToolText, 40899, kLetterX, 40900}},
    {48, kMessageCaption, {40898, kToolText, 40899, kLetterY, 40900}},
    {49, kMessageCaption, {40906}},
    {50, kMessageCaption, {40907}},
    {51, kMessageCaption, {41008}},
    {54, kMessageCaption, {41081}},
    {55, kMessageCaption, {41082}},
    {56, kMessageCaption, {41097}},
};

QString Lang(int id, int language) { return QString::fromStdString(LoadLangString(id, language)); }

QString PieceText(int piece, int language) {
  switch (piece) {
    case kFileName: return g_msgFileName;
    case kFileFolder: return g_msgFileFolder;
    case kOverwriteName: return g_msgOverwriteName;
    case kDeleteName: return g_msgDeleteName;
    case kIoName: return g_msgIoName;
    // Read when the text is built, so a later tool change does not show in an open question.
    case kToolText: return QStringLiteral("T%1").arg(g_toolSelection.load());
    case kLetterX: return QStringLiteral("X");
    case kLetterY: return QStringLiteral("Y");
    // Whatever is not one of the special pieces is taken as a string id.
    default: return Lang(piece, language);
  }
}

}  // namespace

// Both pointers must be valid, as they are written before the search. A number without a row
// returns false and leaves the default caption and an empty question.
bool GetMessageDlgTexts(int number, int language, QString* caption, QString* question) {
  *caption = QStringLiteral("消息");
  question->clear();
  for (const Question& q : kQuestions) {
    if (q.number != number) continue;
    *caption = Lang(q.caption, language);
    for (int piece : q.pieces) {
      if (piece == kEnd) break;
      *question += PieceText(piece, language);
    }
    return true;
  }
  return false;
}

CDlgMessage::CDlgMessage(QWidget* parent) : CDlgCom(kMessageDlgTemplate, parent) {
  // CDlgCom counts this dialog in g_dialogOpen.
  setWindowTitle(QStringLiteral("消息"));
  // The label and buttons are children of the dialog, which deletes them. Their places and final
  // texts come in OnInitDialog.
  m_question = new QLabel(this);
  plat::SetDlgCtrlID(m_question, kMessageTextId);
  m_question->setTextFormat(Qt::PlainText);
  m_question->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_question->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  m_ok = new QPushButton(QStringLiteral("确定"), this);
  plat::SetDlgCtrlID(m_ok, kMessageOkId);
  // Makes Enter choose OK.
  m_ok->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("取消"), this);
  plat::SetDlgCtrlID(m_cancel, kMessageCancelId);
  connect(m_ok, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
}

CDlgMessage::~CDlgMessage() = default;

bool CDlgMessage::OnInitDialog() {
  // Fonts are set before anything is measured, since the label's and buttons' sizes below depend
  // on them.
  if (g_language == 2) {
    m_question->setFont(g_uiFont);
    m_ok->setFont(g_uiFont);
    m_cancel->setFont(g_uiFont);
  }
  m_ok->setText(Lang(40674, g_language));
  m_cancel->setText(Lang(40675, g_language));
  QString caption, question;
  // The result is not tested: a number without a row shows an empty question under the default
  // caption.
  GetMessageDlgTexts(g_messageDlgNo, g_language, &caption, &question);
  // Must come before TitleBarMinWidth below, which measures the window title.
  setWindowTitle(caption);

  // Template 190: a 151 x 53 unit window, the question at (10, 4) 134 x 26,
  // OK at (19, 33) and Cancel at (77, 33), 55 x 14 each. Long questions
  // (Russian, Vietnamese, long file names) widen the window and then make
  // the question taller, so that every word shows.
  const QRect window = DlgUnits(0, 0, 151, 53);
  const QRect textRect = DlgUnits(10, 4, 134, 26);
  const QRect okRect = DlgUnits(19, 33, 55, 14);
  const QRect cancelRect = DlgUnits(77, 33, 55, 14);
  // The space left and right of the question together; it is taken off the title bar's minimum and
  // added back for the window width.
  const int margins = textRect.left() + (window.right() - textRect.right());
  const QSize minText(std::max(textRect.width(), TitleBarMinWidth() - margins), textRect.height());
  const QSize text = plat::FitLabelText(m_question, question, minText, 520);
  m_question->setGeometry(QRect(textRect.topLeft(), text));

  const int width = margins + text.width();
  // Extra height of the question over the template; the buttons move down and the window grows by
  // the same amount.
  const int grow = text.height() - textRect.height();
  // The two buttons stay side by side in the middle, as in the template.
  int buttonWidth = okRect.width();
  // Both buttons take the width of the wider label plus 16 pixels, but never less than the
  // template's.
  for (QPushButton* b : {m_ok, m_cancel})
    buttonWidth = std::max(buttonWidth, QFontMetrics(b->font()).horizontalAdvance(b->text()) + 16);
  // right() is the last pixel inside the rectangle, hence the 1 taken off.
  const int gap = cancelRect.left() - okRect.right() - 1;
  // With width 300, buttons of 80 and a gap of 10, OK starts at 65 and Cancel at 155, leaving 65
  // on the right as well.
  const int left = (width - (2 * buttonWidth + gap)) / 2;
  m_ok->setGeometry(left, okRect.top() + grow, buttonWidth, okRect.height());
  m_cancel->setGeometry(left + buttonWidth + gap, okRect.top() + grow, buttonWidth, okRect.height());
  // The window rectangle starts at 0, so its bottom plus 1 is the template height.
  setFixedSize(width, window.bottom() + 1 + grow);
  return true;
}
