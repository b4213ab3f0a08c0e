#include "tests/app/interlockfixture.h"

namespace {}  // namespace
