#pragma once
// The servo tool's main window: the monitor and parameter pages on two
// tabs and the status line, and its about box.

#include <QTimer>

#include "servotool/scalingdialog.h"
#include "servotool/servoapp.h"

class CDlg1;
class CDlg2;
class QLabel;
class QTabWidget;

// The tool's icon, drawn for this project.
QIcon AxituneIcon();

class CAboutDlg : public CqzDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

class CServoToolDlg : public CqzDialog {
 public:
  static constexpr int kStatusLineMs = 500;

  explicit CServoToolDlg(CServoToolApp& app, QWidget* parent = nullptr);
  ~CServoToolDlg() override;

  bool OnInitDialog() override;
  void OnTabChange(int index);
  void RefreshStatusLine();
  // The port check of the status timer: a lost port is dropped, one lost
  // under a stable name is opened again when it is back.
  void WatchPort();
  void ShowAbout();

  CDlg1* MonitorPage() const { return m_pageMonitor; }
  CDlg2* ParamPage() const { return m_pageParams; }
  QTabWidget* Tabs() const { return m_tab; }
  QLabel* StatusLine() const { return m_statusLine; }

 protected:
  void SetupLayout() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CServoToolApp& m_app;
  QTabWidget* m_tab = nullptr;
  QLabel* m_statusLine = nullptr;
  CDlg1* m_pageMonitor = nullptr;
  CDlg2* m_pageParams = nullptr;
  QTimer m_statusTimer;
};
