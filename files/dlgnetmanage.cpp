/*
 * Fills the network settings dialog from the g_net globals and the settings file, checks what is
 * typed, and stores it in three places: the globals, the file and the registry. OnInitDialog sets
 * up the shown state once, and a one-second timer then keeps the link line and the machine number
 * current. OnConfigure saves in a fixed order: check the addresses, set the globals, write the
 * file, write the registry, and put the file back if the registry refuses. OnConnect runs the same
 * save before it starts a login, with m_connecting raised so that no restart is requested
 * meanwhile.
 */
#include "files/dlgnetmanage.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/langtext.h"
#include "common/texthelpers.h"
#include "common/ui/statusline.h"
#include "control/globals.h"
#include "control/startupstate.h"
#include "files/netclient.h"
#include "files/netproto.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/ui/controls.h"

namespace {

using lang::Text;
QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr int kTimerId = 1;
constexpr int kMaxFieldChars = 49;  // every 50-byte text field ends with a zero

// Messages of refused input (the previous value stays).
constexpr int kStrBadPort = 42622;
constexpr int kStrBadPeriod = 42623;
constexpr int kStrBadHost = 42624;
constexpr int kStrBadOwnAddress = 42625;

}  // namespace

// Builds the controls with their ids and positions, most of them without text. OnInitDialog looks
// the captioned ones up by id and fills in their texts, so an id changed here must be changed in
// its table too.
CDlgNetManage::CDlgNetManage(QWidget* parent, NetManageHost host)
    : CDlgCom(kNetManageTemplate, parent), m_host(std::move(host)) {
  resize(DlgUnits(0, 0, 343, 182).size() + QSize(0, kCaptionHeight));
  auto label = [this](int id, const QString& text, int x, int y, int cx) {
    auto* l = new QLabel(text, this);
    // Id 0 marks a label that nothing looks up later, such as the ms unit.
    if (id) plat::SetDlgCtrlID(l, id);
    l->setGeometry(DlgUnits(x, y, cx, 12));
    return l;
  };
  auto edit = [this](int id, int x, int y, int cx) {
    auto* e = new QLineEdit(this);
    plat::SetDlgCtrlID(e, id);
    e->setGeometry(DlgUnits(x, y, cx, 13));
    return e;
  };
  // Left: what the host sees of this machine and where the host is.
  label(1602, QString(), 6, 10, 94);
  m_machineNo = edit(1596, 102, 8, 70);
  m_machineNo->setReadOnly(true);
  // Shown only: the dialog opens with the cursor in the first field one can type in.
  m_machineNo->setFocusPolicy(Qt::ClickFocus);
  label(1598, QString(), 6, 30, 94);
  m_name = edit(1587, 102, 28, 70);
  label(1601, QString(), 6, 50, 94);
  m_hostIp = edit(1591, 102, 48, 70);
  label(1599, QString(), 6, 70, 94);
  m_port = edit(1588, 102, 68, 70);
  label(1600, QString(), 6, 90, 94);
  m_period = edit(1589, 102, 88, 56);
  label(0, QStringLiteral("ms"), 161, 90, 12);
  // Right: the controller's own adapter.
  m_group = new QGroupBox(this);
  plat::SetDlgCtrlID(m_group, 1628);
  m_group->setGeometry(DlgUnits(178, 2, 158, 106));
  m_auto = new QRadioButton(this);
  plat::SetDlgCtrlID(m_auto, 1629);
  m_auto->setGeometry(DlgUnits(184, 18, 58, 12));
  m_manual = new QRadioButton(this);
  plat::SetDlgCtrlID(m_manual, 1630);
  m_manual->setGeometry(DlgUnits(244, 18, 90, 12));
  label(1631, QStringLiteral("本机IP"), 186, 40, 50);
  m_ip = edit(1634, 240, 38, 90);
  label(1632, QStringLiteral("子网掩码"), 186, 62, 50);
  m_maskEdit = edit(1635, 240, 60, 90);
  label(1633, QStringLiteral("默认网关"), 186, 84, 50);
  m_gatewayEdit = edit(1636, 240, 82, 90);
  // The link state and the buttons.
  m_state = label(1595, QString(), 8, 120, 328);
  auto button = [this](int id, int x) {
    auto* b = new QPushButton(this);
    plat::SetDlgCtrlID(b, id);
    b->setGeometry(DlgUnits(x, 146, 104, 22));
    return b;
  };
  m_configure = button(1590, 8);
  m_connect = button(1593, 120);
  m_disconnect = button(1594, 232);
  connect(m_configure, &QPushButton::clicked, this, [this] { OnConfigure(); });
  connect(m_connect, &QPushButton::clicked, this, [this] { OnConnect(); });
  connect(m_disconnect, &QPushButton::clicked, this, [this] { OnDisconnect(); });
  // A radio button emits clicked for the operator's press but not for setChecked, so the
  // setChecked calls in the two handlers and in OnInitDialog do not come back here.
  connect(m_auto, &QRadioButton::clicked, this, [this] { OnAutoIp(); });
  connect(m_manual, &QRadioButton::clicked, this, [this] { OnManualIp(); });
  Msg().OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
    if (id == kTimerId) OnTimer();
    return LRESULT(0);
  });
}

CDlgNetManage::~CDlgNetManage() { Msg().KillTimer(kTimerId); }

// Both write methods go through here, so a registry given by the host receives everything this
// dialog stores there.
plat::Registry& CDlgNetManage::Registry() const {
  return m_host.registry ? *m_host.registry : plat::Registry::Instance();
}

bool CDlgNetManage::OnInitDialog() {
  setWindowTitle(Text(41033));
  // The first tick comes a second later. Until then the link line shows the text chosen by
  // g_netClientOn below; from then on OnTimer sets it by the login state.
  Msg().SetTimer(kTimerId, 1000);
  m_state->setText(Text(g_netClientOn ? 41035 : 41034));
  // Has to run before the fields are filled: the own address, mask, gateway and mode come from the
  // file, while name, port, period and host address are shown from the globals in use.
  LoadSettings();
  if (!g_netMachineName.empty()) m_name->setText(Q(g_netMachineName));
  m_port->setText(QString::number(g_netDataPort));
  m_machineNo->setText(QString::number(g_netMachineNo.load()));
  m_period->setText(QString::number(g_netSyncPeriod));
  m_hostIp->setText(Q(g_netHostIp));
  m_ip->setText(m_ownIp);
  m_maskEdit->setText(m_mask);
  m_gatewayEdit->setText(m_gateway);
  // In automatic mode the address fields hold one space and are locked. OnConfigure trims before
  // it checks, so a space left in after a switch to manual counts as an empty field, which is
  // accepted.
  if (m_record.addressMode == 1) {
    for (QLineEdit* e : {m_ip, m_maskEdit, m_gatewayEdit}) {
      e->setText(QStringLiteral(" "));
      e->setReadOnly(true);
    }
    m_auto->setChecked(true);
  } else {
    m_manual->setChecked(true);
  }
  const std::pair<int, int> texts[] = {{1602, 41057}, {1598, 41049}, {1599, 41050}, {1601, 41053},
                                       {1600, 41051}, {1628, 41102}, {1629, 41103}, {1630, 41104},
                                       {1594, 41056}, {1593, 41055}, {1590, 41052}};
  for (auto [id, text] : texts) {
    QWidget* w = plat::GetDlgItem(this, id);
    // A group box carries its caption as a title, so it is set apart from the other controls.
    if (auto* g = qobject_cast<QGroupBox*>(w))
      g->setTitle(Text(text));
    else
      plat::SetWindowText(w, Text(text));
  }
  return true;
}

void CDlgNetManage::LoadSettings() {
  NetSettingsFile r;
  // A failed load leaves the members as they were, so the caller needs no check.
  if (!LoadNetSettings(&r)) return;
  m_record = r;
  m_ownIp = Q(r.ownAddress);
  m_mask = Q(r.subnetMask);
  m_gateway = Q(r.gateway);
  m_addressMode = r.addressMode != 0 ? 1 : 0;
}

void CDlgNetManage::OnTimer() {
  if (!g_netLoggedIn) {
    m_state->setText(Text(41040));
    return;
  }
  m_state->setText(Text(41038));
  const int no = g_netMachineNo;
  // m_shownMachineNo starts empty and so differs from any number: the first tick that finds a
  // login writes the field, later ones only when the number has changed.
  if (m_shownMachineNo != no) {
    m_machineNo->setText(QString::number(no));
    m_shownMachineNo = no;
  }
}

void CDlgNetManage::OnLButtonDown(UINT flags, const QPoint& point) {
  if (CloseBoxRect().contains(point)) CDlgCom::OnLButtonDown(flags, point);
}

// Only the lock changes. Addresses typed before stay in the fields, and OnConfigure stores them
// together with the automatic mode.
void CDlgNetManage::OnAutoIp() {
  m_manual->setChecked(false);
  m_auto->setChecked(true);
  for (QLineEdit* e : {m_ip, m_maskEdit, m_gatewayEdit}) e->setReadOnly(true);
}

void CDlgNetManage::OnManualIp() {
  m_auto->setChecked(false);
  m_manual->setChecked(true);
  for (QLineEdit* e : {m_ip, m_maskEdit, m_gatewayEdit}) e->setReadOnly(false);
}

std::optional<uint32_t> CDlgNetManage::TypedNumber(const QString& text, uint32_t low, uint32_t high) {
  int v = 0;
  // The text is parsed into an int, so high may not exceed 0x7FFFFFFF. With the bounds 1 and
  // 65535, "8080" gives 8080, while "0" and "70000" give nothing.
  if (!ParseDigitString(text.toStdString(), &v)) return std::nullopt;
  if (uint32_t(v) < low || uint32_t(v) > high) return std::nullopt;
  return uint32_t(v);
}

void CDlgNetManage::ShowMessage(const QString& text, int kind) {
  if (m_host.status) ShowStatusMessage(text, kind, 1, m_host.status);
}

void CDlgNetManage::ShowRefusal(const QString& text) {
  // In a box over the dialog: the status line lies behind it, where a
  // refused value went unseen.
  ShowMsgBox(text, this);
}

bool CDlgNetManage::OnConfigure() {
  // Addresses first: a refused one stores nothing, and what was typed stays
  // in the fields to be corrected.
  const QString host = m_hostIp->text().trimmed();
  // An empty host address is accepted and stored as empty; only a text that is there must be a
  // dotted address.
  if (!host.isEmpty() && !IsDottedIPv4(host.toStdString())) {
    ShowRefusal(Text(kStrBadHost));
    m_hostIp->setFocus();
    return false;
  }
  // The three own addresses are checked in manual mode only, and each may be empty. The first bad
  // one gets the focus and ends the save before any global or file is touched.
  if (m_manual->isChecked()) {
    for (QLineEdit* e : {m_ip, m_maskEdit, m_gatewayEdit}) {
      const QString text = e->text().trimmed();
      if (!text.isEmpty() && !IsDottedIPv4(text.toStdString())) {
        ShowRefusal(Text(kStrBadOwnAddress));
        e->setFocus();
        return false;
      }
    }
  }
  g_netText1.clear();
  g_netMachineName = m_name->text().left(kMaxFieldChars).toStdString();
  // A port outside 1..65535 or a period that is not a number keeps the value
  // in use; the operator is told of each, one box after the other.
  QStringList refused;
  // With port 8000 in use, typing 70000 keeps 8000 and queues a message that names 8000; the rest
  // of the settings is still saved.
  if (auto port = TypedNumber(m_port->text(), 1, 65535))
    g_netDataPort = *port;
  else
    refused << Text(kStrBadPort).arg(g_netDataPort);
  if (auto period = TypedNumber(m_period->text(), 0, 0x7FFFFFFF))
    g_netSyncPeriod = *period;
  else
    refused << Text(kStrBadPeriod).arg(g_netSyncPeriod);
  // The fields are written back from the values in use, so a refused entry is already replaced
  // when its box comes up.
  m_port->setText(QString::number(g_netDataPort));
  m_period->setText(QString::number(g_netSyncPeriod));
  for (const QString& text : refused) ShowRefusal(text);
  g_netHostIp = host.left(kMaxFieldChars).toStdString();
  m_ownIp = m_ip->text();
  m_mask = m_maskEdit->text();
  m_gateway = m_gatewayEdit->text();

  NetSettingsFile r;
  r.machineName = g_netMachineName;
  r.serverAddress = g_netHostIp;
  // No field of this dialog shows text2. It is carried over from the record last loaded or saved,
  // or a save would lose it.
  r.text2 = m_record.text2;
  r.dataPort = g_netDataPort;
  r.syncPeriodMs = g_netSyncPeriod;
  r.ownAddress = m_ownIp.left(kMaxFieldChars).toStdString();
  r.subnetMask = m_mask.left(kMaxFieldChars).toStdString();
  r.gateway = m_gateway.left(kMaxFieldChars).toStdString();
  r.addressMode = m_manual->isChecked() ? 0 : 1;
  // The file first, so that a disk that takes nothing leaves the registry
  // alone; a refused registry write puts the previous file back.
  std::vector<uint8_t> previous;
  // Read before the new file is written, since this is the only copy to go back to. hadFile picks
  // the way back: the old bytes are rewritten, or the file just made is deleted.
  const bool hadFile = plat::ReadWholeFile(GetNetDataPath(), &previous);
  // A failed store still returns true, because false is kept for a refused address. OnConnect
  // therefore goes on to the login.
  if (!WriteNetSettingsFile(GetNetDataPath(), r)) return true;
  const bool registryOk = WriteTcpIpRegistry(m_ownIp, m_mask, m_gateway);
  if (!registryOk || !SetMachineName(QString::fromStdString(g_netMachineName))) {
    if (hadFile)
      plat::WriteFileAtomic(GetNetDataPath(), previous);
    else
      plat::DeleteFile(GetNetDataPath());
    ShowMessage(QStringLiteral("Fail to set IP！"), 0);
    return true;
  }
  // Taken over only after the file and the registry have both accepted the values, so m_record
  // matches what is stored.
  m_record = r;
  // The restart is left out while OnConnect is saving, when the host gave no idle check, or when
  // the machine is not idle. The settings are stored all the same.
  if (m_connecting == 0 && m_host.idle && m_host.idle() && m_host.requestRestart) m_host.requestRestart();
  return true;
}

bool CDlgNetManage::WriteTcpIpRegistry(const QString& ip, const QString& mask, const QString& gateway) {
  // The mode is read from the radio button, 1 for automatic and 0 for manual, and written last as
  // EnableDHCP. The chain ends at the first refused write, and its false makes OnConfigure put the
  // file back.
  m_addressMode = m_auto->isChecked() ? 1 : 0;
  plat::Registry& reg = Registry();
  return reg.SetString(kTcpIpKey, "IpAddress", ip.toStdString()) &&
         reg.SetString(kTcpIpKey, "Subnetmask", mask.toStdString()) &&
         reg.SetString(kTcpIpKey, "DefaultGateway", gateway.toStdString()) &&
         reg.SetNumber(kTcpIpKey, "EnableDHCP", m_addressMode);
}

bool CDlgNetManage::SetMachineName(const QString& name) {
  return Registry().SetString(kIdentKey, "Name", name.toStdString());
}

void CDlgNetManage::OnConnect() {
  // Tells OnConfigure that a login follows, so that it does not ask for a restart. It must be back
  // at 0 afterwards, or later saves would not ask either.
  m_connecting = 1;
  const bool accepted = OnConfigure();
  if (accepted && m_host.startLogin) m_host.startLogin();
  m_connecting = 0;
}

void CDlgNetManage::OnDisconnect() { g_netClient.Close(); }
