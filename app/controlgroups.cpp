/*
 * Switches the frame's controls in groups and keeps the command enable words in step with them.
 * The run layouts come here through CFrameMotion, and commands such as the fixed tool setting call
 * in directly. A null frame is ignored in each entry point.
 */
#include "app/controlgroups.h"

#include <QPushButton>

#include "control/enablewords.h"
#include "app/mainframe.h"
#include "app/pageswitch.h"
#include "control/zheadalign.h"
#include "platform/ui/controls.h"

namespace {
void EnableItem(QWidget* parent, int id, bool enable) {
  if (!parent) return;
  if (QWidget* w = plat::GetDlgItem(parent, id)) w->setEnabled(enable);
}
}  // namespace

void EnableToolBarButtons(CMainFrame* frame, bool origin, bool measure, bool simulate, bool start, bool pause,
                          bool resume, bool stop) {
  if (!frame) return;
  // The buttons and the enable word get the same seven flags in the same order, so both must
  // change together.
  frame->m_wndMainToolBar->SetButtonLooks(origin, measure, simulate, start, pause, resume, stop);
  SetToolBarWord(*frame, {origin, measure, simulate, start, pause, resume, stop});
}

void EnableManualControls(CMainFrame* frame, bool enable) {
  if (!frame) return;
  frame->m_dlgManual->EnableJogButtons(enable);
  frame->m_dlgManual->EnableModeButtons(enable);
  EnableItem(frame->m_dlgToolSet, 1313, enable);
  // Item 1358 and bit 25 of the menu word share this condition: with enable true and parameter
  // 31504 at 1, both still go off. The other menu bits are kept.
  bool fixedToolSetting = frame->m_params.GetInt(31504) == 0 && enable;
  EnableItem(frame->m_dlgToolSet, 1358, fixedToolSetting);
  uint32_t menu = frame->m_dwEnableMenu;
  frame->m_dwEnableMenu = fixedToolSetting ? (menu | (1u << 25)) : (menu & ~(1u << 25));
  // These three items follow simulation mode, not enable: a call with enable false outside
  // simulation leaves them usable.
  bool simulating = frame->m_runCtl.m_bSimulationMode;
  EnableItem(frame->m_dlgImportFile, 1085, !simulating);
  EnableItem(frame->m_dlgFileManage, 1057, !simulating);
  EnableItem(frame->m_dlgFileManage, 1447, !simulating);
  EnableItem(frame->m_dlgImportFile, 1449, enable);
}

void EnableMultiZControls(CMainFrame* frame, bool enable) {
  if (!frame || !MultiZInForce(*frame)) return;
  const int n = frame->m_params.GetInt(31505);
  // A head count outside 1 to 8 skips only the head boxes; the steps below still run.
  if (n >= 1 && n <= 8 && frame->m_wndMultiZ) frame->m_wndMultiZ->EnableHeadBoxes(n, enable);
  SelectZHeadsInForce(*frame);
  for (int id : {1475, 1492, 1530}) EnableItem(frame->m_wndMultiZ, id, enable);
}

void SetToolSelectEnable(CMainFrame* frame, bool enable) {
  if (frame) SetToolSelectWord(*frame, enable);
}
