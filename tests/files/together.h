#pragma once
// Two actions started at the same moment, for the races of writes that are
// run with no hook between them.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Rounds of a race between two actions. Each round starts both at once,
// one of them later by a share of the other's time in the round before:
// each side in turn, the share from none to nine tenths. So the rounds meet
// at every point of the other's write (its check, its copy, its flushes,
// its rename), however fast each is on the machine of the day.
class RaceRounds {
 public:
  using Clock = std::chrono::steady_clock;

  void Round(int k, const std::function<void()>& one, const std::function<void()>& other) {
    const int share = k % 20;
    const Clock::duration oneLate = share >= 10 ? m_otherTook * (share - 10) / 10 : Clock::duration{};
    const Clock::duration otherLate = share < 10 ? m_oneTook * share / 10 : Clock::duration{};
    std::atomic<int> there{0};
    auto start = [&there](Clock::duration late) {
      ++there;
      while (there.load() < 2) std::this_thread::yield();
      std::this_thread::sleep_for(late);
      return Clock::now();
    };
    std::thread second([&] {
      const auto began = start(otherLate);
      other();
      m_otherTook = Clock::now() - began;
    });
    const auto began = start(oneLate);
    one();
    m_oneTook = Clock::now() - began;
    second.join();
  }

 private:
  Clock::duration m_oneTook{}, m_otherTook{};
};
