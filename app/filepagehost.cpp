#include "app/filepagehost.h"

#include <QObject>

#include "app/mainframe.h"
#include "app/pageswitch.h"

namespace {

// Lives as a child object of the page, so it goes with it.
class CFramePageHost final : public QObject, public IFilePageHost {
 public:
  explicit CFramePageHost(CMainFrame* frame) : QObject(frame->m_dlgFileManage), m_frame(*frame) {}

  FrameData& PageFrame() override { return m_frame; }
  int RunState() override { return m_frame.m_runCtl.m_nRunState; }
  CProgFileManager& ProgFiles() override { return m_frame.m_progFiles; }
  CFileOperation& FileOps() override { return m_frame.m_fileOps; }
  void SetStartLine(int line, int tool, bool persist) override { m_frame.m_runCtl.SetStartLine(line, tool, persist); }
  void ShowLoadedProgram() override {
    SelectModePage(1, &m_frame);
    SelectWindowPage(0, &m_frame);
    m_frame.m_dlgManual->setFocus();
  }

 private:
  CMainFrame& m_frame;
};

}  // namespace

void InstallFilePage(CMainFrame* frame) {
  if (!frame || !frame->m_dlgFileManage) return;
  frame->m_dlgFileManage->SetHost(new CFramePageHost(frame));
}
