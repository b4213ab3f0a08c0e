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

#include "platform/ui/msgtarget.h"

namespace plat {

class UiApplication : public QApplication {
 public:
  UiApplication(int& argc, char** argv);
  ~UiApplication() override;

  bool notify(QObject* receiver, QEvent* e) override;

  MsgTarget& Target() { return m_target; }

 private:
  MsgTarget m_target;
};

// The handle of the application's message target; an empty handle (posts
// fail, calls return false) when no UiApplication exists. Safe from any
// thread:  plat::AppTarget().Call([&] { ... });
MsgTargetRef AppTarget();

}  // namespace plat
