#include "control/breakrecords.h"

#include <bit>
#include <cstddef>
#include <type_traits>

static_assert(sizeof(BreakpointRecord) == sizeof(DrvBreakpointRecord));
static_assert(std::is_trivially_copyable_v<BreakpointRecord> && std::is_trivially_copyable_v<DrvBreakpointRecord>);

// The bytes pass over unconverted, so each field must sit at the same offset
// with the same type in both declarations, not only add up to the same size.
#define SAME_FIELD(f)                                                   \
  (offsetof(BreakpointRecord, f) == offsetof(DrvBreakpointRecord, f) && \
   std::is_same_v<decltype(BreakpointRecord::f), decltype(DrvBreakpointRecord::f)>)
static_assert(SAME_FIELD(kind) && SAME_FIELD(index) && SAME_FIELD(line) && SAME_FIELD(tool) &&
              SAME_FIELD(motionCode) && SAME_FIELD(fileOffset) && SAME_FIELD(incremental) && SAME_FIELD(plane) &&
              SAME_FIELD(i) && SAME_FIELD(j) && SAME_FIELD(k) && SAME_FIELD(x) && SAME_FIELD(y) && SAME_FIELD(z) &&
              SAME_FIELD(wcs) && SAME_FIELD(s) && SAME_FIELD(f));
#undef SAME_FIELD

DrvBreakpointRecord ToDriverRecord(const BreakpointRecord& record) {
  return std::bit_cast<DrvBreakpointRecord>(record);
}

void SendBreakpointRecord(const BreakpointRecord& record, DrvControlCode code) {
  DrvSendBreakpointRecord(ToDriverRecord(record), code);
}
