/*
 * Picks the go-to bar's left pixel by language, 480 by default.
 */
#include "screens/barlayout.h"

namespace screen {

int GotoBarLeft(int language) {
  if (language == 1) return 600;
  return (language == 2 || language == 4) ? 700 : 480;
}

}  // namespace screen
