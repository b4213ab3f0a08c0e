/*
 * Draws owner-drawn buttons, tabs, a table and a caption box, then compares single pixels of the
 * resulting image with known colours. The buttons take their background from a strip of plain
 * coloured frames that the fixture registers before a test loads it, so one corner pixel tells
 * which frame was painted. Text is found by searching for its colour, and clicks and keys are sent
 * with QTest, after which state and image are read again. The table tests build on the same
 * fixture and add a filled list with two banners.
 */
#include "common/ui/ownerdraw.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include "platform/ui/resources.h"
#include "tests/common/ui/uifixture.h"
#include "tests/testsupport/screenshot.h"

namespace {

// SetUp registers the strip under this number and the tests load it by the same number, so
// registration has to come first.
constexpr int kStrip = 9001;
// Plain colours that differ from each other, from kParent and from the text colours used below, so
// a single exact match identifies a frame.
const QColor kFrames[] = {QColor(200, 0, 0), QColor(0, 160, 0), QColor(0, 0, 200)};
const QColor kParent(30, 30, 30);

// The buttons a test creates with new get m_parent as parent and are deleted with it, so no test
// deletes them.
class OwnerDraw : public CommonUiTest {
 protected:
  void SetUp() override {
    CommonUiTest::SetUp();
    // A strip of three 10 x 10 frames: red, green, blue.
    QImage strip(30, 10, QImage::Format_RGB32);
    // Frame f fills the columns f * 10 to f * 10 + 9; f = 2 with x = 5 paints column 25 blue.
    for (int f = 0; f < 3; ++f)
      for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y) strip.setPixelColor(f * 10 + x, y, kFrames[f]);
    plat::RegisterBitmap(kStrip, strip);
    // The parent fills itself with kParent, so a button that paints no frame shows this colour at
    // its corner.
    m_parent.setAutoFillBackground(true);
    QPalette pal = m_parent.palette();
    pal.setColor(QPalette::Window, kParent);
    m_parent.setPalette(pal);
    m_parent.resize(400, 120);
  }
  QWidget m_parent;
};

// Looks for one exact match, so blended edge pixels of smoothed text do not count. QRect's right()
// and bottom() are inclusive, hence the <=. The area must lie inside the image.
bool HasColour(const QImage& img, const QRect& area, QColor c) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.pixelColor(x, y) == c) return true;
  return false;
}

TEST_F(OwnerDraw, HoverButtonStatesPickTheFrameAndTheTextColour) {
  const QColor yellow(255, 255, 0), grey(192, 192, 192);
  // States 0 to 2 are frame indexes. States 3 and 7 lie past the three frames: no frame is
  // painted, the parent shows through, and the text is still drawn. Only state 2 turns the text
  // grey.
  struct Case {
    int state;
    QColor corner;
    QColor text;
  } cases[] = {{0, kFrames[0], yellow},
               {1, kFrames[1], yellow},
               {2, kFrames[2], grey},
               {3, kParent, yellow},
               {7, kParent, yellow}};
  auto* button = new CHoverButton(&m_parent);
  button->setGeometry(10, 10, 160, 60);
  button->setText(QStringLiteral("Start"));
  // The fourth argument is the number of frames in the strip and the last one the caption's
  // alignment.
  ASSERT_TRUE(button->LoadBitmapStrip(kStrip, 20, 700, 3, 0));
  button->SetCaption(RGB(255, 255, 0), QStringLiteral("ignored: the button's text is drawn"));
  EXPECT_EQ(button->size(), QSize(160, 60)) << "the button keeps its size";
  m_parent.show();
  for (const Case& c : cases) {
    button->SetState(c.state);
    // GetState tells only whether the state is non-zero: states 1, 2, 3 and 7 all compare equal to
    // true.
    EXPECT_EQ(button->GetState(), c.state != 0);
    const QImage img = RenderWindow(&m_parent);
    // The whole parent is rendered, so the button is found at its geometry in the parent; the
    // corner sample lies at (12, 12), clear of the centred text.
    const QRect area = button->geometry();
    EXPECT_EQ(img.pixelColor(area.topLeft() + QPoint(2, 2)), c.corner) << "state " << c.state;
    EXPECT_TRUE(HasColour(img, area, c.text)) << "state " << c.state;
    if (c.state == 2) {
      // Finding grey is not enough: yellow must be gone too, or the text would have been drawn in
      // both colours.
      EXPECT_FALSE(HasColour(img, area, yellow));
    }
    if (c.state == 0) SaveScreen(&m_parent, QStringLiteral("hoverbutton_state0"));
    if (c.state == 2) SaveScreen(&m_parent, QStringLiteral("hoverbutton_state2"));
  }
  EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(OwnerDraw, HoverButtonCaptionAlignments) {
  const QColor white(255, 255, 255);
  auto* button = new CHoverButton(&m_parent);
  button->setGeometry(0, 0, 200, 80);
  button->setText(QStringLiteral("XY"));
  m_parent.show();
  struct Case {
    int align;
    QPoint offset;
    // For alignment 1 the rectangle is as large as the offset and ends at the lower-right corner
    // of the 200 x 80 button: 200 - 80 = 120 and 80 - 40 = 40. With offset (0, 0) nothing is left
    // to draw in.
    QRect inkInside;  // in button coordinates; empty: no caption at all
  } cases[] = {
      {1, {0, 0}, QRect()},                   // no offset: an empty box
      {1, {80, 40}, QRect(120, 40, 80, 40)},  // centred in the lower-right box
      {2, {0, 0}, QRect(0, 20, 60, 40)},      // left, in the middle of the height
      {3, {0, 0}, QRect(140, 20, 60, 40)},    // right, in the middle of the height
      {0, {0, 0}, QRect(60, 20, 80, 40)},     // centred both ways
  };
  for (const Case& c : cases) {
    // The alignment is an argument of the load, so the strip is loaded again for each case.
    ASSERT_TRUE(button->LoadBitmapStrip(kStrip, 20, 700, 3, c.align));
    button->SetCaption(RGB(255, 255, 255), QString());
    button->SetTextOffset(c.offset.x(), c.offset.y());
    const QImage img = RenderWindow(button);
    // Starts null; uniting it with each white pixel yields the bounding rectangle of the text, or
    // leaves it null when nothing was drawn.
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y) == white) ink |= QRect(x, y, 1, 1);
    // The null case needs its own branch, because QRect::contains is false for a null rectangle.
    if (c.inkInside.isNull()) {
      EXPECT_TRUE(ink.isNull()) << "alignment " << c.align;
    } else {
      EXPECT_FALSE(ink.isNull()) << "alignment " << c.align;
      EXPECT_TRUE(c.inkInside.contains(ink)) << "alignment " << c.align;
    }
  }
  // A caption of several lines starts at the top.
  button->setText(QStringLiteral("X\nY"));
  ASSERT_TRUE(button->LoadBitmapStrip(kStrip, 20, 700, 3, 0));
  const QImage lines = RenderWindow(button);
  // The height stands for "no white row found": it keeps the outer loop going, and if the text is
  // missing it makes the check below fail with 80.
  int top = lines.height();
  for (int y = 0; y < lines.height() && top == lines.height(); ++y)
    for (int x = 0; x < lines.width(); ++x)
      if (lines.pixelColor(x, y) == white) top = y;
  EXPECT_LT(top, 10);
  // A strip with no frames counts as one frame.
  EXPECT_TRUE(button->LoadBitmapStrip(kStrip, 20, 700, 0, 0));
  // The picture is not examined; the call makes the button paint once with a frame count of 0.
  RenderWindow(button);
}

TEST_F(OwnerDraw, PressButtonShowsThePressWhileHeld) {
  auto* button = new CPressButton(&m_parent);
  button->setGeometry(10, 10, 100, 40);
  button->LoadBitmapStrip(kStrip, 16, 400, 3, 0);
  m_parent.show();
  EXPECT_NE(button->cursor().shape(), Qt::PointingHandCursor);
  // mousePress sends no release, so the button is still held while its state and picture are
  // checked.
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_EQ(button->State(), 1);
  EXPECT_EQ(RenderWindow(button).pixelColor(2, 2), kFrames[1]);
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_EQ(button->State(), 0);
  // With feedback off, the same press must leave the state at 0.
  button->EnablePressFeedback(false);
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_EQ(button->State(), 0);
  QTest::mouseRelease(button, Qt::LeftButton);
}

TEST_F(OwnerDraw, ColourTabsShowTheSelectionAndClipLongTexts) {
  CColorTabCtrl tabs;
  tabs.resize(400, 120);
  tabs.SetOwnerDraw(1);
  // Three tabs of 90 pixels cover the columns 0-89, 90-179 and 180-269; the sample points below
  // follow from this.
  tabs.SetItemSize(QSize(90, 20));
  for (const char* t : {"Automatic", "Manual", "A tab text far longer than its tab"})
    tabs.InsertItem(tabs.GetItemCount(), t);
  tabs.SetCurSel(1);
  int chosen = -1;
  // Connected after SetCurSel(1), so chosen keeps -1 until the click further down.
  QObject::connect(&tabs, &CColorTabBase::selectionChanged, [&](int i) { chosen = i; });
  tabs.show();
  QImage img = RenderWindow(&tabs);
  SaveScreen(&tabs, QStringLiteral("colortabs"));
  // Two pixels in from the tab's left edge and near its bottom, to stay clear of the text.
  EXPECT_EQ(img.pixelColor(90 + 2, 18), QColor(255, 208, 76)) << "the selected tab";
  EXPECT_EQ(img.pixelColor(2, 18), tabs.palette().color(QPalette::Light)) << "another tab";
  EXPECT_EQ(img.pixelColor(300, 10), QColor(219, 215, 235)) << "the band beside the tabs";
  EXPECT_EQ(img.pixelColor(300, 21), QColor(219, 215, 235));
  EXPECT_NE(img.pixelColor(300, 23), QColor(219, 215, 235)) << "the band is 22 pixels high";
  // Column 270 is the first one right of the third tab; a text running over would change at least
  // one of these 20 rows.
  for (int y = 0; y < 20; ++y)
    ASSERT_EQ(img.pixelColor(270, y), QColor(219, 215, 235)) << "the long text is clipped at its tab";

  tabs.SetBkColor(RGB(10, 20, 30));
  EXPECT_EQ(RenderWindow(&tabs).pixelColor(300, 10), QColor(10, 20, 30));
  // x = 200 lies in the third tab, index 2. The Left key then goes back to index 1 and is reported
  // by the same signal.
  QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(200, 10));
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(tabs.GetCurSel(), 2);
  QTest::keyClick(&tabs, Qt::Key_Left);
  EXPECT_EQ(chosen, 1);
  // There are only three tabs, so index 5 is refused with -1.
  EXPECT_EQ(tabs.SetCurSel(5), -1);
}

// Twelve rows with banners at 0 and 6. Each banner covers its own row and the next, which leaves
// 2-5 and 8-11 as ordinary rows.
class ParamList : public OwnerDraw {
 protected:
  void SetUp() override {
    OwnerDraw::SetUp();
    m_list.resize(420, 300);
    m_list.setColumnCount(3);
    m_list.setRowCount(12);
    for (int r = 0; r < 12; ++r)
      for (int c = 0; c < 3; ++c)
        m_list.setItem(r, c, new QTableWidgetItem(QStringLiteral("%1-%2").arg(10000 + r).arg(c)));
    m_list.item(0, 1)->setText(QStringLiteral("Speed"));
    m_list.item(6, 1)->setText(QStringLiteral("Limits"));
    // The list's own call, apart from Qt's setColumnCount above, which creates the columns.
    m_list.SetColumnCount(3);
    m_list.SetHighlightColumn(1);
    const int banners[] = {0, 6};
    m_list.SetMarkedRows(banners, 2);
    m_list.show();
    m_list.setFocus();
  }
  CCCList m_list;
};

TEST_F(ParamList, BannersCoverTwoRowsAndSelectedRowsAreBlue) {
  m_list.setCurrentCell(3, 0);
  // Only the viewport is rendered, so rowViewportPosition and visualRect give image coordinates
  // without adding the headers.
  const QImage img = RenderWindow(m_list.viewport());
  SaveScreen(&m_list, QStringLiteral("paramlist"));
  const int h = m_list.rowHeight(0);
  const QColor accent(96, 139, 112);
  EXPECT_EQ(img.pixelColor(1, h / 2), accent) << "row 0 is a banner";
  EXPECT_EQ(img.pixelColor(1, h + h / 2), accent) << "and so is row 1";
  EXPECT_EQ(img.pixelColor(1, m_list.rowViewportPosition(6) + 2), accent);
  EXPECT_EQ(img.pixelColor(1, m_list.rowViewportPosition(7) + 2), accent);
  EXPECT_EQ(img.pixelColor(200, m_list.rowViewportPosition(2) + 1), QColor(255, 255, 255));
  EXPECT_EQ(img.pixelColor(200, m_list.rowViewportPosition(3) + 1), QColor(0, 0, 255)) << "the selected row";
  EXPECT_TRUE(m_list.IsMarkedRow(0)) << "free entries hold 0";
  // Row 1 is painted as part of the banner, but only the banner's first row counts as marked.
  EXPECT_FALSE(m_list.IsMarkedRow(1));
}

TEST_F(ParamList, AClippedTextEndsShortOfTheNextColumn) {
  for (const QString& name : {QStringLiteral("Cleared Workpiece Coordinates On Start"),
                              QStringLiteral("Обнулять координаты заготовки при запуске")}) {
    SCOPED_TRACE(name.toStdString());
    m_list.item(2, 1)->setText(name);
    m_list.item(2, 2)->setText(QStringLiteral("Yes"));
    const QImage img = RenderWindow(m_list.viewport());
    SaveScreen(&m_list, QStringLiteral("paramlist_clipped"));
    const QRect cell = m_list.visualRect(m_list.model()->index(2, 1));
    // Counts the pixels in columns x0 to x1 - 1 that are not pure white. This relies on row 2
    // being unselected, since a blue row would count as ink throughout.
    auto inkIn = [&](int x0, int x1) {
      int ink = 0;
      for (int x = x0; x < x1; ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y) ink += img.pixelColor(x, y) != QColor(255, 255, 255);
      return ink;
    };
    EXPECT_GT(inkIn(cell.left(), cell.left() + 20), 0) << "the name is drawn";
    EXPECT_GT(inkIn(cell.right() - 40, cell.right() - CCCList::kCellGap), 0) << "up to near its end";
    // Checks exactly the last kCellGap columns of the cell; the + 1 on the end includes
    // cell.right() itself.
    EXPECT_EQ(inkIn(cell.right() - CCCList::kCellGap + 1, cell.right() + 1), 0) << "and leaves a gap";
  }
}

TEST_F(ParamList, ArrowKeysSkipTheBanners) {
  // From row 5, Down would reach 6, but 6 and 7 belong to a banner, so it lands on 8. From row 2
  // only the banner lies above. That case has to stay last, because the check after the loop reads
  // the scroll position it leaves.
  struct Case {
    int from;
    Qt::Key key;
    int to;
  } cases[] = {
      {3, Qt::Key_Down, 4}, {5, Qt::Key_Down, 8},  // the row above a banner: lands on the first row after it
      {8, Qt::Key_Up, 5},                          // up over the banner
      {9, Qt::Key_Up, 8},   {2, Qt::Key_Up, 2},    // the banner at row 0: the selection stays
  };
  for (const Case& c : cases) {
    m_list.setCurrentCell(c.from, 0);
    // Scrolled away from the top each time, so that the last case has to bring the list back by
    // itself.
    m_list.scrollToBottom();
    QTest::keyClick(&m_list, c.key);
    EXPECT_EQ(m_list.GetSelectionMark(), c.to) << "from " << c.from;
  }
  EXPECT_EQ(m_list.rowAt(0), 0) << "Up on row 2 scrolled the list to its top";
}

TEST_F(OwnerDraw, CaptionWindowAndClickHook) {
  CCaptionWnd caption;
  caption.resize(160, 60);
  caption.show();
  EXPECT_EQ(RenderWindow(&caption).pixelColor(0, 0), caption.palette().color(QPalette::Window))
      << "empty: nothing drawn";
  caption.SetCaption(QStringLiteral("X: 12.500\nY: 3.000"));
  caption.SetBold(true);
  const QImage img = RenderWindow(&caption);
  SaveScreen(&caption, QStringLiteral("captionwnd"));
  EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 0, 0)) << "the box";
  EXPECT_EQ(img.pixelColor(80, 55), QColor(255, 255, 255));
  // The area starts at column 5 and row 1, so the black edge of the box is not mistaken for text.
  EXPECT_TRUE(HasColour(img, QRect(5, 1, 150, 25), QColor(0, 0, 0))) << "the text starts at the top";

  QPlainTextEdit edit;
  edit.setPlainText(QStringLiteral("G00 X0 Y0\nG01 X10"));
  edit.show();
  CClickWnd hook;
  int scrolled = 0;
  hook.SubclassWindow(&edit, [&] { ++scrolled; });
  // A QPlainTextEdit receives its mouse events on the viewport, so the clicks go there. Only the
  // left one may run the callback.
  QTest::mouseClick(edit.viewport(), Qt::LeftButton);
  QTest::mouseClick(edit.viewport(), Qt::RightButton);
  EXPECT_EQ(scrolled, 1);
}

}  // namespace
