/*
 * Paints text, edges and focus frames into off-screen images and judges the drawing helpers by the
 * pixels that changed. For placement, DrawInk fills a white canvas, draws with one fixed font and
 * returns the bounding box of the ink, which the tests compare with the rectangle they asked for.
 * The limits allow a few pixels, since glyphs do not fill their cells. Measuring and wrapping are
 * checked through font metrics, and bitmaps, cursors and font coverage through lookups.
 */
#include "platform/ui/gdi.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include "platform/ui/resources.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/uitest.h"

namespace {

// A new QImage holds undefined pixels, so the fill is what makes "not white" mean "drawn". RGB32
// has no transparency, which lets Ink compare with opaque white exactly.
QImage Blank(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// Bounding box of the non-white pixels.
QRect Ink(const QImage& img) {
  // Starts as a null rectangle. Uniting with null gives the other rectangle, so the first inked
  // pixel sets the box, and an image without ink returns an empty one.
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
  return box;
}

// The canvas has to be larger than rect on the sides under test: ink that spills out of rect is
// noticed only where there are pixels to hold it.
QRect DrawInk(const QString& text, const QRect& rect, UINT format, QSize canvas = QSize(300, 100)) {
  QImage img = Blank(canvas.width(), canvas.height());
  QPainter dc(&img);
  dc.setFont(plat::CreateFont(-16, 400, QStringLiteral("MS Sans Serif")));
  dc.setPen(Qt::black);
  plat::DrawText(dc, text, rect, format);
  // Painting has to be finished before the pixels are read.
  dc.end();
  return Ink(img);
}

TEST(DrawText, PlacesTextByTheFlagsTheScreensUse) {
  // QRect edges are inclusive, so right() is 249 and bottom() is 79. The right-aligned case
  // therefore wants ink beyond x = 245, and the bottom case ink beyond y = 71.
  const QRect box(50, 20, 200, 60);  // centre (150, 50)
  struct Case {
    const char* what;
    UINT format;
    std::function<void(const QRect&)> check;
  } cases[] = {
      {"multi-line ignores vertical centring", DT_CENTER | DT_VCENTER,
       [&](const QRect& ink) { EXPECT_LT(ink.top(), box.top() + 8); }},
      {"single line centres vertically", DT_CENTER | DT_VCENTER | DT_SINGLELINE,
       [&](const QRect& ink) { EXPECT_NEAR(ink.center().y(), box.center().y(), 4); }},
      {"single line at the bottom", DT_BOTTOM | DT_SINGLELINE,
       [&](const QRect& ink) { EXPECT_GT(ink.bottom(), box.bottom() - 8); }},
      {"centred", DT_CENTER | DT_SINGLELINE,
       [&](const QRect& ink) { EXPECT_NEAR(ink.center().x(), box.center().x(), 3); }},
      {"right", DT_RIGHT | DT_SINGLELINE, [&](const QRect& ink) { EXPECT_GT(ink.right(), box.right() - 4); }},
      {"left", DT_LEFT, [&](const QRect& ink) { EXPECT_LT(ink.left(), box.left() + 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sample has a capital, a letter with a descender and a Chinese glyph, so the ink reaches
    // both high and low in the line.
    const QRect ink = DrawInk(QStringLiteral("Ag中"), box, c.format);
    // With no ink there is no position to judge, so the test stops before the checks that rely on
    // one.
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(box.contains(ink));
    c.check(ink);
  }
}

TEST(DrawText, LineBreaksClippingAndPrefixes) {
  const QRect box(10, 10, 200, 80);
  // DT_SINGLELINE keeps both letters on one line, which makes this the ink height of a single line
  // and the yardstick for the checks below.
  const int oneLine = DrawInk(QStringLiteral("A\nB"), box, DT_LEFT | DT_SINGLELINE).height();
  const int twoLines = DrawInk(QStringLiteral("A\nB"), box, DT_LEFT).height();
  // An ink height of 12, for example, asks for more than 18 here, which a second line below the
  // first passes and one line cannot.
  EXPECT_GT(twoLines, oneLine * 3 / 2) << "\\n starts a line unless DT_SINGLELINE";

  const QString wide = QStringLiteral("A text far wider than its little box");
  const QRect small(20, 20, 60, 30);
  // The same text is drawn twice. Clipped, it has to stay within x = 20 to 79; with DT_NOCLIP it
  // has to run past x = 99, which shows that the clipping held it back and not a short text.
  EXPECT_TRUE(small.contains(DrawInk(wide, small, DT_LEFT | DT_SINGLELINE)));
  EXPECT_GT(DrawInk(wide, small, DT_LEFT | DT_SINGLELINE | DT_NOCLIP).right(), small.right() + 20);
  const QRect wrapped = DrawInk(wide, QRect(20, 10, 120, 80), DT_LEFT | DT_WORDBREAK);
  EXPECT_GT(wrapped.height(), 2 * oneLine) << "DT_WORDBREAK wraps at the width";

  // Same face, height and weight as in DrawInk, but measured without painting.
  const QFontMetrics fm(plat::CreateFont(-16, 400, QStringLiteral("MS Sans Serif")));
  const QRect r(0, 0, 300, 50);
  // A doubled ampersand stands for one literal ampersand, so it is as wide as a single one under
  // DT_NOPREFIX. A lone ampersand marks the next letter and takes no width of its own.
  EXPECT_EQ(plat::CalcTextRect(fm, QStringLiteral("A&&B"), r, DT_SINGLELINE).width(),
            plat::CalcTextRect(fm, QStringLiteral("A&B"), r, DT_SINGLELINE | DT_NOPREFIX).width());
  EXPECT_EQ(plat::CalcTextRect(fm, QStringLiteral("&File"), r, DT_SINGLELINE).width(),
            plat::CalcTextRect(fm, QStringLiteral("File"), r, DT_SINGLELINE).width());
  // Empty text measures zero high, even though the rectangle passed in is 50 high.
  EXPECT_EQ(plat::CalcTextRect(fm, QString(), r, 0).height(), 0);
}

// Dark pixels of an image.
int InkPixels(const QImage& img) {
  // Counts pixels with a grey value below 160, so the faint edge pixels of smoothed glyphs are
  // left out.
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 160;
  return n;
}

TEST(DrawText, StackedAccentsStayInsideARectangleThatHasRoomForThem) {
  // Vietnamese captions whose accents rise above the font's ascent, in the
  // faces and sizes of the owner-drawn buttons, set at the top (a caption
  // without DT_SINGLELINE) or centred in a rectangle a little taller than
  // the line: nothing of them is clipped.
  const QStringList texts = {QStringLiteral("Đặt trực tiếp"), QStringLiteral("Tất cả trục(A)"),
                             QStringLiteral("Ấn Ở Ỗ")};
  for (const auto& [face, height] :
       {std::pair{"Times New Roman", 20}, {"Times New Roman", 17}, {"MS Sans Serif", 17}}) {
    // Unlike the -16 used elsewhere, a positive height asks for the height of the whole cell,
    // accents and descenders included.
    const QFont font = plat::CreateFont(height, 700, QString::fromLatin1(face));
    const QFontMetrics fm(font);
    // The casts give both entries one type, which the braced list needs for its element type to be
    // deduced.
    for (UINT format : {UINT(DT_CENTER | DT_VCENTER), UINT(DT_CENTER | DT_VCENTER | DT_SINGLELINE)}) {
      for (const QString& text : texts) {
        SCOPED_TRACE(std::string(face) + " " + std::to_string(height) + " " + text.toStdString() +
                     (format & DT_SINGLELINE ? " single" : ""));
        // Starting at y = 30 leaves blank canvas above the rectangle, so accents that rise out of
        // it show up in the unclipped image.
        const QRect rect(20, 30, 200, fm.height() + 8);
        // Both images get the same text, font and rectangle; only DT_NOCLIP differs, so any
        // difference in ink comes from clipping.
        QImage clipped = Blank(240, 100), whole = Blank(240, 100);
        {
          QPainter dc(&clipped);
          dc.setFont(font);
          dc.setPen(Qt::black);
          plat::DrawText(dc, text, rect, format);
        }
        {
          QPainter dc(&whole);
          dc.setFont(font);
          dc.setPen(Qt::black);
          plat::DrawText(dc, text, rect, format | DT_NOCLIP);
        }
        // Guards the comparison below, which two empty images would also pass.
        EXPECT_GT(InkPixels(whole), 50);
        EXPECT_EQ(InkPixels(clipped), InkPixels(whole));
        EXPECT_TRUE(rect.contains(Ink(clipped)));
      }
    }
  }
  // Latin and Chinese lines keep their place.
  const QRect box(50, 20, 200, 60);
  // Making room for accents must not push ordinary text down: its ink still has to start above y =
  // 26.
  EXPECT_LT(DrawInk(QStringLiteral("Ag中"), box, DT_LEFT).top(), box.top() + 6);
}

TEST(WrapText, NoLineIsWiderThanAskedAndEveryCharacterStays) {
  const QFont font = plat::CreateFont(17, 700, QStringLiteral("MS Sans Serif"));
  const QFontMetrics fm(font);
  const QString texts[] = {
      QStringLiteral("系统中已经存在文件“ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789.nc”，要覆盖它吗？"),
      QStringLiteral("Текущая настройка выполнит поворот на 90° против часовой стрелки. Продолжить?"),
      QStringLiteral("first line\nsecond"),
  };
  for (const QString& text : texts) {
    // The font passed here is the one behind fm, so the widths checked below are measured in the
    // same face and size as the wrapping.
    const QString wrapped = plat::WrapText(font, text, 180);
    for (const QString& line : wrapped.split('\n')) EXPECT_LE(fm.horizontalAdvance(line), 180) << line.toStdString();
    QString joined = wrapped;
    QString original = text;
    // A break may take the place of a space, so both are removed from each side before comparing.
    // The copies are needed because remove() changes the string in place.
    EXPECT_EQ(joined.remove('\n').remove(' '), original.remove('\n').remove(' '));
  }
  // At a width of 1000 nothing needs wrapping, so the text comes back unchanged with its own line
  // break.
  EXPECT_EQ(plat::WrapText(font, QStringLiteral("first line\nsecond"), 1000), QStringLiteral("first line\nsecond"));
}

TEST(Shapes, ThreeDRectanglesAndFocusFrames) {
  QImage img = Blank(40, 30);
  {
    QPainter dc(&img);
    // Covers x = 5 to 24 and y = 5 to 14. The first colour goes to the top and left edges, the
    // second to the right and bottom.
    plat::Draw3dRect(dc, QRect(5, 5, 20, 10), RGB(255, 0, 0), RGB(0, 0, 255));
    // With a height of 2 there is no interior: row 20 takes the first colour and row 21 the
    // second.
    plat::Draw3dRect(dc, QRect(5, 20, 20, 2), RGB(64, 0, 128), RGB(0, 255, 0));  // the menus' separator line
  }
  EXPECT_EQ(img.pixelColor(5, 5), QColor(255, 0, 0));   // top-left corner
  EXPECT_EQ(img.pixelColor(23, 5), QColor(255, 0, 0));  // top edge
  EXPECT_EQ(img.pixelColor(24, 5), QColor(0, 0, 255));  // top-right corner belongs to the right edge
  EXPECT_EQ(img.pixelColor(5, 13), QColor(255, 0, 0));  // left edge
  EXPECT_EQ(img.pixelColor(5, 14), QColor(0, 0, 255));  // bottom-left corner belongs to the bottom edge
  // Only the edges are drawn; the inside keeps the background.
  EXPECT_EQ(img.pixelColor(15, 10), QColor(255, 255, 255));
  EXPECT_EQ(img.pixelColor(10, 20), QColor(64, 0, 128));
  EXPECT_EQ(img.pixelColor(10, 21), QColor(0, 255, 0));

  QImage before(40, 30, QImage::Format_RGB32);
  before.fill(QColor(10, 200, 30));
  // Painting on the copy leaves before as it was, so it can serve as the reference for both steps.
  QImage img2 = before;
  {
    QPainter dc(&img2);
    plat::DrawFocusRect(dc, QRect(2, 2, 30, 20));
  }
  EXPECT_NE(img2.pixelColor(2, 2), before.pixelColor(2, 2));
  EXPECT_EQ(img2.pixelColor(3, 2), before.pixelColor(3, 2)) << "every other pixel";
  EXPECT_EQ(img2.pixelColor(10, 10), before.pixelColor(10, 10));
  {
    QPainter dc(&img2);
    // Erasing relies on drawing the same rectangle over the same pixels, so it has to match the
    // first call exactly.
    plat::DrawFocusRect(dc, QRect(2, 2, 30, 20));
  }
  EXPECT_EQ(img2, before) << "drawing the frame again removes it";
}

TEST(Resources, BitmapsHaveTheSizesTheScreensExpect) {
  struct Case {
    int id;
    QSize size;
  } cases[] = {{147, {346, 27}}, {233, {19, 19}}, {235, {32, 32}}, {288, {100, 31}}};
  for (const Case& c : cases) EXPECT_EQ(plat::LoadBitmap(c.id).size(), c.size) << c.id;
  // Has to come before the registration below, which makes the same id resolve to an image.
  EXPECT_TRUE(plat::LoadBitmap(999).isNull());
  QImage mine(4, 2, QImage::Format_RGB32);
  mine.fill(Qt::green);
  plat::RegisterBitmap(999, mine);
  EXPECT_EQ(plat::LoadBitmap(999), mine);
  EXPECT_EQ(plat::LoadCursor(plat::IDC_HAND_CURSOR).shape(), Qt::PointingHandCursor);
  // An id without a cursor of its own, such as 1, gives the plain arrow.
  EXPECT_EQ(plat::LoadCursor(1).shape(), Qt::ArrowCursor);
}

TEST(Fonts, TheScreensFacesCoverAllFiveLanguages) {
  const QString samples[] = {QStringLiteral("中文简体"), QStringLiteral("English"),
                             QStringLiteral("Tiếng Việt ệ ố ữ"), QStringLiteral("繁體中文"),
                             QStringLiteral("Русский Ж")};
  for (const char* face : {"MS Sans Serif", "Times New Roman"}) {
    const QFont font = plat::CreateFont(17, 700, QString::fromLatin1(face));
    const QFontMetrics fm(font);
    EXPECT_NEAR(fm.height(), 17, 1) << face << ": a height of 17 is the cell height";
    for (const QString& s : samples)
      for (QChar ch : s)
        if (!ch.isSpace()) {
          // The cast makes the stream print the code as a hexadecimal number.
          EXPECT_TRUE(fm.inFont(ch)) << face << " lacks U+" << std::hex << static_cast<int>(ch.unicode());
        }
  }
  // A picture of the faces in the five languages.
  QImage page = Blank(760, 150);
  {
    QPainter dc(&page);
    dc.setPen(Qt::black);
    // Each face takes 19 + 23 + 26 = 68 pixels for its three heights, so the two faces end at y =
    // 140, inside the page of 150.
    int y = 4;
    for (const char* face : {"MS Sans Serif", "Times New Roman"})
      for (int height : {13, 17, 20}) {
        dc.setFont(plat::CreateFont(height, height == 17 ? 700 : 400, QString::fromLatin1(face)));
        QString line = QStringLiteral("%1 %2: ").arg(QString::fromLatin1(face)).arg(height);
        for (const QString& s : samples) line += s + QStringLiteral("  ");
        plat::DrawText(dc, line, QRect(4, y, 752, height + 4), DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        y += height + 6;
      }
  }
  // SaveScreen is given a widget, so the page is shown on a label sized to its pixmap.
  QLabel sheet;
  sheet.setPixmap(QPixmap::fromImage(page));
  sheet.adjustSize();
  SaveScreen(&sheet, QStringLiteral("platform_fonts"));
}

}  // namespace
