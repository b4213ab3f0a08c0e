#pragma once
// The simulated machine behind the motion driver "VRP1:": a model of a real
// engraving machine that the whole program and its tests run against.
//
// Install() registers it in the platform's device table, so DrvOpen() finds
// it as it would find the driver on the panel. It accepts every command of
// the driver's command set (a request of the wrong shape is refused and
// counted), answers every read in the record layouts, moves its axes in the
// time of the clock it is given, and keeps the state snapshot and the
// restart values in a file beside the CE root, so that they survive a close
// and a new open of the device, also by another process.
//
// Safe to call from any number of threads at once.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/drvrecords.h"
#include "platform/system/device.h"
#include "platform/system/timing.h"
#include "simmachine/simaxes.h"
#include "simmachine/simprogram.h"
#include "simmachine/simspindle.h"

struct SimLogEntry {
  uint64_t timeMs = 0;
  uint32_t code = 0;
  std::vector<uint8_t> input;
  bool accepted = true;
};

class SimMachine {
 public:
  // The clock must outlive the machine. stateFile is a host path; an empty
  // one keeps nothing on disk.
  SimMachine(plat::Clock& clock, std::string stateFile);
  ~SimMachine();
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  // Makes a machine and registers it as "VRP1:", in place of any machine
  // installed before. While a handle is still open on the earlier machine,
  // opening "VRP1:" reaches that one, so close the driver first.
  static std::shared_ptr<SimMachine> Install(plat::Clock& clock, std::string stateFile);
  static void Uninstall();
  // "<CE root>.simstate", beside the CE root folder.
  static std::string DefaultStateFile();

  // One device I/O control request.
  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize, uint32_t* returned);

  // --- The machine's inputs, as a test or a machine panel sets them -------------
  void SetEmergencyStop(bool on);
  void SetExternalStart(bool pressed);
  void SetExternalStop(bool pressed);
  void SetExternalPause(bool on);
  void SetSpindleAlarm(bool on);
  void SetDriveAlarm(int axis, bool on);   // axis 1..10
  void SetSecondAlarm(int axis, bool on);  // axis 1..10
  void SetInputA0(uint32_t value);
  void SetHandwheelSwitch(uint32_t value);

  // --- Where things sit on the machine frame ---------------------------------------
  // Positions are machine coordinates of a machine whose coordinates were
  // never set (a set-position command shifts the coordinates, not the frame).
  void SetOriginSwitch(int axis, double position, int side);   // made for <= position (side -1) or >= (+1)
  void SetLimitSwitches(int axis, double minus, double plus);  // SimAxes::kNone for none
  SimAxes::Switches Switches(int axis);                        // axis 1..10
  void SetProbeHeight(double z);                               // the probe switches when the descending Z reaches it

  // --- Readings for tests ------------------------------------------------------------
  double Position(int axis);  // machine coordinate
  bool Moving(int axis);
  uint16_t ZHeadMask();
  uint8_t Outputs();  // bit n-1 = output n
  bool SpindleTurning();
  uint16_t ToolSelection();
  double FeedOverride();
  SimRunView Program();
  DrvSnapshot KeptSnapshot();
  DrvRestartValues KeptRestartValues();
  SimAxes::Settings AxisSettings(int axis);

  // The command log: every write request, and the reads while reads are
  // logged. It is kept while logging is on, as it is on a new machine; the
  // program reads no log and switches it off, since a full log holds
  // kLogCapacity records (megabytes) that a machine running for months
  // would carry for nothing. Switching it off empties it.
  std::vector<SimLogEntry> CommandLog();
  void ClearCommandLog();
  void SetLogReads(bool on);
  void SetCommandLogging(bool on);
  uint32_t RefusedCount();

  static constexpr size_t kLogCapacity = 20000;

 private:
  struct Kept {
    DrvSnapshot snapshot{};
    DrvRestartValues restart{};
  };
  void AdvanceLocked();
  void Execute(uint32_t code, const uint8_t* in, uint32_t inSize, void* out);
  bool Accepts(uint32_t code, const void* in, uint32_t inSize, const void* out, uint32_t outSize) const;
  void FillStatusBlock(DrvStatusBlock& s) const;
  uint16_t Status86() const;
  uint16_t Status87() const;
  uint16_t Status88() const;
  uint16_t InputWord() const;
  void UpdateAlarm(int axis);
  void Log(uint32_t code, const void* in, uint32_t inSize, bool accepted);
  static bool LoadKept(const std::string& path, Kept* kept);
  static bool SaveKept(const std::string& path, const Kept& kept);

  plat::Clock& m_clock;
  const std::string m_stateFile;
  std::mutex m_mutex;      // the machine's state
  std::mutex m_fileMutex;  // one write of the state file at a time, in order
  uint64_t m_nowMs;
  SimAxes m_axes;
  SimSpindle m_spindle;
  SimProgram m_program;  // runs on the axes and the spindle above
  Kept m_kept;
  bool m_keptDirty = false;

  // Inputs and outputs.
  bool m_emergencyStop = false;
  bool m_externalStart = false;
  bool m_externalStop = false;
  bool m_externalPause = false;
  bool m_spindleAlarm = false;
  bool m_driveAlarm[SimAxes::kAxes] = {};
  bool m_secondAlarm[SimAxes::kAxes] = {};
  uint32_t m_inputA0 = 0;
  uint32_t m_handwheelSwitch = 0;
  uint8_t m_outputs = 0;

  double m_feedOverride = 1.0;

  std::deque<SimLogEntry> m_log;
  bool m_logging = true;
  bool m_logReads = false;
  uint32_t m_refused = 0;
};
