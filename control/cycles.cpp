/*
 * Drives the four canned cycles from one layout table, which gives the file offset, record size,
 * selector place and checked fields of each. Loading, saving, checking and sending walk that
 * table, so a field missing from it is neither checked nor passed on. StartCycle is the path of a
 * start: page values are read, checked and kept, the machine is taken, then the start set, the
 * pattern and the run start follow in that order. The checks touch nothing on the driver, so a bad
 * value ends the start before any command goes out.
 */
#include "control/cycles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/crc32.h"
#include "common/datapaths.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/machinegate.h"
#include "control/motionframe.h"
#include "control/movewait.h"
#include "control/runstartrecords.h"
#include "driver/drv.h"

namespace {

using F = CycleFieldCheck;

// Offsets of the values: 4 carving depth, 8 depth per layer, 12 tool
// diameter, 16 step-over; rectangles 20 size X, 24 size Y, 28/32 start
// point; circles 20/24 centre, 28 radius.
constexpr CycleField kRectPocketFields[] = {
    {4, F::DecimalZeroOk, 0},   {8, F::DecimalZeroOk, 0},   {12, F::DecimalNonZero, 1}, {16, F::DecimalNonZero, 1},
    {20, F::DecimalNonZero, 1}, {24, F::DecimalNonZero, 1}, {28, F::Integer, 0},        {32, F::Integer, 0}};
constexpr CycleField kCirclePocketFields[] = {
    {4, F::DecimalZeroOk, 0}, {8, F::DecimalZeroOk, 0}, {12, F::DecimalNonZero, 1}, {16, F::DecimalNonZero, 1},
    {20, F::Integer, 0},      {24, F::Integer, 0},      {28, F::DecimalNonZero, 1}};
// Frames have no entry for offset 16. Records rebuilt from this table are zeroed first, so the
// step-over of a frame is saved and sent as 0.
constexpr CycleField kRectFrameFields[] = {
    {4, F::DecimalZeroOk, 0},   {8, F::DecimalZeroOk, 0}, {12, F::DecimalNonZero, 1}, {20, F::DecimalNonZero, 1},
    {24, F::DecimalNonZero, 1}, {28, F::Integer, 0},      {32, F::Integer, 0}};
constexpr CycleField kCircleFrameFields[] = {{4, F::DecimalZeroOk, 0},   {8, F::DecimalZeroOk, 0},
                                             {12, F::DecimalNonZero, 1}, {20, F::Integer, 0},
                                             {24, F::Integer, 0},        {28, F::DecimalNonZero, 1}};

// Indexed by the value of CycleKind, so the rows must keep the order of the enum. Each file offset
// is the sum of the sizes before it: 36, 36 + 32 = 68, 68 + 36 = 104, and 104 + 32 = 136 is
// kFileSize. A changed record size moves all later rows.
const CycleLayout kLayouts[kCycleCount] = {
    {CycleKind::RectPocket, 0x80, 0, 36, 0, 1, kRectPocketFields},
    {CycleKind::CirclePocket, 0x82, 36, 32, -1, 0, kCirclePocketFields},
    {CycleKind::RectFrame, 0x81, 68, 36, 2, 2, kRectFrameFields},
    {CycleKind::CircleFrame, 0x83, 104, 32, 0, 2, kCircleFrameFields},
};

constexpr int kFileSize = 136;  // the four records, without the trailer
constexpr double kSizeLimit = 1000000.0;

constexpr int kOffDepth = 4, kOffPerLayer = 8, kOffTool = 12, kOffStep = 16;

// NaN and infinities go first, whatever the kind of field. Integer bounds only the size here, on
// both sides of zero; it does not test for a whole number.
bool InRange(const CycleField& f, double v) {
  if (!std::isfinite(v)) return false;
  switch (f.check) {
    case F::DecimalZeroOk: return v >= 0 && v < kSizeLimit;
    case F::DecimalNonZero: return v > 0.001 && v < kSizeLimit;
    case F::Integer: return std::fabs(v) < kSizeLimit;
  }
  return false;
}

}  // namespace

const CycleLayout& CycleLayoutOf(CycleKind kind) { return kLayouts[static_cast<int>(kind)]; }

// The values begin after the four selector bytes: offset 4 is values[0], 28 is values[6], 32 is
// values[7]. The offset must be a multiple of 4 and at least 4, as nothing checks it here.
float CycleValue(const DrvPatternRecord& r, int offset) { return r.values[(offset - 4) / 4]; }
void SetCycleValue(DrvPatternRecord& r, int offset, float value) { r.values[(offset - 4) / 4] = value; }

// Copies two bytes out of the record, since the selector sits at byte 0 or 2 depending on the
// cycle. A cycle without a selector reads as 0, and setting one there does nothing.
uint16_t CycleSelector(const CycleLayout& layout, const DrvPatternRecord& r) {
  if (layout.selectorOffset < 0) return 0;
  uint16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + layout.selectorOffset, 2);
  return v;
}

void SetCycleSelector(const CycleLayout& layout, DrvPatternRecord& r, uint16_t selector) {
  if (layout.selectorOffset < 0) return;
  std::memcpy(reinterpret_cast<uint8_t*>(&r) + layout.selectorOffset, &selector, 2);
}

DrvPatternRecord DefaultCycleRecord(CycleKind kind) {
  const CycleLayout& layout = CycleLayoutOf(kind);
  DrvPatternRecord r{};
  for (const CycleField& f : layout.fields) SetCycleValue(r, f.offset, f.defaultValue);
  SetCycleSelector(layout, r, layout.defaultSelector);
  return r;
}

// Starts from the defaults and lays the stored values over them, so each early return still gives
// a usable record.
DrvPatternRecord LoadCycleRecord(CycleKind kind) {
  const CycleLayout& layout = CycleLayoutOf(kind);
  DrvPatternRecord r = DefaultCycleRecord(kind);
  std::vector<uint8_t> bytes;
  if (!VerifyFileCrc(GetProcessCoordPath(), &bytes)) return r;  // a damaged file is gone
  // The length is tested for this record alone: the circle pocket needs 36 + 32 = 68 bytes, so a
  // file cut off after that still gives both pockets.
  if (bytes.size() < static_cast<size_t>(layout.fileOffset) + layout.recordSize) return r;
  DrvPatternRecord stored{};
  std::memcpy(&stored, bytes.data() + layout.fileOffset, layout.recordSize);
  for (const CycleField& f : layout.fields) {
    const double v = CycleValue(stored, f.offset);
    // What the page could not show, or a size the machine cannot have,
    // falls back to the default. A negative corner or centre is a place on
    // the table like any other.
    const bool keep = f.check == F::Integer ? std::isfinite(v) && std::fabs(v) < kSizeLimit
                                            : std::isfinite(v) && v > 0.001 && v < kSizeLimit;
    // The fallback works field by field, so one bad value does not cost the others. A stored depth
    // of 0 fails the test too, but its default is also 0.
    SetCycleValue(r, f.offset, keep ? static_cast<float>(v) : f.defaultValue);
  }
  SetCycleSelector(layout, r, CycleSelector(layout, stored));
  return r;
}

// The records must come in CycleKind order. Each is rebuilt from its layout, so whatever the
// caller left in unlisted fields is written as 0.
bool SaveCycleRecords(const std::array<DrvPatternRecord, kCycleCount>& records) {
  std::vector<uint8_t> bytes(kFileSize, 0);
  for (int i = 0; i < kCycleCount; ++i) {
    const CycleLayout& layout = kLayouts[i];
    DrvPatternRecord r{};
    for (const CycleField& f : layout.fields) SetCycleValue(r, f.offset, CycleValue(records[i], f.offset));
    SetCycleSelector(layout, r, CycleSelector(layout, records[i]));
    std::memcpy(bytes.data() + layout.fileOffset, &r, layout.recordSize);
  }
  return WriteFileWithCrc(GetProcessCoordPath(), bytes);
}

// The first failing test decides the message. The range test runs first, so the comparisons below
// work on finite, positive sizes.
int CheckCycleRecord(CycleKind kind, const DrvPatternRecord& r) {
  const CycleLayout& layout = CycleLayoutOf(kind);
  for (const CycleField& f : layout.fields)
    if (!InRange(f, CycleValue(r, f.offset))) return kMsgCycleValueRange;
  const double tool = CycleValue(r, kOffTool);
  // The width the tool must fit into: a pocket, or the inside of an inner
  // frame (selector 1).
  double room = -1;
  // The radius is doubled because the tool is given as a diameter: radius 10 leaves room for 20,
  // and a pocket of 50 by 30 leaves 30. Room stays -1 for a frame with another selector, which
  // turns the width test off.
  switch (kind) {
    case CycleKind::RectPocket: room = std::min(CycleValue(r, 20), CycleValue(r, 24)); break;
    case CycleKind::CirclePocket: room = 2.0 * CycleValue(r, 28); break;
    case CycleKind::RectFrame:
      if (CycleSelector(layout, r) == 1) room = std::min(CycleValue(r, 20), CycleValue(r, 24));
      break;
    case CycleKind::CircleFrame:
      if (CycleSelector(layout, r) == 1) room = 2.0 * CycleValue(r, 28);
      break;
  }
  // A tool exactly as wide as the room passes, and so does a step-over equal to the tool diameter
  // below.
  if (room >= 0 && tool > room) return kMsgCycleToolTooWide;
  const bool pocket = kind == CycleKind::RectPocket || kind == CycleKind::CirclePocket;
  if (pocket && CycleValue(r, kOffStep) > tool) return kMsgCycleStepOver;
  return 0;
}

DrvPatternRecord CycleRecordForDriver(CycleKind kind, const DrvPatternRecord& r) {
  const CycleLayout& layout = CycleLayoutOf(kind);
  DrvPatternRecord out{};
  for (const CycleField& f : layout.fields) SetCycleValue(out, f.offset, CycleValue(r, f.offset));
  SetCycleSelector(layout, out, CycleSelector(layout, r));
  // With depth 5 and depth per layer 0 the driver gets 5 for both. Only the copy changes, so the
  // caller's record keeps the typed 0.
  if (!(std::fabs(static_cast<double>(CycleValue(r, kOffPerLayer))) > 0.001))
    SetCycleValue(out, kOffPerLayer, CycleValue(r, kOffDepth));
  return out;
}

void SendCyclePattern(CycleKind kind, const DrvPatternRecord& record) {
  const CycleLayout& layout = CycleLayoutOf(kind);
  const DrvPatternRecord driverRecord = CycleRecordForDriver(kind, record);
  DrvSetPatternType(layout.patternType);
  if (layout.recordSize == kDrvPatternRecordRectSize)
    DrvSendPatternRecord36(driverRecord);
  else
    DrvSendPatternRecord32(driverRecord);
}

void SendCycleStartSet(const CSysParam& p, int toolSelection, int activeWcs) {
  DrvSetAxisProfile(1, p.GetFloat(12500), p.GetFloat(12504), p.GetFloat(12501));
  DrvSetCornerTolerance(p.GetFloat(12515));
  DrvSetToolSelection(static_cast<uint16_t>(toolSelection & 0xFFFF));

  // A command execution runs no program file: an empty path, type 10, the
  // whole "program", the chosen tool and nothing else of a program start.
  DrvRunBlock block{};
  RunBlockSource source;
  source.programType = 10;
  source.activeWcs = activeWcs;
  FillRunBlock(block, p, source);
  // These assignments follow FillRunBlock so that they stand whatever it put into the block.
  block.singleToolFlag = 0;
  block.chosenTool = toolSelection;
  block.toolChangeHeight_mm = 0;
  block.checkSyntax = 0;
  DrvSendRunBlock(block);

  SendArcAndApproachSettings(p);
  DrvSetSpindleStartDelay(p.GetFloat(31502));
  DrvSetSpindleStopDelay(p.GetFloat(31503));
  // The origin is the machine position less the work position: machine 150 and work 20 give 130.
  // Axes count from 1, the arrays from 0.
  for (int axis = 1; axis <= 10; ++axis) DrvSetAxisWorkOrigin(axis, g_machinePos[axis - 1] - g_workPos[axis - 1]);
  SendZAndStopSettings(p);
}

CycleStart StartCycle(IMotionFrame& frame, CycleKind kind, const CycleStartSteps& steps) {
  if (frame.GetRunState() != RunState::Idle) return {CycleStartOutcome::NotIdle};
  FrameData& f = frame.Data();
  const CSysParam& p = f.m_params;
  if (!HomedEnoughFor(p, kAxesXyz)) return {CycleStartOutcome::NotHomed, kMsgHomeFirst};
  const std::optional<DrvPatternRecord> record = steps.readValues();
  if (!record) return {CycleStartOutcome::BadValue, kMsgCycleValueRange};
  if (const int problem = CheckCycleRecord(kind, *record)) return {CycleStartOutcome::BadValue, problem};
  // The values are kept before the machine is asked for. Take stands last in the test below, so an
  // earlier refusal leaves nothing to give back.
  steps.keepValues(*record);

  // The run start refuses while an axis moves; so does the take, before the
  // start set and the pattern go out.
  if (AnyOfFourAxesBusy() || MayStartNow(frame, MachineAction::CommandRun) != StartVerdict::Allowed ||
      MachineInterlock().Take(MachineAction::CommandRun) == 0)
    return {CycleStartOutcome::Refused};
  // The machine is taken from here on. An early return added before startRun would have to give it
  // back.
  SendCycleStartSet(p, g_toolSelection, g_activeWcs);
  f.m_nRangeStart = 0;
  f.m_nRangeEnd = 0x7FFFFFFF;
  // Only this step may be left empty; the other three are called without a test.
  if (steps.focusFeedOverride) steps.focusFeedOverride();
  SendCyclePattern(kind, *record);
  steps.startRun();
  return {CycleStartOutcome::Started};
}
