#pragma once
// The main frame on the simulated machine with its host link: a host server
// of the test on the loopback interface, the clock bar's 100 ms timer driven
// by hand, and the file reception's pauses on a manual clock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <chrono>
#include <thread>

#include "app/mainframe.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "control/globals.h"
#include "driver/drv.h"
#include "files/netclient.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "simmachine/simmachine.h"
#include "tests/app/simframefixture.h"
#include "tests/files/nethost.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

// Polls a condition that another thread brings about; the cap only ends a
// stuck test.
template <class F>
bool Eventually(F f) {
  for (int i = 0; i < 10000; ++i) {
    if (f()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

inline QString Text(int id) { return QString::fromStdString(LangStr(id)); }

class NetFrame : public SimFrameFixture {
 protected:
  NetFrame() : SimFrameFixture(1'700'000'000'000) {}
  void SetUp() override {
    InstallMachine("\\硬盘2\\ProcessFile");
    g_netHostIp.clear();
    g_netMachineName.clear();
    g_netDataPort = 5000;
    g_netSyncPeriod = 1000;
    g_netMachineNo = 0;
  }
  void TearDown() override {
    frame.reset();
    g_netClient.Close();
    RemoveFrameAndMachine();
  }
  void Start(int language = 0) {
    StartDriverAndLanguage();
    g_language = language;
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ActivateWithTimerStopped();
    frame->m_wndClockBar->Msg().KillTimer(1);
    frame->m_wndClockBar->SetClock(&clock);
    frame->m_askConfirmation = [this](int number) {
      confirmations.push_back(number);
      return false;
    };
    frame->m_netTiming = &timing;
  }
  // One tick of the clock bar's 100 ms timer.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(100);
      frame->m_wndClockBar->Msg().Dispatch(WM_TIMER, 1, 0);
    }
    ProcessEventsUntil([] { return false; }, 2);
  }
  QString StatusLine() { return frame->GetMessageStatic()->text(); }
  // The whole screen as the operator sees it: the frame with the dialog
  // over it at its place.
  void SaveScreenWith(QWidget* dialog, const QString& name) {
    QImage screen = RenderWindow(frame.get());
    QPainter p(&screen);
    p.drawImage(dialog->pos() - frame->pos(), RenderWindow(dialog));
    p.end();
    const QString dir = QDir::cleanPath(ScreensDir());
    QDir().mkpath(dir);
    EXPECT_TRUE(screen.save(QDir(dir).filePath(name + ".png"), "PNG"));
    EXPECT_EQ(screen.size(), QSize(1024, 768));
  }
  // Every control of the dialog lies inside it, and every text fits its control.
  static void ExpectNothingClipped(QWidget* dialog) {
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(QRect(dialog->pos(), dialog->size())))
        << dialog->pos().x() << "," << dialog->pos().y();
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
      if (w->parentWidget() != dialog || !w->isVisible()) continue;
      if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w)) continue;
      EXPECT_TRUE(dialog->rect().contains(w->geometry())) << plat::GetDlgCtrlID(w);
      EXPECT_GE(w->width(), w->sizeHint().width())
          << plat::GetDlgCtrlID(w) << " " << plat::GetWindowText(w).toStdString();
    }
  }

  ManualTiming timing{clock};
  TestHost host;
  std::vector<int> confirmations;
};
