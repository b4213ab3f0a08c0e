/*
 * Shows a drive's live state beside the controls that open the link: a grid of status values, the
 * alarm text and boxes for input and output bits. The application object holds the connection, the
 * configuration and the polled words; OnInitDialog fills the controls from it and then starts the
 * timer. While connected, a tick polls through that object, updates the views and arms the next
 * tick. Grid rows, boxes and bits are tied to configuration rows by position. SyncConnection
 * brings the button, the choices and the greying in line with the link.
 */
#include "servotool/monitorpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

#include "platform/system/serialports.h"
#include "servotool/pagelogic.h"

// Turns CR LF pairs into single line feeds; a lone CR or LF passes through unchanged.
QString UiText(const std::string& utf8) {
  return QString::fromStdString(utf8).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

namespace {

using namespace servotext;

// A check box that shows a bit of the drive: a click does not change it.
class CIndicatorBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  // With no point counted as a hit, mouse clicks cannot toggle the box, while setChecked from code
  // still works.
  bool hitButton(const QPoint&) const override { return false; }
};

enum : int {
  IDC_COMM_GROUP = 1100,
  IDC_BAUD_LABEL = 1101,
  IDC_BAUD = 1102,
  IDC_PORT_LABEL = 1103,
  IDC_PORT = 1104,
  IDC_STATION_LABEL = 1105,
  IDC_STATION = 1106,
  IDC_CONNECT = 1107,
  IDC_STATE_GROUP = 1108,
  IDC_STATUS_GRID = 1109,
  IDC_ALARM = 1110,
  IDC_CAPTION = 1111,
  IDC_IO_GROUP = 1112,
  IDC_INPUT_GROUP = 1113,
  // The boxes take consecutive ids from here, 1114 to 1133 for 20 inputs, then 1135 to 1154 for
  // the outputs; a larger kIoBoxes would run into the ids that follow.
  IDC_INPUT0 = 1114,
  IDC_OUTPUT_GROUP = 1134,
  IDC_OUTPUT0 = 1135,
  IDC_TEST1 = 1155,
  IDC_TEST2 = 1156,
};

constexpr int kDesignWidth = 424;
constexpr int kDesignHeight = 292;
// 15 fixed controls, 20 input and 20 output boxes and 2 buttons make 57.
constexpr int kAnchorCount = 57;

constexpr std::array<QzAnchor, kAnchorCount> MakeAnchors() {
  std::array<QzAnchor, kAnchorCount> a{};
  int n = 0;
  auto add = [&](int id, int x, int y, int w, int h) { a[static_cast<size_t>(n++)] = {id, x, y, w, h, 6, 100}; };
  add(IDC_COMM_GROUP, 3, 3, 245, 58);
  add(IDC_PORT_LABEL, 10, 18, 42, 12);
  add(IDC_PORT, 54, 16, 188, 14);
  add(IDC_BAUD_LABEL, 10, 40, 42, 12);
  add(IDC_BAUD, 54, 38, 70, 14);
  add(IDC_STATION_LABEL, 130, 40, 22, 12);
  add(IDC_STATION, 154, 38, 40, 14);
  add(IDC_CONNECT, 200, 37, 42, 16);
  add(IDC_CAPTION, 253, 8, 168, 58);
  add(IDC_STATE_GROUP, 3, 64, 212, 225);
  add(IDC_STATUS_GRID, 8, 76, 202, 150);
  add(IDC_ALARM, 8, 230, 202, 55);
  add(IDC_IO_GROUP, 219, 64, 206, 225);
  add(IDC_INPUT_GROUP, 226, 78, 197, 84);
  add(IDC_OUTPUT_GROUP, 226, 169, 197, 84);
  for (int i = 0; i < CDlg1::kIoBoxes; ++i) {
    // Four boxes to a row, 48 units apart, rows 14 apart: box 5 is column 1 of row 1, so x = 231 +
    // 48 = 279 and y = 90 + 14 = 104. The last, box 19, ends at y = 158, inside its group, which
    // ends at 162.
    add(IDC_INPUT0 + i, 231 + (i % 4) * 48, 90 + (i / 4) * 14, 46, 12);
    add(IDC_OUTPUT0 + i, 231 + (i % 4) * 48, 181 + (i / 4) * 14, 46, 12);
  }
  add(IDC_TEST1, 226, 262, 60, 16);
  add(IDC_TEST2, 292, 262, 60, 16);
  return a;
}

constexpr std::array<QzAnchor, kAnchorCount> kAnchors = MakeAnchors();
// Too few entries leave the last slot zeroed and fail this check; too many index past the array,
// which a constant expression may not do.
static_assert(kAnchors[kAnchorCount - 1].id == IDC_TEST2, "every control has its anchor");

// Draw flags of the grids' header and data cells.
constexpr unsigned kHeaderFormat = CGridCtrl::DT_CENTER | CGridCtrl::DT_WORDBREAK;
constexpr unsigned kCellFormat =
    CGridCtrl::DT_CENTER | CGridCtrl::DT_VCENTER | CGridCtrl::DT_SINGLELINE | CGridCtrl::DT_END_ELLIPSIS;
// Values kept from the last poll that worked.
constexpr COLORREF kStaleText = 0x808080;

}  // namespace

CDlg1::CDlg1(CServoToolApp& app, QWidget* parent) : CqzDialog(parent), m_app(app) {
  // A dialog is a top-level window by default; this flag makes it an ordinary child widget of its
  // parent.
  setWindowFlags(Qt::Widget);
  CreateControls();
  // Fires once per start, and OnTimer arms it again after its work, so slow polls cannot pile up.
  m_pollTimer.setSingleShot(true);
  QObject::connect(&m_pollTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CDlg1::~CDlg1() { StopPollTimer(); }

void CDlg1::CreateControls() {
  auto group = [this](int id, const QString& text) {
    auto* g = new QGroupBox(text, this);
    SetDlgItem(id, g);
  };
  auto label = [this](int id, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetDlgItem(id, l);
  };
  // Group boxes first: the controls inside them lie above them.
  group(IDC_COMM_GROUP, QStringLiteral("通讯管理"));
  group(IDC_STATE_GROUP, QStringLiteral("系统状态"));
  group(IDC_IO_GROUP, QStringLiteral("IO状态"));
  group(IDC_INPUT_GROUP, QStringLiteral("输入检测"));
  group(IDC_OUTPUT_GROUP, QStringLiteral("输出检测"));
  label(IDC_BAUD_LABEL, QStringLiteral("波特率选择"));
  label(IDC_PORT_LABEL, QStringLiteral("端口选择"));
  label(IDC_STATION_LABEL, QStringLiteral("站号"));

  m_baud = new QComboBox(this);
  // The position in this list, not the rate's text, goes to Connect and is restored from
  // m_baudIndex, so the order matters.
  for (const char* b : {"4800 bps", "9600 bps", "19200 bps", "38400 bps", "57600 bps", "115200 bps"})
    m_baud->addItem(QString::fromLatin1(b));
  SetDlgItem(IDC_BAUD, m_baud);
  // The ports found on this machine; a device path may also be typed.
  m_port = new QComboBox(this);
  m_port->setEditable(true);
  // Pressing Enter on a typed path must not add it to the list of ports found.
  m_port->setInsertPolicy(QComboBox::NoInsert);
  SetDlgItem(IDC_PORT, m_port);
  m_station = new QComboBox(this);
  for (int i = 1; i <= ServoSettings::kStationChoices; ++i) m_station->addItem(QString::number(i));
  SetDlgItem(IDC_STATION, m_station);

  m_connect = new QPushButton(this);
  // Otherwise Enter in another field of the dialog could press this button.
  m_connect->setAutoDefault(false);
  QObject::connect(m_connect, &QPushButton::clicked, this, [this] { OnConnect(); });
  SetDlgItem(IDC_CONNECT, m_connect);

  m_grid = new CMyGridCtrl(this);
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetDlgItem(IDC_STATUS_GRID, m_grid);
  m_alarm = new QPlainTextEdit(this);
  m_alarm->setReadOnly(true);
  m_alarm->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_alarm->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetDlgItem(IDC_ALARM, m_alarm);
  m_caption = new QLabel(this);
  m_caption->setWordWrap(true);
  m_caption->setAlignment(Qt::AlignCenter);
  SetDlgItem(IDC_CAPTION, m_caption);

  for (int i = 0; i < kIoBoxes; ++i) {
    for (bool input : {true, false}) {
      auto* box = new CIndicatorBox(QStringLiteral("%1%2").arg(input ? 'X' : 'Y').arg(i), this);
      // Without keyboard focus the space bar cannot toggle the box either.
      box->setFocusPolicy(Qt::NoFocus);
      box->hide();
      (input ? m_inputBoxes : m_outputBoxes)[static_cast<size_t>(i)] = box;
      SetDlgItem((input ? IDC_INPUT0 : IDC_OUTPUT0) + i, box);
    }
  }
  for (auto [id, text] : {std::pair{IDC_TEST1, "测试一"}, std::pair{IDC_TEST2, "测试二"}}) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setAutoDefault(false);
    SetDlgItem(id, b);
  }
}

void CDlg1::SetupLayout() {
  SetDesignSize(kDesignWidth, kDesignHeight);
  SetFullScreen(false);
  // The table is passed by address; kAnchors has static storage, so the pointer outlives the page.
  SetAnchorTable(kAnchors.data(), kAnchorCount);
}

// The timer starts last: a tick needs the grid built and the bit buffers sized by SetupIoBoxes.
bool CDlg1::OnInitDialog() {
  CqzDialog::OnInitDialog();
  m_connect->setText(UiText(m_app.Text(m_app.m_connected ? kDisconnect : kConnect)));
  BuildStatusGrid();
  SetupIoBoxes();
  ShowAlarmText();
  m_baud->setCurrentIndex(m_app.m_baudIndex);
  SelectSavedPort();
  m_station->setCurrentIndex(m_app.m_stationIndex);
  StartPollTimer();
  return true;
}

void CDlg1::SelectSavedPort() {
  m_port->clear();
  for (const std::string& p : plat::ListSerialPorts(m_app.m_portPath)) m_port->addItem(QString::fromStdString(p));
  const QString saved = QString::fromStdString(m_app.m_portPath);
  int index = saved.isEmpty() ? -1 : m_port->findText(saved);
  // The saved index counts only when no path was saved, and only if it is within the list: index 2
  // with two ports is refused, and the first port is taken below.
  if (index < 0 && saved.isEmpty() && m_app.m_portIndex < m_port->count()) index = m_app.m_portIndex;
  if (index >= 0) {
    m_port->setCurrentIndex(index);
  } else if (!saved.isEmpty()) {
    // A device that is not there now (an adapter unplugged) stays chosen, so
    // that connecting says what is wrong instead of opening another port.
    m_port->setCurrentIndex(-1);
    m_port->setEditText(saved);
  } else if (m_port->count() > 0) {
    m_port->setCurrentIndex(0);
  }
}

void CDlg1::OnSize(int cx, int cy) {
  CqzDialog::OnSize(cx, cy);
  // A resize can arrive before OnInitDialog has built the grid; until then there is nothing to lay
  // out again.
  if (m_gridBuilt) BuildStatusGrid();
}

void CDlg1::OnConnect() {
  if (!m_app.m_connected) {
    const QString device = m_port->currentText().trimmed();
    // A typed path missing from the list gives -1, stored as 0. SelectSavedPort goes by the path
    // first, so that 0 does not pick a port while a path is saved.
    m_app.m_portIndex = std::max(0, m_port->findText(device));
    if (!m_app.Connect(device.toStdString(), m_baud->currentIndex(), m_station->currentIndex())) {
      // Say which port failed and why (missing, busy, no permission).
      m_app.ShowMessageText(m_app.Text(kLineNotConnected) + "\n" + device.toStdString() + ": " + m_app.LastError());
    }
  } else {
    m_app.Disconnect();
  }
  SyncConnection();
}

void CDlg1::SyncConnection() {
  m_connect->setText(UiText(m_app.Text(m_app.m_connected ? kDisconnect : kConnect)));
  // A port opened again by itself is opened under its stable name.
  const QString device = QString::fromStdString(m_app.m_portPath);
  // This runs on each connected tick, so the field is rewritten only when its text differs.
  if (m_app.m_connected && m_port->currentText() != device) m_port->setEditText(device);
  // The drive shown is the one on the port, rate and station connected: a
  // choice changed under a live link would name another.
  const bool free = !m_app.m_connected;
  for (QComboBox* choice : {m_port, m_baud, m_station}) choice->setEnabled(free);
  ShowStaleness();
}

void CDlg1::ShowStaleness() {
  const bool stale = m_app.StatusStale();
  // Row 0 is the header; column 1 holds the value, the only cell of a row that can go stale.
  for (int r = 1; r < m_grid->GetRowCount(); ++r)
    m_grid->SetItemFgColour(r, 1, stale ? kStaleText : CGridCtrl::CLR_DEFAULT);
  m_grid->Refresh();
  // A disabled box is drawn grey and keeps its tick.
  for (int i = 0; i < kIoBoxes; ++i) {
    InputBox(i)->setEnabled(!stale);
    OutputBox(i)->setEnabled(!stale);
  }
  // The alarm word is no alarm until a drive has said so.
  m_alarm->setEnabled(!stale && m_app.StatusWordRead(kAlarmWord));
}

// m_timerRunning means that polling is wanted, not that the timer is armed: during a tick the
// single-shot timer is idle while the flag stays true.
void CDlg1::StartPollTimer() {
  if (m_timerRunning) return;
  m_pollTimer.start(kPollMs);
  m_timerRunning = true;
}

// Clearing the flag also works from within a tick, as OnTimer checks it before arming the timer
// again.
void CDlg1::StopPollTimer() {
  if (!m_timerRunning) return;
  m_pollTimer.stop();
  m_timerRunning = false;
}

void CDlg1::OnTimer() {
  m_pollTimer.stop();
  if (m_app.m_connected) {
    if (m_app.PollStatus()) {
      UpdateStatusValues();
      ShowAlarmText();
      // The same limit sizes the buffers in SetupIoBoxes, so the counts passed to ReadIoBits match
      // them.
      const int nIn = std::min<int>(m_inputCount, kIoBoxes);
      const int nOut = std::min<int>(m_outputCount, kIoBoxes);
      if (nIn > 0 && nOut > 0 && m_app.ReadIoBits(m_inputBits.data(), nIn, m_outputBits.data(), nOut))
        UpdateIoBoxes();
    }
    // A poll that found the port gone has disconnected the tool.
    SyncConnection();
  } else if (m_gridBuilt) {
    UpdateStatusValues();
    ShowAlarmText();
    // After a lost port the boxes keep their last state, greyed.
    if (!m_app.PortLost()) UpdateIoBoxes();
  }
  // Counted from the end of the work, so the period is kPollMs plus the time the poll took.
  if (m_timerRunning) m_pollTimer.start(kPollMs);
}

QString CDlg1::StatusValue(int record) const {
  if (!m_app.m_connected) return UiText(m_app.Text(kNotAvailable));
  const CDefineCfg& cfg = m_app.m_config;
  // A word never read has no value to show, not even 0 (a 32-bit value
  // needs both of its words).
  const int64_t k = DecimalValue64(cfg.GetServoStateField(record, 1)) - CServoToolApp::kStatusBase;
  const std::string type = cfg.GetServoStateField(record, 0);
  const bool wide = type == "INT32S" || type == "UINT32S";
  // Field 1 less kStatusBase is the word's index. A 32-bit value at index 3 needs words 3 and 4
  // read; the k + 1 test keeps the second lookup inside the table. An index outside the table
  // skips this check and is left to StatusValueText.
  if (k >= 0 && k < CServoToolApp::kStatusWords &&
      (!m_app.StatusWordRead(static_cast<int>(k)) ||
       (wide && k + 1 < CServoToolApp::kStatusWords && !m_app.StatusWordRead(static_cast<int>(k) + 1))))
    return UiText(m_app.Text(kNotAvailable));
  return UiText(StatusValueText(cfg.GetServoStateField(record, 0), cfg.GetServoStateField(record, 1),
                                ParseScaleFactor(cfg.GetServoStateField(record, 3)), m_app.m_statusWords,
                                m_app.Text(kNotAvailable)));
}

void CDlg1::BuildStatusGrid() {
  const CDefineCfg& cfg = m_app.m_config;
  const int s = cfg.GetServoStateCount();
  // One row more than there are records, for the header: grid row r shows record r - 1, and an
  // empty list leaves the header alone.
  m_grid->SetUpTable(s + 1, 3, 2);
  for (int c = 0; c < 3; ++c) {
    m_grid->SetItemBkColour(0, c);
    m_grid->SetItemFormat(0, c, kHeaderFormat);
    m_grid->SetItemText(0, c, UiText(m_app.Text(kStatusHeader + c)));
  }
  for (int r = 1; r <= s; ++r) WriteStatusRow(r);
  m_gridBuilt = true;
  ShowStaleness();
}

void CDlg1::WriteStatusRow(int r) {
  const CDefineCfg& cfg = m_app.m_config;
  for (int c = 0; c < 3; ++c) {
    m_grid->SetItemBkColour(r, c);
    m_grid->SetItemFormat(r, c, kCellFormat);
  }
  m_grid->SetItemText(r, 0, UiText(cfg.GetServoStateField(r - 1, 2)));
  m_grid->SetItemText(r, 1, StatusValue(r - 1));
  m_grid->SetItemText(r, 2, UiText(cfg.GetServoStateField(r - 1, 4)));
}

bool CDlg1::FindChangedStatusWord() {
  for (size_t k = 0; k < m_statusCache.size(); ++k) {
    if (m_statusCache[k] != m_app.m_statusWords[k]) {
      m_statusCache[k] = m_app.m_statusWords[k];
      return true;
    }
  }
  return false;
}

void CDlg1::UpdateStatusValues() {
  if (!FindChangedStatusWord()) return;
  for (int r = 1; r <= m_app.m_config.GetServoStateCount(); ++r) WriteStatusRow(r);
  m_grid->Refresh();
}

void CDlg1::ShowAlarmText() {
  const uint16_t code = m_app.m_statusWords[kAlarmWord];
  // Setting the text again would send a reader who has scrolled down back to the top, so an
  // unchanged code is left alone.
  if (code == m_lastAlarm) return;
  m_alarm->setPlainText(UiText(BuildAlarmText(m_app.m_config, code)));
  m_lastAlarm = code;
}

void CDlg1::SetupIoBoxes() {
  const CDefineCfg& cfg = m_app.m_config;
  // Clamped before narrowing: 65536 rows would otherwise wrap to 0 in 16 bits.
  m_inputCount = static_cast<uint16_t>(std::min(cfg.GetIoInputCount(), 0xFFFF));
  m_outputCount = static_cast<uint16_t>(std::min(cfg.GetIoOutputCount(), 0xFFFF));
  for (int i = 0; i < kIoBoxes; ++i) {
    // Rows past the end get an empty name here, because the getter would answer with a fallback
    // text and the box would show it. A row with an empty name hides its box but keeps its bit
    // position.
    const QString in = i < m_inputCount ? UiText(cfg.GetIoInputField(i, 1)) : QString();
    const QString out = i < m_outputCount ? UiText(cfg.GetIoOutputField(i, 1)) : QString();
    InputBox(i)->setText(in);
    InputBox(i)->setVisible(!in.isEmpty());
    OutputBox(i)->setText(out);
    OutputBox(i)->setVisible(!out.isEmpty());
  }
  // Only the bits that have boxes are read.
  m_inputBits.assign(std::min<size_t>(m_inputCount, kIoBoxes), 0);
  m_outputBits.assign(std::min<size_t>(m_outputCount, kIoBoxes), 0);
}

void CDlg1::UpdateIoBoxes() {
  const CDefineCfg& cfg = m_app.m_config;
  // Cleared buffers hold 0, which would tick each box whose level is 0 with no drive connected;
  // this flag keeps them unticked.
  const bool connected = m_app.m_connected != 0;
  for (size_t i = 0; i < m_inputBits.size(); ++i) {
    // Field 2 is the bit value that ticks the box: with "0" there, a bit read as 0 shows a tick
    // and a 1 clears it. A field without digits reads as 0.
    const int level = DecimalValue(cfg.GetIoInputField(static_cast<int>(i), 2));
    InputBox(static_cast<int>(i))->setChecked(connected && m_inputBits[i] == level);
  }
  for (size_t i = 0; i < m_outputBits.size(); ++i) {
    const int level = DecimalValue(cfg.GetIoOutputField(static_cast<int>(i), 2));
    OutputBox(static_cast<int>(i))->setChecked(connected && m_outputBits[i] == level);
  }
}
