// The toolpath view on the screen: the same small program (a square, a
// circle and a helix) in each of the ten projections, the host window, and
// the colour dialog with its palette. Pictures go to build/screens/.

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "platform/ui/gdi.h"
#include "platform/ui/textfit.h"
#include <QPushButton>
#include "common/ui/dlgcom.h"
#include "common/ui/ownerdraw.h"
#include "common/ui/ownerdrawmenu.h"
#include "platform/ui/controls.h"
#include "control/globals.h"
#include "platform/system/files.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"
#include "view/dlgview.h"
#include "view/pathraster.h"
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
    SetDefaultViewColors();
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

// The memory text stands clear of the axis triad's lines and letters in
// every projection and language, whole and at a readable size.
TEST_F(ViewUiTest, TheMemoryTextStandsClearOfTheAxisTriad) {
  CTrackView view;
  view.Init(std::make_unique<CTrackImages>(), false);
  std::vector<plat::DrawnText> drawn;
  plat::SetDrawnTextObserver([&](const plat::DrawnText& t) { drawn.push_back(t); });
  const int saved = g_language;
  for (int language = 0; language < 5; ++language) {
    g_language = language;
    const QString memory = QString::fromStdString(LangStr(40875));
    for (int mode = 0; mode < 10; ++mode) {
      SCOPED_TRACE(std::to_string(language) + " mode " + std::to_string(mode));
      g_viewMode = mode;
      drawn.clear();
      RenderTrackView(view);
      const auto text = std::find_if(drawn.begin(), drawn.end(),
                                     [&](const plat::DrawnText& t) { return t.text.startsWith(memory); });
      ASSERT_NE(text, drawn.end());
      const QFontMetrics fm(text->font);
      EXPECT_GE(text->font.pixelSize(), 10);
      EXPECT_LE(fm.horizontalAdvance(text->text), text->rect.width());
      // The triad's letters, and its lines, which end at them, lie left of it.
      int letters = 0;
      for (const plat::DrawnText& t : drawn) {
        if (t.text.size() != 1) continue;
        ++letters;
        EXPECT_LT(t.rect.right(), text->rect.left()) << t.text.toStdString();
      }
      EXPECT_GE(letters, 3);
      // In the window, which shows the view's first 471 rows.
      EXPECT_LT(text->rect.bottom(), 471);
    }
  }
  g_language = saved;
  plat::SetDrawnTextObserver(nullptr);
  view.ReleaseBuffers();
}

namespace {

// The rulers of a rendered view, read from its pixels: a full tick is a
// column (top) or row (left) inked through the ruler's whole depth, and the
// label digits are the ink in the band above the half ticks.
struct RulerPixels {
  const QImage& image;
  bool top;
  bool Ink(int along, int depth) const {
    const QRgb c = top ? image.pixel(along, depth) : image.pixel(depth, along);
    return (c & 0xFFFFFF) != 0xFFFFFFu;
  }
  int Length() const { return top ? image.width() : image.height(); }
  bool FullTick(int along) const {
    for (int depth = 0; depth < view::kRuler; ++depth)
      if (!Ink(along, depth)) return false;
    return true;
  }
};

// Digits of at least 10 pixels, in the band above the half ticks, never
// touching a full tick: a clear pixel on each side of every full tick in
// the band, and below the band only the ticks themselves. Gives the number
// of pixels of digit ink on each ruler (top, left).
std::pair<int, int> ExpectRulerLabelsClear(const QImage& image, const std::vector<plat::DrawnText>& drawn) {
  int labels = 0;
  for (const plat::DrawnText& t : drawn) {
    bool number = false;
    t.text.toInt(&number);
    if (!number) continue;
    ++labels;
    EXPECT_GE(QFontInfo(t.font).pixelSize(), plat::kSmallestFitPixels) << t.text.toStdString();
  }
  EXPECT_GE(labels, 1);
  int inked[2] = {0, 0};
  for (bool top : {true, false}) {
    SCOPED_TRACE(top ? "top ruler" : "left ruler");
    const RulerPixels r{image, top};
    int& ink = inked[top ? 0 : 1];
    for (int along = view::kRuler; along < r.Length(); ++along) {
      const bool full = r.FullTick(along);
      for (int depth = 0; depth < view::kRulerLabelBand; ++depth) {
        if (full || !r.Ink(along, depth)) continue;
        ++ink;
        EXPECT_FALSE(r.FullTick(along - 1) || (along + 1 < r.Length() && r.FullTick(along + 1)))
            << "a label touches the full tick beside " << along << ", " << depth;
      }
      for (int depth = view::kRulerLabelBand; depth < view::kRuler - 1; ++depth)
        if (r.Ink(along, depth)) EXPECT_TRUE(r.Ink(along, depth + 1)) << "ink below the label band at " << along;
    }
  }
  return {inked[0], inked[1]};
}

}  // namespace

// The rulers at the scale a view starts at and at the closest zoom.
TEST_F(ViewUiTest, RulerDigitsAreReadableAndClearOfTheTicks) {
  CTrackView view;
  view.Init(std::make_unique<CTrackImages>(), false);
  SmallProgram(view);
  std::vector<plat::DrawnText> drawn;
  plat::SetDrawnTextObserver([&](const plat::DrawnText& t) { drawn.push_back(t); });
  Show(view, 0);
  const view::Viewport start = view.GetViewport();
  QImage image = RenderTrackView(view);
  SaveImage(image, "view_rulers_default");
  {
    SCOPED_TRACE("default scale");
    const auto [topInk, leftInk] = ExpectRulerLabelsClear(image, drawn);
    EXPECT_GT(topInk, 200);
    EXPECT_GT(leftInk, 100);
    // Three-digit labels 20 pixels apart would touch: every second one.
    EXPECT_EQ(start.rulerStep, 10);
    for (const plat::DrawnText& t : drawn) EXPECT_EQ(t.text.toInt() % 20, 0) << t.text.toStdString();
  }
  while (view.GetViewport().d > view::kMinDivisor) {
    drawn.clear();
    view.ZoomIn();
    ASSERT_TRUE(view.RunRedrawPass());
    image = RenderTrackView(view);
    SCOPED_TRACE(view.GetViewport().s);
    ExpectRulerLabelsClear(image, drawn);
  }
  SaveImage(image, "view_rulers_closest");
  plat::SetDrawnTextObserver(nullptr);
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

namespace {

// Mouse events as the window system delivers them: through the
// application, so that every filter sees them too.
void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, const QPoint& at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                : type == QEvent::MouseMove        ? Qt::MouseButtons(Qt::NoButton)
                                                                   : Qt::MouseButtons(button);
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void Drag(QWidget* w, const QPoint& from, const QPoint& to) {
  SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton, from);
  SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, to);
}
void Wheel(QWidget* w, const QPoint& at, int delta) {
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  QApplication::sendEvent(w, &e);
}

// The toolpath page as the frame lays it out: the bar at the left, the host
// beside it.
struct ToolpathPage {
  explicit ToolpathPage(CTrackView& view) : view(view) {
    page.setGeometry(0, 0, 1024, 540);
    bar = new CViewMode(view, &page);
    bar->Create(&page);
    bar->setGeometry(QRect(QPoint(0, 27), QPoint(29, 497)));
    host = new dlgview(view, &page);
    host->setGeometry(31, 27, 996, 495);
    host->SetViewModeBar(bar);
    page.show();
    bar->show();
    host->show();
  }
  // The view stops drawing before its window goes.
  ~ToolpathPage() { view.ReleaseBuffers(); }
  CTrackView& view;
  QWidget page;
  CViewMode* bar;
  dlgview* host;
};

}  // namespace

TEST_F(ViewUiTest, HostWindowPansZoomsAndShowsThePickedLine) {
  g_language = 1;
  CTrackView view;
  {
    ToolpathPage p(view);
    dlgview* host = p.host;
    ASSERT_TRUE(view.IsInitialised());
    // One line of program line 7 across the middle of the top view.
    g_viewMode = 0;
    g_modeChanged = 1;
    view.m_nCurLine = 6;
    Point(view, -40, 0, 0, true);
    view.m_nCurLine = 7;
    Point(view, 40, 0, 0, false);
    view.AddSimPoint(true);
    view.m_fCurX = 0;
    view.m_fCurY = 0;
    view.MovePenToCurrent();
    view.CenterAndRedraw();
    ASSERT_TRUE(view.WaitUntilIdle(10000));

    // Drags: only one that starts beside the rulers and moves pans, by the
    // distance moved.
    struct DragCase {
      QPoint from, to;
      bool pans;
    };
    const DragCase drags[] = {{{300, 200}, {340, 220}, true},
                              {{59, 200}, {120, 220}, false},
                              {{300, 29}, {340, 80}, false},
                              {{300, 200}, {300, 200}, false},
                              {{60, 30}, {20, 10}, true}};
    for (const DragCase& c : drags) {
      SCOPED_TRACE(testing::Message() << c.from.x() << "," << c.from.y());
      const view::Viewport before = view.GetViewport();
      Drag(host, c.from, c.to);
      const view::Viewport after = view.GetViewport();
      const QPoint moved = c.pans ? c.to - c.from : QPoint();
      EXPECT_EQ(after.cx, before.cx - int64_t{moved.x()} * before.d);
      EXPECT_EQ(after.cy, before.cy - int64_t{moved.y()} * before.d);
      EXPECT_FALSE(host->IsDragging());
      ASSERT_TRUE(view.WaitUntilIdle(10000));
    }
    view.CenterAndRedraw();
    ASSERT_TRUE(view.WaitUntilIdle(10000));

    // The wheel: towards the operator closer, away farther; over a ruler
    // or the right margin nothing.
    const int d = view.GetViewport().d;
    Wheel(host, QPoint(400, 200), -120);
    EXPECT_EQ(view.GetViewport().d, d / 2);
    Wheel(host, QPoint(400, 200), 120);
    EXPECT_EQ(view.GetViewport().d, d);
    for (const QPoint at : {QPoint(20, 200), QPoint(400, 10), QPoint(990, 200)}) {
      Wheel(host, at, -120);
      EXPECT_EQ(view.GetViewport().d, d);
    }
    view.CenterAndRedraw();
    ASSERT_TRUE(view.WaitUntilIdle(10000));

    // The pointer on the line shows its number just below it; the same
    // line again keeps the caption where it is; empty space hides it.
    const view::Viewport vp = view.GetViewport();
    const TrackPoint a = view.ScreenEntry(0), b = view.ScreenEntry(1);
    const view::ScreenPoint mid =
        vp.ToScreen({(static_cast<int64_t>(a.a) + static_cast<int64_t>(b.a)) / 2, static_cast<int64_t>(a.b)});
    const QPoint on(mid.x + 30 + view::kRuler, mid.y + view::kRuler);
    SendMouse(host, QEvent::MouseMove, Qt::NoButton, on);
    ASSERT_TRUE(ProcessEventsUntil([&] { return host->IsLineCaptionShown(); }, 10000));
    CCaptionWnd* caption = host->LineCaption();
    EXPECT_EQ(caption->Caption(), "Line:7");
    EXPECT_EQ(caption->geometry().topLeft(), on + QPoint(0, dlgview::kCaptionDrop));
    QCoreApplication::processEvents();
    SaveScreen(&p.page, "view_host_picked_line");
    SendMouse(host, QEvent::MouseMove, Qt::NoButton, on + QPoint(1, 0));
    ASSERT_TRUE(ProcessEventsUntil([&] { return view.WaitUntilIdle(0) && host->PickedLine() == 7; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(caption->geometry().topLeft(), on + QPoint(0, dlgview::kCaptionDrop));
    SendMouse(host, QEvent::MouseMove, Qt::NoButton, on + QPoint(0, 150));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !host->IsLineCaptionShown(); }, 10000));
    EXPECT_TRUE(caption->geometry().isEmpty());
    view.ReleaseBuffers();
  }
  g_language = 0;
}

TEST_F(ViewUiTest, HostMenuByLanguageAndItsCommands) {
  struct MenuCase {
    int language;
    std::vector<UINT> ids;  // 0 a separator
    QString zoomIn;
  };
  const MenuCase cases[] = {
      {0, {32849, 32850, 32851, 0, 32847, 0, 32916}, QStringLiteral("放大(&I)\t Num+")},
      {1, {32871, 32872, 32873, 0, 32869, 0, 32916}, QStringLiteral("Zoomin(&I)\t Num+")},
      {2, {32849, 32850, 32851, 0, 32847}, QStringLiteral("Phóng to (&I)\t Num+")},
      {3, {32849, 32850, 32851, 0, 32847, 0, 32916}, QStringLiteral("放大(&I)\t Num+")},
      {4, {32849, 32850, 32851, 0, 32847, 0, 32916}, QStringLiteral("Увел(&I)\t Num+")},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.language);
    g_language = c.language;
    CTrackView view;
    ToolpathPage p(view);
    plat::CMenu* menu = p.host->PopupMenu();
    ASSERT_EQ(menu->GetMenuItemCount(), static_cast<int>(c.ids.size()));
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) EXPECT_EQ(menu->GetMenuItemID(i), c.ids[i]) << i;
    EXPECT_EQ(menu->GetMenuString(0), c.zoomIn);
    EXPECT_EQ(dynamic_cast<COwnerDrawMenu*>(menu) != nullptr, c.language == 2);

    // The menu's zoom command, chosen with the right button over the view.
    const int d = view.GetViewport().d;
    bool chosen = false;
    OnNextPopup([&](QWidget* w) {
      if (c.language == 2) SaveScreen(w, "view_host_menu_vi");
      if (c.language == 0) SaveScreen(w, "view_host_menu_zh");
      auto* m = static_cast<QMenu*>(w);
      for (QAction* a : m->actions())
        if (plat::CMenu::CommandId(a) == c.ids[0]) {
          chosen = true;
          QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
        }
    });
    SendMouse(p.host, QEvent::MouseButtonPress, Qt::RightButton, QPoint(400, 200));
    EXPECT_TRUE(chosen);
    ASSERT_TRUE(ProcessEventsUntil([&] { return view.GetViewport().d != d; }));
    EXPECT_EQ(view.GetViewport().d, d / 2);

    // Over the rulers the right button shows nothing.
    bool popupSeen = false;
    QTimer::singleShot(0, [&] {
      if (QWidget* w = QApplication::activePopupWidget()) {
        popupSeen = true;
        w->close();
      }
    });
    SendMouse(p.host, QEvent::MouseButtonPress, Qt::RightButton, QPoint(20, 200));
    SendMouse(p.host, QEvent::MouseButtonPress, Qt::RightButton, QPoint(400, 20));
    QCoreApplication::processEvents();
    EXPECT_FALSE(popupSeen);

    // The caption of a picked line: bold and larger in Vietnamese.
    p.host->ShowLineCaption(100, 100, 12);
    const QFontMetrics fm(p.host->LineCaption()->font());
    const int extra = c.language == 2 ? 15 : 0;
    EXPECT_EQ(p.host->LineCaption()->geometry(),
              QRect(100, 118, fm.horizontalAdvance(p.host->LineCaption()->Caption()) + 10 + extra,
                    fm.height() + (c.language == 2 ? 5 : 0)));
    EXPECT_EQ(p.host->LineCaption()->font().bold(), c.language == 2);
    view.ReleaseBuffers();
  }
  g_language = 0;
}

TEST_F(ViewUiTest, HostCentresOnTheCurrentPointAndTakesItsKeys) {
  CTrackView view;
  ToolpathPage p(view);
  bool simulating = true;
  int ticks = 0, manual = 0;
  p.host->SetCentreSources([&] { return simulating; }, [&] { ++ticks; });
  p.host->SetManualKeyHandler([&] { ++manual; });
  ASSERT_TRUE(view.WaitUntilIdle(10000));
  // During a simulation the simulated point is added first, then the view
  // centres on it.
  view.m_fCurX = 25;
  view.m_fCurY = -10;
  view.m_fCurZ = 0;
  g_viewMode = 0;
  const int before = view.WorldCount();
  p.host->GetSafeHwnd().PostMessage(WM_COMMAND, dlgview::kCentre);
  ASSERT_TRUE(ProcessEventsUntil([&] { return view.WorldCount() == before + 1; }));
  EXPECT_EQ(ticks, 0);
  EXPECT_FLOAT_EQ(view.WorldEntry(before).a, 25);
  // Otherwise the monitor reads the machine once; no point is added.
  simulating = false;
  p.host->OnCentre();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(view.WorldCount(), before + 1);
  // Clear empties the view.
  p.host->GetSafeHwnd().PostMessage(WM_COMMAND, dlgview::kClearEn);
  ASSERT_TRUE(ProcessEventsUntil([&] { return view.WorldCount() == 0; }));

  // J goes to the manual page (not with Alt); Enter goes nowhere.
  p.host->setFocus();
  QTest::keyClick(p.host, Qt::Key_J);
  EXPECT_EQ(manual, 1);
  QTest::keyClick(p.host, Qt::Key_J, Qt::AltModifier);
  EXPECT_EQ(manual, 1);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(p.host, &enter);
  EXPECT_TRUE(enter.isAccepted());
  ASSERT_TRUE(view.WaitUntilIdle(10000));
  view.ReleaseBuffers();
}

TEST_F(ViewUiTest, ViewModeBarChoosesTheProjection) {
  g_language = 1;
  CTrackView view;
  {
    ToolpathPage p(view);
    CViewMode* bar = p.bar;
    // From the start the south-east isometric view, its button pressed.
    EXPECT_EQ(g_viewMode, 7);
    for (int i = 0; i < CViewMode::kButtons; ++i) {
      EXPECT_EQ(bar->Button(i)->State(), i == 7 ? 1 : 0) << i;
      EXPECT_EQ(plat::GetDlgCtrlID(bar->Button(i)), 1493 + i);
      EXPECT_TRUE(bar->geometry().contains(bar->Button(i)->geometry().translated(bar->pos())));
    }
    // Stacked without gaps.
    EXPECT_EQ(bar->Button(1)->geometry().top(), bar->Button(0)->geometry().bottom() + 1);
    SmallProgram(view);
    view.CenterAndRedraw();
    ASSERT_TRUE(view.WaitUntilIdle(10000));
    QCoreApplication::processEvents();
    SaveScreen(&p.page, "view_page_se_isometric");

    // Each button: its projection, its button pressed alone, the path drawn
    // again in it.
    for (int n : {0, 2, 4, 9, 7}) {
      SCOPED_TRACE(n);
      QTest::mouseClick(bar->Button(n), Qt::LeftButton);
      EXPECT_EQ(g_viewMode, n);
      EXPECT_EQ(bar->PreviousMode(), n);
      for (int i = 0; i < CViewMode::kButtons; ++i) EXPECT_EQ(bar->Button(i)->State(), i == n ? 1 : 0) << i;
      ASSERT_TRUE(view.WaitUntilIdle(10000));
      EXPECT_EQ(view.LastDrawnMode(), n);
    }
    QTest::mouseClick(bar->Button(0), Qt::LeftButton);
    ASSERT_TRUE(view.WaitUntilIdle(10000));
    QCoreApplication::processEvents();
    SaveScreen(&p.page, "view_page_top");
    // The pressed button again: no flag, no redraw.
    g_modeChanged = 0;
    g_modeSwitch = 0;
    const view::Viewport vp = view.GetViewport();
    QTest::mouseClick(bar->Button(0), Qt::LeftButton);
    EXPECT_EQ(g_modeChanged, 0);
    EXPECT_EQ(g_modeSwitch, 0);
    EXPECT_EQ(view.GetViewport().cx, vp.cx);
    EXPECT_EQ(bar->Button(0)->State(), 1);

    // Resting on a button names its view below its lower-left corner;
    // moving onto the view hides the name.
    SendMouse(bar->Button(3), QEvent::MouseMove, Qt::NoButton, QPoint(10, 10));
    ASSERT_TRUE(bar->IsPopupOpen());
    CCaptionWnd* name = bar->NameCaption();
    EXPECT_EQ(name->Caption(), "Back View");
    const QPoint corner = bar->Button(3)->mapTo(&p.page, QPoint(0, bar->Button(3)->height()));
    EXPECT_EQ(name->geometry().topLeft(), corner + QPoint(5, 0));
    QCoreApplication::processEvents();
    SaveScreen(&p.page, "view_page_button_name");
    SendMouse(p.host, QEvent::MouseMove, Qt::NoButton, QPoint(300, 300));
    EXPECT_FALSE(bar->IsPopupOpen());
    EXPECT_TRUE(name->geometry().isEmpty());

    // Keys do nothing on the bar.
    QTest::keyClick(bar->Button(5), Qt::Key_Space);
    QTest::keyClick(bar, Qt::Key_Space);
    EXPECT_EQ(g_viewMode, 0);
    ASSERT_TRUE(view.WaitUntilIdle(10000));
    view.ReleaseBuffers();
  }
  g_language = 0;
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
    ASSERT_NE(d.Palette(), nullptr);           // a fresh one for the next swatch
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

namespace {

// Lines drawn by the painter with the aliased cosmetic pen of width 1.
QImage PainterLines(const std::vector<view::ScreenPoint>& points, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  QPen pen(Qt::white);
  pen.setCosmetic(true);
  p.setPen(pen);
  std::vector<QPoint> q;
  for (const auto& s : points) q.emplace_back(s.x, s.y);
  p.drawPolyline(q.data(), static_cast<int>(q.size()));
  return image;
}

// The same points by the view's own lines.
QImage OwnLines(const std::vector<view::ScreenPoint>& points, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  const view::PixelTarget target{reinterpret_cast<uint32_t*>(image.bits()),
                                 static_cast<int>(image.bytesPerLine() / 4), w, h, QColor(Qt::white).rgb()};
  view::RasterPolyline(target, points.data(), static_cast<int>(points.size()));
  return image;
}

bool Lit(const QImage& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width() && y < image.height() && (image.pixel(x, y) & 0xFFFFFF) != 0;
}

}  // namespace

// The view draws its path with its own 1-pixel lines instead of the
// painter's: the same lines between the same end pixels, differing at most
// by one pixel across a line where the true line passes between two.
TEST_F(ViewUiTest, OwnPathLinesMatchThePaintersLines) {
  const int w = 120, h = 90;
  std::mt19937 rng(2024);
  int differing = 0, columns = 0;
  for (int i = 0; i < 3000; ++i) {
    // Most lines inside, some crossing the edges or far beyond them.
    const int span = i % 3 == 0 ? 400 : 20;
    auto coord = [&](int size) { return static_cast<int>(rng() % (size + 2 * span)) - span; };
    view::ScreenPoint a{coord(w), coord(h)}, b{coord(w), coord(h)};
    if (i % 2) b = {a.x + static_cast<int>(rng() % 31) - 15, a.y + static_cast<int>(rng() % 31) - 15};
    if (a == b) continue;
    SCOPED_TRACE(testing::Message() << a.x << "," << a.y << " - " << b.x << "," << b.y);
    const QImage painter = PainterLines({a, b}, w, h), own = OwnLines({a, b}, w, h);
    // Both end pixels, where they are in the image.
    for (const auto& e : {a, b})
      if (e.x >= 0 && e.y >= 0 && e.x < w && e.y < h) {
        EXPECT_TRUE(Lit(painter, e.x, e.y));
        EXPECT_TRUE(Lit(own, e.x, e.y));
      }
    // One pixel in each column (row for a steep line), at most one apart;
    // a column one of them lacks has the other's pixel at the image's edge
    // (its own pixel fell just outside).
    const bool xMajor = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
    const int majorSize = xMajor ? w : h, minorSize = xMajor ? h : w;
    for (int u = 0; u < majorSize; ++u) {
      std::vector<int> p, o;
      for (int v = 0; v < minorSize; ++v) {
        const int x = xMajor ? u : v, y = xMajor ? v : u;
        if (Lit(painter, x, y)) p.push_back(v);
        if (Lit(own, x, y)) o.push_back(v);
      }
      ASSERT_LE(p.size(), 1u);
      ASSERT_LE(o.size(), 1u);
      if (p.size() == 1 && o.size() == 1) {
        ++columns;
        EXPECT_LE(std::abs(p[0] - o[0]), 1) << "column " << u;
        if (p[0] != o[0]) ++differing;
      } else if (p.size() != o.size()) {
        const int v = p.empty() ? o[0] : p[0];
        EXPECT_TRUE(v == 0 || v == minorSize - 1) << "column " << u;
      }
    }
  }
  // The differences are the rare ties and clipped lines, not a shift.
  EXPECT_LT(differing, columns / 50);

  // A path as the simulation gives it: a long random walk of short steps.
  std::vector<view::ScreenPoint> walk{{60, 45}};
  for (int i = 0; i < 400; ++i) {
    const auto& last = walk.back();
    walk.push_back({std::clamp(last.x + static_cast<int>(rng() % 9) - 4, -5, w + 4),
                    std::clamp(last.y + static_cast<int>(rng() % 9) - 4, -5, h + 4)});
  }
  const QImage painter = PainterLines(walk, w, h), own = OwnLines(walk, w, h);
  // Every pixel of either lies on or beside a pixel of the other, and every
  // point of the walk inside the image is drawn by the view's lines.
  auto near = [](const QImage& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Lit(image, x + dx, y + dy)) return true;
    return false;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (Lit(painter, x, y)) {
        EXPECT_TRUE(near(own, x, y)) << x << "," << y;
      }
      if (Lit(own, x, y)) {
        EXPECT_TRUE(near(painter, x, y)) << x << "," << y;
      }
    }
  for (size_t i = 1; i < walk.size(); ++i) {
    const auto& p = walk[i];
    if (p.x >= 0 && p.y >= 0 && p.x < w && p.y < h && !(p == walk[i - 1])) {
      EXPECT_TRUE(Lit(own, p.x, p.y)) << p.x << "," << p.y;
    }
  }
  // Side by side, enlarged: the painter's on the left, the view's own on the right.
  QImage both(2 * w + 4, h, QImage::Format_RGB32);
  both.fill(Qt::darkGray);
  {
    QPainter p(&both);
    p.drawImage(0, 0, painter);
    p.drawImage(w + 4, 0, own);
  }
  SaveImage(both.scaled(both.width() * 4, both.height() * 4), "view_path_lines_painter_and_own");
}
