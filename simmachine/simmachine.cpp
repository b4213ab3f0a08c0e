/*
 * Plays the machine's side of the driver's control codes, so that a controller can run with no
 * hardware. A request passes from SimDevice to IoControl, which takes m_mutex, moves the
 * simulation on to the clock's present time, checks the request against a table of shapes and lets
 * Execute act on it if it fits. Execute offers the request to the program run first and shares the
 * others out among axes, spindle, outputs and kept values. Status words are worked out from that
 * state when a read asks for them. The input setters and readings take the same mutex, and several
 * advance the machine first. Snapshot and restart values are loaded at construction and saved to a
 * file after a change.
 */
#include "simmachine/simmachine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "driver/drvcodes.h"
#include "platform/system/cefs.h"
#include "platform/system/files.h"

namespace {

constexpr const char* kDeviceName = "VRP1:";

// --- The shape of each request ---------------------------------------------------

enum : uint8_t { kAxis = 1, kAll = 2, kZero = 4, kIndex = 8 };

// What a request must look like to get past Accepts. Execute reads its input without checking
// sizes again, so an entry must state the size its case in Execute reads.
struct Shape {
  uint8_t addressing = 0;  // 0: not a command of the driver
  uint16_t in = 0;         // input size
  uint16_t inAlt = 0;      // a second accepted input size (0x95)
  uint16_t out = 0;        // output size of a read; 0 for a write
  uint16_t indexLo = 0, indexHi = 0;
};

// The size is repeated in inAlt because Accepts takes either one: with inAlt left at 0, a write
// that needs 4 bytes would also pass with none.
constexpr Shape Write(uint8_t addressing, uint16_t in) { return Shape{addressing, in, in, 0, 0, 0}; }
// A size in out is also what marks a command as a read, for the log and for the byte count
// IoControl returns. The input size stays 0, so a read that brings input is refused.
constexpr Shape Read(uint8_t addressing, uint16_t out) { return Shape{addressing, 0, 0, out, 0, 0}; }
// Both bounds are inclusive; the high word is a plain number here, not a mask of axes.
constexpr Shape Indexed(uint16_t in, uint16_t lo, uint16_t hi) { return Shape{kIndex, in, in, 0, lo, hi}; }

constexpr Shape ShapeOf(uint16_t cmd) {
  switch (cmd) {
    // Axis-addressed.
    case DRV_AXIS_ACCEL:
    case DRV_AXIS_PULSE_EQUIV:
    case DRV_AXIS_START_SPEED:
    case DRV_AXIS_SPEED:
    case DRV_AXIS_POSITION:
    case DRV_AXIS_UPPER_LIMIT:
    case DRV_AXIS_LOWER_LIMIT:
    case DRV_AXIS_WORK_ORIGIN:
    case DRV_AXIS_LIFT_SPEED:
    case DRV_AXIS_PLUNGE_SPEED:
    case DRV_AXIS_SLOWDOWN_SPEED:
    case DRV_AXIS_HOME_BACKOFF:
    case DRV_AXIS_HOME_FINE_SPEED:
    case DRV_HOME_PLUS:
    case DRV_HOME_MINUS:
    case DRV_STEP:
    case DRV_AXIS_MAX_SPEED:
    case DRV_AXIS_HW_STEP:
    case DRV_AXIS_BACKLASH:
    case DRV_AXIS_SOFT_LIMIT:
    case DRV_AXIS_HOME_LIMIT_DIR:
    case DRV_AXIS_DRIVE_ALARM_ON:
    case DRV_AXIS_ALARM2_ON: return Write(kAxis, 4);
    case DRV_AXIS_INPUT_LEVELS:
    case DRV_Z_HEAD: return Write(kAxis, 2);
    case DRV_JOG_PLUS:
    case DRV_JOG_MINUS:
    case DRV_STOP:
    case DRV_THREE_AXES_27:
    case DRV_AXIS_SWITCH_42:
    case DRV_AXIS_SWITCH_43: return Write(kAxis, 0);
    case DRV_MOVE: return Write(kAxis, sizeof(DrvMoveRecord));
    // Takes a mask of axes or the all-axes word; either one is enough for Accepts.
    case DRV_APPROACH_DIST: return Write(kAxis | kAll, 4);
    case DRV_STATUS_86:
    case DRV_STATUS_87: return Read(kAxis | kAll, 2);
    // Machine-wide.
    case DRV_JERK:
    case DRV_CORNER_TOLERANCE:
    case DRV_SPINDLE_START_DELAY:
    case DRV_SPINDLE_STOP_DELAY:
    case DRV_SAFE_HEIGHT:
    case DRV_SPINDLE_OVERRIDE:
    case DRV_CORNER_ACCEL:
    case DRV_FEED_OVERRIDE:
    case DRV_REF_CIRCLE_RADIUS:
    case DRV_REF_CIRCLE_SPEED:
    case DRV_APPROACH_SPEED:
    case DRV_PARAM_49:
    case DRV_PARAM_50:
    case DRV_ROTARY_DIAMETER:
    case DRV_ARC_MIN_SPEED:
    case DRV_ARC_MAX_SPEED:
    case DRV_ARC_RADIUS_TOL:
    case DRV_SMOOTH_TIME:
    case DRV_HW_GUIDE_RATIO:
    case DRV_IDLE_ACCEL:
    case DRV_IDLE_JERK:
    case DRV_TABLE_CONFIG:
    case DRV_TOOL_CHANGE_PROMPT:
    case DRV_LIMIT_SWITCHES:
    case DRV_CONFIG_DONE:
    case DRV_INPUT_LEVELS_7E:
    case DRV_PARAM_A6:
    case DRV_PARAM_A7:
    case DRV_TOOL_COUNT:
    case DRV_MULTI_TOOL_MODE:
    case DRV_HW_STRICT_COUNT:
    case DRV_HW_REVERSE:
    case DRV_HW_DIR:
    case DRV_ARC_SPEED_LIMIT: return Write(kAll, 4);
    case DRV_SPINDLE_SPEED:
    case DRV_Z_HEAD_MASK:
    case DRV_TOOL_SELECTION:
    case DRV_JOG_DIR_MASK:
    case DRV_SPINDLE_STOP_FLAGS:
    case DRV_INPUT_LEVELS_7A:
    case DRV_RUN_STATE:
    case DRV_PATTERN_TYPE:
    case DRV_SPINDLE_9E: return Write(kAll, 2);
    case DRV_SPINDLE_ON:
    case DRV_SPINDLE_OFF:
    case DRV_HW_GUIDE_ON:
    case DRV_HW_GUIDE_OFF:
    case DRV_TOOL_SETTING_START:
    case DRV_RESET_PROGRAM:
    case DRV_TOOL_CHANGE_ACK:
    case DRV_HANDWHEEL_MODE:
    case DRV_JOG_MODE: return Write(kAll, 0);
    case DRV_RECORD_8F: return Write(kAll, kDrvRecord8FSentSize);
    case DRV_RUN_BLOCK: return Write(kAll, sizeof(DrvRunBlock));
    // Either of two sizes will do. The size is handed on to the program together with the bytes,
    // so the two forms can be told apart there.
    case DRV_PATTERN_RECORD: return Shape{kAll, kDrvPatternRecordRectSize, kDrvPatternRecordCircleSize, 0, 0, 0};
    case DRV_ORIENTATION: return Write(kAll, sizeof(DrvOrientationRecord));
    case DRV_USER_PASSWORD: return Write(kAll, sizeof(DrvUserPassword));
    case DRV_STARTUP_BLOCK: return Write(kAll, sizeof(DrvStartupBlock));
    case DRV_STATUS_88:
    case DRV_STATUS_89: return Read(kAll, 2);
    case DRV_VERSION: return Read(kAll, sizeof(DrvVersionBlock));
    case DRV_STATUS_BLOCK: return Read(kAll, sizeof(DrvStatusBlock));
    case DRV_INPUT_A0: return Read(kAll, 4);
    // High word 0.
    case DRV_G00_FIXED_SPEED:
    case DRV_PARAM_BB:
    case DRV_VALUE_C1:
    case DRV_ACTIVE_WCS: return Write(kZero, 4);
    case DRV_INTERP_MODE:
    case DRV_FLAG_C2:
    case DRV_WAKE: return Write(kZero, 2);
    case DRV_COMMAND_F5: return Write(kZero, 0);
    case DRV_WORK_OFFSET: return Write(kZero, sizeof(DrvWorkOffsetRecord));
    case DRV_RESTART_VALUES: return Write(kZero, sizeof(DrvRestartValues));
    case DRV_SNAPSHOT_WRITE: return Write(kZero, sizeof(DrvSnapshot));
    case DRV_BREAKPOINT_RECORD_85:
    case DRV_BREAKPOINT_RECORD_8B:
    case DRV_BREAKPOINT_RECORD_8C: return Write(kZero, sizeof(DrvBreakpointRecord));
    case DRV_HANDWHEEL_SWITCH: return Read(kZero, 4);
    case DRV_SNAPSHOT_READ: return Read(kZero, sizeof(DrvSnapshot));
    // An index in the high word.
    case DRV_LIFT_AMOUNT: return Indexed(4, 1, 5);
    // There is no input: the index in the high word is the whole message.
    case DRV_ROTARY_AXIS: return Indexed(0, 1, 2);
    case DRV_OUTPUT: return Indexed(2, 1, 6);
    case DRV_STOP_ACTION: return Indexed(4, 1, 6);
    case DRV_TOOL_PAIR_98: return Indexed(sizeof(DrvToolPair), 0, 0xFFFF);
    case DRV_TOOL_OFFSET: return Indexed(sizeof(DrvToolOffsetRecord), 1, 4);
    // Addressing 0 makes Accepts refuse the command, so a new command needs an entry above before
    // Execute ever sees it.
    default: return Shape{};
  }
}

// Copies the bytes instead of casting the pointer, since the caller's buffer need not be aligned
// for T. The buffer must hold at least sizeof(T) bytes, which Accepts has made sure of for
// requests.
template <class T>
T Get(const uint8_t* in) {
  T value;
  std::memcpy(&value, in, sizeof value);
  return value;
}

// --- The kept state file -----------------------------------------------------------

constexpr char kStateMagic[4] = {'V', 'S', 'I', 'M'};
// Must change whenever the layout of the kept records does: a new layout that happens to have the
// same total size would pass the size check in LoadKept and be read wrongly.
constexpr uint32_t kStateVersion = 1;
// Magic and version, 4 bytes each, then the two records with no gap. LoadKept accepts exactly this
// size and SaveKept writes it.
constexpr size_t kStateSize = 4 + 4 + sizeof(DrvSnapshot) + sizeof(DrvRestartValues);

// --- The device in the table ------------------------------------------------------

class SimDevice final : public plat::IDevice {
 public:
  explicit SimDevice(std::shared_ptr<SimMachine> machine) : m_machine(std::move(machine)) {}
  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    return m_machine->IoControl(code, in, inSize, out, outSize, returned);
  }

 private:
  // Shared ownership: the machine lives for as long as any device made for it does, even after
  // Uninstall has dropped the table's entry.
  std::shared_ptr<SimMachine> m_machine;
};

}  // namespace

// Members are initialised in the order the class declares them, so m_nowMs has to be declared
// before m_axes, and m_axes and m_spindle before m_program.
SimMachine::SimMachine(plat::Clock& clock, std::string stateFile)
    : m_clock(clock),
      m_stateFile(std::move(stateFile)),
      m_nowMs(clock.NowMs()),
      m_axes(m_nowMs),
      m_program(m_axes, m_spindle) {
  // The result can be ignored: with no usable file LoadKept leaves m_kept untouched, and the
  // machine starts from its initial values.
  LoadKept(m_stateFile, &m_kept);
}

SimMachine::~SimMachine() = default;

std::shared_ptr<SimMachine> SimMachine::Install(plat::Clock& clock, std::string stateFile) {
  auto machine = std::make_shared<SimMachine>(clock, std::move(stateFile));
  // The factory holds its own reference to the machine, so the registration keeps it alive even if
  // the caller drops the returned pointer. Each device it makes talks to this one machine.
  plat::RegisterDevice(kDeviceName, [machine] { return std::make_shared<SimDevice>(machine); });
  return machine;
}

void SimMachine::Uninstall() { plat::UnregisterDevice(kDeviceName); }

std::string SimMachine::DefaultStateFile() {
  std::string root = plat::CeRoot();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The file lies beside the root directory, not in it: "/tmp/ce/" loses its slash and gives
  // "/tmp/ce.simstate". A root of just "/" keeps its slash and gives "/.simstate".
  return root + ".simstate";
}

// --- Requests ------------------------------------------------------------------------

bool SimMachine::Accepts(uint32_t code, const void* in, uint32_t inSize, const void* out, uint32_t outSize) const {
  const uint16_t cmd = DrvCodeCommand(code);
  const uint16_t high = DrvCodeHighWord(code);
  const Shape shape = ShapeOf(cmd);
  if (!shape.addressing) return false;
  bool addressed = false;
  // A mask of axes needs at least one bit and none above bit 9, the tenth axis. 0x005 addresses
  // axes 1 and 3; 0x400 is refused.
  if ((shape.addressing & kAxis) && high != 0 && (high & ~0x3FFu) == 0) addressed = true;
  if ((shape.addressing & kAll) && high == DRV_ALL_AXES) addressed = true;
  if ((shape.addressing & kZero) && high == 0) addressed = true;
  if ((shape.addressing & kIndex) && high >= shape.indexLo && high <= shape.indexHi) addressed = true;
  // The general axis rule would let through masks up to 0x3FF, so bits 8 and 9 are ruled out here:
  // 0x80 passes, 0x100 does not.
  if (cmd == DRV_Z_HEAD && (high & ~0xFFu)) addressed = false;  // eight heads
  if (!addressed) return false;
  // Sizes must match exactly; a longer input is refused just as a shorter one is.
  if (inSize != shape.in && inSize != shape.inAlt) return false;
  // A null input is fine only for commands that carry no data, so Execute may read through the
  // pointer wherever a size is stated.
  if (inSize && !in) return false;
  if (shape.out && (!out || outSize != shape.out)) return false;
  return true;
}

// Handles one request from start to finish. The state changes under m_mutex, but the file is
// written after it is released, so a slow disk does not hold up other requests. A refused request
// still moves time on and is counted; it returns false and reports 0 bytes.
bool SimMachine::IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                           uint32_t* returned) {
  const uint16_t cmd = DrvCodeCommand(code);
  const bool keeps = cmd == DRV_SNAPSHOT_WRITE || cmd == DRV_RESTART_VALUES;
  // Writes of the kept values go to the file in the order they arrive.
  std::unique_lock fileLock(m_fileMutex, std::defer_lock);
  // Taken before m_mutex and held until the save is done. Otherwise two writers could change
  // m_kept in one order and reach the file in the other, leaving the older values on disk. Code
  // that needs both mutexes must take them in this order, or it can deadlock.
  if (keeps) fileLock.lock();
  Kept toSave;
  bool save = false;
  bool accepted;
  uint32_t produced = 0;
  {
    std::lock_guard lock(m_mutex);
    // Comes before the command, so that motion up to this moment still runs under the old settings
    // and the command takes effect from now.
    AdvanceLocked();
    accepted = Accepts(code, in, inSize, out, outSize);
    const Shape shape = ShapeOf(cmd);
    if (accepted) {
      Execute(code, static_cast<const uint8_t*>(in), inSize, out);
      produced = shape.out;
    } else {
      ++m_refused;
    }
    // Refused requests are logged even when they are reads; accepted reads, which polling would
    // repeat endlessly, only when m_logReads is set.
    if (m_logging && (!accepted || shape.out == 0 || m_logReads)) Log(code, in, inSize, accepted);
    if (m_keptDirty) {
      // A copy is taken while the lock is held, because m_kept may change again as soon as it is
      // released.
      toSave = m_kept;
      save = true;
      m_keptDirty = false;
    }
  }
  if (save) SaveKept(m_stateFile, toSave);
  if (returned) *returned = produced;
  return accepted;
}

// The caller holds m_mutex. The input is copied, as the buffer belongs to the requester, and the
// oldest entry makes room once the log is full.
void SimMachine::Log(uint32_t code, const void* in, uint32_t inSize, bool accepted) {
  SimLogEntry e;
  e.timeMs = m_nowMs;
  e.code = code;
  if (in && inSize) e.input.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + inSize);
  e.accepted = accepted;
  if (m_log.size() >= kLogCapacity) m_log.pop_front();
  m_log.push_back(std::move(e));
}

// The caller holds m_mutex. If the clock falls back from 500 to 480, m_nowMs stays at 500 and no
// time passes for the parts. The axes go first, so the program finds them already at the present
// time.
void SimMachine::AdvanceLocked() {
  uint64_t now = m_clock.NowMs();
  if (now < m_nowMs) now = m_nowMs;  // time never runs back
  m_nowMs = now;
  m_axes.Advance(now);
  m_program.Advance(now);
  m_spindle.Advance(now);
}

// Expects a request that Accepts has passed and the caller to hold m_mutex. Input pointers and
// sizes are therefore not checked again.
void SimMachine::Execute(uint32_t code, const uint8_t* in, uint32_t inSize, void* out) {
  const uint16_t cmd = DrvCodeCommand(code);
  const uint16_t high = DrvCodeHighWord(code);
  // The program has first claim on every command. When it returns true the switch is not reached,
  // even if it has a case for that command.
  if (m_program.Command(cmd, high, in, inSize, m_nowMs)) return;
  // A lambda, so that the input is read only in the cases that call it; for commands without data
  // the pointer may be null.
  auto f32 = [&] { return static_cast<double>(Get<float>(in)); };
  auto settings = [&](auto fn) { m_axes.ForSettings(high, fn); };
  switch (cmd) {
    case DRV_AXIS_ACCEL: settings([v = f32()](SimAxes::Settings& s) { s.accel = v; }); break;
    case DRV_AXIS_START_SPEED: settings([v = f32()](SimAxes::Settings& s) { s.startSpeed = v; }); break;
    case DRV_AXIS_SPEED: settings([v = f32()](SimAxes::Settings& s) { s.speed = v; }); break;
    case DRV_AXIS_MAX_SPEED: settings([v = f32()](SimAxes::Settings& s) { s.maxSpeed = v; }); break;
    case DRV_AXIS_LIFT_SPEED: settings([v = f32()](SimAxes::Settings& s) { s.liftSpeed = v; }); break;
    case DRV_AXIS_PLUNGE_SPEED: settings([v = f32()](SimAxes::Settings& s) { s.plungeSpeed = v; }); break;
    case DRV_AXIS_HOME_FINE_SPEED: settings([v = f32()](SimAxes::Settings& s) { s.homeFineSpeed = v; }); break;
    case DRV_AXIS_HOME_BACKOFF: settings([v = f32()](SimAxes::Settings& s) { s.homeBackoff = v; }); break;
    case DRV_AXIS_UPPER_LIMIT:
      settings([v = f32()](SimAxes::Settings& s) { s.upper = v; });
      m_axes.ClearLimitLatches(high);
      break;
    case DRV_AXIS_LOWER_LIMIT:
      settings([v = f32()](SimAxes::Settings& s) { s.lower = v; });
      m_axes.ClearLimitLatches(high);
      break;
    case DRV_AXIS_SOFT_LIMIT:
      settings([on = Get<uint32_t>(in) != 0](SimAxes::Settings& s) { s.softLimitOn = on; });
      m_axes.ClearLimitLatches(high);
      break;
    case DRV_AXIS_DRIVE_ALARM_ON:
    case DRV_AXIS_ALARM2_ON: {
      const bool on = Get<uint32_t>(in) != 0;
      const bool drive = cmd == DRV_AXIS_DRIVE_ALARM_ON;
      settings([on, drive](SimAxes::Settings& s) { (drive ? s.driveAlarmOn : s.alarm2On) = on; });
      // Goes over all ten axes, not just the bits of the mask, because a setting addressed to axis
      // 3 reaches every Z head.
      for (int axis = 1; axis <= SimAxes::kAxes; ++axis) UpdateAlarm(axis);
      break;
    }
    case DRV_AXIS_POSITION: m_axes.SetPosition(high, f32()); break;
    case DRV_MOVE: {
      const auto rec = Get<DrvMoveRecord>(in);
      m_axes.Move(high, rec.x, rec.y, rec.z);
      break;
    }
    case DRV_STEP: m_axes.Step(high, f32()); break;
    case DRV_JOG_PLUS: m_axes.Jog(high, 1); break;
    case DRV_JOG_MINUS: m_axes.Jog(high, -1); break;
    case DRV_HOME_PLUS: m_axes.Home(high, 1); break;
    case DRV_HOME_MINUS: m_axes.Home(high, -1); break;
    // 0x27 is sent over and over while the axes are busy before the return
    // to the fixed point; it brings the axes to a stop.
    case DRV_STOP:
    case DRV_THREE_AXES_27: m_axes.Stop(high); break;
    case DRV_TOOL_SETTING_START: m_axes.Probe(); break;
    case DRV_Z_HEAD:
      // The mask counts heads here, not axes: bit 0 is head 1. A high word of 0x05 switches heads
      // 1 and 3 and leaves the others as they are, while DRV_Z_HEAD_MASK replaces the whole
      // selection.
      for (int head = 1; head <= 8; ++head)
        if (high & (1u << (head - 1))) m_axes.SetZHead(head, Get<uint16_t>(in) != 0);
      break;
    case DRV_Z_HEAD_MASK: m_axes.SetZHeadMask(Get<uint16_t>(in)); break;
    case DRV_FEED_OVERRIDE:
      // A negative ratio becomes 0. So does a NaN, because std::max returns its first argument
      // when the comparison is false.
      m_feedOverride = std::max(0.0, f32());
      m_axes.SetFeedOverride(m_feedOverride);
      break;
    case DRV_LIMIT_SWITCHES: m_axes.SetLimitSwitchesOn(Get<uint32_t>(in) != 0); break;

    case DRV_SPINDLE_SPEED: m_spindle.SetSpeed(Get<uint16_t>(in)); break;
    case DRV_SPINDLE_OVERRIDE: m_spindle.SetOverride(f32()); break;
    case DRV_SPINDLE_START_DELAY: m_spindle.SetStartDelay(f32()); break;
    case DRV_SPINDLE_STOP_DELAY: m_spindle.SetStopDelay(f32()); break;
    case DRV_SPINDLE_ON:
      // Under emergency stop the request is still accepted, but the spindle is not started.
      if (!m_emergencyStop) m_spindle.On(m_nowMs);
      // AdvanceLocked ran before the command. Without this second call the spindle would not be
      // advanced in its new state until some later call moved the machine on.
      m_spindle.Advance(m_nowMs);
      break;
    case DRV_SPINDLE_OFF:
      m_spindle.Off(m_nowMs);
      m_spindle.Advance(m_nowMs);
      break;

    case DRV_OUTPUT: {
      // The shape table limits the index to 1 to 6, so the shift stays within the byte: output 3
      // gives 0x04. The other outputs keep their state.
      const uint8_t bit = static_cast<uint8_t>(1u << (high - 1));
      m_outputs = Get<uint16_t>(in) ? (m_outputs | bit) : (m_outputs & ~bit);
      break;
    }

    case DRV_SNAPSHOT_WRITE:
      m_kept.snapshot = Get<DrvSnapshot>(in);
      // Set on every write, even of equal data, unlike the restart values below.
      m_keptDirty = true;
      break;
    case DRV_RESTART_VALUES: {
      const auto values = Get<DrvRestartValues>(in);
      // Compares byte by byte, so that sending the same values again does not cost a file write.
      if (std::memcmp(&values, &m_kept.restart, sizeof values) != 0) {
        m_kept.restart = values;
        m_keptDirty = true;
      }
      break;
    }

    // Reads.
    case DRV_STATUS_BLOCK: {
      // Filled as a local and then copied, since the caller's buffer need not be aligned for the
      // struct.
      DrvStatusBlock s;
      FillStatusBlock(s);
      std::memcpy(out, &s, sizeof s);
      break;
    }
    case DRV_STATUS_86: {
      const uint16_t w = Status86();
      std::memcpy(out, &w, sizeof w);
      break;
    }
    case DRV_STATUS_87: {
      const uint16_t w = Status87();
      std::memcpy(out, &w, sizeof w);
      break;
    }
    case DRV_STATUS_88: {
      const uint16_t w = Status88();
      std::memcpy(out, &w, sizeof w);
      break;
    }
    case DRV_STATUS_89: {
      const uint16_t w = 0;
      std::memcpy(out, &w, sizeof w);
      break;
    }
    case DRV_INPUT_A0: std::memcpy(out, &m_inputA0, 4); break;
    case DRV_HANDWHEEL_SWITCH: std::memcpy(out, &m_handwheelSwitch, 4); break;
    case DRV_SNAPSHOT_READ: std::memcpy(out, &m_kept.snapshot, sizeof m_kept.snapshot); break;
    case DRV_VERSION: {
      DrvVersionBlock v{};
      v.versionA = 2;
      v.versionB = 1;
      v.versionC = 5;
      v.versionD = 1001;
      v.day = 1;
      v.month = 6;
      v.year = 2024;
      std::memcpy(out, &v, sizeof v);
      break;
    }
    default:
      // Accepted; the machine has nothing to do with the value.
      break;
  }
}

// --- Status words ----------------------------------------------------------------------

uint16_t SimMachine::InputWord() const {
  uint16_t w = 0;
  if (m_externalPause) w |= DRV_IN_EXTERNAL_PAUSE;
  if (m_spindle.GetState() == SimSpindle::State::Starting) w |= DRV_IN_SPINDLE_STARTING;
  if (m_spindle.GetState() == SimSpindle::State::Stopping) w |= DRV_IN_SPINDLE_STOPPING;
  if (m_emergencyStop) w |= DRV_IN_EMERGENCY_STOP;
  return w;
}

void SimMachine::FillStatusBlock(DrvStatusBlock& s) const {
  // Clears padding and unused fields too, as the block is copied out byte for byte. It has to come
  // before the program adds its own fields at the end.
  std::memset(&s, 0, sizeof s);
  for (int axis = 1; axis <= SimAxes::kAxes; ++axis)
    s.machinePos[axis - 1] = static_cast<float>(m_axes.Coordinate(axis));
  s.actualFeed = static_cast<float>(m_axes.FeedMmPerMin());
  s.spindleSpeed = m_spindle.SpeedAt(m_nowMs);
  s.inputWord = InputWord();
  m_program.FillStatus(s);
}

// Packs busy, origin and stop flags into one word. The busy bit of axis 3 covers axes 3 to 10
// whether selected or not: with only axis 5 moving, MovingAxes gives 0x10 and the word gets
// 0x0004.
uint16_t SimMachine::Status86() const {
  const uint16_t moving = m_axes.MovingAxes();
  const uint16_t zGroup = m_axes.ZGroup();
  uint16_t w = 0;
  if (moving & 0x1) w |= 0x0001;
  if (moving & 0x2) w |= 0x0002;
  if (moving & 0x3FC) w |= 0x0004;  // axis 3 is busy while any Z head moves
  if (m_axes.OriginSwitchMade(1)) w |= DRV_S86_ORIGIN_AXIS1;
  if (m_axes.OriginSwitchMade(2)) w |= DRV_S86_ORIGIN_AXIS1 << 1;
  // Unlike the busy bit, only the heads axis 3 currently stands for count, and one of them on its
  // switch is enough.
  for (int axis = 3; axis <= SimAxes::kAxes; ++axis)
    if ((zGroup & (1u << (axis - 1))) && m_axes.OriginSwitchMade(axis)) w |= DRV_S86_ORIGIN_AXIS1 << 2;
  // Axis 4 has a bit of its own whatever the selection, so as a selected head it can set this one
  // and the bit of axis 3.
  if (m_axes.OriginSwitchMade(4)) w |= DRV_S86_ORIGIN_AXIS4;
  if (m_axes.StoppedFlag()) w |= DRV_S86_STOPPED;
  return w;
}

uint16_t SimMachine::Status87() const {
  uint16_t w = 0;
  for (int axis = 1; axis <= 3; ++axis) {
    // These are the raw inputs, shown even while the alarm is not enabled. Whether they stop the
    // axis is decided in UpdateAlarm.
    if (m_driveAlarm[axis - 1]) w |= DrvS87DriveAlarmBit(axis);
    if (m_secondAlarm[axis - 1]) w |= DrvS87Alarm2Bit(axis);
  }
  // Separates the axis that is tested from the axis whose bits are set. Bits are only ever added,
  // so several heads can share the bits of axis 3.
  auto limits = [&](int axis, int reportedAs) {
    if (m_axes.LimitPassed(axis, 1)) w |= DrvS87LimitPlusBit(reportedAs);
    if (m_axes.LimitPassed(axis, -1)) w |= DrvS87LimitMinusBit(reportedAs);
  };
  limits(1, 1);
  limits(2, 2);
  limits(4, 4);
  // Axis 3 reports the limits of the Z heads it is made of.
  const uint16_t zGroup = m_axes.ZGroup();
  // With a group of 0x24, axes 3 and 6, a passed limit on axis 6 shows up as a limit of axis 3.
  for (int axis = 3; axis <= SimAxes::kAxes; ++axis)
    if (zGroup & (1u << (axis - 1))) limits(axis, 3);
  return w;
}

uint16_t SimMachine::Status88() const {
  uint16_t w = 0;
  if (m_spindleAlarm) w |= DRV_S88_SPINDLE_ALARM;
  if (m_externalStart) w |= DRV_S88_EXTERNAL_START;
  if (m_externalStop) w |= DRV_S88_EXTERNAL_STOP;
  return w;
}

// --- Inputs ----------------------------------------------------------------------------

void SimMachine::SetEmergencyStop(bool on) {
  std::lock_guard lock(m_mutex);
  // Lets the axes travel up to this moment before they are halted, so they stand where they really
  // were when the stop came.
  AdvanceLocked();
  // Kept here as well as in the axes, for the input word and to hold back DRV_SPINDLE_ON.
  // Releasing the stop does not turn the spindle on again; that takes a new command.
  m_emergencyStop = on;
  m_axes.SetEmergencyStop(on);
  // The drives and the spindle lose power at once.
  if (on) m_spindle.PowerOff(m_nowMs);
}

// Only stores the state for Status88 to report. The press itself starts nothing, so time need not
// be advanced.
void SimMachine::SetExternalStart(bool pressed) {
  std::lock_guard lock(m_mutex);
  m_externalStart = pressed;
}

void SimMachine::SetExternalStop(bool pressed) {
  std::lock_guard lock(m_mutex);
  m_externalStop = pressed;
}

void SimMachine::SetExternalPause(bool on) {
  std::lock_guard lock(m_mutex);
  m_externalPause = on;
}

void SimMachine::SetSpindleAlarm(bool on) {
  std::lock_guard lock(m_mutex);
  m_spindleAlarm = on;
}

// An alarm input counts only while its own enable is on: a drive alarm with just alarm2On set does
// not stop the axis. Call it after any change to an input or an enable, with m_mutex held, because
// the axes keep the result rather than the inputs.
void SimMachine::UpdateAlarm(int axis) {
  const SimAxes::Settings& s = m_axes.AxisSettings(axis);
  m_axes.SetAlarmed(axis, (m_driveAlarm[axis - 1] && s.driveAlarmOn) || (m_secondAlarm[axis - 1] && s.alarm2On));
}

void SimMachine::SetDriveAlarm(int axis, bool on) {
  if (axis < 1 || axis > SimAxes::kAxes) return;
  std::lock_guard lock(m_mutex);
  AdvanceLocked();
  m_driveAlarm[axis - 1] = on;
  UpdateAlarm(axis);
}

void SimMachine::SetSecondAlarm(int axis, bool on) {
  if (axis < 1 || axis > SimAxes::kAxes) return;
  std::lock_guard lock(m_mutex);
  AdvanceLocked();
  m_secondAlarm[axis - 1] = on;
  UpdateAlarm(axis);
}

void SimMachine::SetInputA0(uint32_t value) {
  std::lock_guard lock(m_mutex);
  m_inputA0 = value;
}

void SimMachine::SetHandwheelSwitch(uint32_t value) {
  std::lock_guard lock(m_mutex);
  m_handwheelSwitch = value;
}

void SimMachine::SetOriginSwitch(int axis, double position, int side) {
  if (axis < 1 || axis > SimAxes::kAxes) return;
  std::lock_guard lock(m_mutex);
  // Travel up to now is still judged by the old switch position; the new one counts from here on.
  AdvanceLocked();
  auto& sw = m_axes.FrameSwitches(axis);
  sw.origin = position;
  // Any negative side becomes -1 and everything else, 0 included, becomes +1, so the axes see just
  // these two values.
  sw.originSide = side < 0 ? -1 : 1;
}

void SimMachine::SetLimitSwitches(int axis, double minus, double plus) {
  if (axis < 1 || axis > SimAxes::kAxes) return;
  std::lock_guard lock(m_mutex);
  AdvanceLocked();
  auto& sw = m_axes.FrameSwitches(axis);
  sw.limitMinus = minus;
  sw.limitPlus = plus;
}

// Returns a copy, so the caller can use it after the lock is gone. An axis out of range gives the
// default switches.
SimAxes::Switches SimMachine::Switches(int axis) {
  if (axis < 1 || axis > SimAxes::kAxes) return {};
  std::lock_guard lock(m_mutex);
  return m_axes.FrameSwitches(axis);
}

void SimMachine::SetProbeHeight(double z) {
  std::lock_guard lock(m_mutex);
  AdvanceLocked();
  m_axes.SetProbeHeight(z);
}

// --- Readings --------------------------------------------------------------------------

double SimMachine::Position(int axis) {
  std::lock_guard lock(m_mutex);
  AdvanceLocked();
  return m_axes.Coordinate(axis);
}

bool SimMachine::Moving(int axis) {
  std::lock_guard lock(m_mutex);
  AdvanceLocked();
  // Bit n-1 stands for axis n, so the argument must be 1 to 10.
  return m_axes.MovingAxes() & (1u << (axis - 1));
}

uint16_t SimMachine::ZHeadMask() {
  std::lock_guard lock(m_mutex);
  return m_axes.ZHeadMask();
}

uint8_t SimMachine::Outputs() {
  std::lock_guard lock(m_mutex);
  return m_outputs;
}

bool SimMachine::SpindleTurning() {
  std::lock_guard lock(m_mutex);
  AdvanceLocked();
  return m_spindle.Turning();
}

uint16_t SimMachine::ToolSelection() {
  std::lock_guard lock(m_mutex);
  return m_program.Tool();
}

double SimMachine::FeedOverride() {
  std::lock_guard lock(m_mutex);
  return m_feedOverride;
}

SimRunView SimMachine::Program() {
  std::lock_guard lock(m_mutex);
  AdvanceLocked();
  return m_program.View();
}

DrvSnapshot SimMachine::KeptSnapshot() {
  std::lock_guard lock(m_mutex);
  return m_kept.snapshot;
}

DrvRestartValues SimMachine::KeptRestartValues() {
  std::lock_guard lock(m_mutex);
  return m_kept.restart;
}

SimAxes::Settings SimMachine::AxisSettings(int axis) {
  std::lock_guard lock(m_mutex);
  return m_axes.AxisSettings(axis);
}

std::vector<SimLogEntry> SimMachine::CommandLog() {
  std::lock_guard lock(m_mutex);
  // Copies the entries out, so that the caller can go through them while new requests keep
  // changing the log.
  return {m_log.begin(), m_log.end()};
}

void SimMachine::ClearCommandLog() {
  std::lock_guard lock(m_mutex);
  m_log.clear();
}

void SimMachine::SetLogReads(bool on) {
  std::lock_guard lock(m_mutex);
  m_logReads = on;
}

void SimMachine::SetCommandLogging(bool on) {
  std::lock_guard lock(m_mutex);
  m_logging = on;
  // The memory goes with the records: a cleared deque keeps a block.
  if (!on) std::deque<SimLogEntry>().swap(m_log);
}

uint32_t SimMachine::RefusedCount() {
  std::lock_guard lock(m_mutex);
  return m_refused;
}

// --- The kept state file ---------------------------------------------------------------

bool SimMachine::LoadKept(const std::string& path, Kept* kept) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  uint32_t version = 0;
  // The size is tested first, so memcmp and the copies below never read past the end of a short or
  // empty file.
  if (data.size() != kStateSize || std::memcmp(data.data(), kStateMagic, 4) != 0) return false;
  std::memcpy(&version, data.data() + 4, 4);
  if (version != kStateVersion) return false;
  // The output is touched only once every check has passed, so a false result leaves it as it was.
  // The records start at byte 8, after magic and version.
  std::memcpy(&kept->snapshot, data.data() + 8, sizeof kept->snapshot);
  std::memcpy(&kept->restart, data.data() + 8 + sizeof kept->snapshot, sizeof kept->restart);
  return true;
}

// Must lay the file out exactly as LoadKept reads it. An empty path means nothing is kept on disk,
// and the values last only as long as the machine.
bool SimMachine::SaveKept(const std::string& path, const Kept& kept) {
  if (path.empty()) return false;
  uint8_t data[kStateSize];
  std::memcpy(data, kStateMagic, 4);
  // Numbers and records go out as they lie in memory, so the file suits only programs with the
  // same byte order and struct layout.
  std::memcpy(data + 4, &kStateVersion, 4);
  std::memcpy(data + 8, &kept.snapshot, sizeof kept.snapshot);
  std::memcpy(data + 8 + sizeof kept.snapshot, &kept.restart, sizeof kept.restart);
  return plat::WriteHostFileAtomic(path, data, sizeof data);
}
