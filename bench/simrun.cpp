// Speed of a program run on the simulated machine: runs one program of any
// type on a manual clock, from a machine that stands homed at 0 with its
// work origin at 0 and the default parameters, started with the run-start
// command set, and prints
//
//   lines N machine-seconds M wall-seconds W end X Y Z
//
// (N the last line or move the machine reported, M the run's time on the
// machine, W the time it took here, X Y Z the final machine position, mm).
//
//   simrun FILE
//
// A large program for it: gcode_read --generate FILE 200000.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "control/runstartrecords.h"
#include "common/uisink.h"
#include "driver/drv.h"
#include "interp/programtype.h"
#include "control/breakrecords.h"
#include "control/paramdownload.h"
#include "params/sysparam.h"
#include "platform/system/cefs.h"
#include "platform/system/timing.h"
#include "simmachine/simmachine.h"

namespace {

// Program messages are counted, not shown: the run's end code says it all.
class QuietSink final : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string&) override {}
};

// The host path as a CE path below the root "/".
std::string CePath(const std::filesystem::path& host) {
  std::string p = std::filesystem::absolute(host).lexically_normal().string();
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// The commands of a fresh run start that shape the run, from the parameters.
void SendRunStart(const CSysParam& p, const std::string& path, int type) {
  DrvSetToolChangePrompt(static_cast<uint32_t>(p.GetInt(12013)));
  DrvSetOrientation(0);
  DrvResetProgram();
  DrvSetAxisProfile(1, p.GetFloat(12500), p.GetFloat(12006), p.GetFloat(12501) * 1.1f);
  DrvSetJerk(p.GetFloat(12503));
  DrvSetCornerTolerance(p.GetFloat(12515));
  DrvRunBlock block{};
  RunBlockSource source;
  source.programPath = path;
  source.programType = type;
  FillRunBlock(block, p, source);
  DrvSendRunBlock(block);
  SendArcAndApproachSettings(p);
  DrvSetSpindleStartDelay(p.GetFloat(31502));
  DrvSetSpindleStopDelay(p.GetFloat(31503));
  SendBreakpointRecord(DefaultBreakpointRecord(p), DRV_BREAKPOINT_RECORD_85);
  for (int axis = 1; axis <= 10; ++axis) DrvSetAxisWorkOrigin(axis, 0);
  DrvSetAxisLiftSpeed(3, p.GetFloat(12010));
  DrvSetAxisPlungeSpeed(3, p.GetFloat(12009));
  DrvSetStopAction(1, static_cast<uint32_t>(p.GetInt(13000)));
  DrvSetStopAction(2, static_cast<uint32_t>(p.GetInt(13002)));
  DrvSetLiftAmount(1, p.GetFloat(13001));
  DrvSetLiftAmount(2, p.GetFloat(13003));
  DrvSetSafeHeight(p.GetFloat(12005));
  DrvSetSpindleStopFlags(p.GetInt(31002), p.GetInt(31001));
  DrvSetRunState(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: simrun FILE\n");
    return 2;
  }
  if (!std::filesystem::is_regular_file(argv[1])) {
    std::fprintf(stderr, "no program %s\n", argv[1]);
    return 1;
  }
  plat::SetCeRoot("/");
  QuietSink sink;
  SetUiSink(&sink);
  const std::string program = CePath(argv[1]);
  int type = LoaderTypeOfExtension(ExtensionOf(program));
  if (type == kProgramTypeByHeader) type = EngVariantOfFile(program);
  if (type < 0) {
    std::fprintf(stderr, "not a program type: %s\n", argv[1]);
    return 1;
  }

  plat::ManualClock clock(0);
  auto machine = SimMachine::Install(clock, "");
  DrvOpen();
  CSysParam params;
  params.SetDefaults();
  DownloadParameters(params, DownloadContext{});

  const auto wallStart = std::chrono::steady_clock::now();
  SendRunStart(params, program, type);
  // The monitor's view of the run: a status read every 100 ms of machine time.
  // The run goes on to its end however long it machines; only a run that
  // stands still (no axis moves, no new line) for a day of machine time is
  // given up, since nothing here would ever start it again.
  DrvStatusBlock status{};
  constexpr uint64_t kStepMs = 100;
  constexpr uint64_t kStandstillMs = 24ull * 3600 * 1000;
  uint64_t lastProgressMs = 0;
  DrvStatusBlock last{};
  bool stuck = false;
  do {
    clock.Advance(kStepMs);
    DrvReadStatusBlock(&status);
    if (status.currentLine != last.currentLine ||
        std::memcmp(status.machinePos, last.machinePos, sizeof status.machinePos) != 0) {
      lastProgressMs = clock.NowMs();
      last = status;
    }
    stuck = clock.NowMs() - lastProgressMs > kStandstillMs;
  } while (!(status.inputWord & DRV_IN_RUN_ENDED) && !stuck);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  std::printf("lines %u machine-seconds %.3f wall-seconds %.3f end %.3f %.3f %.3f\n", status.currentLine,
              static_cast<double>(clock.NowMs()) / 1000.0, wall, machine->Position(1), machine->Position(2),
              machine->Position(3));
  const bool ended = status.inputWord & DRV_IN_RUN_ENDED;
  if (!ended)
    std::fprintf(stderr, "no progress for a day of machine time: run given up\n");
  else if (status.endCode != DRV_END_CODE_NORMAL)
    std::fprintf(stderr, "program error %u at line %u\n", status.endCode, status.errorLine);
  DrvClose();
  SimMachine::Uninstall();
  SetUiSink(nullptr);
  return ended && status.endCode == DRV_END_CODE_NORMAL ? 0 : 1;
}
