/*
 * Draws text, frames and bitmaps through QPainter from DT_ flags and COLORREF colours, and picks
 * the fonts for it. Measuring and drawing share one path: ToQtTextFlags translates the flags and
 * PrepareText settles the line breaks, so CalcTextRect and DrawText agree on both. DrawFittedText
 * only changes the font around a DrawText call. Face names go through FontFamiliesFor, whose first
 * family also keys the height cache in CreateFont. ScreenFrame puts the dotted frame of
 * DrawFocusRect into a window of its own.
 */
#include "platform/ui/gdi.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "platform/ui/textfit.h"

namespace plat {

namespace {

const QStringList& SansFamilies() {
  static const QStringList f{"WenQuanYi Micro Hei", "DejaVu Sans"};
  return f;
}
const QStringList& SerifFamilies() {
  static const QStringList f{"Liberation Serif", "DejaVu Serif", "WenQuanYi Micro Hei"};
  return f;
}

// Where flags compete, DT_CENTER beats DT_RIGHT and DT_VCENTER beats DT_BOTTOM. singleLine is an
// output that the callers pass on to PrepareText, since no Qt flag is set for it.
int ToQtTextFlags(UINT format, bool* singleLine) {
  *singleLine = (format & DT_SINGLELINE) != 0;
  int flags = 0;
  if (format & DT_CENTER)
    flags |= Qt::AlignHCenter;
  else if (format & DT_RIGHT)
    flags |= Qt::AlignRight;
  else
    flags |= Qt::AlignLeft;
  // Vertical placement exists for a single line only; multi-line text starts
  // at the top whatever else is asked.
  if (*singleLine && (format & DT_VCENTER))
    flags |= Qt::AlignVCenter;
  else if (*singleLine && (format & DT_BOTTOM))
    flags |= Qt::AlignBottom;
  else
    flags |= Qt::AlignTop;
  if (!*singleLine && (format & DT_WORDBREAK)) flags |= Qt::TextWordWrap;
  if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
  if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
  if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
  return flags;
}

// A lone "\r" vanishes without leaving a space: "a\r\nb\rc" becomes "a\nbc", or "a bc" as a single
// line.
QString PrepareText(const QString& text, bool singleLine) {
  QString s = text;
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.remove(QLatin1Char('\r'));
  if (singleLine) s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

// Stacked accents (the Vietnamese "ặ", "ế") rise above the font's ascent:
// a line set at the top of its rectangle, or centred in one hardly taller
// than the line, would lose them to the clip. The offset that moves the
// text down by as much as they rise, as far as the room below the text
// allows.
int AccentRoom(const QFontMetrics& fm, const QString& s, const QRect& rect, int flags) {
  if (s.isEmpty() || !(flags & (Qt::AlignTop | Qt::AlignVCenter))) return 0;
  const QString firstLine = s.section(QLatin1Char('\n'), 0, 0);
  if (firstLine.isEmpty()) return 0;
  const int blockHeight =
      (flags & Qt::AlignVCenter)
          ? fm.height()
          : fm.boundingRect(QRect(0, 0, std::max(rect.width(), 1), 1 << 20), flags & ~Qt::AlignVertical_Mask, s)
                .height();
  const int lineTop = (flags & Qt::AlignVCenter) ? rect.top() + (rect.height() - blockHeight) / 2 : rect.top();
  const int inkTop = lineTop + fm.ascent() + fm.tightBoundingRect(firstLine).top();
  const int spareBelow = rect.top() + rect.height() - (lineTop + blockHeight);
  // With a rectangle 20 high at top 0, font height 16, ascent 13 and ink reaching 16 above the
  // baseline, centring gives lineTop 2, inkTop -1 and spareBelow 2, so the text moves down 1. Text
  // taller than the rectangle makes spareBelow negative; the inner max keeps the clamp's bounds in
  // order.
  return std::clamp(rect.top() - inkTop, 0, std::max(spareBelow, 0));
}

}  // namespace

QStringList FontFamiliesFor(const QString& face) {
  const QString f = face.trimmed().toLower();
  // "MS Sans Serif" contains "serif" as well, so the test for "sans" keeps it out of the serif
  // list. An empty name, or one with none of these words, gets the sans list.
  if (f.contains(QLatin1String("times")) ||
      (f.contains(QLatin1String("serif")) && !f.contains(QLatin1String("sans"))))
    return SerifFamilies();
  return SansFamilies();
}

void InstallFontFaces() {
  for (const char* face : {"MS Sans Serif", "MS Shell Dlg", "Arial", "Tahoma", "System"})
    QFont::insertSubstitutions(QString::fromLatin1(face), SansFamilies());
  QFont::insertSubstitutions(QStringLiteral("Times New Roman"), SerifFamilies());
}

QFont CreateFont(int height, int weight, const QString& face) {
  QFont font;
  const QStringList families = FontFamiliesFor(face);
  font.setFamilies(families);
  font.setStyleStrategy(QFont::PreferAntialias);
  if (height > 0) {
    // A cell height: the em size that gives this ascent + descent in the
    // mapped face, measured once per face.
    static QHash<QString, double> cellPerEm;
    auto it = cellPerEm.find(families.first());
    if (it == cellPerEm.end()) {
      QFont probe(font);
      probe.setPixelSize(100);
      // Measured at 100 pixels and then scaled: a height of 117 gives 1.17, and a cell of 14 then
      // needs 14 / 1.17, rounded to 12 pixels. A ratio of 0.5 or less is not used and 1.2 stands
      // in for it.
      double ratio = QFontMetricsF(probe).height() / 100.0;
      it = cellPerEm.insert(families.first(), ratio > 0.5 ? ratio : 1.2);
    }
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(height / it.value()))));
  } else if (height < 0) {
    font.setPixelSize(-height);
  } else {
    font.setPixelSize(12);
  }
  if (weight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  return font;
}

QFont DefaultDialogFont() { return CreateFont(-12, 400, QStringLiteral("MS Sans Serif")); }

QRect CalcTextRect(const QFontMetrics& fm, const QString& text, const QRect& rect, UINT format) {
  bool single;
  const int flags = ToQtTextFlags(format, &single);
  const QString s = PrepareText(text, single);
  // Measured from the left and top, without the alignment, in a height that sets no practical
  // limit; only the size of the result is used.
  const QRect bounds =
      fm.boundingRect(QRect(rect.left(), rect.top(), std::max(rect.width(), 1), 100000),
                      flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom), s);
  const bool wraps = (flags & Qt::TextWordWrap) != 0;
  return QRect(rect.left(), rect.top(), wraps ? rect.width() : bounds.width(), s.isEmpty() ? 0 : bounds.height());
}

int DrawText(QPainter& dc, const QString& text, const QRect& rect, UINT format) {
  bool single;
  const int flags = ToQtTextFlags(format, &single);
  QString s = PrepareText(text, single);
  if (single && (format & DT_END_ELLIPSIS))
    s = dc.fontMetrics().elidedText(s, Qt::ElideRight, std::max(rect.width(), 0),
                                    flags & (Qt::TextShowMnemonic | Qt::TextExpandTabs));
  // Reports the text as it is drawn, after line breaks and ellipsis, but with the rectangle before
  // the accent shift.
  NotifyDrawnText({s, rect, format, dc.font()});
  dc.save();
  QRect at = rect;
  if (!(format & DT_NOCLIP)) {
    // Intersecting keeps the clip the caller has set, and restore() brings it back. The accent
    // shift belongs to this case only, as unclipped text loses nothing.
    dc.setClipRect(rect, Qt::IntersectClip);
    at.translate(0, AccentRoom(dc.fontMetrics(), s, rect, flags));
  }
  QRect bounds;
  dc.drawText(at, flags, s, &bounds);
  dc.restore();
  return s.isEmpty() ? 0 : bounds.height();
}

int DrawFittedText(QPainter& dc, const QString& text, const QRect& rect, UINT format) {
  bool single;
  const int flags = ToQtTextFlags(format, &single);
  const QFont font = dc.font();
  dc.setFont(FitFont(font, PrepareText(text, single), rect.size(),
                     flags & ~(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)));
  const int height = DrawText(dc, text, rect, format);
  dc.setFont(font);
  return height;
}

QString WrapText(const QFont& font, const QString& text, int width) {
  QStringList out;
  QString source = text;
  source.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  for (const QString& paragraph : source.split(QLatin1Char('\n'))) {
    if (paragraph.isEmpty()) {
      out << QString();
      continue;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // Setting the width decides how much text the line takes, so it comes before textStart and
      // textLength are read. A width below 1 counts as 1.
      line.setLineWidth(std::max(width, 1));
      // Trailing spaces of a broken line are not wanted at the break.
      QString piece = paragraph.mid(line.textStart(), line.textLength());
      while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
      out << piece;
    }
    layout.endLayout();
  }
  return out.join(QLatin1Char('\n'));
}

void FillSolidRect(QPainter& dc, const QRect& rect, COLORREF color) { dc.fillRect(rect, ToQColor(color)); }

void Draw3dRect(QPainter& dc, const QRect& r, COLORREF topLeft, COLORREF bottomRight) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const QColor tl = ToQColor(topLeft), br = ToQColor(bottomRight);
  // The top and left edges stop one pixel short, so the top-right and bottom-left corners take the
  // bottomRight colour. In a 10 by 10 frame at 0, 0 the top row covers x 0 to 8 and the right
  // column y 0 to 9.
  dc.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), tl);
  dc.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), tl);
  dc.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
  dc.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
}

void DrawFocusRect(QPainter& dc, const QRect& r) {
  if (r.width() <= 0 || r.height() <= 0) return;
  dc.save();
  dc.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  dc.setPen(Qt::NoPen);
  const QColor white(255, 255, 255);
  // Every other pixel along the border, counted from the top-left corner.
  auto dot = [&](int x, int y) {
    if (((x - r.left()) + (y - r.top())) % 2 == 0) dc.fillRect(QRect(x, y, 1, 1), white);
  };
  // Each border pixel may be inverted only once, or it would turn back. The rows take the corners,
  // the columns stay one pixel inside them, and the two checks cover frames one pixel high or
  // wide. A 3 by 3 frame gets just its four corners.
  for (int x = r.left(); x <= r.right(); ++x) {
    dot(x, r.top());
    if (r.bottom() != r.top()) dot(x, r.bottom());
  }
  for (int y = r.top() + 1; y < r.bottom(); ++y) {
    dot(r.left(), y);
    if (r.right() != r.left()) dot(r.right(), y);
  }
  dc.restore();
}

void StretchBitmap(QPainter& dc, const QRect& dest, const QImage& bitmap, const QRect& src) {
  if (bitmap.isNull() || dest.isEmpty()) return;
  dc.drawImage(dest, bitmap, src.isNull() ? bitmap.rect() : src);
}

ScreenFrame::ScreenFrame()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
}

void ScreenFrame::ShowAt(const QRect& screenRect) {
  setGeometry(screenRect);
  // Only the one-pixel border belongs to the window, so nothing beneath is
  // covered, with or without a compositing window system.
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  setMask(QRegion(rect()) - QRegion(inner));
  show();
  raise();
}

void ScreenFrame::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  // On the black ground the inverted pixels come out white, so the frame shows as alternating
  // black and white dots.
  dc.fillRect(rect(), Qt::black);
  DrawFocusRect(dc, rect());
}

}  // namespace plat
