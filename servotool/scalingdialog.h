#pragma once
// The dialog base of the servo tool's windows: lays its controls out again
// on every resize, in proportion to a design size, from a constant anchor
// table; can cover the whole screen; recognises horizontal swipes.

#include <QDialog>
#include <QPixmap>
#include <QPoint>

#include <map>

#include "servotool/pagelogic.h"

class CqzDialog : public QDialog {
 public:
  explicit CqzDialog(QWidget* parent = nullptr);

  void SetDesignSize(int width, int height);
  void SetFullScreen(bool on) { m_fullScreen = on; }
  bool SetAnchorTable(const QzAnchor* table, int count);

  // Controls by their dialog item number.
  void SetDlgItem(int id, QWidget* control) { m_items[id] = control; }
  QWidget* GetDlgItem(int id) const;

  // Layout set-up, full screen when asked, and the background.
  virtual bool OnInitDialog();

 protected:
  virtual void SetupLayout() {}
  virtual void PrepareBackground();
  virtual void OnSwipeRight() {}
  virtual void OnSwipeLeft() {}
  virtual void OnSize(int cx, int cy);

  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  QPixmap m_background;  // none: no dialog of the tool sets one

 private:
  std::map<int, QWidget*> m_items;
  const QzAnchor* m_anchors = nullptr;
  int m_anchorCount = 0;
  int m_designWidth = 0;
  int m_designHeight = 0;
  bool m_fullScreen = true;
  bool m_layout = true;
  QPoint m_swipeStart;
  bool m_swipeActive = false;
};
