#pragma once
// The view's colours in "ViewColor.ini": 12 bytes in the data root, the
// background, path and text-and-axes colours as little-endian 32-bit
// COLORREF values, in this order, without a check value.

#include <string>

std::string GetViewColorPath();

// Reads the file into g_viewColors. Without the file the defaults apply
// (grey background, blue path, red text and axes). A short file sets what
// it holds: each colour takes up to 4 bytes into its low bytes, so a colour
// the file is too short for keeps its previous value, wholly or in its
// upper bytes.
void LoadViewColors();

// Writes g_viewColors whole (a temporary file renamed over the old one);
// false when it cannot be written.
bool SaveViewColors();
