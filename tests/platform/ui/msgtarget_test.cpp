/*
 * Checks how messages, function calls and timers reach a MsgTarget from the UI thread and from
 * workers. A target owns the handlers, while its refs can be copied to other threads and outlive
 * it. Posts queue and return, and a send from a worker waits until the UI thread takes it, so each
 * test has to pump events at the right moment. After the target closes, refs refuse work, and a
 * waiting sender is released.
 */
#include "platform/ui/msgtarget.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/testsupport/uitest.h"

namespace {

constexpr UINT kStep = WM_USER + 1;
constexpr UINT kDouble = WM_USER + 2;

TEST(MsgTarget, PostsFromAWorkerArriveOnTheUiThreadInOrder) {
  plat::MsgTarget target;
  // Filled by the handler while this thread pumps events, so it needs no lock.
  std::vector<WPARAM> seen;
  bool allOnUiThread = true;
  target.OnMessage(kStep, [&](WPARAM w, LPARAM) {
    seen.push_back(w);
    allOnUiThread = allOnUiThread && plat::IsUiThread();
    return LRESULT(0);
  });
  const plat::MsgTargetRef ref = target.Ref();
  std::thread worker([ref] {
    // For 0, 3, 6 and so on a function is posted that sends the number once it runs; the others
    // are posted as plain messages. Were there two queues, the numbers would arrive out of step.
    for (WPARAM i = 0; i < 300; ++i) {
      // Messages and functions share one queue, so they keep their order.
      if (i % 3 == 0)
        ref.Post([ref, i] { ref.SendMessage(kStep, i); });
      else
        ref.PostMessage(kStep, i);
    }
  });
  // Joining before any event is pumped works because posting does not wait.
  worker.join();
  ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() == 300; }));
  for (WPARAM i = 0; i < 300; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_TRUE(allOnUiThread);
}

TEST(MsgTarget, SendFromAWorkerRunsOnTheUiThreadAndReturnsTheResult) {
  plat::MsgTarget target;
  std::thread::id handlerThread;
  target.OnMessage(kDouble, [&](WPARAM w, LPARAM l) {
    handlerThread = std::this_thread::get_id();
    return LRESULT(w * 2 + l);
  });
  // Atomic because the worker writes these while this thread may be reading.
  std::atomic<LRESULT> result{-1};
  std::atomic<bool> called{false};
  int seenByCall = 0;
  std::thread worker([&, ref = target.Ref()] {
    result = ref.SendMessage(kDouble, 20, 2);
    called = ref.Call([&] { seenByCall = 7; });
  });
  // Events have to be pumped before the join: the worker waits for this thread to run its send,
  // and joining first would leave both waiting. called is set last, so it covers both requests.
  ASSERT_TRUE(ProcessEventsUntil([&] { return called.load(); }));
  worker.join();
  // 20 * 2 + 2 = 42, so both parameters arrived.
  EXPECT_EQ(result, 42);
  EXPECT_EQ(seenByCall, 7);
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST(MsgTarget, SendOnTheUiThreadRunsTheHandlerAtOnce) {
  plat::MsgTarget target;
  target.OnMessage(kDouble, [](WPARAM w, LPARAM) { return LRESULT(w * 2); });
  EXPECT_EQ(target.SendMessage(kDouble, 5), 10);
  EXPECT_EQ(target.SendMessage(kStep, 5), 0) << "no handler";
  // A ref made without a target stands for no window and refuses posts.
  EXPECT_FALSE(plat::MsgTargetRef().IsWindow());
  EXPECT_FALSE(plat::MsgTargetRef().PostMessage(kStep));
}

TEST(MsgTarget, AClosedWindowRefusesPostsAndReleasesAWaitingSender) {
  auto target = std::make_unique<plat::MsgTarget>();
  int handled = 0;
  target->OnMessage(kStep, [&](WPARAM, LPARAM) { return LRESULT(++handled); });
  const plat::MsgTargetRef ref = target->Ref();
  ASSERT_TRUE(ref.PostMessage(kStep));  // queued, never handled: the window closes first

  std::atomic<bool> sending{false};
  std::atomic<LRESULT> sent{-1};
  std::thread worker([&] {
    sending = true;
    sent = ref.SendMessage(kStep);  // waits: the UI thread is not taking messages
  });
  while (!sending) std::this_thread::yield();
  // Gives the worker time to get from setting the flag into the send. If it is later than that,
  // the send meets a closed window and also returns 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  target.reset();  // the operator closes the window while the worker waits
  worker.join();
  // The starting value was -1, so 0 shows that the send came back.
  EXPECT_EQ(sent, 0);

  // Gives the message queued before the close its chance to run; it must not.
  QCoreApplication::processEvents();
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(ref.IsWindow());
  EXPECT_FALSE(ref.PostMessage(kStep));
  EXPECT_EQ(ref.SendMessage(kStep), 0);
  EXPECT_FALSE(ref.Call([&] { ++handled; }));
  // From another thread the send has to return at once as well, or the join would never finish.
  std::thread late([&] { EXPECT_EQ(ref.SendMessage(kStep), 0); });
  late.join();
  EXPECT_EQ(handled, 0);
}

TEST(MsgTarget, AWindowMayCloseItselfFromItsOwnHandler) {
  auto target = std::make_unique<plat::MsgTarget>();
  int handled = 0;
  // Destroying the target here ends the object that holds this very handler, so nothing of the
  // target is used after the reset.
  target->OnMessage(kStep, [&](WPARAM, LPARAM) {
    ++handled;
    target.reset();  // a window that destroys itself on a message
    return LRESULT(0);
  });
  const plat::MsgTargetRef ref = target->Ref();
  ref.PostMessage(kStep);
  ref.PostMessage(kStep);  // dropped: the window is gone by then
  ASSERT_TRUE(ProcessEventsUntil([&] { return target == nullptr; }));
  QCoreApplication::processEvents();
  // processEvents leaves deferred deletions pending outside an event loop, so they are carried out
  // here explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(handled, 1);
}

TEST(MsgTarget, TimersTickByIdUntilKilled) {
  plat::MsgTarget target;
  std::map<WPARAM, int> ticks;
  target.OnMessage(WM_TIMER, [&](WPARAM id, LPARAM) {
    ++ticks[id];
    return LRESULT(0);
  });
  ASSERT_TRUE(target.SetTimer(1, 1));
  ASSERT_TRUE(target.SetTimer(7, 2));
  // Both timers share one handler and are told apart by the id in WPARAM.
  ASSERT_TRUE(ProcessEventsUntil([&] { return ticks[1] >= 3 && ticks[7] >= 3; }));
  EXPECT_EQ(target.TimerPeriod(7), 2u);
  target.KillTimer(1);
  EXPECT_FALSE(target.HasTimer(1));
  EXPECT_EQ(target.TimerPeriod(1), 0u);
  const int ticksOf1 = ticks[1];
  const int ticksOf7 = ticks[7];
  // Three more ticks of timer 7 serve as the clock: in that time timer 1 would have ticked again
  // if it were still running.
  ASSERT_TRUE(ProcessEventsUntil([&] { return ticks[7] >= ticksOf7 + 3; }));
  EXPECT_EQ(ticks[1], ticksOf1);
  // Setting a running timer again restarts it with the new period.
  ASSERT_TRUE(target.SetTimer(7, 1000000));
  const int afterRestart = ticks[7];
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks[7], afterRestart);
  target.Close();
  // A closed target takes no new timers.
  EXPECT_FALSE(target.SetTimer(2, 1));
}

}  // namespace
