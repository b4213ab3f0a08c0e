/*
 * Builds the main window, two tab pages and a status line working on one shared CServoToolApp, and
 * the icon and about box. The constructor creates the widgets and registers callbacks with the
 * app; OnInitDialog then adds the tabs, sets the texts and starts the status timer. After that the
 * timer drives the port check and status line, while tab changes switch between polling and
 * reading the parameters. The app is held by reference and must outlive the window.
 */
#include "servotool/servotooldlg.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

#include "servotool/monitorpage.h"
#include "servotool/parampage.h"

namespace {

using namespace servotext;

// The same ids are used in kAnchors and in the SetDlgItem calls, so both must change together.
enum : int { IDC_TAB = 1000, IDC_STATUS_LINE = 1001 };

constexpr std::array<QzAnchor, 2> kAnchors = {{
    {IDC_TAB, 3, 2, 336, 202, 6, 100},
    {IDC_STATUS_LINE, 3, 204, 336, 7, 6, 100},
}};

}  // namespace

QIcon AxituneIcon() {
  // A motor flange with its shaft and an encoder tick.
  QPixmap pm(64, 64);
  // A new pixmap has undefined content, so it is cleared before painting.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 60, 90), 3));
  p.setBrush(QColor(90, 130, 180));
  p.drawRoundedRect(6, 14, 40, 36, 6, 6);
  p.setBrush(QColor(200, 205, 210));
  p.drawRect(46, 27, 14, 10);
  p.setBrush(QColor(240, 180, 40));
  p.drawEllipse(QPoint(26, 32), 9, 9);
  p.setPen(QPen(QColor(40, 60, 90), 3));
  p.drawLine(26, 32, 26, 23);
  return QIcon(pm);
}

CAboutDlg::CAboutDlg(QWidget* parent) : CqzDialog(parent) {
  auto* icon = new QLabel(this);
  icon->setPixmap(AxituneIcon().pixmap(64, 64));
  auto* text = new QLabel(QStringLiteral("Axitune，1.0 版"), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(icon);
  row->addWidget(text);
  row->addStretch();
  auto* col = new QVBoxLayout(this);
  col->addStretch();
  col->addLayout(row);
  col->addWidget(buttons, 0, Qt::AlignHCenter);
  col->addStretch();
}

CServoToolDlg::CServoToolDlg(CServoToolApp& app, QWidget* parent) : CqzDialog(parent), m_app(app) {
  m_tab = new QTabWidget(this);
  SetDlgItem(IDC_TAB, m_tab);
  m_statusLine = new QLabel(this);
  SetDlgItem(IDC_STATUS_LINE, m_statusLine);
  m_pageMonitor = new CDlg1(app, m_tab);
  m_pageParams = new CDlg2(app, m_tab);
  m_statusTimer.setInterval(kStatusLineMs);
  // The port is checked first, so the status line shows the state found in the same tick.
  QObject::connect(&m_statusTimer, &QTimer::timeout, this, [this] {
    WatchPort();
    RefreshStatusLine();
  });
  // Messages of the transfers are boxes owned by this window.
  m_app.SetMessageSink(
      [this](const std::string& text) { QMessageBox::information(this, UiText(m_app.Text(kTitle)), UiText(text)); });
  // A transfer that failed has made values stale: they are grey before its
  // box is shown, not only after OK.
  m_app.SetBeforeMessage([this] {
    m_pageParams->FillParamGrid();
    m_pageMonitor->ShowStaleness();
  });
  // The about entry of the window's menu, reached with a right click.
  auto* about = new QAction(QStringLiteral("关于 Axitune(&A)..."), this);
  QObject::connect(about, &QAction::triggered, this, [this] { ShowAbout(); });
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

CServoToolDlg::~CServoToolDlg() {
  m_statusTimer.stop();
  // Both callbacks capture this window; left in place, a later message from the app would call
  // into a destroyed object.
  m_app.SetMessageSink(nullptr);
  m_app.SetBeforeMessage(nullptr);
}

void CServoToolDlg::SetupLayout() {
  SetDesignSize(341, 212);
  SetFullScreen(false);
  SetAnchorTable(kAnchors.data(), static_cast<int>(kAnchors.size()));
}

bool CServoToolDlg::OnInitDialog() {
  CqzDialog::OnInitDialog();
  setWindowIcon(AxituneIcon());
  setWindowState(windowState() | Qt::WindowMaximized);
  // The order matters: OnTabChange and WatchPort take index 0 for the monitor and 1 for the
  // parameters.
  m_tab->addTab(m_pageMonitor, UiText(m_app.Text(kTabMonitor)));
  m_tab->addTab(m_pageParams, UiText(m_app.Text(kTabParams)));
  m_pageMonitor->OnInitDialog();
  m_pageParams->OnInitDialog();
  m_tab->setCurrentIndex(0);
  // Connected only now because adding the first tab already emits currentChanged, which would run
  // OnTabChange during the setup.
  QObject::connect(m_tab, &QTabWidget::currentChanged, this, [this](int index) { OnTabChange(index); });
  setWindowTitle(UiText(m_app.Text(kTitle)));
  m_pageMonitor->DriveCaption()->setText(UiText(m_app.Text(kDriveCaption)));
  RefreshStatusLine();
  m_statusTimer.start();
  // A refused configuration is said once the window is up.
  if (m_app.m_config.GetDamage()) {
    // With this as context the call is dropped if the window goes first.
    QTimer::singleShot(0, this, [this] { m_app.ShowMessageText(m_app.m_config.DamageMessage()); });
  }
  return true;
}

void CServoToolDlg::WatchPort() {
  const CServoToolApp::PortEvent event = m_app.WatchPort();
  if (event == CServoToolApp::PortEvent::None) return;
  m_pageMonitor->SyncConnection();
  // After a reopen the values are read at once only if their tab is showing; otherwise OnTabChange
  // reads them when the user goes there. The grid is refilled in either case, after the read.
  if (event == CServoToolApp::PortEvent::Reopened && m_tab->currentIndex() == 1) m_app.ReadAllParams();
  m_pageParams->FillParamGrid();
}

void CServoToolDlg::OnTabChange(int index) {
  if (index == 0) {
    m_pageMonitor->StartPollTimer();
  } else if (index == 1) {
    // Stopped first: a poll must not run inside the message box of a read
    // that failed.
    m_pageMonitor->StopPollTimer();
    m_app.ReadAllParams();
    m_pageParams->FillParamGrid();
  }
}

void CServoToolDlg::RefreshStatusLine() {
  int text = kLineNotConnected;
  // The error flag counts only while connected, so a closed port shows as not connected even if
  // the flag is set.
  if (m_app.m_connected) text = m_app.m_commError ? kLineCommError : kLineConnected;
  m_statusLine->setText(UiText(m_app.Text(text)));
}

void CServoToolDlg::ShowAbout() {
  CAboutDlg about(this);
  // Called by hand before exec, which blocks here in its own event loop while the status timer
  // goes on ticking.
  about.OnInitDialog();
  about.exec();
}

void CServoToolDlg::keyPressEvent(QKeyEvent* event) {
  // Escape would end the program from anywhere in the window.
  if (event->key() == Qt::Key_Escape) {
    // QDialog's own handler would reject the dialog on Escape, so the key is consumed here and not
    // passed to the base class.
    event->accept();
    return;
  }
  CqzDialog::keyPressEvent(event);
}
