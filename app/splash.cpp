/*
 * Shows a picture while the frame is being created and takes it away once start-up is done or a
 * key or mouse button is pressed. At most one splash is current, held in a pointer that the static
 * methods share. A 10 ms timer polls the start-up flag, so the window closes by itself only when
 * events run again.
 */
#include "app/splash.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "control/globals.h"
#include "common/datapaths.h"
#include "platform/system/cefs.h"
#include "platform/system/files.h"
#include "platform/ui/resources.h"

namespace {
CSplashWnd* g_splashWnd = nullptr;
}

QImage DrawStartupPicture() {
  QImage img(520, 320, QImage::Format_RGB888);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 320);
  g.setColorAt(0, QColor(20, 60, 120));
  g.setColorAt(1, QColor(5, 20, 50));
  p.fillRect(img.rect(), g);
  p.setPen(QColor(230, 240, 255));
  QFont f("DejaVu Sans", 40, QFont::Bold);
  p.setFont(f);
  p.drawText(img.rect().adjusted(0, -30, 0, 0), Qt::AlignCenter, "Vantrel");
  p.setFont(QFont("DejaVu Sans", 12));
  p.drawText(img.rect().adjusted(0, 80, 0, 0), Qt::AlignCenter, "CNC");
  return img;
}

void CSplashWnd::EnableSplashScreen(bool enable) { g_splashEnabled = enable ? 1 : 0; }

CSplashWnd* CSplashWnd::Current() { return g_splashWnd; }

void CSplashWnd::ShowSplashScreen(QWidget* parent) {
  if (!g_splashEnabled || g_splashWnd) return;
  auto* w = new CSplashWnd(parent);
  // Set before Create, so that the delete below clears it again through the destructor.
  g_splashWnd = w;
  if (!w->Create(parent)) {
    delete w;
    return;
  }
  w->repaint();  // no events run during the frame's creation
}

CSplashWnd::CSplashWnd(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {}

CSplashWnd::~CSplashWnd() {
  m_msg.Close();
  if (g_splashWnd == this) g_splashWnd = nullptr;
}

bool CSplashWnd::Create(QWidget*) {
  const std::string picture = GetDataRoot() + "VarnholtStart.bmp";
  // A BMP no larger than the screen, read as one, its size known from its
  // header before anything is decoded.
  std::vector<uint8_t> bytes;
  if (plat::ReadWholeFile(picture, &bytes, kMaxLogoPictureBytes))
    m_bitmap = plat::DecodeScreenBitmap(bytes.data(), bytes.size());
  // Picture 190 must be registered by now; it stands in when the file can't be read or decoded.
  if (m_bitmap.isNull()) m_bitmap = plat::LoadBitmap(190);
  if (m_bitmap.isNull()) return false;
  setFixedSize(m_bitmap.size());
  // On a 1024 x 768 screen at 0,0 a 520 x 320 picture goes to 252,224: 511,383 less 259,159.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
  m_msg.OnMessage(WM_TIMER, [this](WPARAM, LPARAM) {
    OnTimer();
    return 0;
  });
  m_msg.SetTimer(1, 10);
  show();
  return true;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, m_bitmap);
}

void CSplashWnd::OnTimer() {
  if (g_startupDone == 1) Destroy();
}

void CSplashWnd::Destroy() {
  m_msg.KillTimer(1);
  hide();
  // Destroy can run inside this window's own timer handler, so the deletion waits for the event
  // loop; the pointer is cleared at once, and later presses pass through.
  deleteLater();
  g_splashWnd = nullptr;
}

bool CSplashWnd::PreTranslateAppMessage(QEvent* e) {
  if (!g_splashWnd) return false;
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress: g_splashWnd->Destroy(); return true;
    default: return false;
  }
}
