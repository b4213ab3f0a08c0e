/*
 * Keeps the process-wide frame pointer and the replaceable sleep that the motion workers share,
 * and picks the jog mode's text.
 */
#include "control/motionframe.h"

#include <atomic>
#include <mutex>

#include "common/langstr.h"
#include "platform/system/timing.h"

namespace {

// Not owned: the atomic guards the pointer alone, so the frame must outlive its users.
std::atomic<IMotionFrame*> g_motionFrame{nullptr};

std::mutex g_sleepMutex;
std::function<void(uint32_t)> g_sleepForTest;

}  // namespace

IMotionFrame* MotionFrame() { return g_motionFrame.load(); }
void SetMotionFrame(IMotionFrame* frame) { g_motionFrame = frame; }

void MotionSleep(uint32_t ms) {
  // Copied under the lock but called outside it, so a long sleep never blocks a replacement.
  std::function<void(uint32_t)> sleep;
  {
    std::lock_guard<std::mutex> lock(g_sleepMutex);
    sleep = g_sleepForTest;
  }
  if (sleep)
    sleep(ms);
  else
    plat::Sleep(ms);
}

void SetMotionSleepForTest(std::function<void(uint32_t)> sleep) {
  std::lock_guard<std::mutex> lock(g_sleepMutex);
  g_sleepForTest = std::move(sleep);
}

std::string JogModeText(int jogMode) {
  switch (jogMode) {
    case 0: return LangStr(40420);
    case 1: return LangStr(40421);
    case 2: return LangStr(40422);
    default: return {};
  }
}
