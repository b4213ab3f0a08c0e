/*
 * Keeps the program-wide sink in an atomic pointer that starts at the stderr sink, so threads can
 * fetch it while another is installed.
 */
#include "common/uisink.h"

#include <atomic>
#include <cstdio>

namespace {

class StderrSink final : public IUiSink {
 public:
  void ShowStatusMessage(const std::string& text, int kind, int) override {
    std::fprintf(stderr, "%s%s\n", kind == 1 ? "alarm: " : "", text.c_str());
  }
  void MessageBox(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

StderrSink g_stderrSink;
std::atomic<IUiSink*> g_sink{&g_stderrSink};

}  // namespace

IUiSink& UiSink() { return *g_sink.load(); }

// Replacing null here lets UiSink dereference without a check.
IUiSink* SetUiSink(IUiSink* sink) { return g_sink.exchange(sink ? sink : &g_stderrSink); }
