/*
 * Lets the program-file manager act on the frame without knowing it: one adapter object implements
 * both the load targets and the prescan progress, and forwards the calls to the frame's windows,
 * messages and run controller. InstallProgramLoading has to run before a load can reach the frame.
 * The statistics command works apart from this, with a dialog of its own.
 */
#include "app/programload.h"

#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <memory>

#include "control/globals.h"
#include "control/machinegate.h"
#include "app/mainframe.h"
#include "interp/ui/dlgprogramstats.h"

namespace {

// Lives as a child object of the frame, so it goes with it.
class CFrameLoadTargets final : public QObject, public IProgramLoadTargets, public IPrescanProgress {
 public:
  // m_stats owns the dialog and the frame gets a plain pointer to it. Qt deletes child objects in
  // the base class destructor, after the frame's own members are gone, so a destructor added here
  // must not use m_frame.
  explicit CFrameLoadTargets(CMainFrame* frame) : QObject(frame), m_frame(*frame), m_stats(new CDlgProgramStats) {
    m_frame.m_dlgProgramStats = m_stats.get();
  }

  FrameData& LoadFrame() override { return m_frame; }
  bool MachineFreeForLoad() override { return MayLoadProgramNow(m_frame.Motion()); }
  void StopMonitorTimer() override { m_frame.Msg().KillTimer(1); }
  void StartMonitorTimer() override { m_frame.Msg().SetTimer(1, 1); }
  void ClearProgramPreview() override { m_frame.m_dlgProgramView->ClearText(); }
  void AppendProgramPreview(const std::string& line) override { m_frame.AppendProgramPreview(line); }
  void SetTitleInfo(const std::string& text) override { m_frame.SetTitleInfo(text); }
  void SetStartLine(int line, int tool, bool persist) override {
    m_frame.m_runCtl.SetStartLine(line, tool, persist);
  }
  void OfferEngToolSelection() override { m_frame.Msg().PostMessage(WM_SELECT_ENG_TOOLS); }
  void AfterImportedLoad() override {
    g_pageSwitchPending = 1;
    m_frame.m_dlgManual->setFocus();
  }
  IPrescanProgress* PrescanProgress() override { return this; }

  // The scan runs on the UI thread: the bar is repainted as it moves.
  void Begin() override {
    // Message and bar take turns in the tool bar; End has to follow Begin to bring the message
    // back.
    m_frame.m_wndMainToolBar->GetMessageStatic()->hide();
    Bar()->setValue(0);
    Bar()->show();
  }
  void Step(double fraction) override {
    // The fraction is scaled to 10000 steps and cut off: 0.25 and 0.25004 both give 2500, and the
    // second call returns without a repaint.
    const int value = static_cast<int>(fraction * 10000.0);
    if (value == Bar()->value()) return;
    Bar()->setValue(value);
    Bar()->repaint();
  }
  void End() override {
    Bar()->hide();
    m_frame.m_wndMainToolBar->GetMessageStatic()->show();
  }

 private:
  QProgressBar* Bar() { return m_frame.m_wndMainToolBar->GetProgressBar(); }

  CMainFrame& m_frame;
  std::unique_ptr<CDlgProgramStats> m_stats;
};

}  // namespace

void InstallProgramLoading(CMainFrame* frame) { frame->m_progFiles.SetLoadTargets(new CFrameLoadTargets(frame)); }

void ShowProgramStats(CMainFrame* frame) {
  CDlgProgramStats dlg;
  dlg.SetProgram(frame->m_nProgramType, frame->m_strProgramPath, g_loadedProgramName);
  dlg.DoModal();
}
