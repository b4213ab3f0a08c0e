/*
 * Tests the base dialog: its painted title bar and close box, dragging by the title strip, control
 * colours, the count of open dialogs, and messages from a worker thread. A small sample dialog
 * counts its title bar paints, which lets tests wait for a repaint without reading pixels.
 * Painting also places the close box, so tests render the window before they use its rectangle.
 * The switches for hiding and locking the box and the open count are globals shared by all
 * dialogs.
 */
#include "common/ui/dlgcom.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <thread>

#include "platform/ui/controls.h"
#include "tests/common/ui/uifixture.h"
#include "tests/testsupport/screenshot.h"

namespace {

class CDlgSample : public CDlgCom {
 public:
  CDlgSample() : CDlgCom(999, nullptr) {
    setWindowTitle(QStringLiteral("消息 Message"));
    resize(320, 140);
    m_label = new QLabel(QStringLiteral("Name"), this);
    m_label->setGeometry(20, 60, 80, 20);
    m_edit = new QLineEdit(this);
    m_edit->setGeometry(110, 58, 150, 24);
  }
  // Counts, then hands on to the base class, which does the real painting.
  void DrawCaption(QPainter& dc) override {
    ++m_barPaints;
    CDlgCom::DrawCaption(dc);
  }
  QLabel* m_label;
  QLineEdit* m_edit;
  int m_barPaints = 0;
};

using DlgCom = CommonUiTest;

TEST_F(DlgCom, TheTitleBarIsPaintedWithAndWithoutTheCloseBox) {
  for (unsigned char hide : {0, 1}) {
    // Set before the dialog is built, because a dialog that has never painted its box has an empty
    // hit rectangle.
    g_hideCloseButton = hide;
    CDlgSample dlg;
    dlg.show();
    const QImage shot = RenderWindow(&dlg);
    SaveScreen(&dlg, hide ? QStringLiteral("dlgcom_titlebar_noclose") : QStringLiteral("dlgcom_titlebar"));
    const int w = dlg.width();
    EXPECT_TRUE(IsBluish(shot.pixelColor(w / 2, 12))) << "the bar";
    EXPECT_TRUE(IsBluish(shot.pixelColor(w - 60, 20)));
    EXPECT_EQ(shot.pixelColor(w / 2, 30), QColor(0xF7, 0xF7, 0xF7)) << "the face below the bar";
    // One pure white pixel anywhere in the caption area is enough, so the check does not depend on
    // the shapes of the characters.
    bool whiteCaption = false;
    for (int x = 8; x < 80; ++x)
      for (int y = 3; y < 22; ++y) whiteCaption |= shot.pixelColor(x, y) == QColor(255, 255, 255);
    EXPECT_TRUE(whiteCaption);
    const QColor box = shot.pixelColor(w - 13, 4);  // inside the close box, above its cross
    if (hide) {
      EXPECT_TRUE(IsBluish(box));
      EXPECT_TRUE(dlg.CloseBoxRect().isEmpty()) << "a new dialog without the box has no hit rectangle";
    } else {
      EXPECT_TRUE(IsReddish(box));
      // A QRect built from two points includes both, so the box is 28 pixels wide and 25 high.
      EXPECT_EQ(dlg.CloseBoxRect(), QRect(QPoint(w - 35, 3), QPoint(w - 8, 27)));
    }
  }
  // Hiding the box later keeps the rectangle it had.
  g_hideCloseButton = 0;
  CDlgSample dlg;
  dlg.show();
  RenderWindow(&dlg);
  const QRect before = dlg.CloseBoxRect();
  g_hideCloseButton = 1;
  RenderWindow(&dlg);
  EXPECT_EQ(dlg.CloseBoxRect(), before);
}

TEST_F(DlgCom, TheCloseBoxClosesOnReleaseUnlessLocked) {
  struct Case {
    unsigned char locked;
    unsigned char hidden;
    int result;
  } cases[] = {{0, 0, IDCANCEL}, {1, 0, 42}, {0, 1, 42}};
  // 42 is the answer the test gives itself when the click has not closed the dialog, so it marks
  // the cases where the close box had no effect.
  for (const Case& c : cases) {
    g_closeBoxLocked = c.locked;
    g_hideCloseButton = c.hidden;
    {
      CDlgSample dlg;
      const int result = RunModal<CDlgSample>(dlg, [](CDlgSample& d) {
        RenderWindow(&d);  // the bar is painted, so the close box has its place
        const QPoint box(d.width() - 13, 12);
        QTest::mousePress(&d, Qt::LeftButton, {}, box);
        // The press arms the box even when it is locked; the lock only counts at the release. A
        // hidden box is not armed at all.
        EXPECT_EQ(d.IsCloseArmed(), g_hideCloseButton == 0);
        // Once armed, the box closes the dialog on release wherever the pointer is by then, here
        // far outside the box.
        QTest::mouseMove(&d, QPoint(30, 100));
        QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(30, 100));  // released elsewhere
        // Only if still open, so that 42 does not replace the IDCANCEL of a dialog that has just
        // closed.
        if (d.isVisible()) d.EndDialog(42);
      });
      EXPECT_EQ(result, c.result) << "locked " << int(c.locked) << " hidden " << int(c.hidden);
    }
    EXPECT_EQ(g_closeBoxLocked, 0) << "a closed dialog unlocks the close box";
  }
}

TEST_F(DlgCom, ThePressInTheTitleStripDragsTheWindowOnRelease) {
  CDlgSample dlg;
  dlg.show();
  dlg.move(100, 100);
  QCoreApplication::processEvents();
  // A press and release without movement puts the window on its own place.
  QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(60, 30));
  EXPECT_TRUE(dlg.IsDragging());
  // Taken after the press, so only a repaint that follows it satisfies the wait below.
  const int paints = dlg.m_barPaints;
  QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(60, 30));
  EXPECT_EQ(dlg.pos(), QPoint(100, 100));
  ASSERT_TRUE(ProcessEventsUntil([&] { return dlg.m_barPaints > paints; })) << "repainted";

  // The strip is 35 pixels high, below the 25-pixel bar too.
  QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(60, 30));
  QTest::mouseMove(&dlg, QPoint(80, 40));
  QTest::mouseMove(&dlg, QPoint(100, 55));
  EXPECT_EQ(dlg.pos(), QPoint(100, 100)) << "nothing moves before the release";
  QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(100, 55));
  // The pointer went from (60, 30) to (100, 55), which is 40 right and 25 down, added to the old
  // place (100, 100). The points are relative to the window and stay comparable because it did not
  // move in between.
  EXPECT_EQ(dlg.pos(), QPoint(140, 125));
  EXPECT_FALSE(dlg.IsDragging());

  QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(60, 100));  // below the strip
  EXPECT_FALSE(dlg.IsDragging());
  QTest::mouseMove(&dlg, QPoint(90, 120));
  QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(90, 120));
  EXPECT_EQ(dlg.pos(), QPoint(140, 125));
}

TEST_F(DlgCom, MovingTheWindowRepaintsTheBar) {
  CDlgSample dlg;
  dlg.show();
  QCoreApplication::processEvents();
  const int paints = dlg.m_barPaints;
  // The repaint comes through the event loop, so the test waits for it instead of checking at
  // once.
  dlg.move(dlg.pos() + QPoint(5, 5));
  EXPECT_TRUE(ProcessEventsUntil([&] { return dlg.m_barPaints > paints; }));
}

// The count follows showing and hiding, not construction. A dialog destroyed while visible is
// taken off too, as the inner one shows when the count falls from 2 to 1.
TEST_F(DlgCom, ControlColoursAndTheOpenDialogCount) {
  EXPECT_EQ(g_dialogOpen, 0);
  {
    CDlgSample outer;
    EXPECT_EQ(g_dialogOpen, 0) << "a dialog kept for later is not open";
    outer.show();
    EXPECT_EQ(g_dialogOpen, 1);
    {
      CDlgSample inner;
      inner.show();
      EXPECT_EQ(g_dialogOpen, 2);
    }
    EXPECT_EQ(g_dialogOpen, 1) << "the outer dialog is still open";
    outer.hide();
    EXPECT_EQ(g_dialogOpen, 0);
    outer.show();
    EXPECT_EQ(outer.m_edit->palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(outer.m_label->palette().color(QPalette::Window), QColor(0xF7, 0xF7, 0xF7));
    EXPECT_FALSE(outer.m_label->autoFillBackground()) << "texts are drawn on the face";
  }
  EXPECT_EQ(g_dialogOpen, 0);
}

// A worker that keeps reporting to a dialog the operator closes meanwhile.
TEST_F(DlgCom, AWorkerMayGoOnReportingToAClosedDialog) {
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  // Declared outside the block with the two atomics, so all three outlive the dialog.
  std::thread worker;
  {
    CDlgSample dlg;
    dlg.Msg().OnMessage(WM_USER + 7, [&dlg](WPARAM w, LPARAM) {
      dlg.m_edit->setText(QString::number(w));
      return LRESULT(w);
    });
    // The worker gets a copy of this reference and never touches the dialog itself, which may be
    // gone by the time it reports.
    const plat::MsgTargetRef ref = dlg.GetSafeHwnd();
    worker = std::thread([ref, &stop, &refused] {
      for (WPARAM i = 0; !stop; ++i) {
        const bool posted = ref.PostMessage(WM_USER + 7, i);
        const LRESULT sent = ref.SendMessage(WM_USER + 7, i);
        // Both results are needed: the handler answers with w, so the first message, with w = 0,
        // gets 0 from a live dialog too.
        if (!posted && sent == 0) ++refused;
        if (refused > 50) break;
      }
    });
    RunModal<CDlgSample>(dlg, [](CDlgSample& d) {
      // Waits until reports are arriving, so the dialog is closed in the middle of the traffic and
      // not before it begins.
      ProcessEventsUntil([&] { return d.m_edit->text().toInt() > 20; });
      d.EndDialog(IDOK);
    });
  }  // the dialog is destroyed while the worker still reports
  // Events keep being processed here while the worker runs into the closed dialog more than 50
  // times.
  ASSERT_TRUE(ProcessEventsUntil([&] { return refused > 50; }));
  stop = true;
  worker.join();
}

}  // namespace
