#pragma once
// The log page of the lower window (dialog 141) and its list control: the
// events of the system log newest first, one row each with its time, its
// text and a picture of its class, and a right-button menu that clears the
// log, shows only this run's events, and shows or hides each class.

#include <QTreeView>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "files/syslog.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"

class CDlgLogList;
class COwnerDrawMenu;
class QAbstractItemModel;

// List 1050: a virtual report list whose cells the page supplies; it keeps
// the class filter and the current-run flag the page's refresh reads.
class CLogListCtrl : public QTreeView {
 public:
  // Popup items: ids of languages 0, 2, 3, 4 and of language 1.
  static constexpr UINT kClearId[2] = {32842, 32875};
  static constexpr UINT kThisRunId[2] = {32843, 32876};
  static constexpr UINT kInfoId[2] = {32844, 32877};
  static constexpr UINT kWarningId[2] = {32845, 32878};
  static constexpr UINT kErrorId[2] = {32846, 32880};

  CLogListCtrl(CDlgLogList& page, CSysLog& log, QWidget* parent);
  ~CLogListCtrl() override;

  bool IsThisRunOnly() const { return m_bThisRunOnly != 0; }
  int Filter() const { return m_nInfoFilter + m_nWarningFilter + m_nErrorFilter; }
  // The rows the list shows; it asks the page for their cells.
  void SetItemCount(int count);
  int GetItemCount() const;

  void OnRButtonDown(const QPoint& point);
  void OnClearLogs();
  void OnThisRunOnly();
  void OnShowInfo();
  void OnShowWarning();
  void OnShowError();

  // The popup of the current language (built once, at the first use).
  plat::CMenu* PopupMenu();

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  // Turns an item's check mark around with its setting; true when now on.
  bool ToggleItem(UINT id, bool wasOn);
  void Refresh();

  CDlgLogList& m_page;
  CSysLog& m_log;
  QAbstractItemModel* m_model;
  std::unique_ptr<plat::CMenu> m_popupMenu;
  std::unique_ptr<COwnerDrawMenu> m_ownerDrawMenu;
  plat::MsgTarget m_msg;  // the popup's commands
  int m_ids = 0;          // 1 for the ids of language 1
  int m_nInfoFilter = 1;
  int m_nWarningFilter = 10;
  int m_nErrorFilter = 100;
  unsigned char m_bThisRunOnly = 0;
};

// Dialog 141.
class CDlgLogList : public plat::CDialog {
 public:
  static constexpr int kRows = 200;

  CDlgLogList(CSysLog& log, QWidget* parent = nullptr);
  ~CDlgLogList() override;

  bool OnInitDialog() override;
  void InitColumns();
  // Refills the rows: from the memory list when the list shows this run
  // only or an event came since the last refresh, else from "Log.ini"; only
  // while the page is in view (else the list stays empty).
  void RefreshList(int maxRows, int filter);
  // The text or image of a cell of list item i (item 0 is the newest row).
  QString CellText(int item, int column) const;
  int CellImage(int item) const;

  CLogListCtrl* LogList() const { return m_list; }
  int RowCount() const { return m_nRowCount; }
  bool FromMemory() const { return m_state->fromMemory; }
  // Whether the page is the lower window's current page (the frame knows).
  void SetInViewCheck(std::function<bool()> inView) { m_inView = std::move(inView); }
  // The "J" key: manual mode, with the frame's layout for it.
  void SetManualKeyHandler(std::function<void()> handler) { m_onManualKey = std::move(handler); }

  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // What the log's threads touch: the new-event flag and whether a refresh
  // is already on its way to the UI thread. Shared, so that it outlives the
  // page if the log does.
  struct SharedState {
    std::atomic<bool> fromMemory{false};
    std::atomic<bool> refreshQueued{false};
  };
  // Key and mouse messages before the list or the page handle them; true
  // when taken.
  bool PreTranslateMessage(QEvent* e);

  CSysLog& m_log;
  std::array<LogListRow, kRows> m_rows;
  int m_nRowCount = 0;
  std::shared_ptr<SharedState> m_state;
  CLogListCtrl* m_list;
  std::function<bool()> m_inView;
  std::function<void()> m_onManualKey;
};
