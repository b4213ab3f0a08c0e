#include "control/workoffsets.h"

#include "control/globals.h"
#include "control/statefiles.h"
#include "common/datapaths.h"
#include "driver/drv.h"

bool SaveActiveWorkOffset(FrameData& frame) {
  WorkOffsetFile file;
  const bool present = ReadWorkOffsetFile(GetWorkOffsetPath(), &file) == WorkOffsetRead::Ok;
  int wcs = g_activeWcs;
  if (wcs < 54 || wcs > 59) {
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
  DrvWorkOffsetRecord& r = file.records[wcs - 54];
  r = DrvWorkOffsetRecord{};
  r.system = static_cast<uint32_t>(wcs - 53);
  r.x = frame.m_activeOffset[0];
  r.y = frame.m_activeOffset[1];
  r.z = frame.m_activeOffset[2];
  frame.m_wcsTable.records[wcs - 54] = r;
  if (present) {
    DrvSendWorkOffset(r);
  } else {
    for (const DrvWorkOffsetRecord& each : file.records) DrvSendWorkOffset(each);
  }
  return WriteWorkOffsetFile(GetWorkOffsetPath(), file);
}

void SaveWorkOffsets(IMotionFrame& frame) {
  frame.RunOnUiThread([&frame] {
    frame.SaveCoordinateFile();
    SaveActiveWorkOffset(frame.Data());
  });
}
