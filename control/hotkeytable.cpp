/*
 * Holds the hot keys as constant data and decides, from an id and a snapshot of the frame's state,
 * whether a key may act now; nothing here carries the action out. HotKeyActs settles the keys
 * exempt from dialogs first, then the screen keys, then those bound to the run state. A separate
 * lookup sorts panel key numbers into keystrokes and commands.
 */
#include "control/hotkeytable.h"

#include <algorithm>

namespace {

constexpr UINT A = MOD_ALT, C = MOD_CONTROL, S = MOD_SHIFT;
// n counts from 1: F(10) is VK_F1 + 9, which is VK_F10.
constexpr UINT F(int n) { return VK_F1 + static_cast<UINT>(n - 1); }

// Ids run without a gap from 1228 to 1272; the range tests below rely on related keys staying
// adjacent.
constexpr HotKeyDef kHotKeys[] = {
    {1228, A, F(1)},   {1229, A, F(2)},     {1230, A, F(3)},      {1231, A, '4'},  {1232, A, F(4)},
    {1233, A, '1'},    {1234, A, '2'},      {1235, A, '3'},       {1236, A, '5'},  {1237, 0, F(10)},
    {1238, 0, F(11)},  {1239, 0, F(6)},     {1240, 0, F(7)},      {1241, 0, F(8)}, {1242, 0, F(9)},
    {1243, C, F(9)},   {1244, C | S, F(9)}, {1245, C, VK_HOME},   {1246, C, 'D'},  {1247, 0, VK_SUBTRACT},
    {1248, 0, VK_ADD}, {1249, 0, VK_HOME},  {1250, C, VK_DELETE}, {1251, S, F(9)}, {1252, S, VK_TAB},
    {1253, S, F(6)},   {1254, A, 'K'},      {1255, S, 'X'},       {1256, S, 'Y'},  {1257, S, 'Z'},
    {1258, 0, F(5)},   {1259, A, 'O'},      {1260, A, 'A'},       {1261, A, 'M'},  {1262, A, 'W'},
    {1263, A, 'S'},    {1264, A, 'H'},      {1265, A, '6'},       {1266, A, 'X'},  {1267, A, 'Y'},
    {1268, C, F(1)},   {1269, C, '1'},      {1270, C, '2'},       {1271, C, '3'},  {1272, C, '4'},
};
static_assert(std::size(kHotKeys) == 45);

// The character keys of the panel: key number, virtual key, scan code.
struct CharKey {
  int number;
  UINT vk, scan;
};
constexpr CharKey kCharKeys[] = {
    {0x16, '0', 0},       {0x17, '7', 7},       {0x18, '8', 8}, {0x19, '9', 9}, {0x1A, VK_BACK, 0},
    {0x1B, VK_UP, 0},     {0x26, 0xBE, 0x0C},   {0x27, '4', 4}, {0x28, '5', 5}, {0x29, '6', 6},
    {0x2B, VK_DOWN, 0},   {0x36, 0xBD, 0x0C},   {0x37, '1', 1}, {0x38, '2', 2}, {0x39, '3', 3},
    {0x3A, VK_CANCEL, 0}, {0x3B, VK_RETURN, 0},
};

constexpr int kCommandKeys[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x21, 0x22, 0x23,
                                0x24, 0x25, 0x2A, 0x31, 0x32, 0x33, 0x34};

bool Between(int id, int first, int last) { return id >= first && id <= last; }

}  // namespace

std::span<const HotKeyDef> HotKeyTable() { return kHotKeys; }

bool IsPausableRunState(RunState s) {
  return s == RunState::AutoRun || s == RunState::Simulation || s == RunState::ReturnToWorkOrigin ||
         s == RunState::ReturnToFixedPoint || s == RunState::CommandExecution || s == RunState::FixedToolSetting ||
         s == RunState::FloatingToolSetting;
}

bool IsScreenKey(int id) {
  return Between(id, kHkAutoPage, kHkIoPage) || Between(id, kHkZoomOut, kHkClearView) || id == kHkFocusToggle ||
         id == kHkGotoX || id == kHkMultiZPage;
}

bool HotKeyActs(int id, const HotKeyState& st) {
  if (Between(id, kHkMenuPage0, kHkMenuPage0 + 5) || id == kHkStop) return true;
  if (st.dialogOpen) return false;
  // Must precede IsScreenKey, which also accepts this id and would let it act without the multi-Z
  // option.
  if (id == kHkMultiZPage) return st.multiZ;
  if (IsScreenKey(id)) return true;

  const bool idle = st.runState == RunState::Idle;
  switch (id) {
    case kHkReset: return idle;
    case kHkWorkOrigin: return idle && !st.workOriginThread;
    case kHkFixedPoint: return idle && !st.fixedPointThread;
    case kHkOriginXYZ:
    case kHkOriginX:
    case kHkOriginX + 1:
    case kHkOriginX + 2:
    case kHkToolOffsetX:
    case kHkToolOffsetX + 1: return idle && !st.simulationMode;
    case kHkAdvancedStart:
    case kHkExecuteCommand:
    case kHkHoming:
    case kHkResume: return idle;
    case kHkAllToolsZ: return idle && st.multiTool;
    case kHkSimulate:
      return idle || st.runState == RunState::Simulation || st.runState == RunState::SimulationPaused;
    case kHkPause: return IsPausableRunState(st.runState);
    // SimulationPaused passes too, not just Idle: this case refuses only a pausable state or a
    // running tool change.
    case kHkStart: return !IsPausableRunState(st.runState) && !st.toolChangeThread;
    default: break;
  }
  // The id's offset gives the tool needed: 1271 is 1269 + 2, so toolCount must be at least 3.
  if (Between(id, kHkTool1, kHkTool1 + 3)) return idle && st.multiTool && st.toolCount >= id - kHkTool1 + 1;
  return false;  // Alt+K and unknown ids
}

// Expects the bare key number: a pressed code 0x96 matches nothing until masked with kPanelKeyMask
// to 0x16, the '0' key. Unknown numbers yield kind None.
PanelKey PanelKeyOf(int number) {
  for (const CharKey& k : kCharKeys)
    if (k.number == number) return {PanelKey::Character, k.vk, k.scan};
  if (std::find(std::begin(kCommandKeys), std::end(kCommandKeys), number) != std::end(kCommandKeys))
    return {PanelKey::Command, 0, 0};
  return {};
}

// Above 110 a full step would pass the limit: 115 gives 120, not 125.
int FeedOverrideUp(int p) { return p > 110 ? 120 : p + 10; }
// Below 10 the result stops at 0: 5 gives 0, not -5.
int FeedOverrideDown(int p) { return p < 10 ? 0 : p - 10; }
