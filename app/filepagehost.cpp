/*
 * Gives the file pages and the file operations their access to the frame through two host objects.
 * InstallFilePage makes one host that the file, editor and import pages share, and a second one
 * for the file operations. The page host calls straight into the frame. The operations host passes
 * its path reads, its question and its unloading through OnUi, which hands them to the frame's
 * message target, so that a worker can ask for them too.
 */
#include "app/filepagehost.h"

#include <QObject>

#include "app/mainframe.h"
#include "app/pageswitch.h"
#include "common/datapaths.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgmessage.h"
#include "platform/system/files.h"
#include "platform/ui/uiapp.h"

namespace {

// Lives as a child object of the page, so it goes with it.
class CFramePageHost final : public QObject, public IFilePageHost {
 public:
  explicit CFramePageHost(CMainFrame* frame) : QObject(frame->m_dlgFileManage), m_frame(*frame) {}

  FrameData& PageFrame() override { return m_frame; }
  RunState GetRunState() override { return m_frame.m_runCtl.m_nRunState; }
  CProgFileManager& ProgFiles() override { return m_frame.m_progFiles; }
  CFileOperation& FileOps() override { return m_frame.m_fileOps; }
  void SetStartLine(int line, int tool, bool persist) override {
    m_frame.m_runCtl.SetStartLine(line, tool, persist);
  }
  void ShowLoadedProgram() override {
    SelectModePage(1, &m_frame);
    SelectWindowPage(0, &m_frame);
    m_frame.m_dlgManual->setFocus();
  }
  void OpenInEditor(const std::string& cePath) override {
    SelectWindowPage(2, &m_frame);
    m_frame.m_dlgProgramEdit->EditFile(cePath);
  }
  std::string UsbFolder() override {
    const std::string root = GetUsbRoot();
    // The folder last used is kept only while it begins with the present USB root: with root
    // "/media/usb", "/media/usb/jobs" is returned as it is, while "/mnt/jobs" gives the root.
    // Without a root the result is empty.
    const std::string& folder = m_frame.m_usbFiles.m_strFolder;
    return !root.empty() && folder.rfind(root, 0) == 0 ? folder : root;
  }

 private:
  CMainFrame& m_frame;
};

// What the file operations need of the frame, from the UI thread or a worker.
class CFrameFileOpsHost final : public QObject, public IFileOpsHost {
 public:
  explicit CFrameFileOpsHost(CMainFrame* frame) : QObject(frame->m_dlgFileManage), m_frame(*frame) {}

  std::string LoadedProgramPath() override {
    std::string path;
    // Copied inside the UI call, so that a worker does not read the string while the UI thread
    // changes it.
    OnUi([&] { path = m_frame.m_strProgramPath; });
    return path;
  }
  std::string EditedProgramPath() override {
    std::string path;
    OnUi([&] { path = m_frame.m_strProgramName; });
    return path;
  }
  RunState GetRunState() override { return m_frame.m_runCtl.m_nRunState; }
  IFileSide& Side(bool programSide) override {
    return programSide ? static_cast<IFileSide&>(*m_frame.m_dlgFileManage)
                       : static_cast<IFileSide&>(*m_frame.m_dlgImportFile);
  }
  bool Ask(int number, const std::string& name) override {
    // Stands for "no" until the dialog returns IDOK, so a question that is not shown permits
    // nothing.
    bool ok = false;
    OnUi([&] {
      // All three names are set before the dialog is built, whatever the number, so none is left
      // over from an earlier question.
      g_msgOverwriteName = g_msgDeleteName = g_msgFileName = QString::fromStdString(name);
      g_messageDlgNo = number;
      CDlgMessage ask(m_frame.m_dlgFileManage);
      ok = ask.DoModal() == IDOK;
    });
    return ok;
  }
  void Tell(const std::string& text) override { ShowMsgBox(QString::fromStdString(text)); }
  void SendPageMessage(unsigned message) override { m_frame.m_dlgFileManage->GetSafeHwnd().SendMessage(message); }
  void Unload() override {
    OnUi([this] {
      m_frame.m_progFiles.Unload();
      m_frame.m_progFiles.CloseReaders();
    });
  }
  void ShowCapacity() override {
    OnUi([this] { m_frame.m_dlgFileManage->ShowCapacity(); });
  }

 private:
  void OnUi(const std::function<void()>& fn) { m_frame.Msg().Ref().Call(fn); }
  CMainFrame& m_frame;
};

}  // namespace

void InstallFilePage(CMainFrame* frame) {
  if (!frame || !frame->m_dlgFileManage) return;
  // Owned by the file page as its Qt parent; the editor and import pages only borrow the pointer.
  auto* host = new CFramePageHost(frame);
  frame->m_dlgFileManage->SetHost(host);
  if (frame->m_dlgProgramEdit) frame->m_dlgProgramEdit->SetHost(host);
  frame->m_fileOps.SetHost(new CFrameFileOpsHost(frame));
  if (frame->m_dlgImportFile)
    frame->m_dlgImportFile->SetHost(host, &frame->m_usbFiles, frame->m_dlgFileManage->FileList());
}
