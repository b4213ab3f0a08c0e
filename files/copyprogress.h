#pragma once
// The copy display that the program-file page and the U-disk page share:
// the "from ... to ..." line, the progress bar and its percentage. A copy
// on a worker feeds the fraction; the page's 100 ms timer draws it.

#include <QString>
#include <atomic>
#include <string>

#include "platform/system/files.h"

class QLabel;
class QProgressBar;
class QWidget;

class CCopyProgress {
 public:
  // Makes the three controls, hidden, on `parent` with their control ids.
  void Create(QWidget* parent, int barId, int percentId, int infoId);

  // UI thread: a new copy starts, shown at 1 %.
  void Begin();
  // UI thread: the display goes.
  void Hide();
  // UI thread: names what is copied where.
  void ShowRoute(const std::string& source, const std::string& target);
  // Worker: copies `source` to `target` (an existing target is replaced only
  // with `replace`, and only once the copy is whole), feeding the fraction;
  // cancelled as soon as `goOn` turns false.
  bool Copy(const std::string& source, const std::string& target, bool replace, const std::atomic<bool>& goOn,
            const plat::CommitGate& gate = {});
  // UI thread, at each timer tick: draws the fraction. True when the display
  // is done (100 % reached, or the copy is no longer `active`).
  bool Tick(bool active);
  // Counts Begin, so that a late end leaves a newer copy's display alone.
  int Round() const { return m_round; }

  QProgressBar* bar = nullptr;
  QLabel* percent = nullptr;
  QLabel* info = nullptr;

 private:
  std::atomic<double> m_fraction{0.0};
  int m_pos = 0;
  int m_round = 0;
};
