// The program text page: the line blocks it reads from the "CODESTR" queue
// and the red mark on the current line, on its own with the test writing
// the queue, and following a whole run on the simulated machine.

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <fstream>

#include "app/pageswitch.h"
#include "files/dlgprogramview.h"
#include "tests/app/runfixture.h"

namespace {

QString EditLine(CDlgProgramView& page, int line) { return page.Edit()->document()->findBlockByNumber(line).text(); }

class ProgramViewQueue : public ::testing::Test {
 protected:
  ProgramViewQueue() { writer.Open("CODESTR", {false, 0, 100}); }
  void Send(const std::string& line) { ASSERT_TRUE(writer.Write(line.data(), static_cast<uint32_t>(line.size()))); }
  CDlgProgramView page;
  plat::MsgQueue writer;
};

TEST_F(ProgramViewQueue, BlocksFollowTheCurrentLineAndTheMarkSitsOnIt) {
  page.Create();
  page.resize(200, 306);
  page.AppendText("N1 preview\r\n");
  page.ResetView(0);
  page.SetBufferEndLine(0);
  for (int i = 1; i <= 320; ++i) Send("N" + std::to_string(i) + " G1 X1\r\n");

  struct Step {
    int current;
    int base, end;  // the block the edit holds afterwards
    int marked;     // edit line of the mark, -1 none
  } steps[] = {
      {1, 0, 150, 0},                          // the first block: lines 1..150
      {40, 0, 150, 39},                        // out of view: scrolled to the top
      {150, 0, 150, 149}, {151, 150, 300, 0},  // the next block
      {120, 150, 120, 0},                      // the program went back: no block read, nothing drawn
      {121, 120, 140, 0},                      // past the end line again: the 20 lines left
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.current);
    if (s.current < page.CurrentLine()) page.SetBufferEndLine(s.current);
    page.SetCurrentLine(s.current);
    page.ScrollToCurrentLine();
    EXPECT_EQ(page.BaseLine(), s.base);
    EXPECT_EQ(page.EndLine(), s.end);
    if (s.current > s.base) {
      EXPECT_EQ(page.MarkedLine(), s.marked);
      EXPECT_EQ(EditLine(page, page.MarkedLine()),
                QString("N%1 G1 X1").arg(s.current + (s.current == 121 ? 180 : 0)));
      EXPECT_EQ(page.Edit()->verticalScrollBar()->value() <= s.marked, true);
    }
  }
}

TEST_F(ProgramViewQueue, MessagesEndAtLineFeedOrNulLongLinesRunOnAndNothingIsMarkedWithoutAProgram) {
  page.Create();
  page.ResetView(0);
  Send(std::string(100, 'A'));  // exactly 100 bytes without a line end: the next follows directly
  Send("B\n");
  Send(std::string("C\0junk", 6));
  Send("(\xD6\xD0)\n");  // GBK text is shown as such
  page.SetCurrentLine(1);
  page.ScrollToCurrentLine();
  EXPECT_EQ(page.EndLine(), 4);
  EXPECT_EQ(page.Edit()->toPlainText(), QString(100, 'A') + "B\nC" + QString::fromUtf8("(中)\n"));
  // No program loaded: the block is read, no bar is drawn.
  EXPECT_EQ(page.MarkedLine(), -1);
  // A reset drains what is waiting.
  Send("N9\n");
  page.ResetView(0);
  page.AppendText("G0 X1");
  page.SetCurrentLine(1);
  page.ScrollToCurrentLine();
  EXPECT_EQ(page.EndLine(), 0);
}

// A run on the simulated machine: the machine writes every line it takes,
// the page marks the line the machine reports, on every tick of the monitor.
class ProgramViewRun : public RunFrame {
 protected:
  void Machine(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 20) {
      clock.Advance(20);
      frame->OnMachineTick();
    }
  }
};

TEST_F(ProgramViewRun, TheTextPageFollowsARunThroughTheQueue) {
  Start();
  overlay->Set([](StatusOverlay& o) { o.inputClear = 0; });
  std::string program = "%\nG90G54G17\nM3S12000\n";
  for (int i = 1; i <= 360; ++i) program += "N" + std::to_string(i) + " G1 X" + std::to_string(i % 2) + " F6000\n";
  program += "M5\nM30\n";
  const std::string folder = frame->m_progFiles.CurrentFolder();
  std::ofstream(root.host(folder + "lines.nc"), std::ios::binary) << program;
  ASSERT_EQ(frame->m_progFiles.LoadSelectedProgram("lines.nc", folder), 1);
  CDlgProgramView& page = *frame->m_dlgProgramView;
  EXPECT_TRUE(page.Edit()->toPlainText().startsWith("%\nG90G54G17\nM3S12000\nN1 G1 X1 F6000\n"));
  SelectModePage(0, frame.get());
  Machine(100);

  frame->m_wndMainToolBar->Button(1556)->click();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
  int checked = 0, blocks = 0, lastEnd = 0;
  bool pictured = false;
  for (int i = 0; i < 4000 && frame->m_runCtl.m_nRunState == RunState::AutoRun; ++i) {
    Machine(20);
    const int line = g_currentLine;
    if (line <= 0 || page.CurrentLine() != line) continue;
    // The marked line is the line the machine runs, as the program has it.
    ASSERT_GE(page.MarkedLine(), 0) << line;
    EXPECT_EQ(page.BaseLine() + page.MarkedLine() + 1, line);
    const std::string expected = line <= 3 ? std::string() : "N" + std::to_string(line - 3) + " ";
    if (line > 3 && line <= 363) {
      EXPECT_TRUE(EditLine(page, page.MarkedLine()).startsWith(QString::fromStdString(expected)))
          << line << " " << EditLine(page, page.MarkedLine()).toStdString();
    }
    ++checked;
    if (page.EndLine() != lastEnd) ++blocks;
    lastEnd = page.EndLine();
    if (!pictured && line > 200) {
      SaveScreen(frame.get(), "program_view_running");
      SaveScreen(&page, "program_view_page");
      pictured = true;
    }
  }
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_GT(checked, 100);
  EXPECT_GE(blocks, 3);  // the 365 lines came in blocks of at most 150
  EXPECT_TRUE(pictured);
}

}  // namespace
