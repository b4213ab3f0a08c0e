#pragma once
// Program execution of the simulated machine: what the driver is handed for
// a run (the run block, the breakpoint records, the run states) and what a
// run reports back in the status block (line, end code, motion code).
//
// For now the machine keeps what it is handed and reports an idle program;
// running the program through the project's readers grows here.

#include <cstdint>
#include <optional>

#include "driver/drvrecords.h"

class SimProgram {
 public:
  void SetRunBlock(const DrvRunBlock& block) { m_runBlock = block; }
  // 0x85 starts a new set of records; 0x8b and 0x8c follow it.
  void SetBreakpointRecord(uint16_t command, const BreakpointRecord& record);
  void SetRunState(uint16_t state) { m_runState = state; }
  // The driver forgets the program it was handed.
  void Reset();
  void Advance(uint64_t /*nowMs*/) {}

  // The program's part of the status block.
  void FillStatus(DrvStatusBlock& status) const;

  const std::optional<DrvRunBlock>& RunBlock() const { return m_runBlock; }
  const std::optional<BreakpointRecord>& Breakpoint85() const { return m_brk85; }
  const std::optional<BreakpointRecord>& Breakpoint8B() const { return m_brk8b; }
  const std::optional<BreakpointRecord>& Breakpoint8C() const { return m_brk8c; }
  uint16_t RunState() const { return m_runState; }

 private:
  std::optional<DrvRunBlock> m_runBlock;
  std::optional<BreakpointRecord> m_brk85, m_brk8b, m_brk8c;
  uint16_t m_runState = 3;
};
