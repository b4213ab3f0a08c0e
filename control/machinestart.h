#pragma once
// The machine's start and end around the frame's life: opening the motion
// driver at start-up, the values the driver keeps across a restart, the
// positions it is given back, the hand-over to the launcher, the stop of
// everything as the program ends, and the screen saver's wake signal.

#include <cstdint>
#include <functional>
#include <string>

struct FrameData;
class CRunControl;

// Opens the driver, hands it the start-up block naming the integer drop
// file and reads its snapshot; the language kept there (0..4; anything
// else reads as 0).
int OpenMachineAtStart(const std::string& dropIntXPath);

// The pieces, the language, the program size and the line the driver keeps
// for the next start, from the process's values.
void SendRestartValues(FrameData& f);

// The axis positions the frame read at start-up, back to the driver.
void RestoreAxisPositions(const FrameData& f);

// The restart through the launcher: the driver is told, keeps the restart
// values and the snapshot, and is closed. `pause` waits between the steps
// as the driver needs (tests replace it).
void HandMachineToLauncher(FrameData& f, const std::function<void(uint32_t ms)>& pause);

// As the program ends: whatever moves is stopped and every worker is told
// to end (the caller waits for them).
void StopMachineForExit(CRunControl& run);

// The driver is closed once the workers that use it have ended, or after
// waitMs; false when one has not ended.
bool CloseMachineAfterWorkers(uint32_t waitMs);

// The screen saver: an operator's input wakes a sleeping screen (true when
// it slept); the idle time past `minutes` puts it to sleep.
bool WakeScreen();
void CountIdleTime(double elapsedMs, int minutes);
