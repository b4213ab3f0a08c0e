/*
 * Installs itself as the UI sink when constructed, records each call in order, and puts the
 * previous sink back when destroyed.
 */
#pragma once
// Catches what the readers show the operator, for the length of a test.

#include <string>
#include <vector>

#include "common/uisink.h"

class CaptureSink final : public IUiSink {
 public:
  CaptureSink() : m_previous(SetUiSink(this)) {}
  ~CaptureSink() override { SetUiSink(m_previous); }
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  void ShowStatusMessage(const std::string& text, int kind, int level) override {
    messages.push_back(text);
    kinds.push_back(kind);
    levels.push_back(level);
  }
  void MessageBox(const std::string& text) override { boxes.push_back(text); }

  // The first three vectors grow together, so one index describes one status message; boxes is
  // counted separately.
  std::vector<std::string> messages;
  std::vector<int> kinds;
  std::vector<int> levels;
  std::vector<std::string> boxes;

 private:
  IUiSink* m_previous;
};
