#include "screens/bars.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "control/framemenu.h"
#include "control/globals.h"
#include "common/langstr.h"
#include "common/ui/statusline.h"
#include "driver/drv.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"

std::atomic<bool> g_hGotoThread{false};
std::atomic<bool> g_engToolChosen{false};
std::atomic<int> g_engTool{0};

namespace {

template <class W>
W* Ctrl(W* w, int id) {
  plat::SetDlgCtrlID(w, id);
  return w;
}

}  // namespace

CDlgGotoPos::CDlgGotoPos(QWidget* parent) : CDialog(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  for (auto [axis, id] : {std::pair{"X", 1424}, {"Y", 1425}, {"Z", 1426}}) {
    row->addWidget(new QLabel(axis, this));
    auto* e = Ctrl(new QLineEdit(this), id);
    e->setFixedWidth(60);
    row->addWidget(e);
  }
}
