#pragma once
// The toolpath host window (dialog 187) and the view button bar (dialog 241)
// of the toolpath page. The window shows what the view engine composes and
// gives the engine its images on its first resize.

#include <QWidget>
#include <atomic>

#include "platform/ui/msgtarget.h"
#include "view/trackview.h"

// The view must be released (CTrackView::ReleaseBuffers) before the window
// goes: the engine then calls it no more.
class dlgview : public QWidget, public ITrackHost {
 public:
  dlgview(CTrackView& view, QWidget* parent);

  // ITrackHost: a repaint queued for the UI thread (at most one at a time),
  // the pointer, the line the view found under it.
  void Present() override;
  bool PointerInWindow(int* x, int* y) override;
  void SetPickedLine(int line) override;
  int PickedLine() const { return m_pickedLine.load(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  CTrackView& m_view;
  plat::MsgTarget m_msg;
  std::atomic<bool> m_repaintQueued{false};
  std::atomic<int> m_pickedLine{0};
};

class CViewMode : public QWidget {
 public:
  explicit CViewMode(QWidget* parent);
  bool IsPopupOpen() const { return m_popupOpen; }
  void ClosePopup() { m_popupOpen = false; }

 private:
  bool m_popupOpen = false;
};
