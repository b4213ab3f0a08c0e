#include "servotool/servoapp.h"

#include <modbus/modbus.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/system/cefs.h"
#include "platform/system/files.h"

namespace {

// The drive answered, with a Modbus exception: it refused the request.
bool IsExceptionReply(int err) { return err > MODBUS_ENOBASE && err <= EMBXGTAR; }

bool DeviceExists(const std::string& path) { return !path.empty() && ::access(path.c_str(), F_OK) == 0; }

// The shortest frame a drive sends: an exception reply (station, function,
// code, CRC). Fewer bytes left on the line are no reply of anything: an
// RS-485 line without fail-safe bias often leaves a 0x00 or 0xFF behind
// when the drive lets go of it.
constexpr int kShortestFrame = 5;

// The silence that ends an RTU frame, 3.5 characters of 11 bits, and no
// shorter than 1.75 ms above 19200 bps. A byte that follows the end of a
// reply has come by then and is counted with what is left over.
std::chrono::microseconds FrameGap(int baud) {
  if (baud > 19200) return std::chrono::microseconds(1750);
  return std::chrono::microseconds(38500000 / std::max(baud, 1) + 1);
}

}  // namespace

CServoToolApp::CServoToolApp() = default;

CServoToolApp::~CServoToolApp() { Disconnect(); }

std::string CServoToolApp::DataFilePath(const char* name) const {
  std::string host = plat::HostPath(plat::CeJoin(m_dataFolder, name));
  if (!host.empty() && plat::FileExists(plat::CeJoin(m_dataFolder, name))) return host;
  return m_exeFolder + "/" + name;
}

std::string CServoToolApp::SettingsWritePath() const {
  return plat::HostPath(plat::CeJoin(m_dataFolder, "system.ini"));
}

void CServoToolApp::InitInstance(const std::string& exeFolder) {
  m_exeFolder = exeFolder;
  ServoSettings s = LoadServoSettings(DataFilePath("system.ini")).value_or(ServoSettings{});
  m_portIndex = s.portIndex;
  m_baudIndex = s.baudIndex;
  m_stationIndex = s.stationIndex;
  m_portPath = s.portPath;
  m_config.Load(DataFilePath("Define.cfg"));
  ResetDriveValues();
}

void CServoToolApp::ResetDriveValues() {
  m_paramCount = m_config.GetParamCount();
  m_driveValues.assign(static_cast<size_t>(m_paramCount), 0);
  m_driveState.assign(static_cast<size_t>(m_paramCount), ValueState::Never);
}

void CServoToolApp::ExitInstance() {
  m_driveValues.clear();
  Disconnect();
  // The flash disk of a fresh root may not have the folder yet; without it
  // the port choice would be forgotten at every start.
  plat::CreateDirectories(m_dataFolder);
  ServoSettings s;
  s.portIndex = m_portIndex;
  s.baudIndex = m_baudIndex;
  s.stationIndex = m_stationIndex;
  s.portPath = m_portPath;
  std::string path = SettingsWritePath();
  if (!path.empty()) SaveServoSettings(path, s);
}

int CServoToolApp::BaudRateOf(int baudIndex) {
  static constexpr int kRates[] = {4800, 9600, 19200, 38400, 57600, 115200};
  return (baudIndex >= 0 && baudIndex < 6) ? kRates[baudIndex] : 115200;
}

bool CServoToolApp::Connect(const std::string& device, int baudIndex, int stationIndex) {
  if (m_connected) return true;
  m_lastError.clear();
  m_baudIndex = baudIndex;
  m_portPath = device;
  if (device.empty()) {
    m_lastError = modbus_strerror(EINVAL);
    return false;
  }
  modbus_t* ctx = modbus_new_rtu(device.c_str(), BaudRateOf(baudIndex), 'N', 8, 1);
  if (!ctx) {
    m_lastError = modbus_strerror(errno);
    return false;
  }
  m_stationIndex = stationIndex;
  if (modbus_set_slave(ctx, stationIndex + 1) == -1 || modbus_connect(ctx) == -1) {
    m_lastError = modbus_strerror(errno);
    modbus_free(ctx);  // a failed connect keeps nothing
    return false;
  }
  modbus_set_response_timeout(ctx, m_responseTimeoutUs / 1000000, m_responseTimeoutUs % 1000000);
  // No link recovery: libmodbus would then repeat a send until it goes
  // through, and a pulled adapter would hold the window's thread for good.
  // A failed request puts the link out of step instead (see Transfer).
  modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE);
  m_modbus = ctx;
  m_connected = 1;
  // Values read before belong to whatever was connected then. A request
  // that failed before the disconnect may still be answered on this
  // connection: the link stays out of step until a check is answered.
  MarkKnownStale();
  m_statusStale = true;
  m_portLost = false;
  m_lostStableName.clear();
  m_stableName = StableNameOf(device);
  return true;
}

void CServoToolApp::Disconnect() {
  if (m_modbus) {
    modbus_close(m_modbus);
    modbus_free(m_modbus);
    m_modbus = nullptr;
  }
  m_connected = 0;
  MarkKnownStale();
  m_statusStale = true;
  m_portLost = false;
}

std::string CServoToolApp::StableNameOf(const std::string& device) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir(m_stableNameDir);
  if (fs::path(device).parent_path() == dir) return device;
  struct stat target;
  if (::stat(device.c_str(), &target) != 0) return {};
  // std::filesystem::equivalent refuses device files; stat does not.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    struct stat st;
    if (::stat(e.path().c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      return e.path().string();
  }
  return {};
}

bool CServoToolApp::PortVanished(int err) const {
  return err == EIO || err == ENXIO || err == ENODEV || !DeviceExists(m_portPath);
}

void CServoToolApp::DropLostPort() {
  const std::string device = m_portPath;
  const std::string stable = m_stableName;
  Disconnect();
  m_portLost = true;
  m_lostStableName = stable;
  m_commError = 1;
  ShowMessageText(TextOr(servotext::kPortLost, Text(servotext::kLineNotConnected)) + "\n" + device);
}

CServoToolApp::PortEvent CServoToolApp::WatchPort() {
  if (m_connected) {
    if (DeviceExists(m_portPath)) return PortEvent::None;
    DropLostPort();
    return PortEvent::Lost;
  }
  const std::string stable = m_lostStableName;  // Connect forgets it
  if (m_portLost && DeviceExists(stable) && Connect(stable, m_baudIndex, m_stationIndex)) return PortEvent::Reopened;
  return PortEvent::None;
}

void CServoToolApp::ReportTransferFailure(int err, int reg) {
  using namespace servotext;
  m_commError = 1;
  if (m_connected && PortVanished(err)) {
    DropLostPort();
    return;
  }
  if (IsExceptionReply(err)) {
    std::string where = std::to_string(reg);
    if (reg >= 0 && reg < m_config.GetParamCount()) where = m_config.GetParamField(reg, 3) + " (" + where + ")";
    ShowMessageText(TextOr(kDriveRefused, Text(kLineCommError)) + "\n" + where + ": " + modbus_strerror(err));
    return;
  }
  ShowMessage(kTransferFailed);
}

void CServoToolApp::SetTimeout(uint32_t us) { modbus_set_response_timeout(m_modbus, us / 1000000, us % 1000000); }

int CServoToolApp::ResyncCount() {
  // Table blocks ask for 20 registers and the last for n mod 20, the
  // status reads for 20 and 14; a check asks for one of the other counts
  // up to 19, each in turn. A check that got no answer may still be
  // answered later, before the checks after it: only its own count makes
  // the reply taken the latest check's, with every earlier reply before it.
  // Those older than the sixteen checks before are long past.
  std::vector<int> counts;
  for (int c = 1; c < kParamBlock; ++c)
    if (c != 14 && c != m_paramCount % kParamBlock) counts.push_back(c);
  return counts[m_resyncs++ % counts.size()];
}

bool CServoToolApp::Resync(bool* first) {
  if (first) *first = true;
  const int count = ResyncCount();
  const int slave = modbus_get_slave(m_modbus);
  const uint8_t req[] = {static_cast<uint8_t>(slave), 0x03, kStatusBase >> 8,
                         kStatusBase & 0xFF,          0,    static_cast<uint8_t>(count)};
  errno = 0;
  if (modbus_send_raw_request(m_modbus, req, sizeof req) == -1) return false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(m_responseTimeoutUs);
  int err = ETIMEDOUT;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    SetTimeout(static_cast<uint32_t>(left));
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
    errno = 0;
    const int len = modbus_receive_confirmation(m_modbus, rsp);
    if (len == -1) {
      err = errno;
      // A silent drive or a lost port ends the wait; a damaged frame may be
      // followed by the answer.
      if (err == ETIMEDOUT || PortVanished(err)) break;
      if (first) *first = false;
      continue;
    }
    if (len == 3 + 2 * count + 2 && rsp[0] == slave && rsp[1] == 0x03 && rsp[2] == 2 * count) {
      SetTimeout(m_responseTimeoutUs);
      m_inStep = true;
      NoteAnswer();
      return true;
    }
    if (first) *first = false;
    err = EMBBADDATA;  // the late reply of an earlier request: skipped
  }
  SetTimeout(m_responseTimeoutUs);
  m_inStep = false;
  errno = err;
  return false;
}

void CServoToolApp::NoteAnswer() { m_quietFrom = std::chrono::steady_clock::now(); }

void CServoToolApp::LoseStep() {
  m_inStep = false;
  // A reply that no request took means an answer taken before may have
  // been another request's: nothing known so far is sure any more.
  MarkKnownStale();
  m_statusStale = true;
}

bool CServoToolApp::DropLeftover() {
  // Counted after the silence that ends a frame, so that a byte the line
  // leaves just after a reply is counted here and not taken for the start
  // of the next answer.
  std::this_thread::sleep_until(m_quietFrom + FrameGap(BaudRateOf(m_baudIndex)));
  const int fd = modbus_get_socket(m_modbus);
  int waiting = 0;
  if (::ioctl(fd, FIONREAD, &waiting) == -1) waiting = 0;
  // Only the bytes counted are dropped: anything that comes after the count
  // is left for the next answer to show, not thrown away unseen.
  uint8_t sink[256];
  for (int left = waiting; left > 0;) {
    const ssize_t got = ::read(fd, sink, std::min<size_t>(sizeof sink, static_cast<size_t>(left)));
    if (got <= 0) {
      modbus_flush(m_modbus);
      break;
    }
    left -= static_cast<int>(got);
  }
  // While out of step the late reply of the request that failed is
  // expected; nothing has been taken since it.
  if (waiting < kShortestFrame || !m_inStep) return false;
  LoseStep();
  return true;
}

bool CServoToolApp::ConfirmInStep() {
  if (!m_connected) return false;
  // Out of step, the late replies of the request that failed may come
  // before the check's own; in step, nothing may.
  const bool wasInStep = m_inStep;
  bool clean = !DropLeftover();
  bool first = false;
  errno = 0;
  const bool answered = Resync(&first);
  const int err = errno ? errno : ETIMEDOUT;
  if (wasInStep && clean && !first) {
    LoseStep();
    m_inStep = answered;  // after the check's own reply, in step again
    clean = false;
  }
  if (!answered) {
    errno = err;
    return false;
  }
  errno = EMBBADDATA;
  return clean || !wasInStep;
}

template <typename Request>
bool CServoToolApp::Transfer(Request request, int* err, bool continuing) {
  // Whatever came in since the last request is no answer to the next one;
  // a reply's worth of it puts the link out of step. Within a sequence of
  // requests that ends the sequence: what it took before may be shifted.
  if (DropLeftover() && continuing) {
    *err = EMBBADDATA;
    return false;
  }
  errno = 0;
  if (!m_inStep && !Resync()) {
    *err = errno ? errno : ETIMEDOUT;
    return false;
  }
  errno = 0;
  const bool ok = request();
  *err = ok ? 0 : (errno ? errno : EMBBADDATA);
  if (ok || *err != ETIMEDOUT) NoteAnswer();
  if (ok) return true;
  if (!IsExceptionReply(*err)) {
    m_inStep = false;
    return false;
  }
  // An exception reply has the same few bytes for every request of its
  // kind: a doubled one would pass for the refusal of the next request.
  // Only when the check after it is the first to be answered was it this
  // request's; otherwise the request failed, and the drive may have done it.
  if (!ConfirmInStep()) *err = errno ? errno : EMBBADDATA;
  return false;
}

int CServoToolApp::WriteRegister(int reg, uint16_t value, uint32_t timeoutUs) {
  const int slave = modbus_get_slave(m_modbus);
  const uint8_t req[] = {static_cast<uint8_t>(slave),      0x06,
                         static_cast<uint8_t>(reg >> 8),   static_cast<uint8_t>(reg & 0xFF),
                         static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  if (modbus_send_raw_request(m_modbus, req, sizeof req) == -1) return -1;
  if (timeoutUs != m_responseTimeoutUs) SetTimeout(timeoutUs);
  uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
  errno = 0;
  const int len = modbus_receive_confirmation(m_modbus, rsp);
  const int err = errno;
  if (timeoutUs != m_responseTimeoutUs) SetTimeout(m_responseTimeoutUs);
  errno = err;
  if (len == -1) return -1;
  if (len == 5 && rsp[0] == slave && rsp[1] == (0x06 | 0x80)) {
    errno = MODBUS_ENOBASE + rsp[2];
    return -1;
  }
  // The echo names the register and the value the drive took; any other
  // is the answer to another request.
  if (len == 8 && rsp[0] == slave && rsp[1] == 0x06 && std::equal(req + 2, req + 6, rsp + 2)) return 1;
  errno = EMBBADDATA;
  return -1;
}

CServoToolApp::ValueState CServoToolApp::DriveValueState(int reg) const {
  if (reg < 0 || reg >= static_cast<int>(m_driveState.size())) return ValueState::Never;
  return m_driveState[static_cast<size_t>(reg)];
}

bool CServoToolApp::TableComplete() const {
  return std::all_of(m_driveState.begin(), m_driveState.end(), [](ValueState s) { return s == ValueState::Known; });
}

void CServoToolApp::MarkKnownStale() {
  for (ValueState& s : m_driveState)
    if (s == ValueState::Known) s = ValueState::Stale;
}

void CServoToolApp::NoteWrite(int reg, uint16_t value, bool ok, int err) {
  if (reg < 0 || reg >= static_cast<int>(m_driveState.size()) || reg >= static_cast<int>(m_driveValues.size()))
    return;
  ValueState& s = m_driveState[static_cast<size_t>(reg)];
  if (ok) {
    m_driveValues[static_cast<size_t>(reg)] = value;
    s = ValueState::Known;
  } else if (!IsExceptionReply(err) && s == ValueState::Known) {
    // The drive may have taken the value without its answer arriving.
    s = ValueState::Stale;
  }
}

bool CServoToolApp::ReadAllParams() {
  if (!m_connected) return false;
  const int n = std::min<int>(m_paramCount, static_cast<int>(m_driveValues.size()));
  int err = 0;
  int failedAt = -1;
  // A drive that stops answering costs a timeout per block; the first
  // failed block already decides the result.
  for (int start = 0; start < n; start += kParamBlock) {
    const int count = std::min(kParamBlock, n - start);
    uint16_t* dest = &m_driveValues[static_cast<size_t>(start)];
    if (!Transfer([&] { return modbus_read_registers(m_modbus, start, count, dest) == count; }, &err, start > 0)) {
      failedAt = start;
      break;
    }
    std::fill_n(m_driveState.begin() + start, count, ValueState::Known);
  }
  // A reply doubled or held back shifts every later one by one, and the
  // last is left over: the table is whole only when nothing came after it.
  if (failedAt < 0 && n > 0 && !ConfirmInStep()) {
    err = errno;
    failedAt = 0;
  }
  if (failedAt >= 0) {
    // What this read did not reach is not confirmed, and neither is what it
    // took: a block that fails may do so because a reply doubled or held
    // back had the blocks before it take each other's replies (a 45-row
    // table's third block gets the second's 20 registers after the second
    // took the first's copy). Every value stays for the backup's own
    // check; none is shown as the drive's.
    MarkKnownStale();
    ReportTransferFailure(err, failedAt);
    return false;
  }
  m_commError = 0;
  return true;
}

bool CServoToolApp::WriteAllParams(const std::vector<uint16_t>& values, std::vector<int>* skipped) {
  if (!m_connected) return false;
  const int n = std::min<int>(m_paramCount, static_cast<int>(values.size()));
  int done = 0;
  int failures = 0;
  int err = 0;
  int failedAt = 0;
  for (int reg = n - 1; reg >= 0;) {
    const uint16_t value = values[static_cast<size_t>(reg)];
    const bool ok = Transfer([&] { return WriteRegister(reg, value, m_responseTimeoutUs) == 1; }, &err);
    NoteWrite(reg, value, ok, err);
    if (ok) {
      ++done;
      failures = 0;
      --reg;
      continue;
    }
    failedAt = reg;
    // A drive refuses writes to its read-only registers, every time: that
    // row is passed over and the rows below it still get their values.
    if (IsExceptionReply(err) && m_config.GetParamField(reg, 0) == "R") {
      if (skipped) skipped->push_back(reg);
      ++done;
      failures = 0;
      --reg;
      continue;
    }
    if (++failures >= kWriteAttempts || PortVanished(err)) break;
  }
  if (done == n) {
    m_commError = 0;
    return true;
  }
  ReportTransferFailure(err, failedAt);
  return false;
}

int CServoToolApp::WriteParam(int reg, uint16_t value) {
  if (!m_connected) return -1;
  int err = 0;
  const bool ok = Transfer([&] { return WriteRegister(reg, value, m_responseTimeoutUs) == 1; }, &err);
  m_lastWriteErrno = ok ? 0 : err;
  NoteWrite(reg, value, ok, err);
  return ok ? 1 : -1;
}

void CServoToolApp::ReportWriteFailure(int reg) { ReportTransferFailure(m_connected ? m_lastWriteErrno : 0, reg); }

bool CServoToolApp::StoreInDrive() {
  if (!m_connected) return false;
  int err = 0;
  const uint32_t timeout = std::max(kStoreTimeoutUs, m_responseTimeoutUs);
  if (Transfer([&] { return WriteRegister(kStoreRegister, 1, timeout) == 1; }, &err)) return true;
  if (PortVanished(err)) DropLostPort();
  return false;
}

bool CServoToolApp::PollStatus() {
  if (!m_connected) return false;
  std::array<uint16_t, 34> w{};
  int err = 0;
  const bool ok =
      Transfer([&] { return modbus_read_registers(m_modbus, kStatusBase, 20, w.data()) == 20; }, &err) &&
      Transfer([&] { return modbus_read_registers(m_modbus, kStatusBase + 20, 14, w.data() + 20) == 14; }, &err,
               true);
  if (ok) {
    std::copy(w.begin(), w.end(), m_statusWords.begin());
    std::fill_n(m_statusRead.begin(), w.size(), true);
  }
  m_commError = ok ? 0 : 1;
  m_statusStale = !ok;
  // No box for a failed poll (one would come every 250 ms), but a port that
  // has gone is dropped and said once.
  if (!ok && PortVanished(err)) DropLostPort();
  return ok;
}

bool CServoToolApp::ReadIoBits(uint8_t* inBits, int nIn, uint8_t* outBits, int nOut) {
  if (!m_connected) return false;
  int err = 0;
  return Transfer([&] { return modbus_read_input_bits(m_modbus, 0, nIn, inBits) == nIn; }, &err) &&
         Transfer([&] { return modbus_read_bits(m_modbus, 0, nOut, outBits) == nOut; }, &err, true);
}

void CServoToolApp::ShowMessage(int k) const { ShowMessageText(Text(k)); }

std::string CServoToolApp::TextOr(int k, const std::string& fallback) const {
  if (k >= 0 && k < m_config.GetShowScreenCount()) {
    std::string text = m_config.GetShowScreen(k);
    if (!text.empty()) return text;
  }
  return fallback;
}

void CServoToolApp::ShowMessageText(const std::string& text) const {
  // The box is modal: what stands behind it must already say which values
  // are no longer sure.
  if (m_beforeMessage) m_beforeMessage();
  if (m_messageSink) m_messageSink(text);
}

bool CServoToolApp::ConfirmTable() {
  if (!TableComplete()) return false;
  if (ConfirmInStep()) return true;
  m_commError = 1;
  return false;
}
