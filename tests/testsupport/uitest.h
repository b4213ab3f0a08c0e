#pragma once
// Support for UI tests: the application object of the test program and
// helpers that drive modal dialogs and wait for the event loop.
// UI tests run under the offscreen platform (QT_QPA_PLATFORM=offscreen).

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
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

// Runs `whileOpen` on the next window that `find` returns, as soon as there
// is one (shown by the test or by the code under test, from the UI thread's
// event loop). A window still open afterwards is closed with `close`, so
// that a test that forgets to answer fails instead of hanging.
inline void OnNextWindow(std::function<QWidget*()> find, std::function<void(QWidget*)> whileOpen,
                         std::function<void(QWidget*)> close, int timeoutMs = 5000) {
  auto* poll = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  poll->setInterval(1);
  QObject::connect(poll, &QTimer::timeout, [poll, started, find, whileOpen, close, timeoutMs] {
    QWidget* window = find();
    if (!window && started->elapsed() < timeoutMs) return;
    poll->stop();
    poll->deleteLater();
    if (!window) {
      ADD_FAILURE() << "no window was shown";
      return;
    }
    whileOpen(window);
    if (find() == window && window->isVisible()) {
      ADD_FAILURE() << "the window was left open";
      close(window);
    }
  });
  poll->start();
}

// The next modal dialog (closed with its Escape answer when left open).
inline void OnNextModal(std::function<void(QWidget*)> whileOpen, int timeoutMs = 5000) {
  OnNextWindow([] { return QApplication::activeModalWidget(); }, std::move(whileOpen),
               [](QWidget* w) { QMetaObject::invokeMethod(w, "reject"); }, timeoutMs);
}

// The next popup (a menu), closed when left open.
inline void OnNextPopup(std::function<void(QWidget*)> whileOpen, int timeoutMs = 5000) {
  OnNextWindow([] { return QApplication::activePopupWidget(); }, std::move(whileOpen),
               [](QWidget* w) { w->close(); }, timeoutMs);
}

// Runs a dialog modally with `whileOpen` acting on it once it shows; returns
// the dialog's result.
template <class Dialog>
int RunModal(Dialog& dlg, const std::function<void(Dialog&)>& whileOpen) {
  OnNextModal([&dlg, whileOpen](QWidget*) { whileOpen(dlg); });
  return dlg.DoModal();
}

// A click on tab `index` of a tab control (CColorTabCtrl), as the operator
// selects a page.
template <class Tabs>
void ClickTab(Tabs* tabs, int index) {
  QMouseEvent press(QEvent::MouseButtonPress, tabs->GetItemRect(index).center(),
                    tabs->mapToGlobal(tabs->GetItemRect(index).center()), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(tabs, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, tabs->GetItemRect(index).center(),
                      tabs->mapToGlobal(tabs->GetItemRect(index).center()), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(tabs, &release);
}
