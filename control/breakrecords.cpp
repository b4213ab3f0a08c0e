#include "control/breakrecords.h"

#include <bit>
#include <type_traits>

static_assert(sizeof(BreakpointRecord) == sizeof(DrvBreakpointRecord));
static_assert(std::is_trivially_copyable_v<BreakpointRecord> && std::is_trivially_copyable_v<DrvBreakpointRecord>);

DrvBreakpointRecord ToDriverRecord(const BreakpointRecord& record) {
  return std::bit_cast<DrvBreakpointRecord>(record);
}

void SendBreakpointRecord(const BreakpointRecord& record, DrvControlCode code) {
  DrvSendBreakpointRecord(ToDriverRecord(record), code);
}
