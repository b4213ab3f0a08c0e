#include "resources/bitmaps/bitmaps.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

QImage NewImage(int w, int h, QColor fill = Qt::transparent) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(fill);
  return img;
}

// 147: title bar of the program's dialogs, 346 x 27: a glossy blue bar.
QImage TitleBar() {
  QImage img = NewImage(346, 27);
  QPainter p(&img);
  QLinearGradient body(0, 0, 0, 27);
  body.setColorAt(0.0, QColor(122, 170, 236));
  body.setColorAt(0.48, QColor(58, 112, 206));
  body.setColorAt(0.52, QColor(34, 88, 184));
  body.setColorAt(1.0, QColor(28, 72, 160));
  p.fillRect(img.rect(), body);
  // The gloss: a lighter upper half that fades out towards the middle.
  QLinearGradient gloss(0, 0, 0, 13);
  gloss.setColorAt(0.0, QColor(255, 255, 255, 110));
  gloss.setColorAt(1.0, QColor(255, 255, 255, 20));
  p.fillRect(QRect(0, 1, 346, 12), gloss);
  p.fillRect(QRect(0, 0, 346, 1), QColor(170, 204, 248));
  p.fillRect(QRect(0, 26, 346, 1), QColor(18, 48, 112));
  return img;
}

// 233: close box, 19 x 19: a red square with a white cross.
QImage CloseBox() {
  QImage img = NewImage(19, 19);
  QPainter p(&img);
  QLinearGradient body(0, 0, 0, 19);
  body.setColorAt(0.0, QColor(238, 96, 76));
  body.setColorAt(0.5, QColor(208, 44, 28));
  body.setColorAt(1.0, QColor(168, 24, 12));
  p.fillRect(img.rect(), body);
  p.setPen(QColor(120, 16, 8));
  p.drawRect(0, 0, 18, 18);
  p.setPen(QColor(255, 160, 148));
  p.drawLine(1, 1, 17, 1);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5.5, 5.5), QPointF(13.5, 13.5));
  p.drawLine(QPointF(13.5, 5.5), QPointF(5.5, 13.5));
  return img;
}

// 235: warning sign of the message box, 32 x 32: a yellow triangle with an
// exclamation mark.
QImage Warning() {
  QImage img = NewImage(32, 32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tri;
  tri.moveTo(16, 2);
  tri.lineTo(30.5, 29);
  tri.lineTo(1.5, 29);
  tri.closeSubpath();
  QLinearGradient fill(0, 2, 0, 29);
  fill.setColorAt(0.0, QColor(255, 232, 96));
  fill.setColorAt(1.0, QColor(246, 190, 0));
  p.setPen(QPen(QColor(128, 92, 0), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPath(tri);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 20, 20));
  p.drawRoundedRect(QRectF(14.3, 10, 3.4, 11), 1.5, 1.5);
  p.drawEllipse(QRectF(14.2, 22.6, 3.6, 3.6));
  return img;
}

// 288: banner of a parameter section, 100 x 31: a pale green band with an
// accent at the left edge and a rule at the bottom.
QImage SectionBanner() {
  QImage img = NewImage(100, 31);
  QPainter p(&img);
  QLinearGradient band(0, 0, 0, 31);
  band.setColorAt(0.0, QColor(242, 247, 242));
  band.setColorAt(1.0, QColor(212, 228, 216));
  p.fillRect(img.rect(), band);
  p.fillRect(QRect(0, 0, 4, 31), QColor(96, 139, 112));
  p.fillRect(QRect(0, 30, 100, 1), QColor(96, 139, 112));
  p.fillRect(QRect(4, 0, 96, 1), QColor(255, 255, 255));
  return img;
}

// 155, 156, 157: the log's row pictures, 12 x 12 on a clear ground: a blue
// disc with an "i" (information), a yellow triangle with "!" (warning), a
// red disc with a white cross (error).
QImage LogInformation() {
  QImage img = NewImage(12, 12);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(24, 70, 150), 1));
  p.setBrush(QColor(58, 120, 214));
  p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(5.2, 5, 1.6, 4.5));
  p.drawEllipse(QRectF(5.1, 2.3, 1.8, 1.8));
  return img;
}

QImage LogWarning() {
  QImage img = NewImage(12, 12);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tri;
  tri.moveTo(6, 0.6);
  tri.lineTo(11.5, 11.2);
  tri.lineTo(0.5, 11.2);
  tri.closeSubpath();
  p.setPen(QPen(QColor(128, 92, 0), 1));
  p.setBrush(QColor(250, 204, 20));
  p.drawPath(tri);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 20, 20));
  p.drawRect(QRectF(5.3, 3.8, 1.4, 4));
  p.drawRect(QRectF(5.3, 8.6, 1.4, 1.4));
  return img;
}

QImage LogError() {
  QImage img = NewImage(12, 12);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(130, 16, 8), 1));
  p.setBrush(QColor(214, 40, 28));
  p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.8, 3.8), QPointF(8.2, 8.2));
  p.drawLine(QPointF(8.2, 3.8), QPointF(3.8, 8.2));
  return img;
}

struct Drawing {
  int id;
  QImage (*draw)();
};

constexpr Drawing kDrawings[] = {
    {147, TitleBar},
    {155, LogInformation},
    {156, LogWarning},
    {157, LogError},
    {233, CloseBox},
    {235, Warning},
    {288, SectionBanner},
};

}  // namespace

QImage DrawBitmapResource(int id) {
  for (const Drawing& d : kDrawings)
    if (d.id == id) return d.draw();
  return QImage();
}
