#pragma once
// The lower part of the screen: on the left the tab bar (dialog bar 188)
// with the window tabs (toolpath, program management, editor, log, I/O,
// multi-Z) and the ">>" button that widens the window pages over the
// operation bar ("<<" folds them back); on the right the operation bar
// (dialog bar 138) with the mode tabs (automatic, manual, tool setting,
// U-disk files). The pages are children of the tab controls; the frame
// makes and switches them.

#include <QWidget>
#include <functional>

#include "common/ui/ownerdraw.h"

class QPushButton;

// Dialog bar 138: tab control 1048.
class COperBarSize : public QWidget {
 public:
  explicit COperBarSize(QWidget* parent);
  CColorTabCtrl* Tabs() const { return m_tabs; }
  // Where the mode pages lie in the tab control.
  QRect PageRect() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  CColorTabCtrl* m_tabs;
};

// Dialog bar 188: tab control 1448 and button 1371.
class CDlgTabBar : public QWidget {
 public:
  // The window pages the widening moves; null ones are skipped.
  struct Pages {
    QWidget* view = nullptr;         // toolpath host
    QWidget* fileManage = nullptr;   // its list 1051 follows
    QWidget* programEdit = nullptr;  // its edit 1061 follows
    QWidget* logList = nullptr;      // its list 1050 follows
    QWidget* ioPort = nullptr;       // its list 1389 follows
    QWidget* multiZ = nullptr;
  };

  explicit CDlgTabBar(QWidget* parent);
  CColorTabCtrl* Tabs() const { return m_tabs; }
  QPushButton* ExpandButton() const { return m_expand; }
  // Where the window pages lie in the tab control when they are made.
  QRect PageRect() const;

  void SetPages(const Pages& pages) { m_pages = pages; }
  // The operation bar hidden while widened, and what follows a change of
  // layout (the toolpath view re-centred and redrawn).
  void SetOperBar(QWidget* operBar) { m_operBar = operBar; }
  void SetLayoutChanged(std::function<void()> changed) { m_layoutChanged = std::move(changed); }

  // The button: ">>" widens, "<<" folds back.
  void OnExpandButton();
  // Folds the widened layout back (the pages a few pixels higher than the
  // button's folding puts them).
  void RestoreNormalLayout();
  // The button reads "<<".
  bool IsExpanded() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void ApplyLayout(bool widen, int viewTop, int pageTop);

  CColorTabCtrl* m_tabs;
  QPushButton* m_expand;
  Pages m_pages;
  QWidget* m_operBar = nullptr;
  std::function<void()> m_layoutChanged;
};
