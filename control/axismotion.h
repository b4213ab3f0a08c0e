#pragma once
// The short axis movements the operator drives (jog, step move, jog speed,
// stop) and the searches of the machine origins (homing). The jog buttons
// and the manual page make one on the stack for each event; the frame keeps
// one as m_axisMotion. All state lives in the frame and in the globals below.
//
// Jog and step run on the UI thread. The homing functions block until the
// search has ended: call them on a worker thread (the homing dialog starts
// one a button), never on the UI thread. They end on the driver's answer,
// the operator's stop (g_homingAllowed cleared) or the emergency stop.

#include <atomic>
#include <cstdint>

#include "control/globals.h"  // g_axisHomed: set here by a successful search
#include "control/motionframe.h"

// 1 while the homing dialog lets a search go on; its close button clears it
// (and stops the axes). A search that ends while it is 0 counts as stopped.
extern std::atomic<int> g_homingAllowed;
// Set by the homing dialog's close button, cleared when it starts a search.
extern std::atomic<int> g_homingStopRequested;
// The head selection while HomeAll homes the heads one by one, so that the
// homing dialog can restore it when the search is stopped midway.
extern std::atomic<uint16_t> g_savedZHeadMask;
extern std::atomic<int> g_zHeadMaskSaved;

class CAxisMotion {
 public:
  // On the frame of the process (MotionFrame()).
  CAxisMotion() = default;
  explicit CAxisMotion(IMotionFrame& frame) : m_frame(&frame) {}
  virtual ~CAxisMotion() = default;

  // Feed override, then start speed, manual low or high speed and idle
  // acceleration of the axis.
  void SetJogProfile(int axis);
  // A continuous jog of an idle axis 1..3 (busy or other axes: nothing).
  void StartJog(int axis, int direction);
  // A move of the axis by the distance (degrees on a rotary axis); refused
  // with a message while the axis is busy. The run state is SingleAxisMove until it stops.
  void StepMove(int axis, int direction, float distance);
  // Manual high or low speed, capped by the axis's maximum speed.
  void SetJogSpeed(int axis, bool high);
  void StopAxis(int axis);
  void StopXYZ();

  // The manual page's jog mode becomes g_jogMode, with the driver's manual
  // mode for it: 0 the hand wheel (X at the manual high speed, held to what
  // the driver accepts, with the hand wheel's acceleration), 1 and 2 the jog.
  void EnterManualMode(int jogMode);

  // What a jog button asks before it acts (axis 1..3, direction +-1).
  // No alarm to keep on the screen: the driver's stop flag is off and no
  // axis reports a drive alarm or a soft limit.
  bool NoAlarmToShow();
  // The axis's enabled drive-alarm inputs (81521, 81524) report an alarm:
  // the axis must not move, and a jog of it stops.
  bool AlarmInputBlocks(int axis);
  // A soft limit or a drive alarm of the axis in the direction.
  bool LimitOrAlarmTowards(int axis, int direction);
  // Before a continuous jog: one axis jogs at a time, and an axis turns only
  // after it has stopped. Stops the axis when it runs the other way
  // (lastDirection: the direction of its last jog) and every other axis
  // that moves, and waits for them; false when they did not stop in time.
  bool ClearWayForJog(int axis, int direction, int lastDirection);

  bool HomeX();
  bool HomeY();
  bool HomeXY();
  // Axis 3: the Z heads selected.
  bool HomeZAxis();
  // Z homed and its machine coordinate made 0; with multiple Z heads each
  // selected head alone, in head order, the selection given back after
  // each. With multiple Z heads and none selected it refuses before
  // anything moves ("no Z axis selected").
  bool HomeZHeads();
  // Z (as HomeZHeads), then X and Y.
  bool HomeAll();

 private:
  struct Homing;
  IMotionFrame* Frame() const { return m_frame ? m_frame : MotionFrame(); }
  void BeginManualMove(IMotionFrame& f, int axis);
  bool HomeAxes(IMotionFrame& f, const Homing& h);
  static bool NoHeadSelected(IMotionFrame& f);
  bool RefuseDirection(IMotionFrame& f, int stopText, int stopEvent, int direction);
  bool WaitForSearch(IMotionFrame& f, int first, int last);
  bool EndOfSearch(IMotionFrame& f, int first, int last, int stopText, int stopEvent);

  IMotionFrame* m_frame = nullptr;
};
