/*
 * Copies the three view colours between g_viewColors and a 12-byte file, splitting each value by
 * shifts, lowest byte first, so that the file's layout does not depend on the machine's byte
 * order.
 */
#include "view/viewcolors.h"

#include <cstdint>
#include <vector>

#include "common/datapaths.h"
#include "platform/system/files.h"
#include "view/viewstate.h"

std::string GetViewColorPath() { return GetDataRoot() + "ViewColor.ini"; }

void LoadViewColors() {
  // The three colours are the first 12 bytes; whatever follows is not
  // read (a huge or sparse file costs nothing).
  std::vector<uint8_t> data;
  if (!plat::ReadFileHead(GetViewColorPath(), 12, &data)) {
    SetDefaultViewColors();
    return;
  }
  std::atomic<COLORREF>* colors[3] = {&g_viewColors.background, &g_viewColors.path, &g_viewColors.text};
  size_t at = 0;
  for (auto* color : colors) {
    // Starting from the current value keeps the bytes a short file lacks: 6 bytes replace the
    // background and the low two bytes of the path colour.
    COLORREF value = color->load();
    for (int byte = 0; byte < 4 && at < data.size(); ++byte, ++at) {
      value &= ~(COLORREF{0xFF} << (8 * byte));
      value |= COLORREF{data[at]} << (8 * byte);
    }
    color->store(value);
  }
}

bool SaveViewColors() {
  uint8_t data[12];
  // Must keep the order of the array in LoadViewColors.
  const COLORREF colors[3] = {g_viewColors.background, g_viewColors.path, g_viewColors.text};
  for (int i = 0; i < 3; ++i)
    for (int byte = 0; byte < 4; ++byte) data[4 * i + byte] = static_cast<uint8_t>(colors[i] >> (8 * byte));
  return plat::WriteFileAtomic(GetViewColorPath(), data, sizeof data);
}
