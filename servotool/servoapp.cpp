#include "servotool/servoapp.h"

#include <modbus/modbus.h>

#include <algorithm>
#include <cerrno>

#include "platform/system/cefs.h"
#include "platform/system/files.h"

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
  m_modbus = ctx;
  m_connected = 1;
  return true;
}

void CServoToolApp::Disconnect() {
  if (m_modbus) {
    modbus_close(m_modbus);
    modbus_free(m_modbus);
    m_modbus = nullptr;
  }
  m_connected = 0;
}

bool CServoToolApp::ReadAllParams() {
  if (!m_connected) return false;
  const int n = std::min<int>(m_paramCount, static_cast<int>(m_driveValues.size()));
  bool ok = true;
  // A drive that stops answering costs a timeout per block; the first
  // failed block already decides the result.
  for (int start = 0; start < n && ok; start += kParamBlock) {
    int count = std::min(kParamBlock, n - start);
    ok = modbus_read_registers(m_modbus, start, count, &m_driveValues[static_cast<size_t>(start)]) == count;
  }
  if (!ok) {
    ShowMessage(servotext::kTransferFailed);
    m_commError = 1;
    return false;
  }
  m_commError = 0;
  return true;
}

bool CServoToolApp::WriteAllParams(const std::vector<uint16_t>& values) {
  if (!m_connected) return false;
  const int n = std::min<int>(m_paramCount, static_cast<int>(values.size()));
  int written = 0;
  int failures = 0;
  for (int reg = n - 1; reg >= 0;) {
    if (modbus_write_register(m_modbus, reg, values[static_cast<size_t>(reg)]) == 1) {
      ++written;
      failures = 0;
      --reg;
    } else if (++failures >= kWriteAttempts) {
      break;
    }
  }
  if (written == n) {
    m_commError = 0;
    return true;
  }
  ShowMessage(servotext::kTransferFailed);
  m_commError = 1;
  return false;
}

int CServoToolApp::WriteParam(int reg, uint16_t value) {
  if (!m_connected) return -1;
  return modbus_write_register(m_modbus, reg, value);
}

bool CServoToolApp::StoreInDrive() {
  if (!m_connected) return false;
  return modbus_write_register(m_modbus, kStoreRegister, 1) >= 1;
}

bool CServoToolApp::PollStatus() {
  if (!m_connected) return false;
  uint16_t* w = m_statusWords.data();
  bool ok = modbus_read_registers(m_modbus, kStatusBase, 20, w) == 20 &&
            modbus_read_registers(m_modbus, kStatusBase + 20, 14, w + 20) == 14;
  m_commError = ok ? 0 : 1;
  return ok;
}

bool CServoToolApp::ReadIoBits(uint8_t* inBits, int nIn, uint8_t* outBits, int nOut) {
  if (!m_connected) return false;
  return modbus_read_input_bits(m_modbus, 0, nIn, inBits) == nIn &&
         modbus_read_bits(m_modbus, 0, nOut, outBits) == nOut;
}

void CServoToolApp::ShowMessage(int k) const { ShowMessageText(Text(k)); }

void CServoToolApp::ShowMessageText(const std::string& text) const {
  if (m_messageSink) m_messageSink(text);
}
