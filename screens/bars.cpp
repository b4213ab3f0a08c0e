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

QString Text(int id) { return QString::fromStdString(LangStr(id)); }

template <class W>
W* Ctrl(W* w, int id) {
  plat::SetDlgCtrlID(w, id);
  return w;
}

QLabel* Value(QWidget* parent, int id) {
  auto* l = Ctrl(new QLabel("0.000", parent), id);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(70);
  return l;
}

}  // namespace

CAutoInfoBar::CAutoInfoBar(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setSpacing(2);
  // Work and machine coordinates of X, Y and Z.
  struct Row {
    const char* axis;
    int work, machine, mark;
  } rows[] = {{"X", 1005, 1006, 1457}, {"Y", 1010, 1007, 1458}, {"Z", 1011, 1008, 1459}};
  int r = 0;
  for (const auto& row : rows) {
    auto* name = new QLabel(row.axis, this);
    if (r == 2) plat::SetDlgCtrlID(name, 1003);
    grid->addWidget(name, r, 0);
    grid->addWidget(Ctrl(new QLabel("●", this), row.mark), r, 1);
    grid->addWidget(Value(this, row.work), r, 2);
    grid->addWidget(Value(this, row.machine), r, 3);
    ++r;
  }
  struct Pair {
    const char* name;
    int id;
  } values[] = {{"F", 1016}, {"F0", 1014}, {"S", 1024}, {"S0", 1022}, {"N", 1019}, {"T", 1043},
                {"G", 1033}, {"#", 1044}, {"%", 1534}, {"t", 1037}, {"t0", 1036}};
  int i = 0;
  for (const auto& v : values) {
    grid->addWidget(new QLabel(v.name, this), r + i / 2, (i % 2) * 2);
    grid->addWidget(Value(this, v.id), r + i / 2, (i % 2) * 2 + 1);
    ++i;
  }
  r += (i + 1) / 2;
  m_g00 = Ctrl(new QCheckBox("G00", this), 1398);
  grid->addWidget(m_g00, r, 0, 1, 2);
  m_spindle = Ctrl(new QPushButton(Text(40820), this), 1029);
  m_spindle->setCheckable(true);
  grid->addWidget(m_spindle, r, 2, 1, 2);
  ++r;
  grid->addWidget(Ctrl(new QPushButton("0/1", this), 32926), r, 0, 1, 2);
  grid->addWidget(Ctrl(new QPushButton("⟳", this), 32928), r, 2, 1, 2);
  ++r;
  m_feedSlider = Ctrl(new QSlider(Qt::Horizontal, this), 1012);
  m_feedSlider->setRange(0, 120);
  m_feedSlider->setValue(100);
  grid->addWidget(m_feedSlider, r, 0, 1, 3);
  grid->addWidget(Ctrl(new QLabel("100%", this), 1018), r, 3);
  connect(m_feedSlider, &QSlider::valueChanged, this, [this](int v) { SetFeedOverride(v); });
}

void CAutoInfoBar::EnableCycleButtons(bool enable) {
  for (int id : {32926, 32928})
    if (QWidget* w = plat::GetDlgItem(this, id)) w->setEnabled(enable);
}

void CAutoInfoBar::SetFeedOverride(int percent) {
  percent = std::clamp(percent, 0, 120);
  if (m_feedSlider->value() != percent) m_feedSlider->setValue(percent);
  plat::SetDlgItemText(this, 1018, QString("%1%").arg(percent));
  DrvSetFeedOverride(static_cast<uint16_t>(percent));
}

int CAutoInfoBar::FeedOverride() const { return m_feedSlider->value(); }

void CAutoInfoBar::SetG00FixedSpeedCheck(bool on) { m_g00->setChecked(on); }

void CAutoInfoBar::ShowHomedMarks(bool x, bool y, bool z) {
  plat::GetDlgItem(this, 1457)->setVisible(x);
  plat::GetDlgItem(this, 1458)->setVisible(y);
  plat::GetDlgItem(this, 1459)->setVisible(z);
}

void CAutoInfoBar::SetSpindleButton(const QString& text, bool pressed) {
  m_spindle->setText(text);
  m_spindle->setChecked(pressed);
}

// Least stand-ins: the operator screens set the origins and offsets.
void CAutoInfoBar::OnSetToolOffsetX() {}
void CAutoInfoBar::OnSetToolOffsetY() {}
void CAutoInfoBar::OnSetAllToolsZ() {}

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
