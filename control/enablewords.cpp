/*
 * Rewrites the four enable words of the frame and answers from them whether a command id may run.
 * The setters change only their own bits and keep the rest, so they can follow one another. The
 * idle and locked layouts both keep menu bit 31, which SetToolSelectWord governs.
 */
#include "control/enablewords.h"

void SetToolBarWord(FrameData& frame, const ToolBarLooks& l) {
  uint16_t w = frame.m_wEnableToolbar;
  const uint16_t mine = kTbOrigin | kTbMeasure | kTbSimulate | kTbStart | kTbPause | kTbResume | kTbStop;
  w &= static_cast<uint16_t>(~mine);
  if (l.origin) w |= kTbOrigin;
  if (l.measure) w |= kTbMeasure;
  if (l.simulate) w |= kTbSimulate;
  if (l.start) w |= kTbStart;
  if (l.pause) w |= kTbPause;
  if (l.resume) w |= kTbResume;
  if (l.stop) w |= kTbStop;
  frame.m_wEnableToolbar = w;
}

void SetIdleMenuWord(FrameData& frame) {
  uint32_t w = frame.m_dwEnableMenu;
  const uint32_t kept = (1u << 25) | (1u << 31);
  // Bit 17 starts cleared here and comes back only when parameter 91000 is not 0.
  uint32_t out = (w & kept) | (~kept & ~((1u << 17) | (1u << 18) | (1u << 26)));
  if (frame.m_params.GetInt(91000) != 0) out |= 1u << 17;
  frame.m_dwEnableMenu = out;
  frame.m_dwEnableMachineType = frame.m_dwEnableMachineType | 0x7u;
}

void SetLockedMenuWord(FrameData& frame) {
  const uint32_t kept = (1u << 15) | (1u << 16) | (1u << 18) | (1u << 25) | (1u << 31);
  frame.m_dwEnableMenu = (frame.m_dwEnableMenu & kept) | (1u << 19);
  frame.m_dwEnableMachineType = frame.m_dwEnableMachineType & ~0x7u;
}

void SetToolSelectWord(FrameData& frame, bool enable) {
  uint32_t tools = frame.m_dwEnableTools;
  if (frame.m_params.GetInt(91001) == 0) {
    tools &= ~0xFu;
  } else {
    int t = frame.m_params.GetInt(31003);
    if (t >= 1 && t <= 4) {
      tools &= ~0xFu;
      // A tool count of 3 gives (1 << 3) - 1 = 7, bits 0 to 2. With a count outside 1..4 the four
      // tool bits stay as they were, while bit 4 still follows enable.
      if (enable) tools |= (1u << t) - 1;
    }
    tools = enable ? (tools | 0x10u) : (tools & ~0x10u);
  }
  frame.m_dwEnableTools = tools;
  frame.m_dwEnableMenu = enable ? (frame.m_dwEnableMenu | (1u << 31)) : (frame.m_dwEnableMenu & ~(1u << 31));
}

bool IsCommandEnabled(const FrameData& frame, int id) {
  static const struct {
    int id;
    int bit;
  } kMenu[] = {{32792, 0},  {32793, 1},  {32794, 2},  {32795, 3},  {32796, 4},  {32797, 5},  {32798, 6},
               {32800, 8},  {32802, 9},  {32803, 10}, {32804, 11}, {32805, 12}, {32806, 13}, {32807, 14},
               {32808, 15}, {32809, 16}, {32810, 17}, {32942, 18}, {32811, 19}, {32813, 23}, {32814, 24},
               {32815, 25}, {32816, 26}, {32829, 27}, {32819, 28}, {32818, 30}, {32820, 31}};
  // Menu ids do not run in step with their bits, hence the table; the ranges below subtract their
  // first id instead, so 32835 tests tool-bar bit 5. The ten ids from 32782 share menu bit 22.
  for (const auto& m : kMenu)
    if (m.id == id) return (frame.m_dwEnableMenu >> m.bit) & 1u;
  if (id >= 32782 && id <= 32791) return (frame.m_dwEnableMenu >> 22) & 1u;
  if (id == 32834) return false;  // reset is never offered on the tool bar
  if (id >= 32830 && id <= 32839) return (frame.m_wEnableToolbar >> (id - 32830)) & 1u;
  if (id >= 32821 && id <= 32825) return (frame.m_dwEnableTools >> (id - 32821)) & 1u;
  if (id >= 32826 && id <= 32828) return (frame.m_dwEnableMachineType >> (id - 32826)) & 1u;
  return true;
}
