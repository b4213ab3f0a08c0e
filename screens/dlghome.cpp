#include "screens/dlghome.h"

#include <QPushButton>

#include "control/axismotion.h"
#include "common/langstr.h"
#include "common/uisink.h"
#include "driver/drv.h"
#include "platform/ui/controls.h"

WorkerSlot g_homingThread{false};

namespace {

QString Text(int id) { return QString::fromStdString(LangStr(id)); }

// A search and what a success of it sets: the machine coordinates of the
// axes it homed become 0 and their marks show.
void RunSearch(CDlgHome::Search search) {
  IMotionFrame* f = MotionFrame();
  CAxisMotion motion;
  bool homed = false;
  switch (search) {
    case CDlgHome::kX:
      homed = motion.HomeX();
      break;
    case CDlgHome::kY:
      homed = motion.HomeY();
      break;
    case CDlgHome::kXY:
      homed = motion.HomeXY();
      break;
    case CDlgHome::kZ:
      homed = motion.HomeZAxis();
      break;
    case CDlgHome::kAll:
      homed = motion.HomeAll();
      break;
  }
  if (homed && f && search != CDlgHome::kAll) {
    if (search == CDlgHome::kZ) g_axisHomed[2] = 1;
    const bool x = search == CDlgHome::kX || search == CDlgHome::kXY;
    const bool y = search == CDlgHome::kY || search == CDlgHome::kXY;
    const bool z = search == CDlgHome::kZ;
    for (int axis = 1; axis <= 3; ++axis) {
      if (!(axis == 1 ? x : axis == 2 ? y : z)) continue;
      DrvSetAxisPosition(axis, 0.0f);
      f->ShowHomedMark(axis, true);
    }
  }
  g_homingThread = false;
}

}  // namespace

CDlgHome::CDlgHome(QWidget* parent) : CDlgCom(169, parent) {
  g_homingAllowed = 1;
  g_zHeadMaskSaved = 0;
  setWindowTitle(Text(40522));
  resize(200, 25 + 6 * 40 + 10);
  const struct {
    int id, text;
    Search search;
  } buttons[] = {{1217, 40731, kXY}, {1218, 40732, kX}, {1219, 40733, kY}, {1220, 40734, kZ}, {1224, 40738, kAll}};
  int y = 35;
  for (const auto& b : buttons) {
    auto* button = new QPushButton(Text(b.text), this);
    plat::SetDlgCtrlID(button, b.id);
    button->setGeometry(45, y, 110, 30);
    connect(button, &QPushButton::clicked, this, [this, s = b.search] { StartSearch(s); });
    y += 40;
  }
  auto* close = new QPushButton(Text(40735), this);
  plat::SetDlgCtrlID(close, 1221);
  close->setGeometry(45, y, 110, 30);
  connect(close, &QPushButton::clicked, this, [this] { OnCloseButton(); });
}

bool CDlgHome::StartSearch(Search search) {
  if (g_homingThread) return false;
  g_homingStopRequested = 0;
  if (StartWorkerThread(g_homingThread, [search] { RunSearch(search); })) return true;
  UiSink().MessageBox(LangStr(40246));
  return false;
}

void CDlgHome::OnCloseButton() {
  DrvStopAxes(1, 2, 3);
  g_homingAllowed = 0;
  g_homingStopRequested = 1;
  if (IMotionFrame* f = MotionFrame()) {
    FrameData& d = f->Data();
    if (d.m_params.GetInt(31504) != 0) {
      if (g_zHeadMaskSaved) d.m_wZHeadMask = g_savedZHeadMask.load();
      DrvSelectZHeads(d.m_wZHeadMask);
    }
    for (int axis = 1; axis <= 3; ++axis) {
      if (!g_axisHomed[axis - 1]) continue;
      if (d.m_params.GetInt(41500, axis - 1) == 1)
        DrvSetAxisSwitch43(axis);
      else
        DrvSetAxisSwitch42(axis);
    }
  }
  EndDialog(IDCANCEL);
}
