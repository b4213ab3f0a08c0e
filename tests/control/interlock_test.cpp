// The interlock alone: one holder at a time, the stop that revokes, the
// worker that keeps or gives back its hold, and a send that the stop must
// wait for.

#include "control/interlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

class Interlock : public ::testing::Test {
 protected:
  void SetUp() override { MachineInterlock().Reset(); }
  void TearDown() override {
    MachineInterlock().m_onTakeForTest = nullptr;
    MachineInterlock().Reset();
  }
  CMachineInterlock& lock = MachineInterlock();
};

TEST_F(Interlock, OneHolderAtATimeAndAJogJoinsAJog) {
  struct Case {
    MachineAction first, second;
    bool secondTakes;
  };
  const Case cases[] = {
      {MachineAction::ProgramRun, MachineAction::Goto, false},
      {MachineAction::Goto, MachineAction::ProgramRun, false},
      {MachineAction::ReturnMove, MachineAction::ProgramRun, false},
      {MachineAction::Homing, MachineAction::Jog, false},
      {MachineAction::Jog, MachineAction::FrameChange, false},
      {MachineAction::ZAlign, MachineAction::ZAlign, false},
      {MachineAction::Jog, MachineAction::Jog, true},  // two axes jogged at once
  };
  for (const Case& c : cases) {
    lock.Reset();
    const auto first = lock.Take(c.first);
    ASSERT_NE(first, 0u);
    const auto second = lock.Take(c.second);
    EXPECT_EQ(second != 0, c.secondTakes) << static_cast<int>(c.first) << " then " << static_cast<int>(c.second);
    EXPECT_EQ(lock.Holder(), c.first);
    EXPECT_TRUE(lock.Release(first));
    EXPECT_TRUE(lock.IsFree());
  }
}

TEST_F(Interlock, AStaleTokenNeitherReleasesNorSends) {
  const auto old = lock.Take(MachineAction::Goto);
  EXPECT_EQ(lock.Revoke(), MachineAction::Goto);
  const auto fresh = lock.Take(MachineAction::ProgramRun);
  ASSERT_NE(fresh, 0u);
  int sent = 0;
  EXPECT_FALSE(lock.SendWhileHolding(old, [&] { ++sent; }));
  EXPECT_FALSE(lock.Release(old));
  EXPECT_TRUE(lock.Holds(fresh));
  EXPECT_TRUE(lock.SendWhileHolding(fresh, [&] { ++sent; }));
  EXPECT_EQ(sent, 1);
  // A continuation adopts only its own kind of hold.
  EXPECT_EQ(lock.Adopt(MachineAction::ProgramRun), fresh);
  EXPECT_EQ(lock.Adopt(MachineAction::ReturnMove), 0u);
}

TEST_F(Interlock, TheLimitReleaseWindowLetsOnlyTheOperatorMoveAndChange) {
  lock.SetLimitReleaseOpen(true);
  for (MachineAction a :
       {MachineAction::ProgramRun, MachineAction::CommandRun, MachineAction::ReturnMove, MachineAction::Goto,
        MachineAction::Homing, MachineAction::ZAlign, MachineAction::ToolSetting, MachineAction::ToolChange})
    EXPECT_EQ(lock.Take(a), 0u) << static_cast<int>(a);
  for (MachineAction a : {MachineAction::Jog, MachineAction::FrameChange, MachineAction::Reset}) {
    const auto t = lock.Take(a);
    EXPECT_NE(t, 0u) << static_cast<int>(a);
    lock.Release(t);
  }
}

TEST_F(Interlock, RunIfFreeGivesTheMachineBackEvenWhenTheChangeThrows) {
  EXPECT_THROW(lock.RunIfFree(MachineAction::FrameChange, [] { throw std::runtime_error("refused"); }),
               std::runtime_error);
  EXPECT_TRUE(lock.IsFree());
  const auto run = lock.Take(MachineAction::ProgramRun);
  bool changed = false;
  EXPECT_FALSE(lock.RunIfFree(MachineAction::FrameChange, [&] { changed = true; }));
  EXPECT_FALSE(changed);
  lock.Release(run);
}

// The stop revokes while a worker's send is under way: it waits for that
// send, so the axes it stops afterwards include the move just sent, and no
// send of that worker goes out after it.
TEST_F(Interlock, TheStopWaitsForASendUnderWayAndNoSendFollowsIt) {
  const auto hold = lock.Take(MachineAction::Goto);
  std::promise<void> inSend, stopTried;
  std::atomic<bool> sendDone{false}, revoked{false};
  std::thread worker([&] {
    lock.SendWhileHolding(hold, [&] {
      inSend.set_value();
      stopTried.get_future().wait();
      std::this_thread::sleep_for(20ms);
      sendDone = true;
    });
  });
  inSend.get_future().wait();
  std::thread stop([&] {
    stopTried.set_value();
    lock.Revoke();
    revoked = true;
    EXPECT_TRUE(sendDone);
  });
  stop.join();
  worker.join();
  EXPECT_TRUE(revoked);
  int late = 0;
  EXPECT_FALSE(lock.SendWhileHolding(hold, [&] { ++late; }));
  EXPECT_EQ(late, 0);
}

TEST_F(Interlock, AHeldWorkerGivesItsHoldBackOrKeepsItWhenPaused) {
  WorkerSlot slot{false};
  std::atomic<bool> mayMove{false};
  ASSERT_EQ(StartHeldWorker(slot, MachineAction::ReturnMove,
                            [&] {
                              mayMove = MayMove();
                              slot = false;
                            }),
            HeldStart::Started);
  for (int i = 0; i < 2000 && (slot || !lock.IsFree()); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(mayMove);
  EXPECT_TRUE(lock.IsFree());

  // Paused: the hold stays for the resume, which adopts it.
  ASSERT_EQ(StartHeldWorker(slot, MachineAction::ReturnMove,
                            [&] {
                              KeepHoldOnExit();
                              slot = false;
                            }),
            HeldStart::Started);
  for (int i = 0; i < 2000 && slot; ++i) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(lock.Holder(), MachineAction::ReturnMove);
  EXPECT_EQ(StartHeldWorker(slot, MachineAction::Goto, [] {}), HeldStart::Held);
  ASSERT_EQ(StartHeldWorker(
                slot, MachineAction::ReturnMove, [&] { slot = false; }, true),
            HeldStart::Started);
  for (int i = 0; i < 2000 && !lock.IsFree(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(lock.IsFree());

  // No thread: the hold just taken goes back.
  FailWorkerStartsForTest(true);
  EXPECT_EQ(StartHeldWorker(slot, MachineAction::Goto, [] {}), HeldStart::NoThread);
  FailWorkerStartsForTest(false);
  EXPECT_TRUE(lock.IsFree());
}

TEST_F(Interlock, AWorkerOvertakenByTheStopSendsNothingMore) {
  WorkerSlot slot{false};
  std::promise<void> started, stopped;
  std::atomic<int> sends{0};
  std::atomic<bool> layoutWritten{false};
  ASSERT_EQ(StartHeldWorker(slot, MachineAction::ZAlign,
                            [&] {
                              WhileThreadHolds([&] { ++sends; });
                              started.set_value();
                              stopped.get_future().wait();
                              WhileThreadHolds([&] { ++sends; });
                              OnlyWhileHeld([&] { layoutWritten = true; })();
                              slot = false;
                            }),
            HeldStart::Started);
  started.get_future().wait();
  lock.Revoke();
  // Something else takes the machine; the old worker must leave it alone.
  const auto next = lock.Take(MachineAction::ProgramRun);
  ASSERT_NE(next, 0u);
  stopped.set_value();
  for (int i = 0; i < 2000 && slot; ++i) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(sends, 1);
  EXPECT_FALSE(layoutWritten);
  EXPECT_TRUE(lock.Holds(next));
}

// A stop that comes while a command is being handled (its question up)
// calls the command's take off; a command given after the stop, nested in
// the first one's question, takes as usual; outside any command nothing is
// refused for a stop.
TEST_F(Interlock, AStopSinceTheCommandWasGivenRefusesItsTake) {
  {
    OperatorCommand start;  // F9: the orientation question goes up
    EXPECT_FALSE(lock.StoppedSinceCommand());
    {
      OperatorCommand stop;  // F11 while the question is up
      lock.NoteStop();
      EXPECT_TRUE(lock.StoppedSinceCommand()) << "nothing the stop's own command starts either";
    }
    {
      OperatorCommand jog;  // a command given after the stop
      const auto token = lock.Take(MachineAction::Jog);
      EXPECT_NE(token, 0u);
      lock.Release(token);
    }
    EXPECT_TRUE(lock.StoppedSinceCommand());
    EXPECT_EQ(lock.Take(MachineAction::ProgramRun), 0u) << "the answer after the stop starts nothing";
    EXPECT_TRUE(lock.IsFree());
  }
  {
    OperatorCommand start;
    const auto run = lock.Take(MachineAction::ProgramRun);
    ASSERT_NE(run, 0u);
    EXPECT_EQ(lock.Revoke(), MachineAction::ProgramRun);  // the revocation is a stop as well
    EXPECT_TRUE(lock.StoppedSinceCommand());
    EXPECT_EQ(lock.Adopt(MachineAction::ProgramRun), 0u);
  }
  EXPECT_FALSE(lock.StoppedSinceCommand());
  lock.NoteStop();
  const auto token = lock.Take(MachineAction::Goto);
  EXPECT_NE(token, 0u) << "outside a command a stop refuses nothing";
  lock.Release(token);
}

}  // namespace
