#pragma once
// Support for UI tests: the application object of the test program and
// helpers that drive modal dialogs and wait for the event loop.
// UI tests run under the offscreen platform (QT_QPA_PLATFORM=offscreen).

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/ui/uiapp.h"

// One application object for the whole test program, made before the first
// test and destroyed after the last.
class UiTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "vantrel-ui-test";
    static char* argv[] = {name, nullptr};
    m_app = new plat::UiApplication(argc, argv);
  }
  void TearDown() override {
    delete m_app;
    m_app = nullptr;
  }

 private:
  plat::UiApplication* m_app = nullptr;
};

inline ::testing::Environment* const g_uiTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new UiTestEnvironment);

// Runs the event loop until `done` holds or `timeoutMs` pass; true when it
// holds.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Runs `whileOpen` on the next modal window as soon as one is shown (by the
// test or by the code under test, from the UI thread's event loop). A modal
// window still open after it is closed with Escape's answer (reject), so
// that a test that forgets to answer fails instead of hanging.
inline void OnNextModal(std::function<void(QWidget*)> whileOpen, int timeoutMs = 5000) {
  auto* poll = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  poll->setInterval(1);
  QObject::connect(poll, &QTimer::timeout, [poll, started, whileOpen, timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal && started->elapsed() < timeoutMs) return;
    poll->stop();
    poll->deleteLater();
    if (!modal) {
      ADD_FAILURE() << "no modal window was shown";
      return;
    }
    whileOpen(modal);
    if (QApplication::activeModalWidget() == modal && modal->isVisible()) {
      ADD_FAILURE() << "the modal window was left open";
      QMetaObject::invokeMethod(modal, "reject");
    }
  });
  poll->start();
}

// Runs a dialog modally with `whileOpen` acting on it once it shows; returns
// the dialog's result.
template <class Dialog>
int RunModal(Dialog& dlg, const std::function<void(Dialog&)>& whileOpen) {
  OnNextModal([&dlg, whileOpen](QWidget*) { whileOpen(dlg); });
  return dlg.DoModal();
}
