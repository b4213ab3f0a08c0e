#pragma once
// Tests name run states by their numbers, as the log and the factory host's
// status record do; the product names them. These let a test compare a
// state with its number.

#include "common/runstate.h"

inline bool operator==(RunState s, int n) { return RunStateNumber(s) == n; }
inline bool operator!=(RunState s, int n) { return RunStateNumber(s) != n; }
inline RunState StateNo(int n) { return static_cast<RunState>(n); }
