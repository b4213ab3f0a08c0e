#pragma once
// The toolpath host window (dialog 187) and the 3-D view button bar
// (dialog 241) of the toolpath page.

#include <QWidget>

#include "platform/ui/msgtarget.h"

class CTrackView;

class dlgview : public QWidget {
 public:
  dlgview(CTrackView& view, QWidget* parent);
  // Safe from any thread: the repaint happens on the UI thread.
  void RequestRepaint();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  CTrackView& m_view;
  plat::MsgTarget m_msg;
};

class CViewMode : public QWidget {
 public:
  explicit CViewMode(QWidget* parent);
  bool IsPopupOpen() const { return m_popupOpen; }
  void ClosePopup() { m_popupOpen = false; }

 private:
  bool m_popupOpen = false;
};
