#include "resources/bitmaps/bitmaps.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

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

// 200: beside the progress of an upgrade or a logo load, 32 x 32: a power
// plug with a red stroke through it (keep the power on).
QImage KeepPowerOn() {
  QImage img = NewImage(32, 32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1.4));
  p.setBrush(QColor(200, 200, 200));
  p.drawRoundedRect(QRectF(9.5, 10.5, 13, 11), 2, 2);
  p.setBrush(QColor(90, 90, 90));
  p.drawRect(QRectF(12, 4, 2.5, 6.5));
  p.drawRect(QRectF(17.5, 4, 2.5, 6.5));
  p.setPen(QPen(QColor(60, 60, 60), 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(16, 21.5), QPointF(16, 29));
  p.setPen(QPen(QColor(220, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 28), QPointF(28, 4));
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
// 222: a system image on the stick, in the upgrade list.
QImage SystemImageIcon() { return ProgramIcon("BIN", QColor(120, 60, 160)); }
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
// 192 .. 196: the title picture at the left of the title bar, 300 x 20: the
// program's name and what it is (192 in Simplified Chinese, 193 in English,
// 194 in Vietnamese, 195 in Traditional Chinese, 196 in Russian).
QImage TitlePicture(const QString& subtitle) {
  QImage img = NewImage(300, 20);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont name(QStringLiteral("DejaVu Sans"));
  name.setPixelSize(17);
  name.setBold(true);
  name.setItalic(true);
  p.setFont(name);
  p.setPen(QColor(10, 30, 80, 160));
  p.drawText(QRect(2, 1, 110, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantrel"));
  p.setPen(Qt::white);
  p.drawText(QRect(1, 0, 110, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantrel"));
  const int x = QFontMetrics(name).horizontalAdvance(QStringLiteral("Vantrel")) + 10;
  p.fillRect(QRect(x - 5, 4, 2, 12), QColor(255, 200, 60));
  QFont sub(QStringLiteral("WenQuanYi Micro Hei"));
  sub.setPixelSize(13);
  p.setFont(sub);
  p.setPen(QColor(225, 236, 255));
  p.drawText(QRect(x, 0, 300 - x, 20), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
  return img;
}
QImage TitleChinese() { return TitlePicture(QStringLiteral("雕刻机数控系统")); }
QImage TitleOther() { return TitlePicture(QStringLiteral("CNC Engraving Control")); }
QImage TitleVietnamese() { return TitlePicture(QStringLiteral("Điều khiển máy khắc CNC")); }
QImage TitleTraditional() { return TitlePicture(QStringLiteral("雕刻機數控系統")); }
QImage TitleRussian() { return TitlePicture(QStringLiteral("ЧПУ гравировального станка")); }

// 272, 273, 274: the main tool bar's background, left end (6 wide), middle
// (8 wide, stretched) and right end (7 wide), 33 high: a light steel band.
QImage ToolBand(int w, bool leftEdge, bool rightEdge) {
  QImage img = NewImage(w, 33);
  QPainter p(&img);
  QLinearGradient band(0, 0, 0, 33);
  band.setColorAt(0.0, QColor(250, 251, 253));
  band.setColorAt(0.55, QColor(226, 232, 242));
  band.setColorAt(1.0, QColor(196, 206, 224));
  p.fillRect(img.rect(), band);
  p.fillRect(QRect(0, 32, w, 1), QColor(150, 162, 186));
  if (leftEdge) p.fillRect(QRect(0, 0, 1, 33), QColor(150, 162, 186));
  if (rightEdge) p.fillRect(QRect(w - 1, 0, 1, 33), QColor(150, 162, 186));
  return img;
}
QImage ToolBandLeft() { return ToolBand(6, true, false); }
QImage ToolBandMiddle() { return ToolBand(8, false, false); }
QImage ToolBandRight() { return ToolBand(7, false, true); }

// 276..283: the tool buttons, each a strip of three 32 x 28 frames (normal,
// pressed, disabled) with its sign.
enum class Sign { Home, Probe, Simulate, Reset, Start, Pause, Resume, Stop };

void DrawSign(QPainter& p, Sign sign, const QRectF& box, bool grey) {
  auto ink = [grey](QColor c) { return grey ? QColor(150, 150, 150) : c; };
  const QPointF c = box.center();
  p.setRenderHint(QPainter::Antialiasing);
  switch (sign) {
    case Sign::Home: {  // a house over a cross: the work origin
      QPolygonF roof{{c.x() - 8, c.y() - 1}, {c.x(), c.y() - 9}, {c.x() + 8, c.y() - 1}};
      p.setPen(QPen(ink(QColor(40, 90, 170)), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(roof);
      p.fillRect(QRectF(c.x() - 6, c.y() - 1, 12, 9), ink(QColor(40, 90, 170)));
      p.fillRect(QRectF(c.x() - 2, c.y() + 3, 4, 5), ink(QColor(255, 200, 60)));
      break;
    }
    case Sign::Probe: {  // a tool coming down onto the workpiece surface
      p.fillRect(QRectF(c.x() - 10, c.y() + 6, 20, 3), ink(QColor(120, 80, 40)));
      p.setPen(QPen(ink(QColor(60, 60, 70)), 3, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(c.x(), c.y() - 9), QPointF(c.x(), c.y() + 1));
      p.setPen(Qt::NoPen);
      p.setBrush(ink(QColor(210, 50, 40)));
      p.drawPolygon(QPolygonF{{c.x() - 4, c.y()}, {c.x() + 4, c.y()}, {c.x(), c.y() + 5}});
      break;
    }
    case Sign::Simulate: {  // a toolpath drawn on a screen
      p.setPen(QPen(ink(QColor(60, 60, 70)), 1.5));
      p.setBrush(grey ? QColor(235, 235, 235) : QColor(230, 245, 255));
      p.drawRoundedRect(QRectF(c.x() - 10, c.y() - 8, 20, 15), 2, 2);
      p.setPen(QPen(ink(QColor(0, 150, 70)), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(
          QPolygonF{{c.x() - 7, c.y() + 3}, {c.x() - 3, c.y() - 4}, {c.x() + 1, c.y() + 2}, {c.x() + 6, c.y() - 5}});
      break;
    }
    case Sign::Reset: {  // a circular arrow
      p.setPen(QPen(ink(QColor(40, 90, 170)), 2.4, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(c.x() - 8, c.y() - 8, 16, 16), 100 * 16, 290 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(ink(QColor(40, 90, 170)));
      p.drawPolygon(QPolygonF{{c.x() - 4, c.y() - 12}, {c.x() + 3, c.y() - 8}, {c.x() - 4, c.y() - 4}});
      break;
    }
    case Sign::Start:  // a green triangle
      p.setPen(QPen(ink(QColor(0, 100, 30)), 1));
      p.setBrush(ink(QColor(20, 170, 60)));
      p.drawPolygon(QPolygonF{{c.x() - 6, c.y() - 9}, {c.x() + 9, c.y()}, {c.x() - 6, c.y() + 9}});
      break;
    case Sign::Pause:  // two bars
      p.fillRect(QRectF(c.x() - 7, c.y() - 8, 5, 16), ink(QColor(230, 150, 0)));
      p.fillRect(QRectF(c.x() + 2, c.y() - 8, 5, 16), ink(QColor(230, 150, 0)));
      break;
    case Sign::Resume:  // a bar and a triangle: on from where it stopped
      p.fillRect(QRectF(c.x() - 9, c.y() - 8, 4, 16), ink(QColor(40, 90, 170)));
      p.setPen(Qt::NoPen);
      p.setBrush(ink(QColor(20, 170, 60)));
      p.drawPolygon(QPolygonF{{c.x() - 3, c.y() - 8}, {c.x() + 9, c.y()}, {c.x() - 3, c.y() + 8}});
      break;
    case Sign::Stop:  // a red square
      p.setPen(QPen(ink(QColor(130, 10, 10)), 1));
      p.setBrush(ink(QColor(215, 30, 30)));
      p.drawRoundedRect(QRectF(c.x() - 8, c.y() - 8, 16, 16), 2, 2);
      break;
  }
}

QImage ToolButtonStrip(Sign sign) {
  constexpr int kW = 32, kH = 28;
  QImage img = NewImage(3 * kW, kH);
  QPainter p(&img);
  for (int frame = 0; frame < 3; ++frame) {
    const QRectF box(frame * kW + 0.5, 0.5, kW - 1, kH - 1);
    QLinearGradient face(0, 0, 0, kH);
    if (frame == 1) {  // pressed: darker, lit from below
      face.setColorAt(0.0, QColor(170, 186, 214));
      face.setColorAt(1.0, QColor(214, 224, 242));
    } else if (frame == 2) {  // disabled: flat grey
      face.setColorAt(0.0, QColor(232, 232, 232));
      face.setColorAt(1.0, QColor(218, 218, 218));
    } else {
      face.setColorAt(0.0, QColor(255, 255, 255));
      face.setColorAt(1.0, QColor(208, 218, 236));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(frame == 2 ? QColor(180, 180, 180) : QColor(110, 128, 160), 1));
    p.setBrush(face);
    p.drawRoundedRect(box, 4, 4);
    DrawSign(p, sign, box.translated(frame == 1 ? 1 : 0, frame == 1 ? 1 : 0), frame == 2);
  }
  return img;
}
QImage OriginButton() { return ToolButtonStrip(Sign::Home); }
QImage MeasureButton() { return ToolButtonStrip(Sign::Probe); }
QImage SimulateButton() { return ToolButtonStrip(Sign::Simulate); }
QImage ResetButton() { return ToolButtonStrip(Sign::Reset); }
QImage StartButton() { return ToolButtonStrip(Sign::Start); }
QImage PauseButton() { return ToolButtonStrip(Sign::Pause); }
QImage ResumeButton() { return ToolButtonStrip(Sign::Resume); }
QImage StopButton() { return ToolButtonStrip(Sign::Stop); }

// 226: the 4 x 4 marker beside a homed axis: a green dot.
QImage HomedMark() {
  QImage img = NewImage(4, 4);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 160, 60));
  p.drawEllipse(QRectF(0, 0, 4, 4));
  return img;
}

// 264 (two frames) and 287 (three frames, the last disabled): the value
// buttons of the information bar, 64 x 20 a frame: a white field with a
// blue edge, pressed a light blue one.
QImage ValueButtonStrip(int frames) {
  constexpr int kW = 64, kH = 20;
  QImage img = NewImage(frames * kW, kH);
  QPainter p(&img);
  for (int frame = 0; frame < frames; ++frame) {
    const QRect box(frame * kW, 0, kW - 1, kH - 1);
    const bool pressed = frame == 1, disabled = frame == 2;
    QLinearGradient face(0, 0, 0, kH);
    face.setColorAt(0.0, disabled ? QColor(236, 236, 236) : pressed ? QColor(196, 214, 240) : QColor(255, 255, 255));
    face.setColorAt(1.0, disabled ? QColor(224, 224, 224) : pressed ? QColor(222, 234, 250) : QColor(234, 240, 250));
    p.fillRect(box, face);
    p.setPen(disabled ? QColor(176, 176, 176) : QColor(96, 124, 170));
    p.drawRect(box);
  }
  return img;
}
QImage ValueButton() { return ValueButtonStrip(2); }
QImage CycleButton() { return ValueButtonStrip(3); }

// 206, 207 (input off, on) and 285, 286 (output off, on): the 16 x 16
// lamps of the I/O page. Inputs are round, the output is a square lamp.
QImage IoLamp(bool output, bool on) {
  QImage img = NewImage(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(70, 70, 70), 1));
  const QColor lit = output ? QColor(230, 60, 40) : QColor(40, 200, 70);
  QRadialGradient glow(QPointF(6.5, 6.0), 8);
  glow.setColorAt(0.0, on ? lit.lighter(150) : QColor(225, 225, 225));
  glow.setColorAt(1.0, on ? lit : QColor(140, 140, 140));
  p.setBrush(glow);
  if (output)
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  else
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  return img;
}
QImage InputLampOff() { return IoLamp(false, false); }
QImage InputLampOn() { return IoLamp(false, true); }
QImage OutputLampOff() { return IoLamp(true, false); }
QImage OutputLampOn() { return IoLamp(true, true); }

// 266..271: the jog buttons of the manual page, three 80 x 70 frames each
// (normal, pressed, disabled): a rounded key with an arrow in its upper half
// pointing the way the axis moves; the caption goes in the lower half.
enum class Arrow { Left, Right, Up, Down };

QImage JogButtonStrip(Arrow arrow, QColor tint) {
  constexpr int kW = 80, kH = 70;
  QImage img = NewImage(3 * kW, kH);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int frame = 0; frame < 3; ++frame) {
    const bool pressed = frame == 1, disabled = frame == 2;
    const QRectF key(frame * kW + 1.5, 1.5, kW - 3, kH - 3);
    QLinearGradient face(0, 0, 0, kH);
    face.setColorAt(0.0, disabled ? QColor(238, 238, 238) : pressed ? QColor(190, 208, 236) : QColor(255, 255, 255));
    face.setColorAt(1.0, disabled ? QColor(222, 222, 222) : pressed ? QColor(214, 228, 248) : QColor(222, 230, 244));
    p.setPen(QPen(disabled ? QColor(176, 176, 176) : QColor(84, 110, 156), 1.5));
    p.setBrush(face);
    p.drawRoundedRect(key, 8, 8);
    // The arrow, centred in the upper half.
    const QPointF c(frame * kW + kW / 2.0, kH * 0.3 + (pressed ? 1 : 0));
    const double a = 11, b = 8;
    QPolygonF shape;
    switch (arrow) {
      case Arrow::Left: shape << c + QPointF(-a, 0) << c + QPointF(b, -b) << c + QPointF(b, b); break;
      case Arrow::Right: shape << c + QPointF(a, 0) << c + QPointF(-b, -b) << c + QPointF(-b, b); break;
      case Arrow::Up: shape << c + QPointF(0, -a) << c + QPointF(-b, b) << c + QPointF(b, b); break;
      case Arrow::Down: shape << c + QPointF(0, a) << c + QPointF(-b, -b) << c + QPointF(b, -b); break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(disabled ? QColor(196, 196, 196) : tint);
    p.drawPolygon(shape);
  }
  return img;
}
const QColor kXyTint(40, 100, 190), kZTint(200, 110, 20);
QImage JogXPlus() { return JogButtonStrip(Arrow::Right, kXyTint); }
QImage JogYPlus() { return JogButtonStrip(Arrow::Up, kXyTint); }
QImage JogZPlus() { return JogButtonStrip(Arrow::Up, kZTint); }
QImage JogXMinus() { return JogButtonStrip(Arrow::Left, kXyTint); }
QImage JogYMinus() { return JogButtonStrip(Arrow::Down, kXyTint); }
QImage JogZMinus() { return JogButtonStrip(Arrow::Down, kZTint); }

// 240: the head lamps of the multi-Z page, two 30 x 30 frames: a grey lamp
// (head not selected) and a lit green one (selected).
QImage HeadLampStrip() {
  constexpr int kS = 30;
  QImage img = NewImage(2 * kS, kS);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int frame = 0; frame < 2; ++frame) {
    const QRectF lamp(frame * kS + 3.5, 3.5, kS - 7, kS - 7);
    QRadialGradient glow(lamp.center() - QPointF(4, 4), kS / 2.0);
    glow.setColorAt(0.0, frame ? QColor(170, 255, 170) : QColor(240, 240, 240));
    glow.setColorAt(1.0, frame ? QColor(20, 150, 40) : QColor(150, 150, 150));
    p.setPen(QPen(QColor(90, 90, 90), 1.2));
    p.setBrush(glow);
    p.drawEllipse(lamp);
  }
  return img;
}

// 242..251: the view buttons beside the toolpath view, each a strip of two
// frames (normal, pressed) of 28 x 29 (242: 28 x 32): a wire cube in one
// fixed pose whose faces towards the chosen view are filled. Faces hidden in
// that pose are filled lighter and their edges dashed, so that the bottom,
// back and left views read as well as the others.
enum CubeFace { kFront = 1, kBack = 2, kTop = 4, kBottom = 8, kLeft = 16, kRight = 32 };

QImage ViewButtonStrip(int faces, int height) {
  constexpr int kW = 28;
  QImage img = NewImage(2 * kW, height);
  QPainter p(&img);
  for (int frame = 0; frame < 2; ++frame) {
    const QRectF box(frame * kW + 0.5, 0.5, kW - 1, height - 1);
    QLinearGradient face(0, 0, 0, height);
    face.setColorAt(0.0, frame == 1 ? QColor(176, 196, 226) : QColor(255, 255, 255));
    face.setColorAt(1.0, frame == 1 ? QColor(214, 226, 246) : QColor(222, 228, 238));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(frame == 1 ? QColor(70, 96, 150) : QColor(150, 160, 178), 1));
    p.setBrush(face);
    p.drawRect(box);
    // The cube: front square and the back square up and to the right.
    const double ox = frame * kW + (frame == 1 ? 1 : 0), oy = (height - 29) / 2.0 + (frame == 1 ? 1 : 0);
    auto at = [&](double x, double y) { return QPointF(ox + x, oy + y); };
    const QPointF fbl = at(6, 23), fbr = at(18, 23), ftl = at(6, 11), ftr = at(18, 11);
    const QPointF bbl = at(12, 17), bbr = at(24, 17), btl = at(12, 5), btr = at(24, 5);
    struct Face {
      int bit;
      QPointF a, b, c, d;
      bool hidden;
    };
    const Face all[] = {{kBack, bbl, bbr, btr, btl, true}, {kBottom, fbl, fbr, bbr, bbl, true},
                        {kLeft, fbl, ftl, btl, bbl, true}, {kFront, fbl, fbr, ftr, ftl, false},
                        {kTop, ftl, ftr, btr, btl, false}, {kRight, fbr, ftr, btr, bbr, false}};
    p.setPen(Qt::NoPen);
    for (const Face& f : all) {
      if (!(faces & f.bit)) continue;
      p.setBrush(f.hidden ? QColor(255, 150, 40, 150) : QColor(40, 120, 230, 200));
      p.drawPolygon(QPolygonF({f.a, f.b, f.c, f.d}));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(110, 110, 110), 1, Qt::DotLine));
    p.drawLine(bbl, bbr);
    p.drawLine(bbl, btl);
    p.drawLine(bbl, fbl);
    p.setPen(QPen(QColor(30, 40, 60), 1.2));
    p.drawPolygon(QPolygonF({fbl, fbr, ftr, ftl}));
    p.drawLine(ftl, btl);
    p.drawLine(btl, btr);
    p.drawLine(btr, ftr);
    p.drawLine(btr, bbr);
    p.drawLine(bbr, fbr);
  }
  return img;
}
QImage TopViewButton() { return ViewButtonStrip(kTop, 32); }
QImage BottomViewButton() { return ViewButtonStrip(kBottom, 29); }
QImage LeftViewButton() { return ViewButtonStrip(kLeft, 29); }
QImage RightViewButton() { return ViewButtonStrip(kRight, 29); }
QImage FrontViewButton() { return ViewButtonStrip(kFront, 29); }
QImage BackViewButton() { return ViewButtonStrip(kBack, 29); }
QImage SouthWestViewButton() { return ViewButtonStrip(kTop | kFront | kLeft, 29); }
QImage SouthEastViewButton() { return ViewButtonStrip(kTop | kFront | kRight, 29); }
QImage NorthEastViewButton() { return ViewButtonStrip(kTop | kBack | kRight, 29); }
QImage NorthWestViewButton() { return ViewButtonStrip(kTop | kBack | kLeft, 29); }

struct Drawing {
  int id;
  QImage (*draw)();
};

constexpr Drawing kDrawings[] = {
    {147, TitleBar},
    {155, LogInformation},
    {156, LogWarning},
    {157, LogError},
    {192, TitleChinese},
    {193, TitleOther},
    {194, TitleVietnamese},
    {195, TitleTraditional},
    {196, TitleRussian},
    {200, KeepPowerOn},
    {206, InputLampOff},
    {207, InputLampOn},
    {209, IsoIcon},
    {210, NcIcon},
    {211, EngIcon},
    {212, U00Icon},
    {214, TapIcon},
    {215, PltIcon},
    {216, HpglIcon},
    {217, FolderIcon},
    {222, SystemImageIcon},
    {226, HomedMark},
    {233, CloseBox},
    {235, Warning},
    {240, HeadLampStrip},
    {242, TopViewButton},
    {243, BottomViewButton},
    {244, LeftViewButton},
    {245, RightViewButton},
    {246, FrontViewButton},
    {247, BackViewButton},
    {248, SouthWestViewButton},
    {249, SouthEastViewButton},
    {250, NorthEastViewButton},
    {251, NorthWestViewButton},
    {254, DropArrow},
    {264, ValueButton},
    {266, JogXPlus},
    {267, JogYPlus},
    {268, JogZPlus},
    {269, JogXMinus},
    {270, JogYMinus},
    {271, JogZMinus},
    {272, ToolBandLeft},
    {273, ToolBandMiddle},
    {274, ToolBandRight},
    {276, OriginButton},
    {277, MeasureButton},
    {278, SimulateButton},
    {279, ResetButton},
    {280, StartButton},
    {281, PauseButton},
    {282, ResumeButton},
    {283, StopButton},
    {285, OutputLampOff},
    {286, OutputLampOn},
    {287, CycleButton},
    {288, SectionBanner},
};

}  // namespace

QImage DrawBitmapResource(int id) {
  for (const Drawing& d : kDrawings)
    if (d.id == id) return d.draw();
  return QImage();
}
