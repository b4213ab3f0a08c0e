#pragma once
// The machine part of the operator's stop, before the run controller puts
// the screen and the run state right: the workers' stop requests go up and
// whoever drives the machine loses it before any axis is stopped, so no
// worker sends a move after the stop (a send under way is waited for and
// then stopped with the rest).

#include <functional>

#include "common/runstate.h"
#include "control/interlock.h"

// Raises the go-to's and the tool settings' stop requests and revokes the
// hold; the holder it had. `state` is the run state the stop leaves.
// `underLock` runs with the holder while no worker can send.
MachineAction TakeMachineBackForStop(RunState state, bool simulationMode,
                                     const std::function<void(MachineAction holder)>& underLock = nullptr);

// Stops X, Y and Z1 where what held the machine moved them without a run
// state of its own: a go-to, a search, an alignment or a jog (stopped, not
// waited for). In the simulation mode nothing should have held the machine;
// whatever did, or a go-to or search still under way, is stopped as well.
void StopIdleMovers(MachineAction holder, bool simulationMode);

// The machine's part of the common stop, off the screen's thread (the stop
// inputs' reader): the hold revoked and, under the same lock, what the
// common stop sends to stop the machine in `state`: the axes of a move,
// the driver's run of a program or command execution. The screen's part,
// the run state among it, follows on the screen's thread. The holder it
// had.
MachineAction StopMachineNow(RunState state, bool simulationMode);
