#pragma once
// The monitor page: serial settings and the connect button, the live status
// values of the drive, the current alarm in words and the digital I/O.

#include <QTimer>

#include <array>
#include <cstdint>
#include <vector>

#include "servotool/numbergrid.h"
#include "servotool/scalingdialog.h"
#include "servotool/servoapp.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CDlg1 : public CqzDialog {
 public:
  static constexpr int kIoBoxes = 20;  // boxes per group
  static constexpr int kPollMs = 250;
  static constexpr int kAlarmWord = 10;  // register 0x080A

  CDlg1(CServoToolApp& app, QWidget* parent = nullptr);
  ~CDlg1() override;

  bool OnInitDialog() override;
  void OnConnect();
  void StartPollTimer();
  void StopPollTimer();
  bool PollTimerRunning() const { return m_timerRunning; }
  void OnTimer();

  void BuildStatusGrid();
  void UpdateStatusValues();
  bool FindChangedStatusWord();
  void ShowAlarmText();
  void SetupIoBoxes();
  void UpdateIoBoxes();
  // The connect button's caption and the grey of values no poll confirms,
  // after the connection changed under the page (a lost or reopened port).
  void SyncConnection();
  void ShowStaleness();

  CMyGridCtrl* StatusGrid() const { return m_grid; }
  QComboBox* PortCombo() const { return m_port; }
  QComboBox* BaudCombo() const { return m_baud; }
  QComboBox* StationCombo() const { return m_station; }
  QPushButton* ConnectButton() const { return m_connect; }
  QPlainTextEdit* AlarmEdit() const { return m_alarm; }
  QLabel* DriveCaption() const { return m_caption; }
  QCheckBox* InputBox(int i) const { return m_inputBoxes[static_cast<size_t>(i)]; }
  QCheckBox* OutputBox(int i) const { return m_outputBoxes[static_cast<size_t>(i)]; }

 protected:
  void SetupLayout() override;
  void OnSize(int cx, int cy) override;

 private:
  void CreateControls();
  void SelectSavedPort();
  QString StatusValue(int record) const;
  void WriteStatusRow(int r);

  CServoToolApp& m_app;
  CMyGridCtrl* m_grid = nullptr;
  QComboBox* m_baud = nullptr;
  QComboBox* m_port = nullptr;
  QComboBox* m_station = nullptr;
  bool m_gridBuilt = false;
  bool m_timerRunning = false;
  std::array<uint16_t, CServoToolApp::kStatusWords> m_statusCache{};
  uint16_t m_lastAlarm = 0xFFFF;
  uint16_t m_inputCount = 0;
  std::vector<uint8_t> m_inputBits;
  uint16_t m_outputCount = 0;
  std::vector<uint8_t> m_outputBits;

  QPushButton* m_connect = nullptr;
  QPlainTextEdit* m_alarm = nullptr;
  QLabel* m_caption = nullptr;
  std::array<QCheckBox*, kIoBoxes> m_inputBoxes{};
  std::array<QCheckBox*, kIoBoxes> m_outputBoxes{};
  QTimer m_pollTimer;
};

// UTF-8 text of the configuration as a window shows it (line breaks as LF).
QString UiText(const std::string& utf8);
