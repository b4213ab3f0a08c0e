#pragma once
// What a program run of the simulated machine reads: the program named in
// the run block, through the project's own reader of its type, turned into
// one stream of steps (moves and the machine actions between them), with
// the run's range, its resume point and the operator's mirror or rotation
// applied.
//
// Deliberately free of the readers' and the planner's headers (they name
// their move kinds alike): each reader lives in its own source file.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "driver/drvrecords.h"

// One step of a program, in program (work) coordinates, mm.
struct SimStep {
  enum Type {
    kMove,          // kind, end, centre, feed
    kSpindleOn,     // M3 / M4, with the speed in force (0: none given)
    kSpindleOff,    // M5
    kSpindleSpeed,  // an S word alone
    kToolChange,    // a tool word or a block of another tool: `tool`
    kDwell,         // `seconds`
    kWorkSystem,    // G54..G59: `wcs`
    kHome,          // G28: on to the machine's reference point (machine coordinates 0)
    kEnd,           // the program's end (M2, M30, the end of the file or of the range)
    kError,         // program error `error` at `line`
  };
  Type type = kMove;
  int32_t kind = 0;  // moves: 0 rapid, 1 feed, arcs (plane << 8) | 2 or 3, planes 0x17 XY, 0x18 ZX, 0x19 YZ
  double end[3] = {0, 0, 0};
  double centre[3] = {0, 0, 0};
  double feed = 0;   // mm/min as programmed; 0 none (the default feed)
  int32_t line = 0;  // program line (text programs) or move count (binary programs)
  double speed = 0;  // r/min
  int32_t tool = 0;
  double seconds = 0;
  int32_t wcs = 54;
  int32_t error = 0;
};

inline constexpr int32_t kSimRapid = 0, kSimFeed = 1;
inline constexpr int32_t kSimPlaneXY = 0x17, kSimPlaneZX = 0x18, kSimPlaneYZ = 0x19;
inline bool SimIsArc(int32_t kind) { return (kind & 0xFF) == 2 || (kind & 0xFF) == 3; }

// Where a program starts when it runs from a line: the modal state there.
struct SimStartState {
  double pos[3] = {0, 0, 0};  // program position
  double feed = 0;            // mm/min, 0 none
  double speed = 0;           // r/min, 0 none
  int32_t wcs = 54;
};

// What the readers need from the run: the run block and what came with it.
struct SimRunRequest {
  DrvRunBlock block{};
  DrvBreakpointRecord resume{};  // record 0x85 of the start line (line 0: none)
  DrvOrientationRecord orientation{0, 1, {0, 0, 0}, 0};
  uint8_t password[8] = {};   // the file-protection password
  uint16_t patternType = 0;   // a cycle of a command execution (0x80..0x83)
  uint8_t pattern[36] = {};   // its record as sent
  double safeHeight_mm = 10;  // work Z of the lifts between blocks
};

// A reader of one program type, giving every step from the start of the
// program (or from a resume point it can seek to).
class ISimReader {
 public:
  virtual ~ISimReader() = default;
  // The next step; false after the end or an error has been handed on.
  virtual bool Next(SimStep* step) = 0;
  // The state at the point the reader started from (a resume point, or
  // the start of the program).
  virtual SimStartState StartState() const { return {}; }
  // True when the reader keeps the range and the orientation itself.
  virtual bool KeepsRangeAndOrientation() const { return false; }
};

// A reader that works through its program a piece at a time: Read()
// queues the steps of the next piece (a line, a statement, a move).
class CQueuedSimReader : public ISimReader {
 public:
  bool Next(SimStep* step) override;

 protected:
  virtual void Read() = 0;
  void Push(const SimStep& step) { m_queue.push_back(step); }
  // Queues the end (error 0) or an error; nothing is read after it.
  void Finish(SimStep::Type type, int error, int line);
  bool Finished() const { return m_done; }

 private:
  std::deque<SimStep> m_queue;
  bool m_done = false;
};

// The readers, one a program type. Each opens its program at once; an
// opening that fails hands on an error step. A reader that has run into
// an error hands it on once and then nothing more.
std::unique_ptr<ISimReader> MakeGCodeReader(const SimRunRequest& run);
std::unique_ptr<ISimReader> MakeHpglReader(const SimRunRequest& run);
std::unique_ptr<ISimReader> MakeEngReader(const SimRunRequest& run, int programType);
std::unique_ptr<ISimReader> MakeCycleReader(const SimRunRequest& run);

// The steps of a run: the reader of the run block's program type, from the
// first line of the range to the last, with the lead-in to the start point
// of a run that begins in the middle, and the orientation applied.
class CSimProgramSource {
 public:
  explicit CSimProgramSource(const SimRunRequest& run);
  ~CSimProgramSource();
  CSimProgramSource(const CSimProgramSource&) = delete;
  CSimProgramSource& operator=(const CSimProgramSource&) = delete;

  // The next step; false once the end or an error has been handed on.
  bool Next(SimStep* step);

 private:
  void Queue(SimStep step, bool orient);
  void LeadIn(const SimStep& first);

  std::unique_ptr<ISimReader> m_reader;
  DrvOrientationRecord m_orientation{};
  bool m_orient = true;
  double m_safeHeight = 10;
  int32_t m_start = 0;
  int32_t m_end = 0;
  bool m_started = false;  // the first step of the range has come
  bool m_finished = false;
  double m_pos[3] = {0, 0, 0};  // program position while steps are passed over
  double m_feed = 0;
  double m_speed = 0;
  std::vector<SimStep> m_queue;
  size_t m_next = 0;
};

// The operator's mirror or rotation of the whole program (record of
// command 0x96), applied to a move's end, centre and arc direction.
void OrientStep(const DrvOrientationRecord& orientation, SimStep* step);

// The path of a run block as text ("" when the field holds no terminated path).
std::string RunBlockPath(const DrvRunBlock& block);
