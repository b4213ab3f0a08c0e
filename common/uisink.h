#pragma once
// How Qt-free services reach the operator: the status line and the message
// box. The main frame installs its sink at start-up; until then (and in
// tools and tests) messages go to stderr or to a test's own sink.

#include <string>

class IUiSink {
 public:
  virtual ~IUiSink() = default;
  // kind 0 notice (blue), 1 alarm (red); level as the status line keeps it.
  virtual void ShowStatusMessage(const std::string& text, int kind, int level) = 0;
  // A modal message box without a parent; returns when the operator has read it.
  virtual void MessageBox(const std::string& text) = 0;
};

// The sink in use (never null).
IUiSink& UiSink();
// Installs a sink; nullptr restores the stderr sink. Returns the previous one.
IUiSink* SetUiSink(IUiSink* sink);
