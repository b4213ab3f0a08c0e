#pragma once
// Dialog 291, the network settings: the machine name, the host's address,
// data port and report period, the controller's own addressing (automatic or
// manual address, mask and gateway), connect and disconnect, and the link
// and login state with the machine number the host gave. The settings go to
// "mac_netdata.ini" and to the program's registry store; they never change
// this computer's network configuration.

#include <QString>
#include <functional>
#include <optional>

#include "common/ui/dlgcom.h"
#include "control/statefiles.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class IStatusFrame;
namespace plat {
class Registry;
}

// What the dialog needs of the frame.
struct NetManageHost {
  std::function<void()> startLogin;      // clear the attempt mark and start a login
  std::function<bool()> idle;            // the machine is idle: a restart may be asked for
  std::function<void()> requestRestart;  // the frame's restart request (it asks first)
  IStatusFrame* status = nullptr;        // the status line
  plat::Registry* registry = nullptr;    // null: the program's store
};

inline constexpr int kNetManageTemplate = 291;
inline constexpr char kTcpIpKey[] = "Comm\\PCI\\R60401\\Parms\\TcpIp";
inline constexpr char kIdentKey[] = "Ident";

class CDlgNetManage : public CDlgCom {
 public:
  CDlgNetManage(QWidget* parent, NetManageHost host);
  ~CDlgNetManage() override;

  bool OnInitDialog() override;
  void OnTimer();
  // Saves the settings; false when a typed address was refused (nothing is
  // stored then and the typed texts stay for correction).
  bool OnConfigure();
  void OnConnect();
  void OnDisconnect();
  void OnAutoIp();
  void OnManualIp();
  // Reads "mac_netdata.ini" into the settings in use; a missing file
  // changes nothing.
  void LoadSettings();
  bool WriteTcpIpRegistry(const QString& ip, const QString& mask, const QString& gateway);
  bool SetMachineName(const QString& name);

  // The title bar does not drag this dialog; its close box closes it like
  // any other dialog, keeping the stored settings and the link as they are
  // (the one way out that asks for no restart).
  void OnLButtonDown(UINT flags, const QPoint& point) override;

 private:
  void Layout();
  void ShowMessage(const QString& text, int kind);
  // A typed value refused: told in a message box over the dialog.
  void ShowRefusal(const QString& text);
  // A typed number: its value when it is digits only within [low, high].
  static std::optional<uint32_t> TypedNumber(const QString& text, uint32_t low, uint32_t high);
  plat::Registry& Registry() const;

  NetManageHost m_host;
  QString m_ownIp, m_mask, m_gateway;
  NetSettingsFile m_record;
  std::optional<int> m_shownMachineNo;
  int m_connecting = 0;
  uint32_t m_addressMode = 0;

  QLabel* m_state;
  QLineEdit *m_machineNo, *m_name, *m_port, *m_hostIp, *m_period, *m_ip, *m_maskEdit, *m_gatewayEdit;
  QRadioButton *m_auto, *m_manual;
  QGroupBox* m_group;
  QPushButton *m_configure, *m_connect, *m_disconnect;
};
