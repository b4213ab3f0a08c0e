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
// 217: folder of the file lists, 32 x 32.
QImage FolderIcon() {
  QImage img = NewImage(32, 32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(176, 128, 20), 1.2));
  p.setBrush(QColor(240, 196, 80));
  QPainterPath tab;
  tab.moveTo(3, 9);
  tab.lineTo(3, 6);
  tab.lineTo(12, 6);
  tab.lineTo(15, 9);
  tab.closeSubpath();
  p.drawPath(tab);
  QLinearGradient body(0, 9, 0, 27);
  body.setColorAt(0.0, QColor(255, 222, 120));
  body.setColorAt(1.0, QColor(236, 180, 56));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(2.5, 9.5, 27, 17), 1.5, 1.5);
  return img;
}

// 209..216: program files of the file lists, 32 x 32: a page with a folded
// corner and a coloured band naming the type.
QImage ProgramIcon(const char* label, QColor band) {
  QImage img = NewImage(32, 32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath page;
  page.moveTo(6.5, 2.5);
  page.lineTo(20.5, 2.5);
  page.lineTo(26.5, 8.5);
  page.lineTo(26.5, 29.5);
  page.lineTo(6.5, 29.5);
  page.closeSubpath();
  p.setPen(QPen(QColor(110, 110, 110), 1.0));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.setBrush(QColor(220, 220, 220));
  QPolygonF fold;
  fold << QPointF(20.5, 2.5) << QPointF(20.5, 8.5) << QPointF(26.5, 8.5);
  p.drawPolygon(fold);
  p.setPen(QColor(190, 190, 190));
  for (int y = 11; y <= 14; y += 3) p.drawLine(QPointF(9, y), QPointF(24, y));
  p.setPen(Qt::NoPen);
  p.setBrush(band);
  p.drawRoundedRect(QRectF(3, 17, 26, 11), 2, 2);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(8);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(3, 17, 26, 11), Qt::AlignCenter, QString::fromLatin1(label));
  return img;
}

QImage IsoIcon() { return ProgramIcon("ISO", QColor(40, 110, 200)); }
QImage NcIcon() { return ProgramIcon("NC", QColor(30, 140, 80)); }
QImage EngIcon() { return ProgramIcon("ENG", QColor(200, 70, 40)); }
QImage U00Icon() { return ProgramIcon("U00", QColor(120, 80, 170)); }
QImage TapIcon() { return ProgramIcon("TAP", QColor(0, 140, 150)); }
QImage PltIcon() { return ProgramIcon("PLT", QColor(200, 130, 0)); }
QImage HpglIcon() { return ProgramIcon("HPGL", QColor(170, 60, 120)); }

// 254: drop-down arrow of a colour swatch, 5 x 10: a small black triangle
// pointing down on the swatch's grey.
QImage DropArrow() {
  QImage img = NewImage(5, 10, QColor(0xC0, 0xC0, 0xC0));
  for (int row = 0; row < 3; ++row)
    for (int x = row; x < 5 - row; ++x) img.setPixelColor(x, 3 + row, Qt::black);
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
    {209, IsoIcon},
    {210, NcIcon},
    {211, EngIcon},
    {212, U00Icon},
    {214, TapIcon},
    {215, PltIcon},
    {216, HpglIcon},
    {217, FolderIcon},
    {233, CloseBox},
    {235, Warning},
    {254, DropArrow},
    {288, SectionBanner},
};

}  // namespace

QImage DrawBitmapResource(int id) {
  for (const Drawing& d : kDrawings)
    if (d.id == id) return d.draw();
  return QImage();
}
