#include "files/dlgfilemanage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cctype>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/uisink.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgmessage.h"
#include "common/ui/usbsearch.h"
#include "control/globals.h"
#include "files/dlgrename.h"
#include "files/fileoperation.h"
#include "files/filetexts.h"
#include "files/pagefont.h"
#include "files/progfilelist.h"
#include "files/progfilemanager.h"
#include "files/usbfilemanager.h"
#include "interp/programtype.h"
#include "params/passwords.h"
#include "params/ui/dlgpassword.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "platform/ui/waitcursor.h"

namespace {

constexpr int kMsgRecordFailed = 40236;       // "创建加工文件失败！"
constexpr int kMsgWorking = 40560;            // "正在处于工作状态，不能卸载已加载的文件!"
constexpr int kMsgNothingLoaded = 40561;      // "没有要卸载的文件!"
constexpr int kMsgEditedRename = 40243;       // "文件正在编辑，无法重命名！"
constexpr int kMsgLoadedRename = 40242;       // "文件已加载，无法重命名！"
constexpr int kMsgNotEditable = 40355;        // "此文件不能编辑!"
constexpr int kMsgTooLarge = 40358;           // "文件超过10M,不能编辑此文件!"
constexpr int kMsgLoadedNotEditable = 40321;  // "文件已加载，不能编辑!"
constexpr int64_t kEditLimit = 10485760;      // the largest program the editor opens
constexpr int kAskUnload = 35;
constexpr int kOutputText = 40654, kCancelText = 40454, kOutputIdleText = 40455;
constexpr uint16_t kResumeEnableBit = 0x0100;

using lang::Text;

// Sets the wait cursor for as long as it lives.
using plat::WaitCursor;

}  // namespace

CDlgFileManage::CDlgFileManage(QWidget* parent) : CFileSidePage(parent) {
  m_list = new CProgFileList(this);
  plat::SetDlgCtrlID(m_list, 1051);
  m_list->installEventFilter(this);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnListDblClick(); });
  m_copy.Create(this, 1058, 1059, 1060);  // bar, percent, route
  m_capacity = new QLabel(this);
  plat::SetDlgCtrlID(m_capacity, 1416);
  m_capacity->setAlignment(Qt::AlignCenter);
  Msg().OnMessage(WM_TIMER, [this](WPARAM, LPARAM) {
    OnTimer();
    return 0;
  });
  // What the copying workers have the page tell the operator.
  const std::pair<unsigned, int> boxes[] = {
      {kMsgPageNoDiskSpace, 40247},  {kMsgPageNoUsbDisk, 40254},    {kMsgPageOutputEdited, 40249},
      {kMsgPageImportEdited, 40249}, {kMsgPageOutputLoaded, 40248}, {kMsgPageImportLoaded, 40248},
  };
  for (auto [message, text] : boxes) {
    Msg().OnMessage(message, [this, text = text](WPARAM, LPARAM) {
      Box(text);
      return 0;
    });
  }
  m_usbSearch = std::make_unique<CUsbSearch>(GetSafeHwnd());
}

CDlgFileManage::~CDlgFileManage() { Msg().Close(); }

void CDlgFileManage::SetHost(IFilePageHost* host) {
  m_host = host;
  m_list->SetHost(host);
}

QPushButton* CDlgFileManage::AddButton(int id, int textId, QRect du, void (CDlgFileManage::*handler)()) {
  auto* b = new QPushButton(Text(textId), this);
  plat::SetDlgCtrlID(b, id);
  b->setGeometry(DlgUnits(du.x(), du.y(), du.width(), du.height()));
  b->setFont(PageFont(19));
  b->setFocusPolicy(Qt::NoFocus);
  connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  return b;
}

bool CDlgFileManage::OnInitDialog() {
  resize(DlgUnits(0, 0, 380, 269).size());
  m_list->setGeometry(DlgUnits(4, 4, 300, 224));
  m_list->setFont(PageFont(17));
  m_copy.info->setGeometry(DlgUnits(4, 230, 300, 11));
  m_copy.info->setFont(PageFont(17));
  m_copy.bar->setGeometry(DlgUnits(4, 243, 262, 9));
  m_copy.percent->setGeometry(DlgUnits(270, 242, 34, 11));
  m_capacity->setGeometry(DlgUnits(4, 255, 372, 11));
  m_capacity->setFont(PageFont(17));
  AddButton(1052, 40649, {310, 4, 66, 22}, &CDlgFileManage::OnNewFile);
  AddButton(1053, 40650, {310, 32, 66, 22}, &CDlgFileManage::OnEditProgram);
  AddButton(1054, 40651, {310, 60, 66, 22}, &CDlgFileManage::OnDeleteFiles);
  AddButton(1055, 40652, {310, 88, 66, 22}, &CDlgFileManage::OnRenameFile);
  AddButton(1056, 40653, {310, 116, 66, 22}, &CDlgFileManage::OnLoadProgram);
  AddButton(1447, 40558, {310, 144, 66, 22}, &CDlgFileManage::OnUnloadProgram);
  AddButton(1562, 40555, {310, 172, 66, 22}, &CDlgFileManage::OnBackToParent);
  m_output = AddButton(1057, kOutputText, {310, 200, 66, 36}, &CDlgFileManage::OnOutputToUsb);
  SetOutputCaption(kOutputText);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF7));
  setPalette(pal);
  return true;
}

void CDlgFileManage::Box(int textId) { ShowMsgBox(Text(textId), this); }

std::string CDlgFileManage::FirstSelectedName() const {
  const std::vector<int> rows = m_list->SelectedRows();
  return rows.empty() ? std::string() : m_list->Row(rows.front()).name;
}

void CDlgFileManage::ShowCapacity() {
  const QString text = QString::fromStdString(CProgFileManager::CapacityText());
  m_capacity->setText(text);
}

void CDlgFileManage::RefillList() {
  if (!m_host) return;
  // Sorting rows already in order would turn names with the same first
  // character round: only a list read afresh is sorted.
  const bool fills = g_fileListFilled == 0;
  m_host->FileOps().FillFileList(m_host->ProgFiles().CurrentFolder(), m_list);
  if (fills) m_list->SortAsTicked();
}

void CDlgFileManage::OnNewFile() {
  if (!m_host) return;
  m_host->ProgFiles().NewFile(m_list);
  ShowCapacity();
}

void CDlgFileManage::OnLoadProgram() {
  if (!m_host) return;
  if (g_importAndLoadPending == 0) {
    Box(kMsgImportAndLoad);
    return;
  }
  g_importAndLoadPending = 2;
  CProgFileManager& files = m_host->ProgFiles();
  bool loaded = false;
  {
    WaitCursor wait;
    loaded = files.LoadSelectedProgram(FirstSelectedName(), files.CurrentFolder()) == 1;
    files.CloseReaders();
  }
  if (!loaded) {
    g_importAndLoadPending = -1;
    return;
  }
  FinishPageLoad(*m_host);
}

void FinishPageLoad(IFilePageHost& host) {
  // The old program's break line means nothing in the new one: it goes
  // whatever becomes of the record, or a resume would start the new
  // program in the middle.
  host.SetStartLine(0, 0, true);
  host.PageFrame().m_wEnableToolbar &= static_cast<uint16_t>(~kResumeEnableBit);
  // The marker goes back to idle in every case, so that imports are not
  // refused forever.
  g_importAndLoadPending = -1;
  if (!host.ProgFiles().WriteCurrentFileRecord()) {
    // The program is loaded; only its record for the next start is missing.
    UiSink().ShowStatusMessage(LangStr(kMsgRecordFailed), 1, 1);
    return;
  }
  host.ShowLoadedProgram();
}

void CDlgFileManage::OnEditProgram() {
  if (!m_host) return;
  WaitCursor wait;
  const std::string name = FirstSelectedName();
  if (name.empty()) return Box(kMsgNoSelection);
  std::string ext(ExtensionOf(name));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != "iso" && ext != "nc" && ext != "tap" && ext != "fan" && ext != "cnc" && ext != "mmg")
    return Box(kMsgNotEditable);
  const std::string path = m_host->ProgFiles().CurrentFolder() + name;
  const int64_t size = plat::GetFileSize(path);
  if (size < 0) return;
  if (size > kEditLimit) return Box(kMsgTooLarge);
  if (path == m_host->PageFrame().m_strProgramPath) {
    ShowMsgBox(QString::fromStdString(name) + Text(kMsgLoadedNotEditable), this);
    return;
  }
  m_host->OpenInEditor(path);
}

void CDlgFileManage::OnUnloadProgram() {
  if (!m_host) return;
  const RunState state = m_host->GetRunState();
  if (state == RunState::AutoRun || state == RunState::AutoRunPaused || state == RunState::Simulation ||
      state == RunState::SimulationPaused) {
    Box(kMsgWorking);
    return;
  }
  if (m_host->PageFrame().m_strProgramPath.empty()) {
    Box(kMsgNothingLoaded);
    return;
  }
  g_messageDlgNo = kAskUnload;
  CDlgMessage ask(this);
  if (ask.DoModal() != IDOK) return;
  m_host->ProgFiles().Unload();
  m_host->ProgFiles().CloseReaders();
}

// The caption on one line when it fits, else on two, broken at the blank
// nearest its middle.
void CDlgFileManage::SetOutputCaption(int textId) {
  if (!m_output) return;
  QString text = Text(textId);
  const QFontMetrics metrics(PageFont(19));
  if (metrics.horizontalAdvance(text) > m_output->width() - 8) {
    int best = -1;
    for (int i = 0; i < text.size(); ++i)
      if (text[i] == u' ' && (best < 0 || std::abs(i - text.size() / 2) < std::abs(best - text.size() / 2)))
        best = i;
    if (best >= 0) text[best] = u'\n';
  }
  m_output->setText(text);
}

void CDlgFileManage::OnOutputToUsb() {
  if (!m_host) return;
  // While this side copies (an output or a paste) the button cancels it;
  // the copy stops at its next progress call.
  if (m_host->ProgFiles().m_bOutputBusy || g_filePageBusy) {
    g_filePageBusy = false;
    g_copyContinue = false;
    SetOutputCaption(kOutputIdleText);
    return;
  }
  // The stick search takes seconds without a stick: it runs on a worker
  // and the output goes on when it has found one.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool searching = m_usbSearch->Start(UsbSearchKind::Full, [this](bool found) {
    QApplication::restoreOverrideCursor();
    if (found) StartOutput();
  });
  if (!searching) QApplication::restoreOverrideCursor();
}

void CDlgFileManage::StartOutput() {
  if (!m_host) return;
  CProgFileManager& files = m_host->ProgFiles();
  g_filePasswordMode = true;
  if (HasFilePassword()) {
    CDlgPasswordPrompt prompt(this);
    if (prompt.DoModal() != IDOK) return;
  }
  // One copy of this side at a time: a paste may have begun meanwhile.
  if (files.m_bOutputBusy.exchange(true)) return;
  g_filePageBusy = true;
  g_copyContinue = true;
  SetOutputCaption(kCancelText);
  m_host->FileOps().StartOutputToUsb(m_list->SelectedNames(), files.CurrentFolder(), m_host->UsbFolder());
}

void CDlgFileManage::OnListDblClick() {
  g_listDblClick = 1;
  if (!OpenSelectedFolder()) OnLoadProgram();
}

bool CDlgFileManage::OpenSelectedFolder() {
  if (!m_host) return true;
  const std::string name = FirstSelectedName();
  if (name.empty()) return true;
  if (!CFileOperation::IsUnknownFileType(name)) return false;
  g_fileListFilled = 0;
  m_host->ProgFiles().SetCurrentFolder(m_host->ProgFiles().CurrentFolder() + name + "\\");
  RefillList();
  return true;
}

void CDlgFileManage::GoToParentFolder() {
  if (!m_host) return;
  const std::string folder = m_host->ProgFiles().CurrentFolder();
  if (folder.empty() || folder == GetProcessFileDir()) return;
  const size_t last = folder.find_last_of('\\', folder.size() >= 2 ? folder.size() - 2 : 0);
  const std::string parent = folder.substr(0, last == std::string::npos ? folder.size() : last + 1);
  g_fileListFilled = 0;
  m_host->ProgFiles().SetCurrentFolder(parent);
  RefillList();
}

bool CDlgFileManage::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_list && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() & Qt::AltModifier) return false;
    switch (k->key()) {
      case Qt::Key_Backspace: GoToParentFolder(); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (!OpenSelectedFolder()) OnLoadProgram();
        return true;
      default: break;
    }
  }
  return CDialog::eventFilter(watched, e);
}

void CDlgFileManage::OnRenameFile() {
  if (!m_host) return;
  // Named before the first dialog: the list may be filled again while one is open.
  const std::vector<std::string> names = m_list->SelectedNames();
  if (names.empty()) return Box(kMsgNoSelection);
  const std::string& shown = m_host->ProgFiles().CurrentFolder();
  const std::string folder = shown;
  for (const std::string& name : names) {
    const bool isFolder = CFileOperation::IsUnknownFileType(name);
    // Renamed under them, the loaded program would no longer start and the
    // edited one would be saved to a name that is gone: either ends the
    // command.
    if (PathHoldsProgram(m_host->PageFrame().m_strProgramPath, folder + name, isFolder))
      return Box(kMsgLoadedRename);
    if (PathHoldsProgram(m_host->PageFrame().m_strProgramName, folder + name, isFolder))
      return Box(kMsgEditedRename);
    AskAndRenameEntry(m_list, folder, name, shown, RenameDialog::kProgramFile, this);
  }
}

void CDlgFileManage::OnDeleteFiles() {
  if (!m_host) return;
  m_host->FileOps().DeleteSelected(m_list, m_host->ProgFiles().CurrentFolder(), true);
}

// ---- The program-file side of the copies ----

std::atomic<bool>& CDlgFileManage::Busy() {
  static std::atomic<bool> none{false};
  return m_host ? m_host->ProgFiles().m_bOutputBusy : none;
}

std::string CDlgFileManage::CurrentFolder() {
  std::string folder;
  GetSafeHwnd().Call([&] { folder = m_host ? m_host->ProgFiles().CurrentFolder() : std::string(); });
  return folder;
}

void CDlgFileManage::BeginProgress() {
  GetSafeHwnd().Call([this] {
    m_copy.Begin();
    g_filePageBusy = true;
    SetOutputCaption(kCancelText);
  });
}

void CDlgFileManage::EndProgress() {
  GetSafeHwnd().Call([this] {
    Msg().KillTimer(1);
    m_copy.Hide();
    g_filePageBusy = false;
    SetOutputCaption(kOutputIdleText);
  });
}

void CDlgFileManage::OnTimer() {
  if (!m_copy.Tick(g_filePageBusy)) return;
  // 100 % stays on the screen a second, without holding up the window.
  Msg().KillTimer(1);
  m_copy.percent->repaint();
  const int round = m_copy.Round();
  QTimer::singleShot(1000, this, [this, round] {
    if (round == m_copy.Round()) EndProgress();
  });
}

void CDlgFileManage::AddFileToList(const std::string& name) {
  GetSafeHwnd().Call([&] {
    if (!m_host) return;
    const std::string path = m_host->ProgFiles().CurrentFolder() + name;
    // The list read again while the copy ran (the page shown again) may
    // list the entry already.
    if (m_list->FindRow(name) >= 0) return ShowCapacity();
    if (plat::FolderExists(path))
      m_list->InsertRow(0, {name, 0});
    else if (plat::FileExists(path))
      m_list->InsertRow(0, {name, GetFileType(name)});
    ShowCapacity();
  });
}
