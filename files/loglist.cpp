#include "files/loglist.h"

#include <QAbstractTableModel>
#include <algorithm>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "common/langstr.h"
#include "common/ui/dlgmessage.h"
#include "common/ui/ownerdrawmenu.h"
#include "common/datapaths.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"

namespace {

constexpr int kListId = 1050;
constexpr COLORREF kFaceColor = 0xF7F7F7;
// Pictures of the rows' classes: information, warning, error.
constexpr int kClassBitmaps[3] = {155, 156, 157};
// Texts of the popup's items: clear, this run only, information, warnings,
// errors.
constexpr int kMenuTextIds[5] = {42460, 42461, 42462, 42463, 42464};

// The list's cells come from the page when the view draws them.
class LogListModel : public QAbstractTableModel {
 public:
  explicit LogListModel(CDlgLogList& page, QObject* parent) : QAbstractTableModel(parent), m_page(page) {}

  void SetItemCount(int count) {
    beginResetModel();
    m_count = count;
    endResetModel();
  }
  int ItemCount() const { return m_count; }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_count; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= m_count) return {};
    // The time text starts with a tab, which the list does not expand: it
    // shows as a small gap, not as a jump to a tab stop.
    if (role == Qt::DisplayRole) return m_page.CellText(index.row(), index.column()).replace('\t', ' ');
    // A report list shows the item's image in its first column.
    if (role == Qt::DecorationRole && index.column() == 0) {
      const int image = m_page.CellImage(index.row());
      if (image >= 0 && image < 3) return plat::LoadBitmap(kClassBitmaps[image]);
    }
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString::fromStdString(LangStr(section == 0 ? 40229 : 40230));
  }

 private:
  CDlgLogList& m_page;
  int m_count = 0;
};

}  // namespace

// --- The list control ------------------------------------------------------------

CLogListCtrl::CLogListCtrl(CDlgLogList& page, CSysLog& log, QWidget* parent)
    : QTreeView(parent), m_page(page), m_log(log) {
  plat::SetDlgCtrlID(this, kListId);
  auto* model = new LogListModel(page, this);
  m_model = model;
  setModel(model);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setIconSize(QSize(12, 12));
  setTextElideMode(Qt::ElideRight);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_msg.OnMessage(WM_COMMAND, [this](WPARAM id, LPARAM) {
    const auto cmd = static_cast<UINT>(id);
    if (cmd == kClearId[m_ids])
      OnClearLogs();
    else if (cmd == kThisRunId[m_ids])
      OnThisRunOnly();
    else if (cmd == kInfoId[m_ids])
      OnShowInfo();
    else if (cmd == kWarningId[m_ids])
      OnShowWarning();
    else if (cmd == kErrorId[m_ids])
      OnShowError();
    return LRESULT(0);
  });
}

CLogListCtrl::~CLogListCtrl() { m_msg.Close(); }

void CLogListCtrl::SetItemCount(int count) { static_cast<LogListModel*>(m_model)->SetItemCount(count); }
int CLogListCtrl::GetItemCount() const { return static_cast<LogListModel*>(m_model)->ItemCount(); }

plat::CMenu* CLogListCtrl::PopupMenu() {
  if (m_popupMenu || m_ownerDrawMenu) return m_ownerDrawMenu ? m_ownerDrawMenu.get() : m_popupMenu.get();
  // Language 1 has ids of its own; Vietnamese draws its popup itself.
  m_ids = g_language == 1 ? 1 : 0;
  plat::CMenu* menu;
  if (g_language == 2) {
    m_ownerDrawMenu = std::make_unique<COwnerDrawMenu>(this);
    menu = m_ownerDrawMenu.get();
  } else {
    m_popupMenu = std::make_unique<plat::CMenu>(this);
    menu = m_popupMenu.get();
  }
  auto text = [](int i) { return QString::fromStdString(LangStr(kMenuTextIds[i])); };
  menu->AppendMenu(MF_STRING, kClearId[m_ids], text(0));
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, kThisRunId[m_ids], text(1));
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING | MF_CHECKED, kInfoId[m_ids], text(2));
  menu->AppendMenu(MF_STRING | MF_CHECKED, kWarningId[m_ids], text(3));
  menu->AppendMenu(MF_STRING | MF_CHECKED, kErrorId[m_ids], text(4));
  if (m_ownerDrawMenu) m_ownerDrawMenu->LoadFromMenu(m_ownerDrawMenu.get());
  return menu;
}

void CLogListCtrl::mousePressEvent(QMouseEvent* e) {
  // The right button opens the popup only; the list's own handling of it
  // (selection) does not run.
  if (e->button() == Qt::RightButton) {
    OnRButtonDown(e->position().toPoint());
    return;
  }
  QTreeView::mousePressEvent(e);
}

void CLogListCtrl::OnRButtonDown(const QPoint& point) {
  const QPoint screen = viewport()->mapToGlobal(point);
  PopupMenu()->TrackPopupMenu(0, screen.x(), screen.y(), m_msg.Ref());
}

void CLogListCtrl::OnClearLogs() {
  g_messageDlgNo = 15;
  CDlgMessage dlg(&m_page);
  if (dlg.DoModal() != IDOK) return;
  SetItemCount(0);
  m_log.DeleteLogFile();
  m_log.Clear();
}

bool CLogListCtrl::ToggleItem(UINT id, bool wasOn) {
  // The setting and the item's check mark go together; the mark is set
  // from the setting, since the menu may already have flipped it itself
  // when the item was chosen.
  PopupMenu()->CheckMenuItem(id, MF_BYCOMMAND | (wasOn ? 0u : MF_CHECKED));
  return !wasOn;
}

void CLogListCtrl::Refresh() { m_page.RefreshList(CDlgLogList::kRows, Filter()); }

void CLogListCtrl::OnThisRunOnly() {
  m_bThisRunOnly = ToggleItem(kThisRunId[m_ids], m_bThisRunOnly != 0) ? 1 : 0;
  Refresh();
}

void CLogListCtrl::OnShowInfo() {
  m_nInfoFilter = ToggleItem(kInfoId[m_ids], m_nInfoFilter != 0) ? 1 : 0;
  Refresh();
}

void CLogListCtrl::OnShowWarning() {
  m_nWarningFilter = ToggleItem(kWarningId[m_ids], m_nWarningFilter != 0) ? 10 : 0;
  Refresh();
}

void CLogListCtrl::OnShowError() {
  m_nErrorFilter = ToggleItem(kErrorId[m_ids], m_nErrorFilter != 0) ? 100 : 0;
  Refresh();
}

// --- The page ------------------------------------------------------------------------

CDlgLogList::CDlgLogList(CSysLog& log, QWidget* parent)
    : CDialog(parent), m_log(log), m_state(std::make_shared<SharedState>()) {
  m_list = new CLogListCtrl(*this, log, this);
  m_list->installEventFilter(this);
  // A new event asks for a refresh from whatever thread reported it; the
  // refresh itself runs on the UI thread, once for events that come in a
  // burst, and keeps the filter the operator chose.
  log.SetNewEventHook([state = m_state, target = Msg().Ref(), this] {
    state->fromMemory = true;
    if (state->refreshQueued.exchange(true)) return;
    if (!target.Post([state, this] {
          state->refreshQueued = false;
          RefreshList(kRows, m_list->Filter());
        }))
      state->refreshQueued = false;
  });
}

CDlgLogList::~CDlgLogList() {
  // Posted refreshes must not reach a page that is going away, nor the list
  // ask it for cells.
  Msg().Close();
  delete m_list;
}

bool CDlgLogList::OnInitDialog() {
  InitColumns();
  m_list->setGeometry(DlgUnits(5, 7, 365, 252));
  m_list->setFont(plat::CreateFont(17, g_language == 2 ? 700 : 400, QStringLiteral("宋体")));
  m_state->fromMemory = false;
  return true;
}

void CDlgLogList::InitColumns() {
  m_list->header()->resizeSection(0, 180);
  m_list->header()->resizeSection(1, 455);
}

void CDlgLogList::RefreshList(int maxRows, int filter) {
  m_list->SetItemCount(0);
  m_nRowCount = 0;
  if (m_inView && m_inView()) {
    const int max = std::min(maxRows, kRows);
    if (!m_list->IsThisRunOnly() && !m_state->fromMemory)
      m_nRowCount = m_log.FillViewFromFile(m_rows, max, filter);
    else
      m_nRowCount = m_log.FillViewFromMemory(m_rows, max, filter);
    m_list->SetItemCount(m_nRowCount);
  }
  m_state->fromMemory = false;
}

QString CDlgLogList::CellText(int item, int column) const {
  const int row = m_nRowCount - item - 1;
  if (row < 0 || row >= m_nRowCount) return {};
  const LogListRow& r = m_rows[static_cast<size_t>(row)];
  if (column == 0) return QString::fromStdString(r.time);
  if (column == 1) return QString::fromStdString(r.text);
  return {};
}

int CDlgLogList::CellImage(int item) const {
  const int row = m_nRowCount - item - 1;
  if (row < 0 || row >= m_nRowCount) return -1;
  return m_rows[static_cast<size_t>(row)].kind;
}

QBrush CDlgLogList::OnCtlColor(QWidget* ctrl, int ctlType) {
  // The report list keeps its own white face (it never asks its dialog).
  if (ctrl == m_list && ctlType != CTLCOLOR_DLG) return Qt::NoBrush;
  return QBrush(plat::ToQColor(kFaceColor));
}

bool CDlgLogList::PreTranslateMessage(QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  if (key->modifiers() & Qt::AltModifier) return false;
  // Enter never closes the page.
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
  if (key->key() == Qt::Key_J && m_onManualKey) {
    m_onManualKey();
    return true;
  }
  return false;
}

bool CDlgLogList::eventFilter(QObject* watched, QEvent* e) {
  if (PreTranslateMessage(e)) return true;
  return CDialog::eventFilter(watched, e);
}

void CDlgLogList::keyPressEvent(QKeyEvent* e) {
  if (PreTranslateMessage(e)) return;
  CDialog::keyPressEvent(e);
}
