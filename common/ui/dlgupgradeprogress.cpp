/*
 * Polls progress counters that other threads write and turns them into texts and a bar. The
 * constructor hooks the timer message, OnInitDialog places the controls and starts the timer, and
 * OnTimer does the rest on the UI thread, so a worker need not touch a widget. Each stage has a
 * flag, so its text is fitted and set once and not at every tick. The counters are only read here:
 * whoever starts a copy sets them and the mode before the dialog opens.
 */
#include "common/ui/dlgupgradeprogress.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"

std::atomic<int> g_upgradeProgress{0};
std::atomic<int> g_upgradeMode{1};
std::atomic<int> g_logoProgress{0};

namespace {

constexpr int kTextPixels = 19;

using lang::Text;

using plat::Ctrl;

}  // namespace

CDlgUpgradeProgress::CDlgUpgradeProgress(QWidget* parent) : CDialog(parent) {
  m_text = Ctrl(new QLabel(QStringLiteral("正在升级程序......"), this), 1311);
  m_text->setAlignment(Qt::AlignCenter);
  m_text->setWordWrap(true);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(kTextPixels);
  m_text->setFont(font);
  m_bar = Ctrl(new QProgressBar(this), 1310);
  m_bar->setRange(0, 50);
  m_bar->setTextVisible(false);
  m_picture = Ctrl(new QLabel(this), 1388);
  m_picture->setPixmap(QPixmap::fromImage(plat::LoadBitmap(200)));
  Msg().OnMessage(WM_TIMER, [this](WPARAM, LPARAM) {
    OnTimer();
    return 0;
  });
}

bool CDlgUpgradeProgress::OnInitDialog() {
  setFixedSize(DlgUnits(0, 0, 269, 51).size() + QSize(0, CaptionHeight()));
  setWindowTitle(Text(40505));
  m_picture->setGeometry(DlgUnits(6, 8, 24, 24));
  m_text->setGeometry(DlgUnits(34, 4, 229, 26));
  m_bar->setGeometry(DlgUnits(34, 34, 229, 10));
  // Comes after the geometry, because SetText fits the font to the label's final width and height.
  SetText(Text(g_upgradeMode == 1 ? 40790 : 40811));
  Msg().SetTimer(1, 10);
  return true;
}

QBrush CDlgUpgradeProgress::OnCtlColor(QWidget* ctrl, int ctlType) {
  if (ctrl == m_text) {
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    m_text->setPalette(pal);
  }
  return CDialog::OnCtlColor(ctrl, ctlType);
}

void CDlgUpgradeProgress::SetText(const QString& text) {
  // The 19-pixel font, or a smaller one where a long translation would
  // need a third line in the text's two.
  QFont font = m_text->font();
  font.setPixelSize(kTextPixels);
  m_text->setFont(font);
  m_text->setText(text);
  while (font.pixelSize() > 12 && m_text->heightForWidth(m_text->width()) > m_text->height()) {
    font.setPixelSize(font.pixelSize() - 1);
    m_text->setFont(font);
  }
}

void CDlgUpgradeProgress::keyPressEvent(QKeyEvent* e) { e->accept(); }

void CDlgUpgradeProgress::closeEvent(QCloseEvent* e) {
  // Only the end of a logo copy closes it.
  if (!m_closeRequested)
    e->ignore();
  else
    CDialog::closeEvent(e);
}

void CDlgUpgradeProgress::OnTimer() {
  if (g_upgradeMode == 0) {
    m_bar->setValue(std::clamp(g_logoProgress.load() / 2, 0, 50));
    if (m_closeRequested) {
      Msg().KillTimer(1);
      EndDialog(IDOK);
    }
    return;
  }
  // One read per tick, so that the tests below judge the same value while the worker goes on
  // writing.
  const int p = g_upgradeProgress;
  // Tested first, since 555 would otherwise pass for a value of the writing stage.
  if (p == kUpgradeFailed) {
    if (!m_failedShown) SetText(Text(40292) + Text(40290));
    m_failedShown = true;
    return;
  }
  if (p < 50) {
    if (!m_copyingShown) SetText(Text(40624));
    m_copyingShown = true;
    // Each stage fills the 0..50 bar once: 30 shows 30, 46 to 49 show it full, and in the other
    // branch 75 shows 25.
    m_bar->setValue(p <= 45 ? p : 50);
  } else {
    if (!m_writingShown && p < 100) SetText(Text(40625));
    m_writingShown = true;
    m_bar->setValue(p - 50);
  }
  if (p == 100 && !m_finishedShown) {
    // The flag is set and the timer stopped before the callback, so a callback that runs an event
    // loop is not entered again.
    m_finishedShown = true;
    Msg().KillTimer(1);
    if (m_onUpgraded) m_onUpgraded();
    SetText(Text(40812));
  }
}
