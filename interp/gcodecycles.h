#pragma once
// The blocks of a G-code program that are more than one straight line or
// arc: the drilling cycles G81, G82 and G83 and the reference returns G28
// and G29, taken apart into the rapid and fed moves a machine makes for
// them. The simulation and the simulated machine both read programs through
// it, so that the path drawn on the screen is the path the machine runs.
//
// One object serves one pass over a program: it keeps the R level and the
// depth in force for the holes of later blocks that do not give them again,
// and which axes a block must leave over the last hole. The moves of a block
// are handed out one at a time, so that a deep hole drilled in many small
// pecks needs no room of its own.

#include <cstdint>

#include "interp/gcodeparser.h"

struct GCodeCycleMove {
  enum Type {
    kRapid,
    kFeed,
    kDwell,      // `seconds` at the bottom of a G82 hole
    kReference,  // rapid on to the machine's reference point (machine coordinates 0)
  };
  Type type = kRapid;
  double end[3] = {0, 0, 0};  // kRapid, kFeed: program coordinates, mm
  double seconds = 0;
};

class CGCodeCycles {
 public:
  // True for the segment kinds whose moves come from here.
  static bool Expands(int32_t kind);

  // A new pass over a program.
  void Reset();

  // The interpreter leaves the programmed position where it was before a
  // drilling cycle, so the end of a later block carries that old position
  // in every axis it does not name. The tool is over the last hole, though:
  // in absolute mode an axis not named since the cycle stays where the
  // drilling left it (`at`, where the tool stands), instead of travelling
  // back at rapid. Call it for every block that moves, before Begin.
  void HoldAfterCycle(const CGCodeParser& parser, const GCodeBlock& block, const GCodeSegment& seg,
                      const double at[3], double end[3]);

  // Starts the moves of a block whose kind Expands: `at` is where the tool
  // stands, `end` the block's end and `shift` the offset the caller adds to
  // the interpreter's points (both in program coordinates). 0, or the
  // program error of a hole without a depth or an R level (no move follows).
  int Begin(const CGCodeParser& parser, const GCodeBlock& block, const GCodeSegment& seg, const double at[3],
            const double end[3], const double shift[3]);
  // The next move of the block begun last; false when it has none left.
  bool Next(GCodeCycleMove* move);
  // True while the block begun last has moves left.
  bool Active() const { return m_step != Step::kDone; }
  // The bottom of the hole of the drilling block begun last.
  const double* HoleBottom() const { return m_bottomPoint; }
  // The axis a drilling cycle drills along (0 X, 1 Y, 2 Z) in a plane.
  static int DrillAxis(int plane);

 private:
  enum class Step { kDone, kOver, kToR, kDrill, kDwell, kUp, kVia, kReference, kTarget };
  void Emit(GCodeCycleMove* move, GCodeCycleMove::Type type, double along) const;

  Step m_step = Step::kDone;
  bool m_depthSet = false;
  bool m_rSet = false;
  double m_depth = 0;  // drilling axis, program coordinates
  double m_r = 0;
  bool m_heldAfterCycle[3] = {false, false, false};

  // The block under way.
  int m_axis = 2;
  double m_hole[3] = {0, 0, 0};  // over the hole, at the level it started from
  double m_level = 0;
  double m_bottom = 0;
  double m_bottomPoint[3] = {0, 0, 0};
  double m_peck = 0;     // G83 peck depth (0: one feed to the bottom)
  double m_reached = 0;  // the depth drilled so far
  int m_peckPart = 0;    // within a peck: 0 down to the last depth, 1 feed, 2 out to R
  double m_dwell = 0;    // G82 dwell, seconds
  double m_via[3] = {0, 0, 0};
  double m_target[3] = {0, 0, 0};
  Step m_afterVia = Step::kDone;
};
