#pragma once
// A BMP file that declares a picture of any size in a few bytes: a 16-colour
// run-length-coded bitmap whose one code ends it, so that a reader would make
// the whole declared picture out of almost nothing.

#include <cstdint>
#include <string>

inline std::string SmallBmpDeclaring(int32_t width, int32_t height) {
  std::string b;
  auto u16 = [&](uint16_t v) { b.append({char(v & 0xFF), char(v >> 8)}); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
  };
  const uint32_t offset = 14 + 40 + 16 * 4, size = offset + 2;
  b += "BM";
  u32(size);
  u32(0);
  u32(offset);
  u32(40);  // the info header
  u32(static_cast<uint32_t>(width));
  u32(static_cast<uint32_t>(height));
  u16(1);  // planes
  u16(4);  // bits a pixel
  u32(2);  // run-length coded, 4 bits
  u32(2);  // the coded bytes
  u32(2835);
  u32(2835);
  u32(16);
  u32(0);
  for (int i = 0; i < 16; ++i) u32(0x00101010u * static_cast<uint32_t>(i));
  b.append({0, 1});  // the end of the bitmap
  return b;
}

// A whole 24-bit picture stored top row first (a negative height in its
// header): its first row has red 255, every other pixel red `red`.
inline std::string TopDownBmp(int32_t width, int32_t rows, uint8_t red) {
  std::string b;
  auto u16 = [&](uint16_t v) { b.append({char(v & 0xFF), char(v >> 8)}); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
  };
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t offset = 14 + 40, size = offset + stride * static_cast<uint32_t>(rows);
  b += "BM";
  u32(size);
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<uint32_t>(width));
  u32(static_cast<uint32_t>(-rows));
  u16(1);
  u16(24);
  u32(0);  // not compressed
  u32(stride * static_cast<uint32_t>(rows));
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int32_t y = 0; y < rows; ++y) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) row.append({char(0), char(0), char(y == 0 ? 255 : red)});
    row.resize(stride, '\0');
    b += row;
  }
  return b;
}
