// The toolpath view on the screen: the same small program (a square, a
// circle and a helix) in each of the ten projections, the host window, and
// the colour dialog with its palette. Pictures go to build/screens/.

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <cmath>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "platform/ui/gdi.h"
#include <QPushButton>
#include "common/ui/dlgcom.h"
#include "control/globals.h"
#include "platform/system/files.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"
#include "view/dlgview.h"
#include "view/tracksurfaces.h"
#include "view/viewcolors.h"
#include "view/viewproperty.h"
#include "view/viewstate.h"

namespace {

void SaveImage(const QImage& image, const QString& name) {
  const QString dir = QDir::cleanPath(ScreensDir());
  QDir().mkpath(dir);
  EXPECT_TRUE(image.save(QDir(dir).filePath(name + ".png"), "PNG"));
}

int CountColour(const QImage& image, COLORREF c, const QRect& area) {
  const QRgb want = plat::ToQColor(c).rgb();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) ++n;
  return n;
}

class ViewUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateUiFont();
    ResetViewState();
    g_viewColors.background = kDefaultBackground;
    g_viewColors.path = kDefaultPath;
    g_viewColors.text = kDefaultText;
    const float limits[6] = {-60, 60, -40, 40, -30, 5};
    for (int i = 0; i < 6; ++i) g_softLimitCache[i] = limits[i];
    g_feedMove = 1;
  }
  void TearDown() override { ResetViewState(); }

  void Point(CTrackView& view, float x, float y, float z, bool rapid) {
    view.m_fCurX = x;
    view.m_fCurY = y;
    view.m_fCurZ = z;
    view.m_nCurKind = rapid ? 0 : 1;
    g_rapidMove = rapid ? 1 : 0;
    view.AddSimPoint(false);
  }
  // A 30 x 30 square, a circle of radius 12 and a helix of three turns
  // going 20 down.
  void SmallProgram(CTrackView& view) {
    view.m_nCurLine = 1;
    Point(view, -45, -15, 0, true);
    Point(view, -15, -15, 0, false);
    Point(view, -15, 15, 0, false);
    Point(view, -45, 15, 0, false);
    Point(view, -45, -15, 0, false);
    Point(view, 12, 0, 0, true);
    for (int i = 1; i <= 72; ++i) Point(view, 12 * std::cos(i * M_PI / 36), 12 * std::sin(i * M_PI / 36), 0, false);
    Point(view, 40, 0, 0, true);
    for (int i = 1; i <= 216; ++i)
      Point(view, 30 + 10 * std::cos(i * M_PI / 36), 10 * std::sin(i * M_PI / 36), -20.0f * i / 216, false);
    view.AddSimPoint(true);
  }
  // Centres the world origin and redraws in the given projection.
  void Show(CTrackView& view, int mode) {
    g_viewMode = mode;
    g_modeChanged = 1;
    view.m_fCurX = 0;
    view.m_fCurY = 0;
    view.m_fCurZ = 0;
    view.MovePenToCurrent();
    view.CenterAndRedraw();
    ASSERT_TRUE(view.RunRedrawPass());
  }
};

}  // namespace

TEST_F(ViewUiTest, TheTenProjectionsOfOneSmallProgram) {
  CTrackView view;
  view.Init(std::make_unique<CTrackImages>(), false);
  view.CenterAndRedraw();
  ASSERT_TRUE(view.RunRedrawPass());
  SmallProgram(view);
  const QRect area(30, 30, 966, 465);
  int pathPixels[10];
  for (int mode = 0; mode < 10; ++mode) {
    SCOPED_TRACE(mode);
    Show(view, mode);
    const QImage image = RenderTrackView(view);
    SaveImage(image, QString("view_mode_%1").arg(mode));
    pathPixels[mode] = CountColour(image, g_viewColors.path, area);
    EXPECT_GT(pathPixels[mode], 150);
    // Text and axes: triad, travel box.
    EXPECT_GT(CountColour(image, g_viewColors.text, area), 100);
    // The rulers are white with grey ticks.
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
  }
  // The bottom view mirrors the top view; back mirrors front.
  EXPECT_NEAR(pathPixels[1], pathPixels[0], pathPixels[0] / 20);
  EXPECT_NEAR(pathPixels[3], pathPixels[2], pathPixels[2] / 20);
  // In the top view the circle is round: as wide as it is high.
  {
    Show(view, 0);
    const QImage image = RenderTrackView(view);
    // The circle around the origin (centred at 315 + 30, 242 + 30) spans 24 units, 48 pixels.
    int left = 9999, right = -1, top = 9999, bottom = -1;
    for (int y = 272 - 27; y <= 272 + 27; ++y)
      for (int x = 345 - 27; x <= 345 + 27; ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (plat::ToQColor(g_viewColors.path).rgb() & 0xFFFFFF)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_NEAR(right - left, 48, 2);
    EXPECT_NEAR(bottom - top, 48, 2);
  }
  // During a simulation: the word and the work-origin line.
  view.m_bSimDisplay = 1;
  g_machinePos[0] = 10;
  g_workPos[0] = 0;
  Show(view, 7);
  SaveImage(RenderTrackView(view), "view_mode_7_simulating");
  view.ReleaseBuffers();
}

TEST_F(ViewUiTest, HostWindowShowsThePathDrawnByItsRedrawThread) {
  CTrackView view;
  auto* host = new dlgview(view, nullptr);
  host->resize(996, 495);
  host->show();
  ASSERT_TRUE(view.IsInitialised());
  SmallProgram(view);
  g_viewMode = 7;
  g_modeChanged = 1;
  view.CenterAndRedraw();
  ASSERT_TRUE(view.WaitUntilIdle(10000));
  QCoreApplication::processEvents();
  const QImage shot = RenderWindow(host);
  SaveScreen(host, "view_host");
  EXPECT_GT(CountColour(shot, g_viewColors.path, QRect(30, 30, 966, 465)), 150);
  // Zoom keys about the centre (pointer outside) and back.
  QCursor::setPos(host->mapToGlobal(QPoint(5, 5)));
  view.ZoomIn();
  EXPECT_EQ(view.GetViewport().d, 128);
  view.ZoomOut();
  ASSERT_TRUE(view.WaitUntilIdle(10000));
  view.ReleaseBuffers();
  delete host;
}

TEST_F(ViewUiTest, ColourDialogPicksFromThePaletteAndCancelRestores) {
  TempCeRoot root;
  ResetDataRootForTest();
  plat::CreateDirectory("\\硬盘2");
  g_language = 1;
  CViewProperty dlg;
  int result = RunModal<CViewProperty>(dlg, [&](CViewProperty& d) {
    EXPECT_EQ(d.windowTitle(), "Background:");
    // Press and release on the path swatch: the palette opens there.
    const QPoint swatch = d.ClientToWindow(CViewProperty::SwatchRect(2).center());
    QTest::mousePress(&d, Qt::LeftButton, {}, swatch);
    EXPECT_FALSE(d.Palette()->isVisible());
    QTest::mouseRelease(&d, Qt::LeftButton, {}, swatch);
    ASSERT_TRUE(d.Palette()->isVisible());
    EXPECT_EQ(g_colorSlot, 2);
    EXPECT_EQ(d.Palette()->CurrentCell(), 0);  // made when the dialog opened
    QCoreApplication::processEvents();
    SaveScreen(&d, "view_colour_dialog");
    SaveScreen(d.Palette(), "view_colour_palette");
    // Releasing on empty dialog space closes it.
    QTest::mousePress(&d, Qt::LeftButton, {}, d.ClientToWindow(QPoint(100, 100)));
    QTest::mouseRelease(&d, Qt::LeftButton, {}, d.ClientToWindow(QPoint(100, 100)));
    EXPECT_FALSE(d.Palette()->isVisible());
    EXPECT_EQ(g_colorSlot, 0);
    // Open again and pick orange.
    QTest::mousePress(&d, Qt::LeftButton, {}, swatch);
    QTest::mouseRelease(&d, Qt::LeftButton, {}, swatch);
    CColorBox* palette = d.Palette();
    QTest::mouseClick(palette, Qt::LeftButton, {}, palette->CellRect(8).center());
    EXPECT_EQ(g_viewColors.path, 0xFF8000u);
    ProcessEventsUntil([&] { return g_colorPicked == 0; });
    EXPECT_EQ(g_colorSlot, 0);
    ASSERT_NE(d.Palette(), nullptr);  // a fresh one for the next swatch
    EXPECT_EQ(d.Palette()->CurrentCell(), 8);  // made while the path was edited
    SaveScreen(&d, "view_colour_dialog_picked");
    QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(g_viewColors.path, kDefaultPath);
  EXPECT_FALSE(plat::FileExists(GetViewColorPath()));

  // OK keeps the colours and writes them.
  CViewProperty again;
  result = RunModal<CViewProperty>(again, [&](CViewProperty& d) {
    const QPoint swatch = d.ClientToWindow(CViewProperty::SwatchRect(1).center());
    QTest::mousePress(&d, Qt::LeftButton, {}, swatch);
    QTest::mouseRelease(&d, Qt::LeftButton, {}, swatch);
    QTest::mouseClick(d.Palette(), Qt::LeftButton, {}, d.Palette()->CellRect(14).center());
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(g_viewColors.background, 0u);
  g_viewColors.background = 5;
  LoadViewColors();
  EXPECT_EQ(g_viewColors.background, 0u);
  EXPECT_EQ(g_viewColors.path, kDefaultPath);
  g_language = 0;
  ResetDataRootForTest();
}
