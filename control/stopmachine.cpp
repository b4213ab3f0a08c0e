/*
 * Raises the workers' stop requests first, then revokes the interlock's hold and sends the driver
 * its stop from the callback handed to Revoke. The run state and the simulation flag choose
 * between ending the driver's run and stopping the axes. The holder returned tells the caller what
 * was interrupted.
 */
#include "control/stopmachine.h"

#include "control/globals.h"
#include "control/gotopos.h"
#include "control/toolsetting.h"
#include "control/workerslots.h"
#include "driver/drv.h"

MachineAction TakeMachineBackForStop(RunState state, bool simulationMode,
                                     const std::function<void(MachineAction holder)>& underLock) {
  const bool toolSetting = state == RunState::FixedToolSetting || state == RunState::FloatingToolSetting;
  if (toolSetting || (simulationMode && (g_hToolSetThread || g_fixedToolSetThread))) g_toolSetStopRequest = true;
  if (g_hGotoThread) g_gotoStopRequest = true;
  return MachineInterlock().Revoke(underLock);
}

void StopIdleMovers(MachineAction holder, bool simulationMode) {
  const bool idleMover = holder == MachineAction::Goto || holder == MachineAction::Homing ||
                         holder == MachineAction::ZAlign || holder == MachineAction::Jog;
  // A go-to thread still present forces the stop even when the holder is None; a homing thread
  // without the hold counts only in simulation.
  const bool stop = simulationMode ? holder != MachineAction::None || g_hGotoThread || HomingThreadRunning()
                                   : g_hGotoThread || idleMover;
  if (stop) DrvStopAxes(1, 2, 3);
}

MachineAction StopMachineNow(RunState state, bool simulationMode) {
  return TakeMachineBackForStop(state, simulationMode, [state, simulationMode](MachineAction holder) {
    // Returns before the switch, so a simulated AutoRun never sends the driver a Stopped phase.
    if (simulationMode) return StopIdleMovers(holder, true);
    switch (state) {
      case RunState::AutoRun:
      case RunState::AutoRunPaused:
      case RunState::CommandExecution:
      case RunState::CommandExecutionPaused: DrvSetRunState(DrvRunPhase::Stopped); break;
      case RunState::Idle: StopIdleMovers(holder, false); break;
      default: DrvStopAxes(1, 2, 3); break;
    }
  });
}
