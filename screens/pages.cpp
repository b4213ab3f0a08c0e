/*
 * Builds two machine pages whose controls are found by numeric id, and keeps their choices in step
 * with the jog buttons and the driver. On the manual page, SelectModeButton is the central step:
 * clicks and the select methods end there, and it records the mode and hands a chosen step to the
 * jog buttons. On the head page, the frame's mask holds the selection, with bit i for head i + 1,
 * and changes go to the driver head by head.
 */
#include "screens/pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "control/framedata.h"
#include "common/langstr.h"
#include "driver/drv.h"
#include "platform/ui/controls.h"

namespace {

QString Text(int id) { return QString::fromStdString(LangStr(id)); }

template <class W>
W* Ctrl(W* w, int id) {
  plat::SetDlgCtrlID(w, id);
  return w;
}

// The order must match jogText in the constructor, since both are read with the same index: entry
// 3 is 1067 with the text Y-.
constexpr int kJogButtons[] = {1063, 1064, 1065, 1067, 1069, 1070};

}  // namespace

CDlgManual::CDlgManual(QWidget* parent) : CDialog(parent) {
  auto* grid = new QGridLayout(this);
  const char* jogText[] = {"X-", "X+", "Y+", "Y-", "Z-", "Z+"};
  // The grid has six columns, shared by two jog buttons of three columns or three radio buttons of
  // two. Jog button 3 lands in row 1, column 3; mode 7 lands in row 5, column 2.
  for (int i = 0; i < 6; ++i) {
    m_jog[i] = Ctrl(new CJogButton(this), kJogButtons[i]);
    m_jog[i]->setText(jogText[i]);
    m_jog[i]->setMinimumHeight(30);
    grid->addWidget(m_jog[i], i / 2, (i % 2) * 3, 1, 3);
  }
  const struct {
    int id;
    QString text;
  } modes[] = {{1072, Text(40420)}, {1073, Text(40421)}, {1074, "0.01"}, {1075, "0.05"}, {1076, "0.1"},
               {1077, "0.5"},       {1078, "1"},         {1079, "5"},     {1080, "10"},   {1081, "15"},
               {1082, "20"},        {1083, "..."}};
  int row = 3;
  for (size_t i = 0; i < std::size(modes); ++i) {
    auto* r = Ctrl(new QRadioButton(modes[i].text, this), modes[i].id);
    connect(r, &QRadioButton::clicked, this, [this, id = modes[i].id] { SelectModeButton(id); });
    grid->addWidget(r, row + static_cast<int>(i) / 3, (static_cast<int>(i) % 3) * 2, 1, 2);
  }
  SelectModeButton(1073);
}

void CDlgManual::EnableJogButtons(bool enable) {
  // The hand wheel mode keeps the jog buttons off even when enable is true. The mode is read at
  // the time of the call, so a later change of mode takes effect here with the next call.
  bool handWheel = m_selected == 1072;
  for (int id : kJogButtons)
    if (QWidget* w = plat::GetDlgItem(this, id)) w->setEnabled(enable && !handWheel);
}

void CDlgManual::EnableModeButtons(bool enable) {
  for (int id = 1072; id <= 1083; ++id)
    if (QWidget* w = plat::GetDlgItem(this, id)) w->setEnabled(enable);
}

void CDlgManual::SelectModeButton(int id) {
  if (id < 1072 || id > 1083) return;
  for (int b = 1072; b <= 1083; ++b)
    if (auto* r = plat::GetDlgItemAs<QRadioButton>(this, b)) r->setChecked(b == id);
  m_selected = id;
  // The last mode other than the hand wheel is kept, so LastJogButton still tells it while the
  // wheel is selected.
  if (id != 1072) m_lastJog = id;
  // The step of the step buttons in mm; the last one is the custom step.
  static const float kSteps[] = {0.01f, 0.05f, 0.1f, 0.5f, 1.0f, 5.0f, 10.0f, 15.0f, 20.0f, 20.0f};
  // Modes 1072 and 1073 have no step and leave the jog buttons' value as it was. For example, 1078
  // takes entry 4, which is 1.0 mm.
  if (id >= 1074)
    for (CJogButton* b : m_jog) b->SetStepValue(kSteps[id - 1074]);
}

void CDlgManual::SelectHandWheelIfEnabled() {
  if (QWidget* w = plat::GetDlgItem(this, 1072); w && w->isEnabled()) SelectModeButton(1072);
}

void CDlgManual::SelectContinuousIfEnabled() {
  if (QWidget* w = plat::GetDlgItem(this, 1073); w && w->isEnabled()) SelectModeButton(1073);
}

CMultipleZAxis::CMultipleZAxis(FrameData& frame, QWidget* parent) : CDialog(parent), m_frame(frame) {
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < 8; ++i) {
    m_heads[i] = Ctrl(new QCheckBox(QString("Z%1").arg(i + 1), this), 1476 + i);
    grid->addWidget(m_heads[i], i / 4, i % 4);
    connect(m_heads[i], &QCheckBox::clicked, this, [this, i](bool on) {
      uint16_t mask = m_frame.m_wZHeadMask;
      // Only this head's bit changes: with mask 0x05, ticking i = 1 gives 0x07, and clearing i = 2
      // gives 0x01.
      mask = on ? (mask | (1u << i)) : (mask & ~(1u << i));
      m_frame.m_wZHeadMask = mask;
      DrvSetZHead(i + 1, on ? 1 : 0);
    });
  }
  grid->addWidget(Ctrl(new QPushButton("Z1-Z8 ✓", this), 1475), 2, 0, 1, 2);
  grid->addWidget(Ctrl(new QPushButton("Z1-Z8 ✗", this), 1492), 2, 2, 1, 2);
  grid->addWidget(Ctrl(new QPushButton("⇔", this), 1530), 3, 0, 1, 4);
}

void CMultipleZAxis::RefreshAxisButtons() {
  uint16_t mask = m_frame.m_wZHeadMask;
  for (int i = 0; i < 8; ++i) {
    bool on = (mask >> i) & 1u;
    m_heads[i]->setChecked(on);
    DrvSetZHead(i + 1, on ? 1 : 0);
  }
}

void CMultipleZAxis::EnableHeadBoxes(int count, bool enable) {
  // Only usability changes here; ticks and mask stay, so a selected head remains selected while
  // its box is greyed.
  for (int i = 0; i < 8; ++i) m_heads[i]->setEnabled(i < count && enable);
}

void CMultipleZAxis::EnableAxisCount(int count) {
  if (count >= 1 && count <= 8) {
    uint16_t mask = m_frame.m_wZHeadMask;
    for (int i = 0; i < 8; ++i) {
      m_heads[i]->setEnabled(i < count);
      if (i >= count) {
        m_heads[i]->setChecked(false);
        // Bits above the count are cleared in the local copy, which is stored once after the loop:
        // count 3 turns mask 0x1A into 0x02.
        mask &= static_cast<uint16_t>(~(1u << i));
        DrvSetZHead(i + 1, 0);
      }
    }
    m_frame.m_wZHeadMask = mask;
  }
  // This also runs for a count outside 1..8, when the mask is sent on unchanged.
  DrvSelectZHeads(m_frame.m_wZHeadMask);
}
