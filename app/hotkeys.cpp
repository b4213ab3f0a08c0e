// The frame's system hot keys and the operator panel's keys and commands.

#include "app/hotkeys.h"

#include <QWidget>

#include "control/feedspeeds.h"
#include "control/hotkeytable.h"
#include "control/globals.h"
#include "control/machinegate.h"
#include "app/framecommands.h"
#include "app/mainframe.h"
#include "app/pageswitch.h"
#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "platform/ui/controls.h"
#include "platform/ui/keyboard.h"
#include "screens/dlgworkoffset.h"

std::atomic<uint16_t> g_panelKey{0};
int g_gotoFocusToggle = 0;

// The code travels in the message by value, so clearing the pressed bit afterwards does not alter
// what the frame receives. With key 5 pressed, 0x85 is posted and 0x05 stays in g_panelKey.
// Without a frame nothing is posted, but the bit is still cleared.
void PanelKeyCallback() {
  if (CMainFrame* frame = AfxGetMainFrame()) frame->GetSafeHwnd().PostMessage(WM_PANEL_KEY, g_panelKey.load(), 0);
  g_panelKey &= static_cast<uint16_t>(~kPanelPressed);
}

// ---- hot keys ----

void CMainFrame::RegisterHotKeys() {
  // A key another program holds stays with it; the rest work.
  for (const HotKeyDef& k : HotKeyTable()) plat::RegisterHotKey(m_msg.Ref(), k.id, k.modifiers, k.vk);
}

// Walks the same table as the registration. The frame's destructor calls this before it closes the
// message target the keys were registered on.
void CMainFrame::UnregisterHotKeys() {
  for (const HotKeyDef& k : HotKeyTable()) plat::UnregisterHotKey(m_msg.Ref(), k.id);
}

// Gathers the machine and dialog state once, then lets HotKeyActs decide from it whether the key
// may act. RunHotKeyAction checks nothing itself, so a key must pass through here first.
void CMainFrame::OnHotKey(int id) {
  const MachineView machine = LookAtMachine(m_motionLink, false);
  HotKeyState state;
  state.runState = machine.runState;
  state.simulationMode = machine.simulationMode;
  state.dialogOpen = g_dialogOpen != 0;
  state.multiTool = m_params.GetInt(91001) == 1;
  state.toolCount = m_params.GetInt(31003);
  state.multiZ = MultiZInForce(*this);
  state.workOriginThread = machine.workOriginRunning;
  state.fixedPointThread = machine.fixedPointRunning;
  state.toolChangeThread = machine.toolChangeRunning;
  // The menu pages, the stop key and the page and view keys ask nothing of
  // the run state (the first two act even over a dialog).
  const bool menuPage = id >= kHkMenuPage0 && id <= kHkMenuPage0 + 5;
  if (menuPage || id == kHkStop || IsScreenKey(id)) {
    if (HotKeyActs(id, state)) RunHotKeyAction(id);
    return;
  }
  if (state.dialogOpen) return;
  // A button held down with the mouse gives the keys back to the manual page.
  if (QWidget::mouseGrabber() && m_dlgManual) m_dlgManual->setFocus();
  // The focus has already moved by now, so even a key refused here gives the keyboard back to the
  // manual page.
  if (!HotKeyActs(id, state)) return;
  RunHotKeyAction(id);
}

void CMainFrame::FocusGotoField() {
  if (QWidget* x = plat::GetDlgItem(m_dlgGotoPos, 1424)) x->setFocus();
}

// Runs of consecutive ids are handled by their offset before the switch takes the single ones.
// Menu pages count from 0 and tools from 1: kHkMenuPage0 + 2 opens page 2, while kHkTool1 + 2
// selects tool 3.
void CMainFrame::RunHotKeyAction(int id) {
  if (id >= kHkMenuPage0 && id <= kHkMenuPage0 + 5) return m_wndMenuBar->OpenMenuPage(id - kHkMenuPage0);
  if (id >= kHkOriginX && id <= kHkOriginX + 2) {
    if (id == kHkOriginX) return m_wndAutoInfoBar->OnSetOriginX();
    return id == kHkOriginX + 1 ? m_wndAutoInfoBar->OnSetOriginY() : m_wndAutoInfoBar->OnSetOriginZ();
  }
  if (id >= kHkTool1 && id <= kHkTool1 + 3) return OnSelectTool(id - kHkTool1 + 1);
  switch (id) {
    // These ids do not run in step with the pages, so no offset can replace the cases: 1231 opens
    // window page 3 between mode pages 2 and 3, and 1236 opens window page 4.
    case 1228: return SelectModePage(0, this);
    case 1229: return SelectModePage(1, this);
    case 1230: return SelectModePage(2, this);
    case 1231: return SelectWindowPage(3, this);
    case 1232: return SelectModePage(3, this);
    case 1233: return SelectWindowPage(0, this);
    case 1234: return SelectWindowPage(1, this);
    case 1235: return SelectWindowPage(2, this);
    case 1236: return SelectWindowPage(4, this);
    case kHkMultiZPage: return SelectWindowPage(5, this);
    case kHkPause: return OnPause();
    case kHkStop: return StopFromKey();
    case kHkReset: return OnReset();
    case kHkWorkOrigin: return OnBackToWorkOrigin();
    case kHkSimulate: return OnSimulate();
    case kHkStart: return OnStart();
    case kHkAdvancedStart: return OnAdvancedStart();
    case kHkExecuteCommand: return OnExecuteCommand();
    case kHkHoming: return OnHoming();
    case kHkFixedPoint: return OnBackToFixedPoint();
    case kHkResume: return OnResumeBreakpoint();
    case kHkZoomOut: return m_trackView.ZoomOut();
    case kHkZoomIn: return m_trackView.ZoomIn();
    case kHkCenterView: return m_dlgView->OnCentre();
    case kHkClearView: return m_trackView.Clear();
    case kHkFocusToggle:
      // The toggle follows presses of this key, not the real focus: a mouse click or kHkGotoX
      // leaves it as it was. It also flips when the field is not found.
      if (g_gotoFocusToggle == 0) {
        FocusGotoField();
        g_gotoFocusToggle = 1;
      } else {
        if (QWidget* x = plat::GetDlgItem(m_wndAutoInfoBar, 1005)) x->setFocus();
        g_gotoFocusToggle = 0;
      }
      return;
    case kHkGotoX: return FocusGotoField();
    case kHkOriginXYZ: return m_wndAutoInfoBar->OnSetOriginXYZ();
    case kHkToolOffsetX: return m_wndAutoInfoBar->OnSetToolOffsetX();
    case kHkToolOffsetX + 1: return m_wndAutoInfoBar->OnSetToolOffsetY();
    case kHkAllToolsZ: return m_wndAutoInfoBar->OnSetAllToolsZ();
    default: return;  // Alt+K is only held
  }
}

// ---- the operator panel ----

LRESULT CMainFrame::OnPanelKey(WPARAM code) {
  const int number = static_cast<int>(code & kPanelKeyMask);
  const bool pressed = (code & kPanelPressed) != 0;
  const PanelKey key = PanelKeyOf(number);
  // A character key is passed on for both its press and its release, so a key held on the panel
  // stays held for the program.
  if (key.kind == PanelKey::Character) {
    plat::SendKeyStroke(key.vk, pressed, pressed, key.scanCode);
  } else if (key.kind == PanelKey::Command && !pressed) {
    // A command key acts on its release, not while another frame command
    // runs; the stop key always goes through.
    if (m_bFrameCommandBusy == 0 || number == kPanelStop) m_msg.PostMessage(WM_PANEL_COMMAND, code, 0);
  }
  return 1;
}

// Marks the frame busy while the command runs, so that OnPanelKey drops other command keys, even
// those arriving while a command shows a modal dialog. The result is the code itself, or 0 when
// homing is refused because axes are moving.
LRESULT CMainFrame::OnPanelCommand(WPARAM code) {
  // Saved rather than assumed 0, because a stop can arrive inside another command. The inner call
  // then saves 1 and puts 1 back, and only the outer one returns the flag to 0.
  const int saved = m_bFrameCommandBusy;
  m_bFrameCommandBusy = 1;
  LRESULT result = static_cast<LRESULT>(code);
  switch (static_cast<int>(code & kPanelKeyMask)) {
    case kPanelStart: OnStart(); break;
    case kPanelStop: StopFromKey(); break;
    case kPanelHandWheel:
      // The manual page is brought up first, then its mode is chosen; the continuous key below
      // does the same.
      SelectModePage(1, this);
      m_dlgManual->SelectHandWheelIfEnabled();
      break;
    case kPanelUsbFiles: SelectModePage(3, this); break;
    case kPanelProgramPage: SelectWindowPage(1, this); break;
    case kPanelResume: OnResumeBreakpoint(); break;
    case kPanelPause: OnPause(); break;
    case kPanelContinuous:
      SelectModePage(1, this);
      m_dlgManual->SelectContinuousIfEnabled();
      break;
    // Each press steps from the override in force at that moment, so changes made elsewhere are
    // taken into account.
    case kPanelFeedUp: m_wndAutoInfoBar->SetFeedOverride(FeedOverrideUp(FeedOverridePercent())); break;
    case kPanelFeedDown: m_wndAutoInfoBar->SetFeedOverride(FeedOverrideDown(FeedOverridePercent())); break;
    case kPanelParameters: OnSetParameter(); break;
    case kPanelClearCoords:
      // The dialog opens only on an idle machine; otherwise the key does nothing and the result is
      // still the code.
      if (MachineIdleNow(m_motionLink, false)) {
        CDLG_KEYFUNSEL dlg(m_wndAutoInfoBar, this);
        dlg.DoModal();
      }
      break;
    case kPanelHoming:
      if (MayOpenHomingNow(true) == HomingDialogVerdict::AxesMoving) {
        result = 0;
        // Leaves through the end of the method on purpose: returning here would keep the busy flag
        // at 1, and every later panel command except stop would be dropped.
        break;
      }
      OnStartupHoming();
      break;
    case kPanelWorkOrigin: OnBackToWorkOrigin(); break;
    case kPanelSimulate: OnSimulate(); break;
    default: break;
  }
  m_bFrameCommandBusy = saved;
  return result;
}
