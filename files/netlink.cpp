/*
 * Logs in to the host, builds rotating status reports and works out on each tick what is due. Tick
 * only returns the actions; NetLogin and Report send through the client given to them. They meet
 * in shared atomics: NetLogin clears g_netLoggedIn, Report sends only while it is set, and Tick
 * asks for a login when it and g_netClientOn are both clear.
 */
#include "files/netlink.h"

#include "control/globals.h"
#include "files/netproto.h"
#include "files/syslog.h"
#include "platform/system/codepage.h"

bool NetLogin(CNetClient& client, const std::string& hostAddress, uint32_t port, const std::string& machineName) {
  if (!client.Connect(hostAddress.substr(0, 19), port)) return false;
  // Cleared before the machine information goes out: the host's reply may
  // arrive before this thread runs again, and must not be undone.
  g_netLoggedIn = 0;
  client.SendMessage(NET_TYPE_MACHINE, NET_SUB_INFO, BuildMachineInfoBody(machineName));
  return true;
}

NetStatusRecord NetStatusReporter::Build(const NetStatusSource& s) {
  NetStatusRecord r;
  r.valueKind = m_kind;
  r.textKind = (m_kind == 1 || m_kind == 3) ? 1 : 2;
  r.runState = s.runState & 0xFFFF;
  // Read and cleared in one step, so a code stored just afterwards stays for the next record.
  r.eventCode = g_lastEventCode.exchange(0);
  switch (m_kind) {
    case 1: r.value = s.line; break;
    case 2: r.value = s.tool; break;
    case 3: r.value = g_netRunFinished.exchange(0) ? 1 : 0; break;
    default: r.value = s.programLines ? uint32_t(uint64_t(s.line) * 100 / s.programLines) : 0; break;
  }
  for (int i = 0; i < 3; ++i) {
    r.work[i] = s.work[i];
    r.machine[i] = s.machine[i];
  }
  r.text = CutAnsiText(plat::Utf8ToAnsi(r.textKind == 1 ? s.programPath : s.elapsedText), kNetStatusTextSize - 1);
  m_kind = m_kind % 4 + 1;
  return r;
}

bool NetStatusReporter::Report(CNetClient& client, const NetStatusSource& s) {
  if (!g_netLoggedIn) return false;
  NetStatusRecord r = Build(s);
  if (g_netStatusHold || !g_netLoggedIn) return false;
  return client.SendMessage(NET_TYPE_STATUS, NET_SUB_INFO, BuildStatusBody(g_netMachineNo, r));
}

NetTickActions NetSupervisor::Tick(int* attemptMark, uint32_t syncPeriodMs) {
  NetTickActions a;
  a.fileHeader = TakeNetFileHeader(&a.header);
  auto linkChange = [&] {
    int on = g_netClientOn;
    if (on != m_netState) {
      m_netState = on;
      a.linkMessage = on ? kStrNetConnected : kStrNetDisconnected;
    }
  };
  linkChange();
  m_syncMs += 100;
  if (m_syncMs > syncPeriodMs) {
    linkChange();
    a.sendStatus = g_netClientOn != 0;
    m_syncMs = 0;
  }
  ++m_reconnectTicks;
  bool on = g_netClientOn != 0, logged = g_netLoggedIn != 0;
  // Starting at 50, the count first passes 100 on tick 51. It keeps rising while the link is good,
  // so a later loss may be acted on at once.
  if ((!on || !logged) && m_reconnectTicks > 100) {
    m_reconnectTicks = 0;
    *attemptMark = 0;
    a.startLogin = !on && !logged;
  }
  return a;
}
