/*
 * Turns a run state into a layout value and, in a separate step, writes such a value into the
 * enable words of the frame data. The layout functions only compute and touch no shared state.
 * ApplyRunStateWords does the writing for the tool bar, menu and machine types; the manual group
 * and tool selection remain for the caller to apply.
 */
#include "control/runlayout.h"

namespace {

RunStateLayout Layout(GroupSwitch manual, ToolBarLooks toolbar, uint32_t menuAnd, uint32_t menuOr) {
  RunStateLayout l;
  l.known = true;
  l.manual = manual;
  l.toolbar = toolbar;
  l.menuAnd = menuAnd;
  l.menuOr = menuOr;
  return l;
}

// The run and pause layouts keep only a few menu commands; the transitional
// layouts switch off the language commands alone.
constexpr uint32_t kRunMenuAnd = 0x86080001u, kRunMenuOr = 0x04080001u;
// Bits 0 and 19 are forced on, bits 25 and 31 keep their previous value and the rest go off:
// 0xFFFFFFFF becomes 0x82080001, 0 becomes 0x00080001.
constexpr uint32_t kReturnMenuAnd = 0x82080001u, kReturnMenuOr = 0x00080001u;
constexpr uint32_t kAxisMoveMenuAnd = 0x82080000u, kAxisMoveMenuOr = 0x00080000u;
// Clears bits 15 to 18 and bit 29.
constexpr uint32_t kNoLanguageMenuAnd = 0xDFF87FFFu;

}  // namespace

RunStateLayout LayoutOfRunState(RunState state, bool full, bool breakpointAvailable) {
  using G = GroupSwitch;
  //                      origin measure simulate start  pause  resume stop
  switch (state) {
    case RunState::AutoRun:
      return Layout(G::Off, {false, false, false, false, true, false, true}, kRunMenuAnd, kRunMenuOr);
    // Start is on and resume off, as in the other paused layouts; only the full idle layout can
    // enable resume.
    case RunState::AutoRunPaused:
      return Layout(G::Unchanged, {false, false, false, true, false, false, true}, kRunMenuAnd, kRunMenuOr);
    case RunState::Idle: {
      if (!full) return Layout(G::Off, {false, false, true, true, false, false, false}, kNoLanguageMenuAnd, 0);
      // The zero masks have no effect, since the menu kind set next replaces Mask.
      RunStateLayout l = Layout(G::On, {true, true, true, true, false, breakpointAvailable, false}, 0, 0);
      l.menu = RunStateLayout::Menu::Idle;
      l.machineTypes = true;
      l.toolSelect = true;
      return l;
    }
    case RunState::Simulation:
      return Layout(G::Off, {false, false, true, false, true, false, true}, kNoLanguageMenuAnd, 0);
    case RunState::SimulationPaused:
      return Layout(G::Unchanged, {false, false, true, true, false, false, true}, kNoLanguageMenuAnd, 0);
    case RunState::ReturnToWorkOrigin:
    case RunState::ReturnToFixedPoint:
      return Layout(G::Unchanged, {false, false, false, false, true, false, true}, kReturnMenuAnd, kReturnMenuOr);
    case RunState::ReturnToWorkOriginPaused:
    case RunState::ReturnToFixedPointPaused:
      return Layout(G::Unchanged, {false, false, false, true, false, false, true}, kNoLanguageMenuAnd, 0);
    case RunState::SingleAxisMove:
    case RunState::ZHeadChange:
      return Layout(G::Off, {false, false, false, false, false, false, true}, kAxisMoveMenuAnd, kAxisMoveMenuOr);
    // Here known stays false, so applying the result leaves the words as they were.
    default: return RunStateLayout{};
  }
}

RunStateLayout SimulationModeLayout() {
  return Layout(GroupSwitch::Off, {false, false, true, false, true, false, true}, kReturnMenuAnd, kReturnMenuOr);
}

RunStateLayout SimulationStoppedLayout(bool programEnded) {
  const ToolBarLooks toolbar{false, false, true, true, false, false, false};
  if (!programEnded) return Layout(GroupSwitch::Off, toolbar, kReturnMenuAnd, kReturnMenuOr);
  RunStateLayout l = Layout(GroupSwitch::Unchanged, toolbar, 0, 0);
  l.menu = RunStateLayout::Menu::Idle;
  l.machineTypes = true;
  l.toolSelect = true;
  return l;
}

RunStateLayout FinishedRunLayout() {
  RunStateLayout l = LayoutOfRunState(RunState::Idle, true, false);
  l.menu = RunStateLayout::Menu::Finished;
  return l;
}

void ApplyRunStateWords(FrameData& frame, const RunStateLayout& l) {
  if (!l.known) return;
  SetToolBarWord(frame, l.toolbar);
  switch (l.menu) {
    case RunStateLayout::Menu::Mask: frame.m_dwEnableMenu = (frame.m_dwEnableMenu & l.menuAnd) | l.menuOr; break;
    case RunStateLayout::Menu::Idle: SetIdleMenuWord(frame); break;
    case RunStateLayout::Menu::Finished:
      SetIdleMenuWord(frame);
      // Has to follow SetIdleMenuWord, so that the idle word cannot overwrite bit 26.
      frame.m_dwEnableMenu = frame.m_dwEnableMenu | (1u << 26);
      break;
  }
  uint32_t types = frame.m_dwEnableMachineType;
  // Only bits 0 to 2 change: 0x18 becomes 0x1F with machine types on and stays 0x18 with them off.
  frame.m_dwEnableMachineType = l.machineTypes ? (types | 0x7u) : (types & ~0x7u);
}
