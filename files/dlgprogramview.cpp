/*
 * Shows either preview text gathered through AppendText or blocks of program lines read from a
 * message queue, both in one read-only edit. Line numbers tie the pieces together: the base and
 * end lines say which part of the program the edit holds, and a current line past the end makes
 * ScrollToCurrentLine fetch the next block before marking. ResetView must come before a new run so
 * that these numbers and the queue start together.
 */
#include "files/dlgprogramview.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "common/langstr.h"
#include "platform/system/codepage.h"
#include "platform/ui/controls.h"

CDlgProgramView::CDlgProgramView(QWidget* parent) : CDialog(parent) {
  m_edit = new QPlainTextEdit(this);
  plat::SetDlgCtrlID(m_edit, 1049);
  m_edit->setReadOnly(true);
  // One program line per row: the row arithmetic in ScrollToCurrentLine depends on it.
  m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_edit->installEventFilter(this);
  // Mouse events reach the viewport and key events the edit, so both are filtered.
  m_edit->viewport()->installEventFilter(this);
  m_queue.Open("CODESTR", {true, 0, kMessageBytes});
}

CDlgProgramView::~CDlgProgramView() {
  m_queue.Close();
  Msg().Close();
}

bool CDlgProgramView::OnInitDialog() {
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(17);
  font.setBold(true);
  m_edit->setFont(font);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF7));
  setPalette(pal);
  return true;
}

void CDlgProgramView::resizeEvent(QResizeEvent* e) {
  CDialog::resizeEvent(e);
  const QRect edit = DlgUnits(3, 0, 128, 188);
  m_edit->setGeometry(edit.x(), 0, std::max(width() - 2 * edit.x(), 10), height());
}

void CDlgProgramView::ClearText() {
  m_strText.clear();
  m_edit->clear();
}

void CDlgProgramView::AppendText(const QString& line) {
  QString t = line;
  while (t.endsWith(u'\n') || t.endsWith(u'\r')) t.chop(1);
  // The 1 is for the line feed added below. A line that would pass the limit is dropped whole,
  // though a shorter one after it may still fit.
  if (m_strText.size() + t.size() + 1 > kTextLimit) return;
  m_strText += t + u'\n';
  m_edit->setPlainText(m_strText);
}

void CDlgProgramView::ResetView(int line) {
  // Draining first matters, as it sets the end line from the current line, which is then
  // overwritten here.
  DrainLineQueue();
  m_edit->setExtraSelections({});
  m_markedLine = -1;
  m_nCurrentLine = -1;
  m_nBaseLine = m_nEndLine = line;
}

void CDlgProgramView::DrainLineQueue() {
  m_nEndLine = m_nCurrentLine + 1;
  char buffer[kMessageBytes];
  uint32_t got = 0;
  while (m_queue.Read(buffer, sizeof buffer, &got)) {
  }
}

void CDlgProgramView::ReadLineBlock() {
  QString block;
  int lines = 0;
  char buffer[kMessageBytes];
  uint32_t got = 0;
  // The count is tested before the read, so a full block leaves the next message in the queue.
  while (lines < kBlockLines && m_queue.Read(buffer, sizeof buffer, &got)) {
    // A line ends at its line feed or a NUL; a line of 100 bytes without
    // one runs on into the next message.
    std::string line;
    for (uint32_t i = 0; i < got && buffer[i] != '\0'; ++i) {
      line += buffer[i];
      if (buffer[i] == '\n') break;
    }
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') line.erase(line.size() - 2, 1);
    block += QString::fromStdString(plat::AnsiToUtf8(line));
    ++lines;
  }
  m_edit->setExtraSelections({});
  m_markedLine = -1;
  m_edit->setPlainText(block);
  m_nBaseLine = m_nEndLine;
  m_nEndLine += lines;
}

void CDlgProgramView::ScrollToCurrentLine() {
  if (m_nCurrentLine < 0) return;
  if (m_nCurrentLine > m_nEndLine) ReadLineBlock();
  // With no preview text nothing is marked, but the block has been read by now.
  if (m_strText.isEmpty()) return;
  const int index = m_nCurrentLine - m_nBaseLine - 1;
  QScrollBar* bar = m_edit->verticalScrollBar();
  const int first = bar->value();
  const int offset = index - first;
  if (offset < 0) return;
  Mark(index);
  const int lineHeight = std::max(m_edit->fontMetrics().lineSpacing(), 1);
  const int visible = std::max(m_edit->viewport()->height() / lineHeight, 1);
  // The bar counts rows: with 20 visible from row 0, row 19 stays put and row 20 scrolls to the
  // top.
  if (offset >= visible) bar->setValue(index);
}

// The red bar over the current line, drawn by the edit itself so that it
// stays through repaints.
void CDlgProgramView::Mark(int editLine) {
  // Repeated calls for one line cost nothing; code that replaces the block resets m_markedLine so
  // the bar is drawn again.
  if (m_markedLine == editLine) return;
  QList<QTextEdit::ExtraSelection> marks;
  const QTextBlock block = m_edit->document()->findBlockByNumber(editLine);
  if (block.isValid()) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(block);
    mark.format.setBackground(QColor(0xFF, 0, 0));
    mark.format.setForeground(Qt::black);
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    marks.push_back(mark);
  }
  m_edit->setExtraSelections(marks);
  m_markedLine = editLine;
}

bool CDlgProgramView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_edit->viewport() && e->type() == QEvent::MouseButtonRelease) {
    ScrollToCurrentLine();
  } else if (watched == m_edit && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Alt+J, or J without a handler, goes on to the base class.
    if (!(k->modifiers() & Qt::AltModifier) && k->key() == Qt::Key_J && m_onManualKey) {
      m_onManualKey();
      return true;
    }
  }
  return CDialog::eventFilter(watched, e);
}
