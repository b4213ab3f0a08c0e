/*
 * Keeps the work offsets in step between the frame, the offset file and the driver, and derives
 * work positions from machine positions. Saving carries the frame's active offset into the record
 * of the active system, while applying a table carries the file's records into the frame.
 */
#include "control/workoffsets.h"

#include <cmath>

#include "common/datapaths.h"
#include "control/globals.h"
#include "driver/drv.h"

bool SaveActiveWorkOffset(FrameData& frame) {
  WorkOffsetFile file;
  const bool present = ReadWorkOffsetFile(GetWorkOffsetPath(), &file) == WorkOffsetRead::Ok;
  int wcs = g_activeWcs;
  if (wcs < 54 || wcs > 59) {
    // With a readable file, a system number outside 54 to 59 changes nothing; without one, 54 is
    // taken and a new file is built.
    if (present) return false;
    g_activeWcs = wcs = 54;
  }
  if (!present) {
    // A new file keeps the other systems as the frame has them.
    file = WorkOffsetFile{};
    file.activeWcs = static_cast<uint32_t>(wcs);
    for (uint32_t n = 1; n <= 6; ++n) {
      file.records[n - 1] = frame.m_wcsTable.records[n - 1];
      file.records[n - 1].system = n;
    }
  }
  // System 54 uses index 0 and record number 1, system 59 index 5 and number 6.
  DrvWorkOffsetRecord& r = file.records[wcs - 54];
  r = DrvWorkOffsetRecord{};
  r.system = static_cast<uint32_t>(wcs - 53);
  r.x = frame.m_activeOffset[0];
  r.y = frame.m_activeOffset[1];
  r.z = frame.m_activeOffset[2];
  frame.m_wcsTable.records[wcs - 54] = r;
  // A file that was already there needs just the changed record sent; a newly built one sends all
  // six.
  if (present) {
    DrvSendWorkOffset(r);
  } else {
    for (const DrvWorkOffsetRecord& each : file.records) DrvSendWorkOffset(each);
  }
  return WriteWorkOffsetFile(GetWorkOffsetPath(), file);
}

void UpdateWorkPosition(const FrameData& frame, int index) {
  // Indices from 3 up are further Z heads: they share the common Z but have their own offset, so
  // index 4 takes m_zHeadOffset[1].
  const float common = frame.m_workOrigin[index < 2 ? index : 2];
  const float piece = index < 3 ? frame.m_activeOffset[index] : frame.m_zHeadOffset[index - 3];
  const float work = g_machinePos[index] - common - piece;
  g_workPos[index] = std::fabs(work) < 0.0001f ? 0.0f : work;
}

void SaveWorkOffsets(IMotionFrame& frame) {
  frame.RunOnUiThread([&frame] {
    frame.SaveCoordinateFile();
    SaveActiveWorkOffset(frame.Data());
  });
}

bool ApplyWorkOffsetTable(IMotionFrame* frame, const WorkOffsetFile& file) {
  // Written first, so that a failed write leaves the driver and the frame as they were.
  if (!WriteWorkOffsetFile(GetWorkOffsetPath(), file)) return false;
  DrvSetActiveWcs(file.activeWcs);
  for (int n = 0; n < 6; ++n) {
    if (frame) frame->Data().m_wcsTable.records[n] = file.records[n];
    DrvSendWorkOffset(file.records[n]);
  }
  if (!frame) return true;
  FrameData& d = frame->Data();
  d.m_wcsTable.header = file.activeWcs;
  // The active offset follows the system now chosen at once.
  const DrvWorkOffsetRecord& r = file.records[file.activeWcs - 54];
  d.m_activeOffset[0] = static_cast<float>(r.x);
  d.m_activeOffset[1] = static_cast<float>(r.y);
  d.m_activeOffset[2] = static_cast<float>(r.z);
  frame->SaveCoordinateFile();
  return true;
}

void ZeroMachinePositions() {
  for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPosition(axis, 0.0f);
}

void ZeroMachineAndFrame(FrameData& frame) {
  ZeroMachinePositions();
  for (int i = 0; i < 3; ++i) {
    frame.m_activeOffset[i] = 0.0f;
    frame.m_workOrigin[i] = 0.0f;
  }
}

StartVerdict RestoreFactorySettings(IMotionFrame& frame) {
  const StartVerdict verdict = MayStartNow(frame, MachineAction::ParameterRestore);
  if (verdict != StartVerdict::Allowed) return verdict;
  FrameData& f = frame.Data();
  // The machine can be taken between the verdict above and this call, so the reset runs only if it
  // is still free; otherwise the answer is Held.
  const bool done = MachineInterlock().RunIfFree(MachineAction::ParameterRestore, [&f] {
    ZeroMachineAndFrame(f);
    f.m_params.SetDefaults();
    f.m_params.SaveToFile();
  });
  return done ? StartVerdict::Allowed : StartVerdict::Held;
}
