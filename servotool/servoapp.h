#pragma once
// The servo tool's application object without its windows: the parsed
// configuration, the settings, the Modbus RTU link to the one drive and the
// transfers on it (parameter table, single writes, the store command, the
// status and I/O poll). Everything runs on the caller's thread; a request
// blocks for at most the response timeout (the store command for the longer
// time a drive takes to save its parameters).

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "servotool/definecfg.h"
#include "servotool/servofiles.h"

typedef struct _modbus modbus_t;

// Show Screen entries of "Define.cfg" the tool uses by number.
namespace servotext {
inline constexpr int kTitle = 0;
inline constexpr int kTabMonitor = 1;
inline constexpr int kTabParams = 2;
inline constexpr int kConnect = 8;
inline constexpr int kDisconnect = 9;
inline constexpr int kStatusHeader = 11;  // 11, 12, 13
inline constexpr int kNotAvailable = 14;
inline constexpr int kDriveCaption = 15;
inline constexpr int kLineConnected = 64;
inline constexpr int kLineCommError = 65;
inline constexpr int kLineNotConnected = 66;
inline constexpr int kTransferFailed = 68;
inline constexpr int kParamHeader = 75;  // 75 .. 78
inline constexpr int kDescLabel = 83;    // 83 .. 89
inline constexpr int kNoFileLoaded = 95;
inline constexpr int kImportFailed = 97;
inline constexpr int kImportDone = 99;
inline constexpr int kFactoryFailed = 101;
inline constexpr int kFactoryDone = 103;
inline constexpr int kStoreFailed = 106;
inline constexpr int kStoreDone = 108;
inline constexpr int kAlarmLabel = 129;  // 129 .. 131
// Texts added after those above. A drive's own "Define.cfg" may lack them;
// each then falls back on the nearest older text (see CServoToolApp::TextOr).
inline constexpr int kBackupRefused = 132;      // the table was not read whole
inline constexpr int kReadOnlySkipped = 133;    // read-only rows the drive refused
inline constexpr int kDriveRefused = 134;       // an exception reply
inline constexpr int kPortLost = 135;           // the serial device went away
inline constexpr int kFactoryQuestion = 136;    // before the factory values
inline constexpr int kFactoryOutOfRange = 137;  // a factory value outside its row
inline constexpr int kBackupNotWritten = 138;   // the backup file could not be written
inline constexpr int kBackupNotLoaded = 139;    // a damaged or foreign backup file
inline constexpr int kImportQuestion = 140;     // before the import, with the file's name
inline constexpr int kFileColumnHolds = 141;    // after a refused load: the file still held
}  // namespace servotext

class CServoToolApp {
 public:
  static constexpr int kStatusWords = 300;  // registers 0x0800 .. 0x092B
  static constexpr int kStatusBase = 0x0800;
  static constexpr int kParamBlock = 20;  // registers a table read asks for
  static constexpr int kWriteAttempts = 4;
  static constexpr int kStoreRegister = 0xFFFF;
  static constexpr uint32_t kResponseTimeoutUs = 100000;
  // A drive saves its parameters to EEPROM or flash before it answers the
  // store command, which takes a few hundred milliseconds.
  static constexpr uint32_t kStoreTimeoutUs = 1000000;

  // What the tool knows of a drive register's value.
  enum class ValueState : uint8_t {
    Never,  // never read: nothing to show
    Known,  // read, or written and echoed, since the last failure on it
    Stale,  // the last value known; the drive may hold another now
  };

  CServoToolApp();
  ~CServoToolApp();
  CServoToolApp(const CServoToolApp&) = delete;
  CServoToolApp& operator=(const CServoToolApp&) = delete;

  // Start-up: data folder "\硬盘" below the CE root, settings and
  // configuration from there or else from the program's folder, and the
  // drive-value array sized to the parameter table.
  void InitInstance(const std::string& exeFolder);
  // Shut-down: closes the link and saves the settings into the data folder.
  void ExitInstance();
  std::string SettingsWritePath() const;

  // Baud rate of a baud choice; any other index gives 115200.
  static int BaudRateOf(int baudIndex);

  // Opens the device (a path such as /dev/ttyUSB0) at the chosen baud rate,
  // 8N1, slave = station index + 1. False when the context cannot be made
  // or the port cannot be opened; LastError() then says why.
  bool Connect(const std::string& device, int baudIndex, int stationIndex);
  void Disconnect();
  bool IsConnected() const { return m_connected != 0; }
  const std::string& LastError() const { return m_lastError; }

  // Where a serial device's stable name lives: the same adapter keeps it
  // when it is plugged in again, whatever ttyUSBn it gets. Tests move it.
  std::string m_stableNameDir = "/dev/serial/by-id";
  enum class PortEvent { None, Lost, Reopened };
  // Run every half second by the main window: a connected port whose device
  // has gone is dropped (reported once, the tool disconnected); a port lost
  // under a stable name is opened again as soon as that name is back.
  PortEvent WatchPort();
  // Whether the port was lost (not closed by the user) and not opened since.
  bool PortLost() const { return m_portLost; }

  // Registers 0..n-1 into m_driveValues in blocks of 20. A short or failed
  // read shows text 68 (or the drive's refusal, or the lost port) and sets
  // the communication error; the values stay, none of them known.
  bool ReadAllParams();
  // True when every register of the table is known: read whole, and every
  // write since echoed by the drive or refused by it. Only then does
  // m_driveValues hold the drive's table.
  bool TableComplete() const;
  // What a backup may hold: the table complete, and a check read answered
  // before anything else came, so that no reply taken for the table was
  // another's. A check that finds otherwise leaves the values stale.
  bool ConfirmTable();
  // Ends a sequence of requests: a check read whose reply must be the first
  // to come. False when anything else came before it or was left on the
  // line (every known value is then stale, the link in step again once the
  // check is answered), or when the check got no answer; errno says which.
  bool ConfirmInStep();
  ValueState DriveValueState(int reg) const;
  // Writes registers n-1 down to 0, each up to four times. A read-only ("R")
  // row the drive refuses with an exception reply is skipped (its register
  // goes into *skipped) and the write goes on. An incomplete write shows
  // text 68, or the drive's refusal, and sets the communication error.
  bool WriteAllParams(const std::vector<uint16_t>& values, std::vector<int>* skipped = nullptr);
  // One register; the number of registers written (1) or -1, after which
  // ReportWriteFailure says why. Written means the drive echoed this
  // register and this value.
  int WriteParam(int reg, uint16_t value);
  void ReportWriteFailure(int reg);
  // Write 1 to register 0xFFFF: the drive keeps its parameters.
  bool StoreInDrive();
  // Status words 0..33 from 0x0800, taken only when both reads answered;
  // sets or clears the communication error.
  bool PollStatus();
  // Whether status word k was ever read from a drive.
  bool StatusWordRead(int k) const { return k >= 0 && k < kStatusWords && m_statusRead[static_cast<size_t>(k)]; }
  // nIn discrete inputs and nOut coils from address 0, a byte per bit.
  bool ReadIoBits(uint8_t* inBits, int nIn, uint8_t* outBits, int nOut);

  // Text k of the Show Screen list.
  std::string Text(int k) const { return m_config.GetShowScreen(k); }
  // Text k when the configuration has it (not empty), else `fallback`: for
  // the texts a drive's older "Define.cfg" does not carry.
  std::string TextOr(int k, const std::string& fallback) const;
  // The status words are not the drive's present ones: the last poll failed,
  // the port was lost or closed. Cleared by the next successful poll.
  bool StatusStale() const { return m_statusStale; }
  // A modal OK box with text k (owner: the main window). Without a sink
  // (no window yet) the message is dropped.
  void ShowMessage(int k) const;
  void ShowMessageText(const std::string& text) const;
  void SetMessageSink(std::function<void(const std::string&)> sink) { m_messageSink = std::move(sink); }
  // Run before every message: the windows show the values as they now
  // stand behind the modal box.
  void SetBeforeMessage(std::function<void()> hook) { m_beforeMessage = std::move(hook); }

  // Sizes the drive-value array to the table (start-up, tests).
  void ResetDriveValues();

  CDefineCfg m_config;
  int32_t m_connected = 0;
  uint8_t m_commError = 0;
  std::array<uint16_t, kStatusWords> m_statusWords{};
  std::vector<uint16_t> m_driveValues;
  int32_t m_paramCount = 0;
  int32_t m_portIndex = 0;
  int32_t m_baudIndex = 0;
  int32_t m_stationIndex = 0;
  std::string m_portPath;
  std::string m_exeFolder;
  std::string m_dataFolder = "\\硬盘";
  // The drive's answer time limit; tests on a loaded machine may widen it.
  uint32_t m_responseTimeoutUs = kResponseTimeoutUs;

 private:
  std::string DataFilePath(const char* name) const;  // data folder, else program folder
  // One request on a link in step. What is left on the line is counted and
  // dropped first (see DropLeftover); a link out of step is first brought
  // back in step. A `continuing` request follows others of one sequence
  // (the blocks of a table, the two status reads): a reply's worth left
  // over then fails it, since the answers taken before may be shifted.
  // False, with *err the errno, when the request failed; anything but the
  // drive's refusal puts the link out of step, since the reply may still
  // come. A refusal counts only when a check read after it is answered
  // first; else *err is no refusal.
  template <typename Request>
  bool Transfer(Request request, int* err, bool continuing = false);
  // The check request: a read at 0x0800 of a size no other request of the
  // tool has, and no check sent shortly before, so that no late reply can
  // pass for its answer. Replies that come before its own are skipped,
  // within one response timeout; *first says whether none did.
  bool Resync(bool* first = nullptr);
  // Counts what waits on the line once the frame gap has passed, and drops
  // it. True when a link in step is found out of step: a reply's worth of
  // bytes (5 or more; fewer are a line's stray bytes, no frame) came that
  // no request took.
  bool DropLeftover();
  // Out of step with every known value stale, as on connect.
  void LoseStep();
  // The line was last heard from now: the frame gap counts from here.
  void NoteAnswer();
  int ResyncCount();
  // Function 0x06 whose reply must echo this register and value; an
  // exception reply sets errno to the exception, any other reply to
  // EMBBADDATA.
  int WriteRegister(int reg, uint16_t value, uint32_t timeoutUs);
  void SetTimeout(uint32_t us);
  // After a write of the table (ok, or errno err): its value is known when
  // echoed, unchanged when refused, unknown otherwise.
  void NoteWrite(int reg, uint16_t value, bool ok, int err);
  void MarkKnownStale();
  // Says why a transfer failed (errno of the request): a lost port drops
  // the connection, an exception reply says the drive refused, anything
  // else is text 68. Sets the communication error.
  void ReportTransferFailure(int err, int reg);
  bool PortVanished(int err) const;
  void DropLostPort();
  std::string StableNameOf(const std::string& device) const;

  modbus_t* m_modbus = nullptr;
  std::string m_lastError;
  int m_lastWriteErrno = 0;
  // No reply of an earlier request can still come.
  bool m_inStep = true;
  unsigned m_resyncs = 0;  // checks sent
  std::vector<ValueState> m_driveState;
  std::array<bool, kStatusWords> m_statusRead{};
  bool m_statusStale = false;
  bool m_portLost = false;
  std::string m_stableName;      // of the open port, when it has one
  std::string m_lostStableName;  // of the port lost, to open again
  std::function<void(const std::string&)> m_messageSink;
  std::function<void()> m_beforeMessage;
  std::chrono::steady_clock::time_point m_quietFrom{};
};
