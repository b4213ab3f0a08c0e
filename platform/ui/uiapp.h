#pragma once
// The application object of the programs with windows.
//
//   int main(int argc, char** argv) {
//     plat::UiApplication app(argc, argv);
//     ...
//     return app.exec();
//   }
//
// It runs the application-wide key filter (keyboard.h) on every event, fits
// the standard controls' fonts to their texts before they paint (textfit.h),
// maps the font faces the screens name onto installed faces (gdi.h) and sets
// the default interface font, keeps the C library's number conversions in
// the C locale, and owns the application's own message target, through
// which code without a window of its own reaches the UI thread.

#include <QApplication>
#include <functional>

#include "platform/ui/msgtarget.h"

namespace plat {

class UiApplication : public QApplication {
 public:
  UiApplication(int& argc, char** argv);
  ~UiApplication() override;

  bool notify(QObject* receiver, QEvent* e) override;

  MsgTarget& Target() { return m_target; }

  // Wraps the handling of every event: `wrapper` is given the delivery and
  // runs it, so that it may hold something for exactly as long as the event
  // is handled, nested dialogs and their events included. One wrapper; an
  // empty one delivers directly.
  using EventWrapper = std::function<bool(const std::function<bool()>& deliver)>;
  static void SetEventWrapper(EventWrapper wrapper);

 private:
  bool Deliver(QObject* receiver, QEvent* e);

  MsgTarget m_target;
};

// The handle of the application's message target; an empty handle (posts
// fail, calls return false) when no UiApplication exists. Safe from any
// thread:  plat::AppTarget().Call([&] { ... });
MsgTargetRef AppTarget();

}  // namespace plat
