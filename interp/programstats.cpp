/*
 * Builds the statistics record of a program, its type name and a range cut to thousandths. The
 * program type decides whether the six extents come from an ENG file's header or from the shared
 * atomics. A type outside the switch returns the default record.
 */
#include "interp/programstats.h"

#include <cmath>

#include "interp/prescan.h"
#include "interp/programtype.h"

std::atomic<float> g_progExtent[6] = {};

namespace {

template <class Reader>
bool HeaderExtent(const std::string& cePath, const EngPassword& password, float out[6]) {
  Reader reader;
  // On failure out stays untouched, so the caller's zeros stand.
  if (OpenEngProgram(reader, cePath, password, false) != EngOpen::kOpen) return false;
  reader.GetExtent(out);
  reader.Close();
  return true;
}

}  // namespace

float CutToThousandths(float value) {
  const double scaled = std::trunc(static_cast<double>(value) * 1000.0);
  const float cut = static_cast<float>(scaled * 0.001);
  return cut == 0.0f ? 0.0f : cut;  // no "-0"
}

ProgramStats ComputeProgramStats(int type, const std::string& cePath, const EngPassword& password) {
  ProgramStats s;
  float e[6] = {};
  switch (type) {
    case 7: HeaderExtent<CEng518Reader>(cePath, password, e); break;
    case 8: HeaderExtent<CEng519Reader>(cePath, password, e); break;
    case 2: HeaderExtent<CEng520Reader>(cePath, password, e); break;
    case 0:
    case 1:
    case 5:
    case 9:
    case 13:
    case 6:
      for (int i = 0; i < 6; ++i) e[i] = g_progExtent[i];
      break;
    default: return s;
  }
  s.typeName = ProgramTypeName(type);
  for (int i = 0; i < 3; ++i) {
    s.min[i] = CutToThousandths(e[i]);
    s.max[i] = CutToThousandths(e[i + 3]);
    // Taken from the cut values to agree with them: 1.2349 and 5.6781 give 5.678 - 1.234 = 4.444,
    // not 4.443.
    s.dif[i] = s.max[i] - s.min[i];
  }
  return s;
}
