/*
 * Finds system images on the stick and installs the chosen one. FillImageList sets both m_folder
 * and the rows, so opening a folder, going back and OK all build their paths from the folder on
 * show. OnOK hands the copy to a worker that reports through g_upgradeProgress alone: 0 to 99
 * while it copies, then 100 or kUpgradeFailed. The reset for the new system hangs on m_progress,
 * which runs modally in place of this dialog.
 */
#include "files/dlgsoftupdate.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/ui/langtext.h"
#include "common/ui/afxmsgbox.h"
#include "control/softupdate.h"
#include "files/filetexts.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"

// OnOK refuses a second copy while this is set. The worker clears it last, after the final
// progress value is stored.
WorkerSlot g_upgradeThread{false};

using plat::Ctrl;

namespace {

constexpr const char* kImageFolder = "\\硬盘\\";
constexpr const char* kImageName = "NK.BIN";

using lang::Text;

}  // namespace

// The extension is what follows the last dot: "vk410_2.BIN" passes, "VK410.bin.bak" does not, and
// a bare "VK410" fails because the whole name is then compared with "bin".
bool IsSystemImageName(const std::string& name) {
  const size_t dot = name.rfind('.');
  const std::string_view ext =
      dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(dot + 1);
  return name.size() >= 5 && EqualIgnoringAsciiCase(ext, "bin") &&
         EqualIgnoringAsciiCase(std::string_view(name).substr(0, 5), "VK410");
}

bool CopySystemImage(const std::string& source, const std::string& temp, const std::string& target,
                     const std::function<void(int)>& progress) {
  // Taken before the copy, as the one length that both the copy and the source must still have
  // afterwards.
  const int64_t size = plat::GetFileSize(source);
  if (size < 0) return false;
  // "\硬盘\NK.BIN" gives the folder "\硬盘"; a target without a backslash gives an empty one, and no
  // folder is made.
  const size_t cut = target.find_last_of('\\');
  const std::string folder = target.substr(0, cut == std::string::npos ? 0 : cut);
  if (!folder.empty() && !plat::FolderExists(folder)) plat::CreateDirectory(folder);
  plat::DeleteFile(temp);  // one a power cut left behind
  plat::CopyProgress copy;
  copy.onProgress = [&](uint64_t done, uint64_t total) {
    // Held at 99 even when done equals total, because the length check and the rename are still to
    // come; the worker in OnOK sets 100 after them. A total of 0 is skipped, as it would divide by
    // zero.
    if (progress && total) progress(static_cast<int>(std::min<uint64_t>(99, done * 100 / total)));
  };
  if (!plat::CopyFile(source, temp, false, copy)) {
    plat::DeleteFile(temp);
    return false;
  }
  // A source that shrank or grew under the copy (a stick going) is no image.
  if (plat::GetFileSize(temp) != size || plat::GetFileSize(source) != size) {
    plat::DeleteFile(temp);
    return false;
  }
  // The first step that touches the target itself; each earlier failure returns with the old image
  // still there.
  if (!plat::ReplaceFile(temp, target)) {
    plat::DeleteFile(temp);
    return false;
  }
  return true;
}

// ---- CDlgSoftUpdate ----

CDlgSoftUpdate::CDlgSoftUpdate(QWidget* parent) : CDlgCom(185, parent) {
  m_list = MakeFileChoiceList(this, 1353);
  m_list->setIconSize(QSize(32, 32));
  connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { OnListDblClick(); });
  m_ok = Ctrl(new QPushButton(this), IDOK);
  m_ok->setDefault(true);
  m_cancel = Ctrl(new QPushButton(this), IDCANCEL);
  m_back = Ctrl(new QPushButton(this), 1406);
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_back, &QPushButton::clicked, this, [this] { OnBackToParent(); });
}

CDlgSoftUpdate::~CDlgSoftUpdate() = default;

bool CDlgSoftUpdate::OnInitDialog() {
  setWindowTitle(Text(40505));
  setFixedSize(DlgUnits(0, 0, 235, 182).size() + QSize(0, CaptionHeight()));
  m_list->setGeometry(DlgUnits(7, 7, 221, 144));
  m_list->setHorizontalHeaderLabels({Text(40218)});
  m_back->setGeometry(DlgUnits(7, 158, 66, 16));
  m_ok->setGeometry(DlgUnits(93, 158, 62, 16));
  m_cancel->setGeometry(DlgUnits(166, 158, 62, 16));
  m_ok->setText(Text(40674));
  m_cancel->setText(Text(40675));
  m_back->setText(Text(40555));
  if (g_language == 2)
    for (QWidget* w : std::initializer_list<QWidget*>{m_back, m_cancel, m_ok, m_list}) w->setFont(g_uiFont);
  FillImageList(GetUsbRoot());
  return true;
}

// The folder must end in "\", since the search pattern and the entry names are appended to it
// directly. An empty folder just empties the list. Images are listed above the folders.
void CDlgSoftUpdate::FillImageList(const std::string& folder) {
  m_folder = folder;
  m_list->setRowCount(0);
  if (folder.empty()) return;
  std::vector<std::string> images, folders;
  plat::FileFind find;
  if (find.FindFirst(folder + "*.*")) {
    do {
      const plat::FindData& d = find.Data();
      if (d.attributes & plat::FILE_ATTRIBUTE_DIRECTORY)
        folders.push_back(d.name);
      else if (IsSystemImageName(d.name))
        images.insert(images.begin(), d.name);  // the last found at the top
    } while (find.FindNext());
  }
  auto add = [this](const std::string& name, int icon) {
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    auto* item =
        new QTableWidgetItem(QIcon(QPixmap::fromImage(plat::LoadBitmap(icon))), QString::fromStdString(name));
    // Marks the folder rows: a double click opens only these, and OK ignores them.
    item->setData(Qt::UserRole, icon == 217);
    m_list->setItem(row, 0, item);
    m_list->setRowHeight(row, 34);
  };
  for (const std::string& name : images) add(name, 222);
  for (const std::string& name : folders) add(name, 217);
}

void CDlgSoftUpdate::OnListDblClick() {
  const QTableWidgetItem* item = m_list->currentItem();
  if (!item || !item->isSelected() || !item->data(Qt::UserRole).toBool()) return;
  // The added "\" keeps m_folder in the form FillImageList and OnOK need.
  FillImageList(m_folder + item->text().toStdString() + "\\");
}

void CDlgSoftUpdate::OnBackToParent() {
  const std::string root = GetUsbRoot();
  if (m_folder.empty() || root.empty() || m_folder == root) return;
  // The search starts before the final "\", so that the one in front of the last folder is found:
  // "\U\a\b\" has 7 characters, the search runs back from index 5, finds index 4 and leaves
  // "\U\a\".
  const size_t last = m_folder.find_last_of('\\', m_folder.size() >= 2 ? m_folder.size() - 2 : 0);
  FillImageList(m_folder.substr(0, last == std::string::npos ? m_folder.size() : last + 1));
}

void CDlgSoftUpdate::OnOK() {
  const QList<QTableWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) {
    ShowMsgBox(Text(kMsgNoSelection), this);
    return;
  }
  if (selected.front()->data(Qt::UserRole).toBool()) return;  // a folder is no image
  m_chosen = selected.front()->text().toStdString();
  if (g_upgradeThread) return;  // a copy runs already
  g_upgradeMode = 1;
  // Reset before the worker starts, so that the end value of an earlier copy is not taken for this
  // one's.
  g_upgradeProgress = 0;
  const std::string source = m_folder + m_chosen;
  const std::string target = std::string(kImageFolder) + kImageName;
  const std::string temp = std::string(kImageFolder) + "Ex" + kImageName;
  // The paths are captured by value and the dialog not at all, so the worker uses none of its
  // members.
  const bool started = StartWorkerThread(g_upgradeThread, [source, temp, target] {
    const bool ok = CopySystemImage(source, temp, target, [](int percent) { g_upgradeProgress = percent; });
    g_upgradeProgress = ok ? 100 : kUpgradeFailed;
    g_upgradeThread = false;
  });
  if (!started) {
    // Nothing copies: the progress dialog would wait for ever.
    ShowMsgBox(Text(kMsgNoThread), this);
    return;
  }
  // Must be set before DoModal. The reset comes before the finished message, and is left out when
  // the frame has set none.
  m_progress.m_onUpgraded = [this] {
    if (m_resetForNewSystem) m_resetForNewSystem();
    SendUpgradeFinished();
  };
  hide();
  m_progress.DoModal();
  // IDOK is returned whether the copy succeeded or failed; it only tells the caller that one was
  // started.
  EndDialog(IDOK);
}
