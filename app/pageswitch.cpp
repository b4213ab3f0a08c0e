#include "app/pageswitch.h"

#include <QApplication>
#include <QListWidget>

#include "control/globals.h"
#include "app/filepagehost.h"
#include "app/mainframe.h"
#include "files/progfilelist.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/statusline.h"
#include "app/returnmoves.h"
#include "screens/dlgtoolset.h"

namespace {

QString Text(int id, int language) { return QString::fromStdString(LoadLangString(id, language)); }

}  // namespace

bool MultiZInForce(const CMainFrame& frame) {
  return frame.m_params.GetInt(31504) == 1 || g_multiZBeforeEdit == 1;
}

void BuildModeTabs(CMainFrame* frame, int language) {
  if (!frame) return;
  QTabBar* tabs = frame->m_wndOperBar->Tabs();
  while (tabs->count()) tabs->removeTab(0);
  for (int id : {40011, 40012, 40013, 40017}) tabs->addTab(Text(id, language));
}

void CreateModePages(CMainFrame* frame) {
  if (!frame) return;
  QWidget* area = frame->m_wndOperBar->PageArea();
  frame->m_dlgProgramView = new CDlgProgramView(area);
  frame->m_dlgToolSet = new CDlgToolSet(area);
  frame->m_dlgToolSet->SetFixedToolSetStarter([] { return StartWorkerThread(g_fixedToolSetThread, FixedToolSetThread); });
  frame->m_dlgManual = new CDlgManual(area);
  frame->m_dlgImportFile = new CDlgImportFile(area);
  for (plat::CDialog* page : std::initializer_list<plat::CDialog*>{
           frame->m_dlgProgramView, frame->m_dlgToolSet, frame->m_dlgManual, frame->m_dlgImportFile}) {
    page->Create(area);
    frame->m_wndOperBar->AddPage(page);
    page->hide();
  }
}

void BuildWindowTabs(CMainFrame* frame, int language) {
  if (!frame) return;
  QTabBar* tabs = frame->m_wndTabBar->Tabs();
  while (tabs->count()) tabs->removeTab(0);
  for (int id : {40813, 40015, 40016, 40014, 40471}) tabs->addTab(Text(id, language));
  bool multiZ = frame->m_params.GetInt(31504) == 1;
  if (multiZ) tabs->addTab(Text(40830, language));

  QWidget* area = frame->m_wndTabBar->PageArea();
  frame->m_wndViewMode = new CViewMode(area);
  frame->m_dlgView = new dlgview(frame->m_trackView, area);
  frame->m_dlgFileManage = new CDlgFileManage(area);
  InstallFilePage(frame);
  frame->m_dlgProgramEdit = new CDlgProgramEdit(area);
  frame->m_dlgLogList = new CDlgLogList(frame->m_log, area);
  frame->m_dlgLogList->SetInViewCheck([frame] { return frame->m_wndTabBar->Tabs()->currentIndex() == 3; });
  frame->m_dlgLogList->SetManualKeyHandler([frame] {
    SelectModePage(1, frame);
    if (frame->m_wndTabBar->IsExpanded()) frame->m_wndTabBar->RestoreNormalLayout();
    frame->m_dlgManual->setFocus();
  });
  frame->m_dlgIOPort = new CDlgIOPort(area);
  if (multiZ) frame->m_wndMultiZ = new CMultipleZAxis(*frame, area);
  frame->m_wndTabBar->AddSideBar(frame->m_wndViewMode, frame->m_dlgView);
  for (QWidget* w : std::initializer_list<QWidget*>{frame->m_dlgFileManage, frame->m_dlgProgramEdit,
                                                    frame->m_dlgLogList, frame->m_dlgIOPort, frame->m_wndMultiZ}) {
    if (!w) continue;
    if (auto* page = dynamic_cast<plat::CDialog*>(w)) page->Create(area);
    frame->m_wndTabBar->AddPage(w);
    w->hide();
  }
  frame->m_wndViewMode->hide();
  frame->m_dlgView->hide();
}

void SelectModePage(int mode, CMainFrame* frame) {
  if (!frame) return;
  QTabBar* tabs = frame->m_wndOperBar->Tabs();
  if (mode >= 0)
    tabs->setCurrentIndex(mode);
  else
    mode = tabs->currentIndex();
  if (mode < 0 || mode > 3) return;

  plat::CDialog* pages[] = {frame->m_dlgProgramView, frame->m_dlgManual, frame->m_dlgToolSet,
                            frame->m_dlgImportFile};
  for (int i = 0; i < 4; ++i) pages[i]->setVisible(i == mode);
  float feed = frame->m_params.GetFloat(mode == 1 ? 11000 : 12007);
  SetInfoBarFloat(1014, feed, frame);

  switch (mode) {
    case 0:
      ShowJogModeText(QString::fromStdString(LangStr(40423)), frame);
      break;
    case 1:
      frame->m_dlgManual->setFocus();
      if (frame->m_runCtl.m_nRunState == 3) {
        int jog = g_jogMode;
        int id = jog == 0 ? 40420 : jog == 2 ? 40422 : 40421;
        ShowJogModeText(QString::fromStdString(LangStr(id)), frame);
      }
      break;
    case 3: {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      frame->m_dlgImportFile->repaint();
      frame->m_usbFiles.AttachListCtrl(frame->m_dlgImportFile->FileList());
      frame->m_dlgImportFile->FileList()->clear();
      if (FindUsbStorage()) frame->m_usbFiles.FillFileList(GetUsbRoot());
      QApplication::restoreOverrideCursor();
      break;
    }
    default:
      break;
  }
}

void SelectWindowPage(int page, CMainFrame* frame) {
  if (!frame) return;
  QTabBar* tabs = frame->m_wndTabBar->Tabs();
  if (page >= 0)
    tabs->setCurrentIndex(page);
  else
    page = tabs->currentIndex();
  if (page < 0 || page > 5) return;
  if (page == 5 && (!frame->m_wndMultiZ || !MultiZInForce(*frame))) return;

  QWidget* shownBy[6] = {frame->m_dlgView, frame->m_dlgFileManage, frame->m_dlgProgramEdit,
                         frame->m_dlgLogList, frame->m_dlgIOPort, frame->m_wndMultiZ};
  frame->m_wndViewMode->setVisible(page == 0);
  for (int i = 0; i < 6; ++i) {
    if (!shownBy[i]) continue;
    if (i == 5 && !MultiZInForce(*frame)) continue;
    shownBy[i]->setVisible(i == page);
  }
  switch (page) {
    case 0:
      if (frame->m_dlgManual) frame->m_dlgManual->setFocus();
      break;
    case 1:
      frame->m_dlgFileManage->ShowCapacity();
      frame->m_dlgFileManage->RefillList();
      frame->m_dlgFileManage->FileList()->setFocus();
      break;
    case 3:
      // The filter the operator chose on the list stays in force.
      frame->m_dlgLogList->RefreshList(200, frame->m_dlgLogList->LogList()->Filter());
      break;
    default:
      break;
  }
}
