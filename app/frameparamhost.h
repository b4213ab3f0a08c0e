/*
 * Passes the parameter window's requests on to the one frame it was built with and keeps no state
 * of its own.
 */
#pragma once
// The main frame as the parameter window and its dialogs see it.

#include "params/ui/paramwindowhost.h"

class CMainFrame;

class FrameParamHost final : public IParamHost {
 public:
  explicit FrameParamHost(CMainFrame& frame) : m_frame(frame) {}

  // Hands out the frame's own parameters by reference, so a change made through it is a change to
  // the frame's set.
  CSysParam& Params() override;
  RunState GetRunState() const override;
  void RequestRestart() override;
  void SendParameter(int number) override;
  void SendFilePassword() override;
  void EnableCycleButtons(bool enable) override;
  void EnableZAxisCount(int count) override;
  void EnableVietnameseCommand(bool enable) override;
  bool IsManualPageShown() const override;
  void ShowInfoBarValue(int controlId, float value) override;
  void SetMultiZBeforeEdit(int value) override;
  void SetArcIjkIncremental(bool incremental) override;
  bool RestoreWhileIdle(const std::function<void()>& restore) override;

 private:
  // Not owned: the frame must outlive this object.
  CMainFrame& m_frame;
};
