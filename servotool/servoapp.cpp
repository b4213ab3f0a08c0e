#include "servotool/servoapp.h"

#include <modbus/modbus.h>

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
  // A failed request is put right by Resync instead.
  modbus_set_error_recovery(ctx, MODBUS_ERROR_RECOVERY_NONE);
  m_modbus = ctx;
  m_connected = 1;
  // Values read before belong to whatever was connected then.
  m_tableComplete = false;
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

void CServoToolApp::Resync(int err) {
  // An exception reply is the drive's whole answer to this request: the
  // link is in step.
  if (!m_modbus || IsExceptionReply(err) || PortVanished(err)) return;
  // The drive may still answer the request that failed. Read as the answer
  // to the next request, that reply would put every later answer one
  // request behind (the values of other registers shown as these). Its
  // time is waited out and whatever came in is dropped.
  std::this_thread::sleep_for(std::chrono::microseconds(m_responseTimeoutUs));
  modbus_flush(m_modbus);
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

bool CServoToolApp::ReadAllParams() {
  if (!m_connected) return false;
  const int n = std::min<int>(m_paramCount, static_cast<int>(m_driveValues.size()));
  bool ok = true;
  int err = 0;
  int failedAt = 0;
  // A drive that stops answering costs a timeout per block; the first
  // failed block already decides the result.
  for (int start = 0; start < n && ok; start += kParamBlock) {
    int count = std::min(kParamBlock, n - start);
    errno = 0;
    ok = modbus_read_registers(m_modbus, start, count, &m_driveValues[static_cast<size_t>(start)]) == count;
    err = errno;
    failedAt = start;
  }
  // A backup of a table read half-way would mix old and new values.
  m_tableComplete = ok;
  if (!ok) {
    Resync(err);
    ReportTransferFailure(err, failedAt);
    return false;
  }
  m_commError = 0;
  return true;
}

bool CServoToolApp::WriteAllParams(const std::vector<uint16_t>& values, std::vector<int>* skipped) {
  if (!m_connected) return false;
  m_tableComplete = false;
  const int n = std::min<int>(m_paramCount, static_cast<int>(values.size()));
  int done = 0;
  int failures = 0;
  int err = 0;
  int failedAt = 0;
  for (int reg = n - 1; reg >= 0;) {
    errno = 0;
    if (modbus_write_register(m_modbus, reg, values[static_cast<size_t>(reg)]) == 1) {
      ++done;
      failures = 0;
      --reg;
      continue;
    }
    err = errno;
    failedAt = reg;
    Resync(err);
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
  m_tableComplete = false;
  errno = 0;
  const int rc = modbus_write_register(m_modbus, reg, value);
  m_lastWriteErrno = errno;
  if (rc != 1) Resync(m_lastWriteErrno);
  return rc;
}

void CServoToolApp::ReportWriteFailure(int reg) { ReportTransferFailure(m_connected ? m_lastWriteErrno : 0, reg); }

bool CServoToolApp::StoreInDrive() {
  if (!m_connected) return false;
  errno = 0;
  if (modbus_write_register(m_modbus, kStoreRegister, 1) >= 1) return true;
  const int err = errno;
  Resync(err);
  if (PortVanished(err)) DropLostPort();
  return false;
}

bool CServoToolApp::PollStatus() {
  if (!m_connected) return false;
  uint16_t* w = m_statusWords.data();
  errno = 0;
  bool ok = modbus_read_registers(m_modbus, kStatusBase, 20, w) == 20 &&
            modbus_read_registers(m_modbus, kStatusBase + 20, 14, w + 20) == 14;
  const int err = errno;
  if (!ok) Resync(err);
  m_commError = ok ? 0 : 1;
  m_statusStale = !ok;
  // No box for a failed poll (one would come every 250 ms), but a port that
  // has gone is dropped and said once.
  if (!ok && PortVanished(err)) DropLostPort();
  return ok;
}

bool CServoToolApp::ReadIoBits(uint8_t* inBits, int nIn, uint8_t* outBits, int nOut) {
  if (!m_connected) return false;
  errno = 0;
  const bool ok = modbus_read_input_bits(m_modbus, 0, nIn, inBits) == nIn &&
                  modbus_read_bits(m_modbus, 0, nOut, outBits) == nOut;
  if (!ok) Resync(errno);
  return ok;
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
  if (m_messageSink) m_messageSink(text);
}
