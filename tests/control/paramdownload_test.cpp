// The parameter download, compared request by request with the command log
// of the simulated machine.

#include "control/paramdownload.h"

#include "driver/drv.h"
#include "simmachine/simmachine.h"
#include "tests/driver/drv_calls.h"
#include "tests/params/paramtest.h"

namespace {

using namespace drvtest;

// Sends a parameter set through DownloadParameters and returns what reached the machine as a list
// of Req in the order of arrival. A test changes params or context, calls Download and compares
// the list, either whole or by looking for single requests. SetUp gives each test default
// parameters and a context whose values are easy to recognise in the log. TearDown closes the
// driver before the machine is removed and leaves the base fixture for last.
class DownloadTest : public ParamsTest {
 protected:
  void SetUp() override {
    ParamsTest::SetUp();
    sim = SimMachine::Install(clock, root.dir() + "/machine.simstate");
    ASSERT_TRUE(DrvOpen());
    params.SetDefaults();
    // Bits 0 and 2, so heads 1 and 3 are selected.
    context.zHeadMask = 0x05;
    context.toolSelection = 0x0102;
    context.restartValues = DrvRestartValues{12, 1, 4000, 57};
    // The two loaders of the start-up state, marked by what they send.
    context.loadWorkOffsets = [] { DrvSetActiveWcs(55); };
    // The eight bytes run from 1 to 8, so the request carrying them marks the moment this loader
    // was called, as the 55 does for the work offsets.
    context.loadUserPassword = [] { DrvSetUserPassword(DrvUserPassword{{1, 2, 3, 4, 5, 6, 7, 8}}); };
  }
  void TearDown() override {
    DrvClose();
    SimMachine::Uninstall();
    ParamsTest::TearDown();
  }
  std::vector<Req> Download() {
    // Drops what opening the driver and earlier calls have logged, so the list holds this download
    // alone.
    sim->ClearCommandLog();
    DownloadParameters(params, context);
    std::vector<Req> got;
    for (const SimLogEntry& e : sim->CommandLog()) {
      // EXPECT and not ASSERT, because an ASSERT cannot leave a function that returns a value. The
      // code of a request that was not accepted is printed in hex.
      EXPECT_TRUE(e.accepted) << std::hex << e.code;
      got.push_back({e.code, e.input, 0});
    }
    EXPECT_EQ(sim->RefusedCount(), 0u);
    return got;
  }
  static void Tool(CSysParam& p, int i, float v64, float v68, float v72, float x, float y, float z) {
    // Starts from an all-zero entry, so fields not named in the call are 0.
    ToolTableEntry e{};
    e.value64 = v64;
    e.value68 = v68;
    e.value72 = v72;
    e.offsetX = x;
    e.offsetY = y;
    e.offsetZ = z;
    p.SetToolEntry(i, e);
  }
  static std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  plat::ManualClock clock{1000};
  std::shared_ptr<SimMachine> sim;
  DownloadContext context;
};

// The whole list is compared, so a request that is added, dropped or moved fails here. Where
// possible the values differ between axes and tools, so that a mix-up between two of them shows.
TEST_F(DownloadTest, EveryRequestInOrder) {
  // A machine with multi-Z, multi-tool, backlash compensation and a
  // rotary table, so that every conditional step sends its values.
  for (int i = 0; i < 4; ++i) params.SetInt(16500 + i, 10 + i);
  params.SetInt(12019, 99);
  params.SetFloat(21500, 0.002f);
  params.SetFloat(21501, 0.003f);
  params.SetFloat(21502, 0.004f);
  params.SetFloat(12504, 5000);
  params.SetFloat(12505, 5100);
  params.SetFloat(12506, 5200);
  // Switches the compensation on; without it the three values below would be sent as 0, as the
  // next test shows.
  params.SetInt(51501, 1);
  params.SetFloat(51503, 0.01f);
  params.SetFloat(51504, 0.02f);
  params.SetFloat(51505, 0.03f);
  params.SetInt(81524, 1, 1);
  params.SetInt(81521, 0, 2);
  params.SetInt(31504, 1);
  // Y alone is set to 0. The choice is sent as a command of its own without data, so the list has
  // 0x42 for axis 2 and 0x43 for axes 1 and 3.
  params.SetInt(41500, 0, 1);
  params.SetInt(81500, 1);     // X origin level
  params.SetInt(81506, 1, 1);  // Y's value of 81506
  params.SetInt(81505, 1);     // Z servo alarm level
  params.SetInt(81510, 1);
  params.SetInt(81511, 1);
  params.SetInt(81515, 1, 2);
  params.SetInt(81519, 1);
  params.SetInt(81514, 1);
  params.SetInt(81529, 1, 3);
  params.SetInt(11500, 1);
  params.SetInt(11501, -1);
  params.SetInt(11502, -1);
  params.SetInt(91500, 1);
  params.SetInt(91501, 1);
  params.SetFloat(31506, 0.5f);
  params.SetInt(91001, 1);
  // Three tools: the list below has three 0xaa offset requests and three 0x98 pairs.
  params.SetInt(31003, 3);
  // Entry 0 appears as number 1 in the 0xaa requests but as number 0 in the 0x98 pairs. The first
  // number of each pair is the third argument here: 6, 7 and 0.
  Tool(params, 0, 4, 2, 6, 1.5f, -2, 0.25f);
  Tool(params, 1, 10, 0, 7, 0, 0, -1);
  Tool(params, 2, 0, 0, 0, 3, 4, 5);
  // A -1 sent as 32 bits reads 0xFFFFFFFF in the list.
  params.SetInt(71007, -1);

  // The download is framed by 0x78, first with 0 and as the very last request with 1; everything
  // else has to lie between the two.
  std::vector<Req> want = {
      {All(0x78), U32(0)},      {All(0x8f), Join(Join(U32(10), U32(11)), Join(U32(12), U32(13)))},
      {Ax(1, 0x03), F(0.002f)}, {Ax(2, 0x03), F(0.003f)},
      {Ax(3, 0x03), F(0.004f)}, {Ax(1, 0xa4), F(5000)},
      {Ax(2, 0xa4), F(5100)},   {Ax(3, 0xa4), F(5200)},
      {All(0xb0), F(0.02f)},    {Ax(1, 0xba), F(0.01f)},
      {Ax(2, 0xba), F(0.02f)},  {Ax(3, 0xba), F(0.03f)},
      {Ax(1, 0xbd), U32(0)},    {Ax(2, 0xbd), U32(1)},
      {Ax(3, 0xbd), U32(0)},    {Ax(1, 0xbc), U32(1)},
      {Ax(2, 0xbc), U32(1)},    {Ax(3, 0xbc), U32(0)},
  };
  // All eight heads are sent, also those that are off: mask 0x05 gives 1 for heads 1 and 3 and 0
  // for the other six.
  for (int head = 1; head <= 8; ++head) want.push_back({Ax(head, 0xa3), U16(head == 1 || head == 3 ? 1 : 0)});
  want.push_back({All(0x36), U16(0x05)});
  for (int axis = 1; axis <= 3; ++axis) want.push_back({Ax(axis, 0x16), U32(0)});
  // On/off parameters travel packed into bits, and the 0x7e value is written as its single bits so
  // that a difference can be followed back: together they are 0x2144.
  want.insert(want.end(), {{Ax(1, 0x43), {}},
                           {Ax(2, 0x42), {}},
                           {Ax(3, 0x43), {}},
                           {Ax(1, 0x54), U32(1)},
                           {Ax(2, 0x54), U32(1)},
                           {Ax(3, 0x54), U32(0xFFFFFFFF)},
                           {Ax(1, 0x7c), U16(0x4)},
                           {Ax(2, 0x7c), U16(0x2)},
                           {Ax(3, 0x7c), U16(0x1)},
                           {All(0x7a), U16(0x21)},
                           {All(0x7e), U32(0x04 | 0x40 | 0x100 | 0x2000)},
                           {All(0x56), U16(0x1E)},
                           {All(0x64), U32(1)},
                           {All(0x51), F(10)}});
  for (int axis = 1; axis <= 3; ++axis) {
    // The test does not set these, so they are the default travel limits. The upper limit goes out
    // before the lower one: axis 3 sends 0, then -100.
    const float lower[] = {0, 0, -100}, upper[] = {2500, 2500, 0};
    want.push_back({Ax(axis, 0x0b), F(upper[axis - 1])});
    want.push_back({Ax(axis, 0x0c), F(lower[axis - 1])});
  }
  want.insert(want.end(), {{All(0xa7), U32(1)},
                           {Idx(2, 0x52), {}},
                           {All(0x07), U16(24000)},
                           {All(0x9e), U16(12000)},
                           {All(0xac), U32(1)},
                           {All(0xa9), U32(3)},
                           {All(0xbe), F(1000)},
                           {All(0xbf), F(15000)},
                           {All(0x55), U16(0x0102)},
                           {Idx(1, 0xaa), B(DrvToolOffsetRecord{1.5, -2, 0.25, {}})},
                           {Idx(2, 0xaa), B(DrvToolOffsetRecord{0, 0, -1, {}})},
                           {Idx(3, 0xaa), B(DrvToolOffsetRecord{3, 4, 5, {}})},
                           {Zero(0xf7), U32(55)}});
  // The four outputs are switched off after the work offsets, marked by 55, and before the
  // password.
  for (int output = 1; output <= 4; ++output) want.push_back({Idx(output, 0x68), U16(0)});
  want.insert(want.end(), {{All(0xab), B(DrvUserPassword{{1, 2, 3, 4, 5, 6, 7, 8}})},
                           {Idx(0, 0x98), B(DrvToolPair{6, 1})},
                           {Idx(1, 0x98), B(DrvToolPair{7, 5})},
                           {Idx(2, 0x98), B(DrvToolPair{0, 0})},
                           {Ax(1, 0xb5), F(0.001f)},
                           {Ax(2, 0xb5), F(0.01f)},
                           {Ax(3, 0xb5), F(0.1f)},
                           {All(0xb6), U32(1)},
                           {All(0xf3), U32(0xFFFFFFFF)},
                           {All(0xb4), {}},
                           {Zero(0xbb), U32(2)},
                           {Zero(0x84), U16(2)},
                           {All(0xb8), U32(0)},
                           {Ax(3, 0x24), F(2500)},
                           {Ax(3, 0x25), F(2500)},
                           {Zero(0x9d), B(DrvRestartValues{12, 1, 4000, 57})},
                           {All(0x66), {}},
                           {All(0x78), U32(1)}});

  const std::vector<Req> got = Download();
  // Ends the test on a different count, which keeps the index below inside both lists.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "request " << i;
}

// Steps that do not apply to a machine fall into two kinds: some still send a neutral value,
// others send nothing at all. Both kinds are checked here.
TEST_F(DownloadTest, ConditionalStepsOfAPlainMachine) {
  // Defaults: no backlash compensation, one Z, no multi-tool function.
  params.SetFloat(51503, 0.5f);
  params.SetInt(31003, 0);
  const std::vector<Req> got = Download();
  auto count = [&](uint32_t code) {
    // Compares the full code, number included, so it counts one tool or axis at a time.
    return std::count_if(got.begin(), got.end(), [&](const Req& r) { return r.code == code; });
  };
  for (int axis = 1; axis <= 3; ++axis)
    EXPECT_NE(std::find(got.begin(), got.end(), Req{Ax(axis, 0xba), F(0.0f), 0}), got.end()) << axis;
  EXPECT_NE(std::find(got.begin(), got.end(), Req{All(0x36), U16(1), 0}), got.end()) << "Z1 only";
  EXPECT_EQ(count(All(0x55)), 0) << "no tool selection";
  for (int tool = 1; tool <= 4; ++tool) EXPECT_EQ(count(Idx(tool, 0xaa)), 0);
  // Pairs are numbered from 0, so a missing number 0 stands for no pairs.
  EXPECT_EQ(count(Idx(0, 0x98)), 0) << "no tool pairs for zero tools";
  EXPECT_NE(std::find(got.begin(), got.end(), Req{All(0xa9), U32(0), 0}), got.end()) << "the count is sent";
  EXPECT_NE(std::find(got.begin(), got.end(), Req{All(0x56), U16(0), 0}), got.end()) << "all directions 1";
}

// A count of 1000 is larger than the tool table. The download has to stop at kToolEntryCount pairs
// instead of reading past the last entry.
TEST_F(DownloadTest, ToolCountFromAFileStaysInsideTheTable) {
  params.SetInt(31003, 1000);
  params.SetInt(91001, 1);
  const std::vector<Req> got = Download();
  // Takes the command out of each code, so pairs are counted whatever tool number they carry.
  size_t pairs = std::count_if(got.begin(), got.end(), [](const Req& r) { return DrvCodeCommand(r.code) == 0x98; });
  EXPECT_EQ(pairs, static_cast<size_t>(params::kToolEntryCount));
}

}  // namespace
