#pragma once
// The UI sink of the programs with windows: Qt-free services' status
// messages go to the frame's status line and their message boxes to
// CAfxMsgBox, from any thread (a worker that asks for a message box waits
// until the operator has dismissed it).
//
//   CUiSinkQt sink(this);        // in the main frame
//   SetUiSink(&sink);            // ... and SetUiSink(nullptr) before it goes

#include <atomic>

#include "common/uisink.h"

class IStatusFrame;

class CUiSinkQt final : public IUiSink {
 public:
  explicit CUiSinkQt(IStatusFrame* frame = nullptr) : m_frame(frame) {}
  void SetFrame(IStatusFrame* frame) { m_frame = frame; }

  void ShowStatusMessage(const std::string& text, int kind, int level) override;
  void MessageBox(const std::string& text) override;

 private:
  std::atomic<IStatusFrame*> m_frame;
};
