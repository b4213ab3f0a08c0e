#include "simmachine/simprogram.h"

#include "driver/drvcodes.h"

void SimProgram::SetBreakpointRecord(uint16_t command, const BreakpointRecord& record) {
  switch (command) {
    case DRV_BREAKPOINT_RECORD_85:
      m_brk85 = record;
      m_brk8b.reset();
      m_brk8c.reset();
      break;
    case DRV_BREAKPOINT_RECORD_8B: m_brk8b = record; break;
    case DRV_BREAKPOINT_RECORD_8C: m_brk8c = record; break;
    default: break;
  }
}

void SimProgram::Reset() {
  m_runBlock.reset();
  m_brk85.reset();
  m_brk8b.reset();
  m_brk8c.reset();
}

void SimProgram::FillStatus(DrvStatusBlock& status) const {
  status.currentLine = 0;
  status.motionCode = 0;
  status.endCode = 0;
  status.errorLine = 0;
}
