#pragma once
// The device's side of the host link above the transport: the login, the
// periodic status report and the 100 ms supervision that reconnects, times
// the reports and hands a waiting file header to the frame.

#include <cstdint>
#include <string>

#include "files/netclient.h"

// Connects to the host and sends the machine information; the login is
// complete when the host's reply arrives.
bool NetLogin(CNetClient& client, const std::string& hostAddress, uint32_t port, const std::string& machineName);

// What one report reads from the machine (UTF-8 texts).
struct NetStatusSource {
  uint32_t runState = 0;
  uint32_t line = 0;
  uint32_t tool = 0;
  uint32_t programLines = 0;
  float work[3]{};
  float machine[3]{};
  std::string programPath;  // CE path of the loaded program, empty when none
  std::string elapsedText;  // machining time as the information bar shows it
};

class NetStatusReporter {
 public:
  // Builds the next record while logged in (taking the last event code and
  // the run-ended mark, advancing the value kind) and sends it unless the
  // reports are held. True when a report went out.
  bool Report(CNetClient& client, const NetStatusSource& s);
  NetStatusRecord Build(const NetStatusSource& s);
  uint32_t NextKind() const { return m_kind; }

 private:
  uint32_t m_kind = 1;
};

inline constexpr int kStrNetConnected = 41039;     // "连接网络成功"
inline constexpr int kStrNetDisconnected = 41048;  // "网络断开,稍后重连"

struct NetTickActions {
  bool startLogin = false;  // start a login attempt
  bool sendStatus = false;  // time for a status report
  bool fileHeader = false;  // a file waits: run the receive dialog with header
  NetFileHeader header;
  int linkMessage = 0;  // status-line message of a link change, 0 none
};

// One call per 100 ms tick of the clock bar.
class NetSupervisor {
 public:
  // attemptMark: the frame's login-attempt mark, cleared when a retry is due.
  NetTickActions Tick(int* attemptMark, uint32_t syncPeriodMs);

 private:
  int m_netState = 0;
  uint32_t m_syncMs = 0;
  int m_reconnectTicks = 50;  // the first check comes about 5 s after start
};
