// The frame's side of the host link: the login thread, the clock bar's
// 100 ms supervision (link messages, status reports, reconnection, the
// hand-off of a file the host offers), the status report and the two
// network dialogs.

#include <QLineEdit>
#include <optional>
#include <system_error>
#include <utility>

#include "app/mainframe.h"
#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/ui/afxmsgbox.h"
#include "control/globals.h"
#include "files/dlgnetfilerecv.h"
#include "files/dlgnetmanage.h"
#include "files/dlgprogramedit.h"
#include "files/dlgfilemanage.h"
#include "files/progfilelist.h"
#include "files/netclient.h"
#include "platform/system/cefs.h"
#include "platform/ui/controls.h"

namespace {

using lang::Text;

constexpr int kMsgNoThread = 40246;

}  // namespace

void CMainFrame::InstallNetwork() {
  m_msg.OnMessage(WM_NET_SYNC, [this](WPARAM, LPARAM) {
    OnNetSyncTimer();
    return LRESULT(1);
  });
  m_msg.OnMessage(WM_NET_FILE_HEADER, [this](WPARAM, LPARAM header) {
    OnNetFileHeader(*reinterpret_cast<const NetFileHeader*>(header));
    return LRESULT(0);
  });
  m_wndClockBar->SetNetworkTick([this] { OnNetworkTick(); });
}

void CMainFrame::StopNetwork() {
  // Close cancels a connect in progress; a login thread that had not yet
  // begun its connect may still make one, so the link is closed again once
  // the thread has ended.
  g_netClient.Close();
  if (m_netLoginThread.joinable()) m_netLoginThread.join();
  g_netClient.Close();
}

void CMainFrame::StartNetThread() {
  if (m_bNetConnected == 1) return;
  m_bNetConnected = 1;
  if (g_netHostIp.empty() || m_netLoginRunning) return;
  if (m_netLoginThread.joinable()) m_netLoginThread.join();  // it has ended
  m_netLoginRunning = true;
  try {
    // The thread takes its own copies: the settings dialog may change them.
    m_netLoginThread = std::thread([this, host = g_netHostIp, port = g_netDataPort, name = g_netMachineName] {
      NetLogin(g_netClient, host, port, name);
      m_netLoginRunning = false;
    });
  } catch (const std::system_error&) {
    m_netLoginRunning = false;
    CAfxMsgBox box(Text(kMsgNoThread), this);
    box.DoModal();
  }
}

void CMainFrame::OnNetworkTick() {
  NetTickActions a = m_netSupervisor.Tick(&m_bNetConnected, g_netSyncPeriod);
  if (a.fileHeader) {
    m_netOfferedHeader = a.header;
    m_msg.PostMessage(WM_NET_FILE_HEADER, 0, reinterpret_cast<LPARAM>(&m_netOfferedHeader));
  }
  if (a.linkMessage) ShowStatusMessage(Text(a.linkMessage), 0, 1, this);
  if (a.sendStatus) m_msg.PostMessage(WM_NET_SYNC);
  if (a.startLogin) StartNetThread();
}

void CMainFrame::OnNetSyncTimer() {
  if (m_netSyncBusy) return;
  m_netSyncBusy = 1;
  BuildStatusRecord();
  m_netSyncBusy = 0;
}

void CMainFrame::BuildStatusRecord() {
  NetStatusSource s;
  s.runState = static_cast<uint32_t>(RunStateNumber(m_runCtl.m_nRunState));
  s.line = static_cast<uint32_t>(g_currentLine.load());
  s.tool = static_cast<uint32_t>(g_currentTool.load());
  s.programLines = static_cast<uint32_t>(m_nProgramLines);
  for (int i = 0; i < 3; ++i) {
    s.work[i] = g_workPos[i];
    s.machine[i] = g_machinePos[i];
  }
  s.programPath = m_strProgramPath;
  s.elapsedText = plat::GetDlgItemText(m_wndAutoInfoBar, 1037).toStdString();
  m_netReporter.Report(g_netClient, s);
}

void CMainFrame::OnNetFileHeader(const NetFileHeader& header) {
  if (m_netRecvOpen) {
    // The previous reception has ended and its dialog is still closing: the
    // host already waits for the answer to this offer, which comes next.
    m_netPendingHeader = header;
    return;
  }
  m_netRecvOpen = true;
  std::optional<NetFileHeader> next = header;
  while (next) {
    RunNetFileRecv(*next);
    next = std::exchange(m_netPendingHeader, std::nullopt);
  }
  m_netRecvOpen = false;
}

void CMainFrame::RunNetFileRecv(const NetFileHeader& header) {
  NetFileRecvHost host;
  // Neither the loaded program nor the one open in the editor is replaced,
  // nor the work copy the editor pages a large program through.
  host.inUse = [this](const std::string& cePath) {
    const std::string target = plat::HostPath(cePath);
    auto same = [&](const std::string& program) { return !program.empty() && plat::HostPath(program) == target; };
    if (same(m_strProgramPath) || same(m_strProgramName)) return true;
    if (!m_dlgProgramEdit) return false;
    const CProgramEditFile& edited = m_dlgProgramEdit->File();
    return edited.IsOpen() && edited.Paged() && same(edited.WorkCopyPath());
  };
  host.added = [this](const std::string& name) {
    // A replaced file is listed already.
    if (m_dlgFileManage && m_dlgFileManage->FileList()->FindRow(name) < 0) m_dlgFileManage->AddFileToList(name);
  };
  host.status = this;
  host.timing = m_netTiming;
  CDlgNetFileRecv dlg(this, header, std::move(host));
  dlg.DoModal();
}

void CMainFrame::OnNetManage() {
  NetManageHost host;
  host.startLogin = [this] {
    m_bNetConnected = 0;
    StartNetThread();
  };
  host.idle = [this] { return m_runCtl.m_nRunState == RunState::Idle; };
  host.requestRestart = [this] { m_msg.PostMessage(WM_CONFIRM_RESTART, 0x3FF, 0); };
  host.status = this;
  CDlgNetManage dlg(this, std::move(host));
  dlg.DoModal();
}
