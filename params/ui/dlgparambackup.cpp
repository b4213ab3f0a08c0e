/*
 * Stores the parameter set under a typed name and brings a stored one back. The backup dialog
 * picks its folder in OnOK, directly or after a stick search, and both paths end in Save. The two
 * restore dialogs differ in Folder() and in when they call FillList; the base class lists that
 * folder, reads the chosen row and restores it through the host. Folder() therefore has to give
 * the final path before FillList runs.
 */
#include "params/ui/dlgparambackup.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "common/datapaths.h"
#include "params/sysparam.h"
#include "params/ui/dlgutil.h"
#include "params/ui/paramwindowhost.h"

using paramui::Ctrl;
using paramui::Text;

namespace {

constexpr int kMsgNameEmpty = 40216;
constexpr int kMsgRestoreQuestion = 17;
constexpr int kMsgOverwriteQuestion = 16;
constexpr int kMsgDeleteQuestion = 15;

// The wait cursor while a file operation or the stick search runs; the
// arrow again on every way out.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { Restore(); }
  void Restore() {
    // Qt keeps override cursors on a stack, so a second pop could remove a cursor set by someone
    // else. m_on limits this object to one pop, whether Restore() is called early, twice or just
    // by the destructor.
    if (m_on) QApplication::restoreOverrideCursor();
    m_on = false;
  }

 private:
  bool m_on = true;
};

}  // namespace

// ---- CDlgParamBackup ----

CDlgParamBackup::CDlgParamBackup(IParamHost& host, QWidget* parent) : CDlgCom(152, parent), m_host(host) {
  m_prompt = Ctrl(new QLabel(this), 1116);
  m_name = Ctrl(new QLineEdit(this), 1113);
  // The extension is for display: OnOK hands on the typed text without it.
  m_ext = Ctrl(new QLabel(QStringLiteral(".ini"), this), 1114);
  paramui::MakeOkCancel(this, &m_ok, &m_cancel);
}

bool CDlgParamBackup::OnInitDialog() {
  paramui::UseUiFontInVietnamese({m_prompt, m_ok, m_cancel});
  m_prompt->setText(Text(40681));
  setWindowTitle(Text(40508));
  const int top = CaptionHeight();
  // At the minimum of 340 the name field runs from 15 to 280 and the extension from 285 to 325,
  // which leaves the same 15 pixel margin on the right. A wider prompt or title bar stretches the
  // name field, not the extension.
  const int width =
      std::max({340, QFontMetrics(m_prompt->font()).horizontalAdvance(m_prompt->text()) + 30, TitleBarMinWidth()});
  m_prompt->setGeometry(15, top + 14, width - 30, 22);
  m_name->setGeometry(15, top + 40, width - 75, 26);
  m_ext->setGeometry(width - 55, top + 40, 40, 26);
  setFixedSize(width, paramui::PlaceOkCancel(m_ok, m_cancel, width, top + 80));
  m_name->setFocus();
  return true;
}

void CDlgParamBackup::OnOK() {
  const std::string name = m_name->text().toStdString();
  if (name.empty()) {
    paramui::ShowNotice(kMsgNameEmpty);
    return;
  }
  if (m_toSystem) {
    Save(GetUserParamDir(), name);
    return;
  }
  // The stick is searched on a worker; without one (the search has told
  // the operator) the dialog ends.
  m_usbSearch.Start(UsbSearchKind::Full, [this, name](bool found) {
    if (!found) {
      EndDialog(IDCANCEL);
      return;
    }
    // The lambda holds its own copy of the name, taken when OK was pressed, so typing during the
    // search does not change the file that is written.
    Save(GetUsbRoot(), name);
  });
}

// Tries first without permission to overwrite; NeedsConfirm leads to the question, and a yes
// repeats the call with overwriting allowed. A no, or any result other than Done, leaves the
// dialog open with the name still in the field.
void CDlgParamBackup::Save(const std::string& folder, const std::string& name) {
  WaitCursor wait;
  CSysParam& params = m_host.Params();
  ParamFileResult result = params.BackupParams(folder, name, false);
  if (result.status == ParamFileResult::NeedsConfirm) {
    wait.Restore();
    if (!paramui::AskMessage(kMsgOverwriteQuestion, this)) return;
    result = params.BackupParams(folder, name, true);
  }
  // Takes the wait cursor away before the notice waits for the operator; after the overwrite
  // question this does nothing more.
  wait.Restore();
  paramui::ShowNotice(result.Message());
  if (result.status == ParamFileResult::Done) EndDialog(IDOK);
}

// ---- the restore lists ----

CParamRestoreBase::CParamRestoreBase(int templateId, int listId, IParamHost& host, QWidget* parent)
    : CDlgCom(templateId, parent), m_host(host) {
  m_list = Ctrl(new QTableWidget(this), listId);
  // SelectedName() counts on this setup: at most one row is selected, and the cells cannot be
  // edited, so column 0 keeps the file name exactly as listed.
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setShowGrid(true);
  m_list->verticalHeader()->hide();
  paramui::MakeOkCancel(this, &m_ok, &m_cancel);
}

void CParamRestoreBase::FillList(const char* pattern) {
  m_list->clearContents();
  m_list->setRowCount(0);
  // The columns are set up on the first fill only. A refill, as after a delete, keeps the widths
  // the operator may have dragged.
  if (m_list->columnCount() != 2) {
    m_list->setColumnCount(2);
    m_list->setHorizontalHeaderLabels({Text(40218), Text(40220)});
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 200);
  }
  const std::vector<BackupFileInfo> files = CSysParam::ListBackupFiles(Folder(), pattern);
  m_list->setRowCount(static_cast<int>(files.size()));
  for (int r = 0; r < static_cast<int>(files.size()); ++r) {
    m_list->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(files[r].name)));
    m_list->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(files[r].modified)));
  }
}

std::string CParamRestoreBase::SelectedName() const {
  const QList<QTableWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return {};
  // A selected row yields an item for each of its cells, so the name is fetched from column 0 of
  // that row and the modification time cannot be taken for it.
  const QTableWidgetItem* name = m_list->item(selected.first()->row(), 0);
  return name ? name->text().toStdString() : std::string();
}

// Restores in a fixed order: a selected row, the operator's yes, then the host's idle check around
// the actual restore. Leaving at any of these steps keeps the dialog open.
void CParamRestoreBase::OnOK() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  if (!paramui::AskMessage(kMsgRestoreQuestion, this)) return;
  // The answer may come after a run started: nothing is restored then.
  ParamFileResult result;
  // The lambda fills the local result by reference, so it must have run by the time
  // RestoreWhileIdle returns true; on false the result is not looked at.
  if (!m_host.RestoreWhileIdle([&] { result = m_host.Params().RestoreParams(Folder(), name); })) {
    paramui::ShowNotice(kMsgNotIdle);
    return;
  }
  paramui::ShowNotice(result.Message());
  if (result.status != ParamFileResult::Done) return;
  EndDialog(IDOK);
  m_host.RequestRestart();
}

// ---- CDlgParamRestore ----

CDlgParamRestore::CDlgParamRestore(IParamHost& host, QWidget* parent) : CParamRestoreBase(153, 1115, host, parent) {
  m_delete = Ctrl(new QPushButton(this), 1338);
  // An auto-default button can be pressed by Enter in a Qt dialog; deleting should take a
  // deliberate click.
  m_delete->setAutoDefault(false);
  connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
}

// The same folder CDlgParamBackup saves to when m_toSystem is set.
std::string CDlgParamRestore::Folder() const { return GetUserParamDir(); }

bool CDlgParamRestore::OnInitDialog() {
  paramui::UseUiFontInVietnamese({m_list, m_ok, m_delete, m_cancel});
  m_delete->setText(Text(40682));
  setWindowTitle(Text(40515));
  const int top = CaptionHeight();
  const int width = std::max(360, TitleBarMinWidth());
  m_list->setGeometry(15, top + 12, width - 30, 220);
  // Three equal buttons with gaps of 10: a width of 360 gives 103 each, at 15, 128 and 241, ending
  // at 344, just inside the list's right edge.
  const int buttonWidth = (width - 30 - 2 * 10) / 3;
  m_ok->setGeometry(15, top + 244, buttonWidth, 28);
  m_delete->setGeometry(25 + buttonWidth, top + 244, buttonWidth, 28);
  m_cancel->setGeometry(35 + 2 * buttonWidth, top + 244, buttonWidth, 28);
  setFixedSize(width, top + 286);
  FillList("*.*");
  return true;
}

void CDlgParamRestore::OnDelete() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  if (!paramui::AskMessage(kMsgDeleteQuestion, this)) return;
  CSysParam::DeleteUserBackup(name);  // a file that stays is still listed
  // The rebuilt list has no selected row, so pressing delete again does nothing until another file
  // is chosen.
  FillList("*.*");
}

// ---- CDlgParamRestoreUsb ----

CDlgParamRestoreUsb::CDlgParamRestoreUsb(IParamHost& host, QWidget* parent)
    : CParamRestoreBase(186, 1354, host, parent) {}

bool CDlgParamRestoreUsb::OnInitDialog() {
  paramui::UseUiFontInVietnamese({m_list, m_ok, m_cancel});
  setWindowTitle(Text(40516));
  const int top = CaptionHeight();
  const int width = std::max(360, TitleBarMinWidth());
  m_list->setGeometry(15, top + 12, width - 30, 220);
  setFixedSize(width, paramui::PlaceOkCancel(m_ok, m_cancel, width, top + 244));

  m_usbSearch.Start(UsbSearchKind::Full, [this](bool found) {
    if (!found) {
      // No stick (the search has said so): the dialog ends as cancelled.
      EndDialog(IDCANCEL);
      return;
    }
    // Must come before FillList, which lists Folder(), here m_folder. Until then the list is empty
    // and OK finds no name to restore.
    m_folder = GetUsbRoot();
    FillList("*.ini");
  });
  return true;
}
