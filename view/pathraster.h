#pragma once
// 1-pixel lines of the toolpath written straight into a 32-bit image.
//
// The simulation hands the view millions of short segments; a general
// stroker spends most of its time on set-up per segment. These lines take
// a few integer operations per segment and per pixel. They are drawn as the
// view's aliased cosmetic pen draws them: both end pixels set, one pixel
// per column (per row for steep lines), the minor coordinate taken at the
// middle of the major step when it grows and at the step itself when it
// shrinks, and the same pixels whichever end the line starts from. Lines
// are clipped to the image and keep the pixels they would have unclipped.
// Values are exact for any end points within +-2^30.

#include <cstdint>

#include "view/viewmath.h"

namespace view {

struct PixelTarget {
  uint32_t* bits = nullptr;  // the first pixel of the top row
  int stride = 0;            // pixels from one row to the next
  int width = 0, height = 0;
  uint32_t colour = 0;  // the pixel value written
};

// The line from a to b, both end pixels included. A line from a pixel to
// itself draws nothing (as the pen draws no line of length 0).
void RasterLine(const PixelTarget& target, ScreenPoint a, ScreenPoint b);

// The lines between consecutive points of n points.
void RasterPolyline(const PixelTarget& target, const ScreenPoint* points, int n);

}  // namespace view
