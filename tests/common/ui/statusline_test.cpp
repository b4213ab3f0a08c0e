/*
 * Checks the functions that write messages, modes, states and numbers into a frame's status
 * fields. They reach the widgets only through the IStatusFrame interface, so a small fake frame
 * can take the calls and keep the kind and level it was given. Most tests call from the UI thread
 * and read the labels at once. The last one calls from a worker, where the texts appear only after
 * the UI thread has processed its events.
 */
#include "common/ui/statusline.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <atomic>
#include <thread>

#include "common/ui/uisinkqt.h"
#include "platform/ui/controls.h"
#include "tests/common/ui/uifixture.h"
#include "tests/testsupport/screenshot.h"

namespace {

// A stand-in for the main frame: a tool bar with the three status fields and
// the icon, and an information bar with two controls.
class FakeFrame : public QWidget, public IStatusFrame {
 public:
  FakeFrame() {
    resize(760, 60);
    auto* layout = new QHBoxLayout(this);
    m_icon = new QLabel(QStringLiteral("(!)"), this);
    m_message = new QLabel(this);
    m_mode = new QLabel(this);
    m_state = new QLabel(this);
    m_info = new QWidget(this);
    auto* infoLayout = new QHBoxLayout(m_info);
    // The information bar's fields are found by these ids, not by pointer, so each label is tagged
    // with its own.
    for (int id : {1005, 1044}) {
      auto* field = new QLabel(m_info);
      plat::SetDlgCtrlID(field, id);
      infoLayout->addWidget(field);
    }
    // The casts give all elements one type, without which the range loop could not deduce its
    // list. The order sets the layout positions: state 0, mode 1, icon 2, message 3.
    for (QWidget* w : {static_cast<QWidget*>(m_state), static_cast<QWidget*>(m_mode), static_cast<QWidget*>(m_icon),
                       static_cast<QWidget*>(m_message), m_info})
      layout->addWidget(w);
    // Position 3 is the message, which takes all the spare width.
    layout->setStretch(3, 1);
  }
  QLabel* GetMessageStatic() override { return m_message; }
  QWidget* GetMessageIcon() override { return m_icon; }
  QLabel* GetModeStatic() override { return m_mode; }
  QLabel* GetRunStateStatic() override { return m_state; }
  void SetMessageKind(int kind, int level) override {
    m_kind = kind;
    m_level = level;
    // What the tool bar does with the kind: it colours the message.
    QPalette pal = m_message->palette();
    const QColor c = StatusMessageColor(kind);
    // A kind without a colour of its own yields an invalid colour; the message then falls back to
    // the frame's text colour instead of keeping the previous kind's.
    pal.setColor(QPalette::WindowText, c.isValid() ? c : palette().color(QPalette::WindowText));
    m_message->setPalette(pal);
  }
  QWidget* GetAutoInfoBar() override { return m_info; }
  plat::MsgTargetRef GetSafeHwnd() const override { return m_msg.Ref(); }

  QLabel *m_icon, *m_message, *m_mode, *m_state;
  QWidget* m_info;
  // -1 is used by no test as a kind or level, so a call that never came cannot pass for kind 0.
  int m_kind = -1;
  int m_level = -1;
  plat::MsgTarget m_msg;
};

using StatusLine = CommonUiTest;

TEST_F(StatusLine, KindsColourTheMessageAndTheNoticeHidesTheIcon) {
  ShowStatusMessage(QStringLiteral("ignored"), 1, 1, nullptr);  // no frame: nothing happens
  FakeFrame frame;
  // isVisible is false for a child of a hidden window, so the icon checks need the frame shown.
  frame.show();
  // Kind 1 leaves the icon as it was, shown or hidden, and kind 0 hides it, even when the text is
  // empty.
  struct Case {
    QString text;
    int kind;
    bool iconBefore;
    bool iconAfter;
    QColor colour;
  } cases[] = {
      {QStringLiteral("Software Limit: X \"+\" Direction Out of Limit!"), 1, true, true, QColor(255, 0, 0)},
      {QStringLiteral("Alarm"), 1, false, false, QColor(255, 0, 0)},
      {QStringLiteral("Simulating……"), 0, true, false, QColor(0, 0, 255)},
      {QString(), 0, true, false, QColor(0, 0, 255)},  // clears the message
  };
  int n = 0;
  for (const Case& c : cases) {
    // Set anew for each case, because the case before may have hidden the icon.
    frame.m_icon->setVisible(c.iconBefore);
    ShowStatusMessage(c.text, c.kind, 2, &frame);
    EXPECT_EQ(frame.m_message->text(), c.text);
    EXPECT_EQ(frame.m_kind, c.kind);
    EXPECT_EQ(frame.m_level, 2);
    EXPECT_EQ(frame.m_icon->isVisible(), c.iconAfter) << c.text.toStdString();
    EXPECT_EQ(frame.m_message->palette().color(QPalette::WindowText), c.colour);
    SaveScreen(&frame, QStringLiteral("statusline_%1").arg(n++));
  }
  EXPECT_FALSE(StatusMessageColor(2).isValid());
  ShowJogModeText(QStringLiteral("Continuous"), &frame);
  ShowMachineStateText(QStringLiteral("IDLE"), &frame);
  EXPECT_EQ(frame.m_mode->text(), QStringLiteral("Continuous"));
  EXPECT_EQ(frame.m_state->text(), QStringLiteral("IDLE"));
}

TEST_F(StatusLine, InformationBarControlsAreWrittenById) {
  FakeFrame frame;
  // Written with three decimals and rounded: 12.3456 becomes 12.346.
  SetInfoBarFloat(1005, 12.3456f, &frame);
  SetInfoBarInt(1044, -7, &frame);
  EXPECT_EQ(plat::GetDlgItemText(frame.m_info, 1005), QStringLiteral("12.346"));
  EXPECT_EQ(plat::GetDlgItemText(frame.m_info, 1044), QStringLiteral("-7"));
  // Replaces the number written to the same control before.
  SetInfoBarText(1005, QStringLiteral("G54 G01"), &frame);
  EXPECT_EQ(plat::GetDlgItemText(frame.m_info, 1005), QStringLiteral("G54 G01"));
  SetInfoBarInt(4711, 1, &frame);  // no such control: nothing happens
}

TEST_F(StatusLine, NumbersAreFormattedForDisplays) {
  EXPECT_EQ(FormatFloat(1.5f, 3), QStringLiteral("1.500"));
  // Only 3 gives that many decimals; the 2 here and the 0 below both give eight.
  EXPECT_EQ(FormatFloat(1.5f, 2), QStringLiteral("1.50000000"));
  EXPECT_EQ(FormatFloat(-0.25f, 0), QStringLiteral("-0.25000000"));
  // The nearest float is 123456.7890625, so three decimals still show the number as typed.
  EXPECT_EQ(FormatFloat(123456.789f, 3), QStringLiteral("123456.789"));
  EXPECT_EQ(FormatInt(-42), QStringLiteral("-42"));
}

TEST_F(StatusLine, WorkersReachTheStatusLineThroughTheUiThread) {
  FakeFrame frame;
  CUiSinkQt sink(&frame);
  // The sink is local to this test, so the previous one is kept and put back before the sink goes
  // out of scope.
  IUiSink* previous = SetUiSink(&sink);
  std::thread worker([&] {
    UiSink().ShowStatusMessage("Z axis is homing", 0, 1);
    // These two are called directly, not through the sink, and must also be safe to call from a
    // worker.
    ShowMachineStateText(QStringLiteral("RUNNING"), &frame);
    SetInfoBarInt(1044, 5, &frame);
  });
  // The UI thread waits here without processing events, so whatever the worker queued is still
  // undelivered at the next check.
  worker.join();
  EXPECT_TRUE(frame.m_message->text().isEmpty()) << "nothing is touched from the worker";
  // Waits for the worker's last write. The message and the state were sent before it, so they are
  // expected to be in place once the 5 has arrived.
  ASSERT_TRUE(ProcessEventsUntil([&] { return plat::GetDlgItemText(frame.m_info, 1044) == QStringLiteral("5"); }));
  EXPECT_EQ(frame.m_message->text(), QStringLiteral("Z axis is homing"));
  EXPECT_EQ(frame.m_level, 1);
  EXPECT_EQ(frame.m_state->text(), QStringLiteral("RUNNING"));
  SetUiSink(previous);
}

}  // namespace
