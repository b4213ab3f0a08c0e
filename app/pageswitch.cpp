/*
 * Fills the two tab controls of the main window, creates the pages behind them and switches
 * between those pages. The creating functions give each page its parent, its hidden start state
 * and callbacks that lead back into the frame; SelectModePage and SelectWindowPage then move the
 * tab selection, show the matching page, hide its neighbours and refresh what the page displays.
 * Tab order, the page arrays and the switch cases share one numbering, so a tab that moves must
 * move in all three. Both selecting functions use page pointers, so the pages have to be created
 * first.
 */
#include "app/pageswitch.h"

#include <QApplication>
#include <QListWidget>

#include "control/globals.h"
#include "app/filepagehost.h"
#include "app/mainframe.h"
#include "files/fileoperation.h"
#include "files/progfilelist.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/statusline.h"
#include "common/ui/usbsearch.h"
#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "control/runcontrol.h"
#include "platform/ui/controls.h"
#include "screens/dlgtoolset.h"
#include "view/viewstate.h"

namespace {

QString Text(int id, int language) { return QString::fromStdString(LoadLangString(id, language)); }

// Key J on a page: manual mode, the tab bar folded back, the focus on the
// manual page.
std::function<void()> ManualKeyHandler(CMainFrame* frame) {
  // The frame pointer is copied into the handler, so the handler may be called only while the
  // frame exists. The focus is set last, after the layout of the tab bar has changed.
  return [frame] {
    SelectModePage(1, frame);
    if (frame->m_wndTabBar->IsExpanded()) frame->m_wndTabBar->RestoreNormalLayout();
    frame->m_dlgManual->setFocus();
  };
}

}  // namespace

// Either source is enough: with parameter 31504 at 0 and g_multiZBeforeEdit still 1 the answer is
// true. BuildWindowTabs looks at the parameter alone, so a true answer here does not prove that
// m_wndMultiZ exists; test the pointer as well.
bool MultiZInForce(const CMainFrame& frame) { return frame.m_params.GetInt(31504) == 1 || g_multiZBeforeEdit == 1; }

void BuildModeTabs(CMainFrame* frame, int language) {
  if (!frame) return;
  CColorTabCtrl* tabs = frame->m_wndOperBar->Tabs();
  tabs->DeleteAllItems();
  // The position of a caption is the mode number SelectModePage works with: 0 program view, 1
  // manual, 2 tool setting, 3 file import. Inserting at the item count appends, which keeps the
  // list order.
  for (int id : {40011, 40012, 40013, 40017}) tabs->InsertItem(tabs->GetItemCount(), Text(id, language));
}

void CreateModePages(CMainFrame* frame) {
  if (!frame) return;
  CColorTabCtrl* area = frame->m_wndOperBar->Tabs();
  frame->m_dlgProgramView = new CDlgProgramView(area);
  frame->m_dlgProgramView->SetManualKeyHandler(ManualKeyHandler(frame));
  frame->m_dlgToolSet = new CDlgToolSet(area);
  // A start refused for another reason than a missing thread still answers true, so the page
  // learns of HeldStart::NoThread alone.
  frame->m_dlgToolSet->SetFixedToolSetStarter([] {
    const HeldStart start = StartFixedToolSetting();
    return start != HeldStart::NoThread;
  });
  frame->m_dlgManual = new CDlgManual(area);
  CDlgManual::Hooks manual;
  // m_dlgToolSet is looked up when the hook runs, not when it is installed. An id the dialog does
  // not contain is skipped.
  manual.enableToolSetButtons = [frame](bool measure, bool fixedToolSetting) {
    for (auto [id, on] : {std::pair{1313, measure}, std::pair{1358, fixedToolSetting}})
      if (QWidget* b = plat::GetDlgItem(frame->m_dlgToolSet, id)) b->setEnabled(on);
  };
  manual.refreshToolMark = [frame] { frame->m_wndMenuBar->SetToolSelected(g_toolSelection, g_toolOutputOn); };
  manual.selectManualPage = [frame] { SelectModePage(1, frame); };
  frame->m_dlgManual->SetHooks(std::move(manual));
  frame->m_dlgImportFile = new CDlgImportFile(area);
  frame->m_dlgImportFile->SetManualKeyHandler(ManualKeyHandler(frame));
  // The hooks are in place before Create runs. The pages stay hidden until SelectModePage picks
  // one.
  for (plat::CDialog* page : std::initializer_list<plat::CDialog*>{frame->m_dlgProgramView, frame->m_dlgToolSet,
                                                                   frame->m_dlgManual, frame->m_dlgImportFile}) {
    page->Create(area);
    page->setGeometry(frame->m_wndOperBar->PageRect());
    page->hide();
  }
}

// Each call also allocates a new set of pages, unlike BuildModeTabs, which replaces captions only.
void BuildWindowTabs(CMainFrame* frame, int language) {
  if (!frame) return;
  CColorTabCtrl* tabs = frame->m_wndTabBar->Tabs();
  tabs->DeleteAllItems();
  for (int id : {40813, 40015, 40016, 40014, 40471}) tabs->InsertItem(tabs->GetItemCount(), Text(id, language));
  // The parameter as it stands now decides for the tab and for the page together, so index 5 has
  // either both or neither.
  bool multiZ = frame->m_params.GetInt(31504) == 1;
  if (multiZ) tabs->InsertItem(tabs->GetItemCount(), Text(40830, language));

  CColorTabCtrl* area = tabs;
  frame->m_wndViewMode = new CViewMode(frame->m_trackView, area);
  frame->m_wndViewMode->Create(area);
  frame->m_dlgView = new dlgview(frame->m_trackView, area);
  frame->m_dlgView->SetViewModeBar(frame->m_wndViewMode);
  frame->m_dlgView->SetManualKeyHandler(ManualKeyHandler(frame));
  frame->m_dlgView->SetPositionUpdater([frame] { frame->UpdatePositions(1); });
  frame->m_dlgView->SetCentreSources([frame] { return frame->m_runCtl.m_bSimulationMode.load(); },
                                     [frame] { frame->OnMachineTick(); });
  frame->m_dlgFileManage = new CDlgFileManage(area);
  frame->m_dlgProgramEdit = new CDlgProgramEdit(area);
  InstallFilePage(frame);
  frame->m_dlgLogList = new CDlgLogList(frame->m_log, area);
  // 3 is the log page's place in the caption list above and in SelectWindowPage; it has to follow
  // if the tabs are reordered.
  frame->m_dlgLogList->SetInViewCheck([frame] { return frame->m_wndTabBar->Tabs()->GetCurSel() == 3; });
  frame->m_dlgLogList->SetManualKeyHandler(ManualKeyHandler(frame));
  frame->m_dlgIOPort = new CDlgIOPort(area);
  frame->m_dlgIOPort->SetManualKeyHandler(ManualKeyHandler(frame));
  // The request is posted, so the page's own handler can return before the restart question is
  // dealt with.
  frame->m_dlgIOPort->SetRestartRequest([frame] { frame->Msg().PostMessage(WM_CONFIRM_RESTART, 0, 0); });
  if (multiZ) {
    frame->m_wndMultiZ = new CMultipleZAxis(*frame, area);
    CMultipleZAxis::Hooks hooks;
    hooks.showZHead = [frame](int head) { frame->ShowZHead(head); };
    hooks.manualPage = [frame]() -> QWidget* { return frame->m_dlgManual; };
    frame->m_wndMultiZ->SetHooks(std::move(hooks));
  }
  const QRect place = frame->m_wndTabBar->PageRect();
  for (QWidget* w : std::initializer_list<QWidget*>{frame->m_dlgFileManage, frame->m_dlgProgramEdit,
                                                    frame->m_dlgLogList, frame->m_dlgIOPort, frame->m_wndMultiZ}) {
    // Without the multi-Z option the last entry is null.
    if (!w) continue;
    // Create is called just for the widgets that are plat::CDialog; the others are only placed and
    // hidden.
    if (auto* page = dynamic_cast<plat::CDialog*>(w)) page->Create(area);
    w->setGeometry(place);
    w->hide();
  }
  // These two share page 0 and do not fill the page rectangle, so they are left out of the loop;
  // SelectWindowPage gives them their geometry when page 0 is shown.
  frame->m_wndViewMode->hide();
  frame->m_dlgView->hide();
  CDlgTabBar::Pages pages;
  pages.view = frame->m_dlgView;
  pages.fileManage = frame->m_dlgFileManage;
  pages.programEdit = frame->m_dlgProgramEdit;
  pages.logList = frame->m_dlgLogList;
  pages.ioPort = frame->m_dlgIOPort;
  pages.multiZ = frame->m_wndMultiZ;
  frame->m_wndTabBar->SetPages(pages);
  frame->m_wndTabBar->SetLayoutChanged([frame] {
    // The toolpath view sizes its drawing area by the widening.
    g_viewEnlarged = frame->m_wndTabBar->IsExpanded() ? 1 : 0;
    // The redraw follows the flag, otherwise it would still use the former size.
    frame->m_trackView.CenterAndRedraw();
  });
}

void SelectModePage(int mode, CMainFrame* frame) {
  if (!frame) return;
  CColorTabCtrl* tabs = frame->m_wndOperBar->Tabs();
  if (mode >= 0)
    tabs->SetCurSel(mode);
  else
    mode = tabs->GetCurSel();
  // The number is tested after the tab has been set or asked. With mode -1 and tab 3 selected,
  // mode becomes 3 and the page is applied again; with no tab selected it stays negative and
  // nothing changes.
  if (mode < 0 || mode > 3) return;

  // Ordered by mode number, which differs from the order of creation: the manual page is 1 and the
  // tool-setting page 2.
  plat::CDialog* pages[] = {frame->m_dlgProgramView, frame->m_dlgManual, frame->m_dlgToolSet,
                            frame->m_dlgImportFile};
  for (int i = 0; i < 4; ++i) pages[i]->setVisible(i == mode);
  // Field 1014 shows parameter 11000 on the manual page and 12007 on the other three.
  float feed = frame->m_params.GetFloat(mode == 1 ? 11000 : 12007);
  SetInfoBarFloat(1014, feed, frame);

  switch (mode) {
    case 0: ShowJogModeText(QString::fromStdString(LangStr(40423)), frame); break;
    case 1:
      frame->m_dlgManual->setFocus();
      // Outside the idle state the jog text already on screen is left alone, so a page change
      // during a run does not overwrite it.
      if (frame->m_runCtl.m_nRunState == RunState::Idle) {
        int jog = g_jogMode;
        // Values other than 0 and 2 fall to 40421, so g_jogMode 1 gives 40421.
        int id = jog == 0 ? 40420 : jog == 2 ? 40422 : 40421;
        ShowJogModeText(QString::fromStdString(LangStr(id)), frame);
      }
      break;
    case 3: {
      frame->m_usbFiles.AttachListCtrl(frame->m_dlgImportFile->FileList());
      // The stick search runs on a worker; the list fills when it ends, if
      // the U-disk page is still the one shown. One quick look answers at
      // once: without a stick the page says so, and a stick put in just now
      // is waited for silently, so that no box comes up seconds later over
      // another screen and takes a click meant for it.
      // A stick put in after that search has ended is looked for while the
      // page says that none answers.
      auto fill = [frame](bool found) {
        if (found) ShowFoundStick(frame);
      };
      // The callbacks run after this function has returned, hence frame and fill are captured by
      // value.
      frame->StickSearch().Start(UsbSearchKind::Poll, [frame, fill](bool found) {
        if (found) return fill(true);
        frame->m_dlgImportFile->ShowStickAnswer(false);
        frame->StickSearch().Start(UsbSearchKind::Silent, fill);
        frame->StartStickLook();
      });
      break;
    }
    default: break;
  }
}

void ShowFoundStick(CMainFrame* frame) {
  frame->m_dlgImportFile->ShowStickAnswer(true);
  // The tab is asked again because the operator may have changed the page during the search.
  if (frame->m_wndOperBar->Tabs()->GetCurSel() == 3) frame->m_usbFiles.FillFileList(GetUsbRoot());
}

void SelectWindowPage(int page, CMainFrame* frame) {
  if (!frame) return;
  CColorTabCtrl* tabs = frame->m_wndTabBar->Tabs();
  if (page >= 0)
    tabs->SetCurSel(page);
  else
    page = tabs->GetCurSel();
  if (page < 0 || page > 5) return;
  // Both tests are needed: the page may never have been built, and the option may have been
  // switched off since. The tab selection has already moved at this point, but the pages shown
  // stay as they were.
  if (page == 5 && (!frame->m_wndMultiZ || !MultiZInForce(*frame))) return;

  QWidget* shownBy[6] = {frame->m_dlgView,    frame->m_dlgFileManage, frame->m_dlgProgramEdit,
                         frame->m_dlgLogList, frame->m_dlgIOPort,     frame->m_wndMultiZ};
  if (page == 0) {
    // The view-mode bar at x 0..30 and the toolpath host beside it, y 27..498.
    frame->m_wndViewMode->setGeometry(QRect(QPoint(0, 27), QPoint(29, 497)));
    const QRect t = frame->m_wndTabBar->Tabs()->rect();
    // A QRect made from two points includes both corners: the bar from x 0 to 29 is 30 pixels
    // wide, so the view starts at 30. On a tab control 800 wide, right() is 799 and the view gets
    // 770 pixels.
    frame->m_dlgView->setGeometry(QRect(QPoint(30, 27), QPoint(t.right(), 497)));
  }
  frame->m_wndViewMode->setVisible(page == 0);
  for (int i = 0; i < 6; ++i) {
    if (!shownBy[i]) continue;
    if (i == 5 && !MultiZInForce(*frame)) continue;
    shownBy[i]->setVisible(i == page);
  }
  switch (page) {
    case 0:
      // The toolpath page passes the keyboard to the manual page, which belongs to the other group
      // and may not have been created yet.
      if (frame->m_dlgManual) frame->m_dlgManual->setFocus();
      break;
    case 1:
      frame->m_dlgFileManage->ShowCapacity();
      // Files may have come or gone from outside (a copy over the network,
      // another program) while the page was hidden: it is read again.
      g_fileListFilled = 0;
      frame->m_dlgFileManage->RefillList();
      frame->m_dlgFileManage->FileList()->setFocus();
      break;
    case 3:
      // The filter the operator chose on the list stays in force.
      frame->m_dlgLogList->RefreshList(200, frame->m_dlgLogList->LogList()->Filter());
      break;
    default: break;
  }
}
