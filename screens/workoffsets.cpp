/*
 * Puts the active offset into the frame's table, the driver and the work-offset file, keeping the
 * file's other records when it can be read.
 */
#include "screens/workoffsets.h"

#include "control/globals.h"
#include "control/statefiles.h"
#include "common/datapaths.h"
#include "driver/drv.h"

bool SaveActiveWorkOffset(FrameData& frame) {
  int wcs = g_activeWcs;
  if (wcs < 54 || wcs > 59) g_activeWcs = wcs = 54;
  WorkOffsetFile file;
  // Without a readable file, start from blank records numbered 1 to 6.
  if (ReadWorkOffsetFile(GetWorkOffsetPath(), &file) != WorkOffsetRead::Ok) {
    file = WorkOffsetFile{};
    file.activeWcs = static_cast<uint32_t>(wcs);
    for (uint32_t n = 1; n <= 6; ++n) file.records[n - 1].system = n;
  }
  // WCS 56 uses index 2 and system 3.
  DrvWorkOffsetRecord& r = file.records[wcs - 54];
  r = DrvWorkOffsetRecord{};
  r.system = static_cast<uint32_t>(wcs - 53);
  r.x = frame.m_activeOffset[0];
  r.y = frame.m_activeOffset[1];
  r.z = frame.m_activeOffset[2];
  frame.m_wcsTable.records[wcs - 54] = r;
  DrvSendWorkOffset(r);
  // The result covers the file only; the table and the driver call came before.
  return WriteWorkOffsetFile(GetWorkOffsetPath(), file);
}

void SaveWorkOffsets(IMotionFrame& frame) {
  frame.RunOnUiThread([&frame] {
    frame.SaveCoordinateFile();
    SaveActiveWorkOffset(frame.Data());
  });
}
