#pragma once
// What the program statistics show: the loaded program's type name and its
// motion range (minimum, maximum and difference of X, Y and Z), from the
// header of an Eng518, Eng519 or Eng520 program or from the extent the last
// simulation collected.

#include <atomic>
#include <string>

#include "interp/engformat.h"

// X min, Y min, Z min, X max, Y max, Z max of the last simulated program;
// written by the simulation, read by the statistics.
extern std::atomic<float> g_progExtent[6];

struct ProgramStats {
  std::string typeName;
  float min[3] = {};
  float max[3] = {};
  float dif[3] = {};
};

// The statistics of a program of a type. A protected ENG program is read
// with the password; one that cannot be read shows a range of 0.
ProgramStats ComputeProgramStats(int programType, const std::string& cePath, const EngPassword& password);

// A value cut to thousandths toward zero (12.3456 -> 12.345, -0.0005 -> 0).
float CutToThousandths(float value);
