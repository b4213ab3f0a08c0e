#pragma once
// The splash window that covers the frame's creation sequence.

#include <QImage>
#include <QWidget>

#include "platform/ui/msgtarget.h"

class CSplashWnd : public QWidget {
 public:
  static void EnableSplashScreen(bool enable);
  static void ShowSplashScreen(QWidget* parent);
  // A key or mouse press while the splash is up closes it and is consumed.
  static bool PreTranslateAppMessage(QEvent* e);
  static CSplashWnd* Current();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  explicit CSplashWnd(QWidget* parent);
  ~CSplashWnd() override;
  bool Create(QWidget* parent);
  void OnTimer();
  void Destroy();

  QImage m_bitmap;
  plat::MsgTarget m_msg;
};

// The built-in start-up picture (resource 190, 520 x 320), drawn for this project.
QImage DrawStartupPicture();
