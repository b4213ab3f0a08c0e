#include "simmachine/simsource.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>
#include <tuple>
#include <utility>

#include "interp/progerror.h"
#include "platform/system/codepage.h"

namespace {

// A reader that has nothing but one error to hand on.
class CErrorReader final : public CQueuedSimReader {
 public:
  explicit CErrorReader(int error) { Finish(SimStep::kError, error, 0); }

 private:
  void Read() override {}
};

std::unique_ptr<ISimReader> MakeReader(const SimRunRequest& run) {
  switch (run.block.programType) {
    case 0:
    case 1:
    case 5:
    case 9:
    case 13: return MakeGCodeReader(run);
    case 3:
    case 4:  // PLT and HPGL files are both plotter statements
      return MakeHpglReader(run);
    case 2:
    case 6:
    case 7:
    case 8: return MakeEngReader(run, run.block.programType);
    case 10:  // a command execution: the cycle of the pattern record
      if (run.patternType >= 0x80 && run.patternType <= 0x83) return MakeCycleReader(run);
      return std::make_unique<CErrorReader>(kProgErrUnrecognisedData);
    default: return std::make_unique<CErrorReader>(kProgErrUnrecognisedData);
  }
}

constexpr int32_t Reversed(int32_t kind) { return kind ^ 1; }  // 2 <-> 3 in the low byte

}  // namespace

bool CQueuedSimReader::Next(SimStep* step) {
  for (;;) {
    if (!m_queue.empty()) {
      *step = m_queue.front();
      m_queue.pop_front();
      return true;
    }
    if (m_done) return false;
    Read();
  }
}

void CQueuedSimReader::Finish(SimStep::Type type, int error, int line) {
  SimStep s;
  s.type = type;
  s.error = error;
  s.line = line;
  Push(s);
  m_done = true;
}

std::string RunBlockPath(const DrvRunBlock& block) {
  constexpr size_t kField = sizeof block.programPath / sizeof block.programPath[0];
  size_t n = 0;
  while (n < kField && block.programPath[n] != 0) ++n;
  if (n == kField) return {};  // no terminating NUL: no path
  return plat::Utf16ToUtf8(std::u16string_view(block.programPath, n));
}

void OrientStep(const DrvOrientationRecord& o, SimStep* s) {
  if (s->type != SimStep::kMove) return;
  const bool arc = SimIsArc(s->kind);
  int32_t kind = s->kind;
  const int32_t plane = (kind >> 8) & 0xFF;
  auto both = [&](auto&& fn) {
    fn(s->end[0], s->end[1]);
    if (arc) fn(s->centre[0], s->centre[1]);
  };
  if (o.angle == 90) {
    if (o.clockwise)
      both([](double& x, double& y) { std::tie(x, y) = std::pair(y, -x); });
    else
      both([](double& x, double& y) { std::tie(x, y) = std::pair(-y, x); });
    if (arc) {
      // A quarter turn about Z carries the ZX plane into the YZ plane and back.
      const bool reverse = o.clockwise ? plane == kSimPlaneYZ : plane == kSimPlaneZX;
      if (plane == kSimPlaneZX) kind = (kSimPlaneYZ << 8) | (kind & 0xFF);
      if (plane == kSimPlaneYZ) kind = (kSimPlaneZX << 8) | (kind & 0xFF);
      if (reverse) kind = Reversed(kind);
    }
  } else if (o.angle == 180) {
    both([](double& x, double& y) { std::tie(x, y) = std::pair(-x, -y); });
    if (arc && plane != kSimPlaneXY) kind = Reversed(kind);
  }
  if (o.mirror == 1) {
    both([](double&, double& y) { y = -y; });
    if (arc && ((kind >> 8) & 0xFF) != kSimPlaneZX) kind = Reversed(kind);
  } else if (o.mirror == 2) {
    both([](double& x, double&) { x = -x; });
    if (arc && ((kind >> 8) & 0xFF) != kSimPlaneYZ) kind = Reversed(kind);
  }
  s->kind = kind;
}

CSimProgramSource::CSimProgramSource(const SimRunRequest& run)
    : m_reader(MakeReader(run)), m_orientation(run.orientation), m_safeHeight(run.safeHeight_mm) {
  m_start = run.block.startLine;
  // An end line of 0 or less would leave nothing to run: it means the end.
  m_end = run.block.endLine > 0 ? run.block.endLine : INT32_MAX;
  if (m_reader->KeepsRangeAndOrientation()) {
    m_orient = false;
    m_start = 0;
  }
  m_started = m_start <= 1;
  const SimStartState start = m_reader->StartState();
  for (int i = 0; i < 3; ++i) m_pos[i] = start.pos[i];
  m_feed = start.feed;
  m_speed = start.speed;
}

CSimProgramSource::~CSimProgramSource() = default;

void CSimProgramSource::Queue(SimStep step, bool orient) {
  if (orient && m_orient) OrientStep(m_orientation, &step);
  m_queue.push_back(step);
}

// A run that starts in the middle of the program first goes to where the
// program stands there: over the safe height to above the point, then down
// to it at the feed in force.
void CSimProgramSource::LeadIn(const SimStep& first) {
  if (m_speed > 0) {
    SimStep speed;
    speed.type = SimStep::kSpindleSpeed;
    speed.speed = m_speed;
    speed.line = first.line;
    Queue(speed, false);
  }
  SimStep over;
  over.kind = kSimRapid;
  over.line = first.line;
  over.end[0] = m_pos[0];
  over.end[1] = m_pos[1];
  over.end[2] = std::max(m_pos[2], m_safeHeight);
  Queue(over, true);
  if (m_pos[2] < over.end[2]) {
    SimStep down = over;
    down.kind = kSimFeed;
    down.end[2] = m_pos[2];
    down.feed = m_feed;
    Queue(down, true);
  }
}

bool CSimProgramSource::Next(SimStep* step) {
  for (;;) {
    if (m_next < m_queue.size()) {
      *step = m_queue[m_next++];
      if (m_next == m_queue.size()) {
        m_queue.clear();
        m_next = 0;
      }
      return true;
    }
    if (m_finished) return false;
    SimStep s;
    if (!m_reader->Next(&s)) {
      // A reader that stops without saying why has reached its end.
      m_finished = true;
      s = SimStep{};
      s.type = SimStep::kEnd;
      Queue(s, false);
      continue;
    }
    if (s.type == SimStep::kEnd || s.type == SimStep::kError) {
      m_finished = true;
      Queue(s, false);
      continue;
    }
    if (s.line > m_end) {
      m_finished = true;
      SimStep end;
      end.type = SimStep::kEnd;
      end.line = m_end;
      Queue(end, false);
      continue;
    }
    if (!m_started) {
      if (s.line < m_start) {
        // Passed over: only where the program stands and what it has set.
        switch (s.type) {
          case SimStep::kMove:
            for (int i = 0; i < 3; ++i) m_pos[i] = s.end[i];
            if (s.kind != kSimRapid && s.feed > 0) m_feed = s.feed;
            break;
          case SimStep::kSpindleOn:
          case SimStep::kSpindleSpeed:
            if (s.speed > 0) m_speed = s.speed;
            break;
          case SimStep::kWorkSystem:
            Queue(s, false);  // the coordinates that follow are in that system
            break;
          default: break;
        }
        continue;
      }
      m_started = true;
      LeadIn(s);
    }
    Queue(s, true);
  }
}
