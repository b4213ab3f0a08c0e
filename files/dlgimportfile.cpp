/*
 * Runs the U-disk side of the file page: it lists a stick's folders and files, starts and cancels
 * imports into the program folder, and shows their progress. The buttons, keys and drops set the
 * shared import flags and call StartImport on the U-disk manager, which gets at the page through
 * the overridden methods at the end. g_importAndLoadPending tells which button owns the running
 * import: 0 for import and load, 1 for a plain import, -1 for neither. g_importActive makes the
 * owning button act as Cancel, and the manager's m_bBusy can stay set after a cancel until the
 * copy has really stopped.
 */
#include "control/globals.h"
#include "files/dlgimportfile.h"

#include <QKeyEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/uisink.h"
#include "files/filetexts.h"
#include "files/pagefont.h"
#include "files/progfilemanager.h"
#include "files/usbfilelist.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"

namespace {

constexpr int kMsgTransferring = 40453;    // "文件传输中，无法删除!"
constexpr int kCancelCaption = 40454;      // "取消"
constexpr int kImportCaption = 40660;      // "导入文件(&L)"
constexpr int kImportedCaption = 40456;    // "导入系统(L)"
constexpr int kImportLoadCaption = 40575;  // "导入文件并加载(&I)"
constexpr int kMsgNoStick = 40254;         // "访问U盘异常或未发现U盘，请检查！"

using lang::Text;

void Status(int textId) { UiSink().ShowStatusMessage(LangStr(textId), 1, 1); }

}  // namespace

// Starts with the shared flags at rest and creates the controls without positions; OnInitDialog
// lays them out. The event filter on the list is what brings its key presses to this page.
CDlgImportFile::CDlgImportFile(QWidget* parent) : CFileSidePage(parent) {
  g_importAndLoadPending = -1;
  g_importActive = false;
  g_importContinue = false;
  m_header = new QLabel(Text(40218), this);
  m_header->setFrameStyle(QFrame::Panel | QFrame::Raised);
  m_list = new CUsbFileList(this);
  plat::SetDlgCtrlID(m_list, 1084);
  m_list->installEventFilter(this);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnListDblClick(); });
  m_copy.Create(this, 1088, 1089, 1090);  // bar, percent, route
  // Shown in the empty list, where the operator looks for the stick's
  // files; clicks go through it to the list.
  m_noStick = new QLabel(this);
  m_noStick->setWordWrap(true);
  m_noStick->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_noStick->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_noStick->hide();
  m_import = AddButton(1085, kImportCaption, &CDlgImportFile::OnImport);
  m_importLoad = AddButton(1449, kImportLoadCaption, &CDlgImportFile::OnImportAndLoad);
  AddButton(1086, 40661, &CDlgImportFile::OnDeleteFiles);
  AddButton(1087, 40662, &CDlgImportFile::OnRenameFile);
  AddButton(1360, 40555, &CDlgImportFile::GoToParentFolder);
  Msg().OnMessage(WM_TIMER, [this](WPARAM, LPARAM) {
    OnTimer();
    return 0;
  });
}

CDlgImportFile::~CDlgImportFile() { Msg().Close(); }

// Call this before the page is used: until m_usb is set, the buttons and keys that need the
// manager do nothing. The drop handler is connected even without a manager, because ImportDropped
// checks for one itself.
void CDlgImportFile::SetHost(IFilePageHost* host, CUsbFileManager* usb, CProgFileList* programList) {
  m_host = host;
  m_usb = usb;
  if (usb && host) {
    usb->AttachListCtrl(m_list);
    usb->SetPage(this, &host->FileOps());
    m_list->SetManagers(usb, &host->ProgFiles(), &host->FileOps(), programList);
  }
  if (programList) programList->AcceptDropsFrom(m_list, [this] { ImportDropped(); });
}

QPushButton* CDlgImportFile::AddButton(int id, int textId, void (CDlgImportFile::*handler)()) {
  auto* b = new QPushButton(Text(textId), this);
  plat::SetDlgCtrlID(b, id);
  // A click must not take the focus from the list, or the single-key commands in eventFilter would
  // stop working.
  b->setFocusPolicy(Qt::NoFocus);
  connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  return b;
}

bool CDlgImportFile::OnInitDialog() {
  resize(DlgUnits(0, 0, 197, 263).size());
  m_header->setGeometry(DlgUnits(4, 3, 189, 10));
  m_list->setGeometry(DlgUnits(4, 13, 189, 137));
  m_copy.info->setGeometry(DlgUnits(4, 152, 189, 10));
  m_copy.bar->setGeometry(DlgUnits(4, 164, 152, 8));
  m_copy.percent->setGeometry(DlgUnits(159, 163, 34, 10));
  m_noStick->setGeometry(DlgUnits(10, 40, 177, 80));
  // These ids must match those given to AddButton in the constructor, as the widget found by id is
  // used without a check.
  const struct {
    int id;
    QRect du;
  } buttons[] = {{1085, {4, 176, 189, 16}},
                 {1449, {4, 194, 189, 16}},
                 {1086, {4, 212, 92, 16}},
                 {1087, {101, 212, 92, 16}},
                 {1360, {4, 230, 189, 16}}};
  for (const auto& b : buttons) {
    QWidget* w = plat::GetDlgItem(this, b.id);
    w->setGeometry(DlgUnits(b.du.x(), b.du.y(), b.du.width(), b.du.height()));
    if (qobject_cast<QPushButton*>(w)) w->setFont(PageFont(19));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_copy.info, m_noStick}) w->setFont(PageFont(17));
  m_header->setFont(PageFont(17));
  // A child widget paints its palette's window colour only with auto-fill on, so both settings are
  // needed for the grey background.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF7));
  setPalette(pal);
  return true;
}

// ---- Buttons, keys and the list ----

// The checks both imports make before they start: the selection and a copy
// still ending; false with the operator told. The room on the flash disk
// is checked by the import worker before it copies anything: measuring
// folder trees on a slow stick would hold up the screen.
bool CDlgImportFile::Startable(bool andLoad) {
  // m_strFolder ends in a backslash, so a name can be appended to it directly. IsUnknownFileType
  // serves here as the test for a folder.
  const std::vector<std::string> names = m_list->SelectedNames();
  if (names.empty()) {
    Status(kMsgNoSelection);
    return false;
  }
  if (andLoad) {
    // Only the first selected row counts; a folder or a file that is gone
    // ends the command without a word.
    if (IsUnknownFileType(names.front()) || !plat::FileExists(m_usb->m_strFolder + names.front())) return false;
  }
  if (m_usb->m_bBusy) {
    // The last import is still ending (a cancelled copy stops at its next step).
    Status(kMsgTransferring);
    return false;
  }
  return true;
}

// Does not wait for the worker: it clears the flags and returns. With g_importAndLoadPending at
// -1, EndProgress and RestoreButtonCaptions no longer change either button, so the caption has to
// be put back here.
void CDlgImportFile::Cancel(QPushButton* button, int caption) {
  g_importAndLoadPending = -1;
  g_importContinue = false;
  g_importActive = false;
  button->setText(Text(caption));
}

void CDlgImportFile::OnImport() {
  if (!m_usb) return;
  // Tested before g_importActive, so that pressing Import during an import and load gives a
  // message and does not cancel the other button's work.
  if (g_importAndLoadPending == 0) {
    Status(kMsgImportAndLoad);
    return;
  }
  // The button reads Cancel: it cancels, whatever else has changed.
  if (g_importActive) return Cancel(m_import, kImportedCaption);
  if (!Startable(false)) return;
  // The flags are set before StartImport because BeginProgress and EndProgress use them to choose
  // the button whose caption changes.
  g_importActive = true;
  g_importContinue = true;
  g_importAndLoadPending = 1;
  m_import->setText(Text(kCancelCaption));
  m_usb->StartImport();
}

// A drop must never act as Cancel. OnImport would cancel a running import, so that case is refused
// here before calling it.
void CDlgImportFile::ImportDropped() {
  if (!m_usb) return;
  if (g_importActive || m_usb->m_bBusy) {
    Status(kMsgTransferring);
    return;
  }
  OnImport();
}

// Mirror of OnImport with the owner value 0. Values 1 and 2 both refuse the command, and only an
// import that this button owns can be cancelled by it.
void CDlgImportFile::OnImportAndLoad() {
  if (!m_usb) return;
  if (g_importAndLoadPending == 1 || g_importAndLoadPending == 2) {
    Status(kMsgImportAndLoad);
    return;
  }
  if (g_importActive) return Cancel(m_importLoad, kImportLoadCaption);
  if (!Startable(true)) return;
  g_importActive = true;
  g_importContinue = true;
  g_importAndLoadPending = 0;
  m_importLoad->setText(Text(kCancelCaption));
  m_usb->StartImport();
}

void CDlgImportFile::OnDeleteFiles() {
  if (m_usb) m_usb->DeleteSelected(m_list, this);
}

// Without a selected row nothing happens, whereas OnDeleteFiles passes even an empty selection on
// to the manager.
void CDlgImportFile::OnRenameFile() {
  if (m_usb && !m_list->SelectedRows().empty()) m_usb->RenameSelected(m_list, this);
}

// Stops at the stick's root, and does nothing when either path is empty.
void CDlgImportFile::GoToParentFolder() {
  if (!m_usb) return;
  const std::string folder = m_usb->m_strFolder;
  const std::string root = GetUsbRoot();
  if (folder.empty() || root.empty() || folder == root) return;
  // The search starts before the trailing backslash. For "\A\B\" the size is 5, the search runs
  // back from index 3 and finds index 2, and substr(0, 3) gives "\A\". If no separator is found,
  // the same folder is filled again.
  const size_t last = folder.find_last_of('\\', folder.size() >= 2 ? folder.size() - 2 : 0);
  m_usb->FillFileList(folder.substr(0, last == std::string::npos ? folder.size() : last + 1));
}

// A double click enters a folder but does not import a file; Enter in eventFilter does both.
void CDlgImportFile::OnListDblClick() {
  g_listDblClick = true;
  const std::vector<std::string> names = m_list->SelectedNames();
  if (m_usb && !names.empty() && IsUnknownFileType(names.front()))
    m_usb->FillFileList(m_usb->m_strFolder + names.front() + "\\");
}

bool CDlgImportFile::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_list && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Keys pressed with Alt are left to normal handling. The plain letters below return true, so
    // the list does not also use them for its own search by typing.
    if (k->modifiers() & Qt::AltModifier) return false;
    switch (k->key()) {
      case Qt::Key_J:
        if (m_manualKey) m_manualKey();
        return true;
      case Qt::Key_Backspace: GoToParentFolder(); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        const std::vector<std::string> names = m_list->SelectedNames();
        if (m_usb && !names.empty()) {
          if (IsUnknownFileType(names.front()))
            m_usb->FillFileList(m_usb->m_strFolder + names.front() + "\\");
          else
            OnImport();
        }
        return true;
      }
      case Qt::Key_D: OnDeleteFiles(); return true;
      case Qt::Key_I: OnImportAndLoad(); return true;
      case Qt::Key_L: OnImport(); return true;
      case Qt::Key_R: OnRenameFile(); return true;
      default: break;
    }
  }
  return CDialog::eventFilter(watched, e);
}

// ---- The U-disk side of the copies ----

std::atomic<bool>& CDlgImportFile::Busy() {
  // Gives callers a valid reference to hold while no manager is set; being static, it outlives the
  // call.
  static std::atomic<bool> none{false};
  return m_usb ? m_usb->m_bBusy : none;
}

// The folder is read on the UI thread, where the page changes it. The lambda fills a local by
// reference, so this relies on Call returning only after the lambda has run; SelectedNames does
// the same.
std::string CDlgImportFile::CurrentFolder() {
  std::string folder;
  GetSafeHwnd().Call([&] { folder = m_usb ? m_usb->m_strFolder : std::string(); });
  return folder;
}

std::vector<std::string> CDlgImportFile::SelectedNames() {
  std::vector<std::string> names;
  GetSafeHwnd().Call([&] { names = m_list->SelectedNames(); });
  return names;
}

// Only the button that owns the import is changed; after a cancel the value is -1 and both stay as
// they are.
void CDlgImportFile::RestoreButtonCaptions() {
  GetSafeHwnd().Call([this] {
    if (g_importAndLoadPending == 0) m_importLoad->setText(Text(kImportLoadCaption));
    if (g_importAndLoadPending == 1) m_import->setText(Text(kImportedCaption));
  });
}

void CDlgImportFile::EnableImportAndLoad(bool enable) {
  GetSafeHwnd().Call([this, enable] { m_importLoad->setEnabled(enable); });
}

// Clears the program path in the frame data, on the UI thread like the other changes made for a
// worker.
void CDlgImportFile::ForgetLoadedProgram() {
  GetSafeHwnd().Call([this] {
    if (m_host) m_host->PageFrame().m_strProgramPath.clear();
  });
}

void CDlgImportFile::FocusList() {
  GetSafeHwnd().Call([this] { m_list->setFocus(); });
}

// Touches the widgets directly, without going through Call as its neighbours do, so it must run on
// the UI thread. A stick that is present only removes the notice; the list is not refilled here.
void CDlgImportFile::ShowStickAnswer(bool present) {
  if (present) {
    m_noStick->hide();
    return;
  }
  // Rows of a stick that no longer answers would only invite an import
  // that cannot be.
  m_list->clear();
  m_noStick->setText(Text(kMsgNoStick));
  m_noStick->show();
  m_noStick->raise();
}

void CDlgImportFile::BeginProgress() {
  GetSafeHwnd().Call([this] {
    m_noStick->hide();
    m_copy.Begin();
    g_importActive = true;
    if (g_importAndLoadPending == 0) m_importLoad->setText(Text(kCancelCaption));
    if (g_importAndLoadPending == 1) m_import->setText(Text(kCancelCaption));
  });
}

// Shared by EndProgress and the delayed hide in OnTimer. It uses no Call of its own, and both
// callers are already on the UI thread.
void CDlgImportFile::HideProgress() {
  Msg().KillTimer(1);
  m_copy.Hide();
}

// Reads g_importAndLoadPending to find the button but does not reset it.
void CDlgImportFile::EndProgress() {
  GetSafeHwnd().Call([this] {
    HideProgress();
    g_importActive = false;
    if (g_importAndLoadPending == 0) m_importLoad->setText(Text(kImportLoadCaption));
    if (g_importAndLoadPending == 1) m_import->setText(Text(kImportedCaption));
  });
}

void CDlgImportFile::OnTimer() {
  // While Tick returns false the timer keeps running and the display stays.
  if (!m_copy.Tick(g_importActive)) return;
  // 100 % stays a second; the import's own end clears the flags.
  Msg().KillTimer(1);
  // Remembers which copy this delay belongs to. If the round was 3 here and is 4 a second later, a
  // newer copy owns the bar and it is not hidden.
  const int round = m_copy.Round();
  QTimer::singleShot(1000, this, [this, round] {
    if (round == m_copy.Round()) HideProgress();
  });
}

// Looks the name up in the folder shown now, so a name that does not exist there adds no row.
// Folders go in at the top with type 0, files at the end with the type taken from their name.
void CDlgImportFile::AddFileToList(const std::string& name) {
  GetSafeHwnd().Call([&] {
    if (!m_usb) return;
    const std::string path = m_usb->m_strFolder + name;
    if (plat::FolderExists(path))
      m_list->InsertRow(0, {name, 0});
    else if (plat::FileExists(path))
      m_list->InsertRow(m_list->RowCount(), {name, GetFileType(name)});
  });
}
