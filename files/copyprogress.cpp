/*
 * Runs a file copy on a worker and draws its progress on the UI thread. The two meet only in the
 * atomic m_fraction, which Copy stores and Tick reads, so the worker touches no widget. Begin
 * comes before the ticks and Hide ends the display.
 */
#include "files/copyprogress.h"

#include <QLabel>
#include <QProgressBar>
#include <initializer_list>

#include "common/langstr.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"

void CCopyProgress::Create(QWidget* parent, int barId, int percentId, int infoId) {
  bar = new QProgressBar(parent);
  plat::SetDlgCtrlID(bar, barId);
  // Steps are hundredths of a percent, so 100 is 1 %.
  bar->setRange(0, 10000);
  bar->setTextVisible(false);
  percent = new QLabel(QStringLiteral("0%"), parent);
  plat::SetDlgCtrlID(percent, percentId);
  info = new QLabel(parent);
  plat::SetDlgCtrlID(info, infoId);
  for (QWidget* w : std::initializer_list<QWidget*>{bar, percent, info}) w->hide();
}

void CCopyProgress::Begin() {
  // A delayed end compares this count with the one it saved and skips a newer copy.
  ++m_round;
  bar->setValue(100);
  m_pos = 0;
  m_fraction = 0.0;
  percent->setText(QStringLiteral("1%"));
  for (QWidget* w : std::initializer_list<QWidget*>{info, percent, bar}) w->show();
}

void CCopyProgress::Hide() {
  for (QWidget* w : std::initializer_list<QWidget*>{info, percent, bar}) w->hide();
  bar->setValue(0);
  m_fraction = 0.0;
  m_pos = 0;
  info->clear();
  percent->clear();
}

void CCopyProgress::ShowRoute(const std::string& source, const std::string& target) {
  auto text = [](int id) { return QString::fromStdString(LangStr(id)); };
  info->setText(text(40953) + QString::fromStdString(source) + text(40954) + QString::fromStdString(target));
}

bool CCopyProgress::Copy(const std::string& source, const std::string& target, bool replace,
                         const std::atomic<bool>& goOn, const plat::CommitGate& gate) {
  std::atomic<bool> cancel{!goOn};
  plat::CopyProgress progress;
  progress.cancel = &cancel;
  progress.commit = gate;
  progress.readThroughLink = false;  // a row that is a link is never copied through
  progress.onProgress = [&](uint64_t done, uint64_t total) {
    // An empty file has total 0; it counts as complete, which also avoids dividing by zero.
    m_fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    // A stop request takes effect here, at the next progress call.
    cancel = !goOn;
  };
  return plat::CopyFile(source, target, !replace, progress);
}

bool CCopyProgress::Tick(bool active) {
  const double fraction = m_fraction;
  m_pos = static_cast<int>(fraction * 10000.0);
  // Keeps Begin's 1 % until the copy passes it; 0.375 then gives 3750 and "37%".
  if (m_pos <= 100) return false;
  bar->setValue(m_pos);
  percent->setText(QString::number(static_cast<int>(fraction * 100.0)) + QStringLiteral("%"));
  return m_pos >= 10000 || !active;
}
