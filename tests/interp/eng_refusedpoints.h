#pragma once
// Eng518 programs whose second block holds a point that is no usable
// coordinate (1e30, NaN or minus infinity in X, Y or Z), after a block that
// goes from (0, 0, -1) to (1, 0, -1): for the simulation's tests and the
// reader's fuzz seeds alike.

#include <limits>
#include <string>
#include <vector>

#include "tests/interp/eng_writer.h"

namespace refusedpoints {

struct Program {
  std::string what;
  engw::Bytes bytes;
};

inline std::vector<Program> Eng518() {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const engw::Block518 good{1, 0, {{0, 0, -1}, {1, 0, -1}}};
  std::vector<Program> programs;
  for (float bad : {1e30f, nan, -inf}) {
    for (int axis = 0; axis < 3; ++axis) {
      engw::Block518 refused{1, 0, {{1, 0, -1}, {2, 0, -1}, {3, 0, -1}}};
      float* coordinate[] = {&refused.points[1].x, &refused.points[1].y, &refused.points[1].z};
      *coordinate[axis] = bad;
      programs.push_back({"Eng518 point with " + std::string("XYZ").substr(static_cast<size_t>(axis), 1) + " " +
                              std::to_string(bad),
                          engw::WriteEng518({}, {good, refused})});
    }
  }
  return programs;
}

}  // namespace refusedpoints
