#pragma once
// Resources by id: bitmaps (the project's own drawings) and cursors.

#include <QCursor>
#include <QImage>

namespace plat {

// The bitmap with resource id `id`: one registered by the program, else the
// project's own drawing; a null image when there is none. Cached; safe from
// any thread.
QImage LoadBitmap(int id);
// Gives an id a bitmap (replacing any other), for bitmaps a program or a test
// makes itself.
void RegisterBitmap(int id, const QImage& image);

// The largest picture the controller shows: its screen.
inline constexpr int kMaxPictureWidth = 1024;
inline constexpr int kMaxPictureHeight = 768;
// Decodes a BMP file's bytes; a null image when they are no BMP, or when
// the header declares a picture wider or taller than the screen (then
// nothing is decoded, however large it claims to be).
QImage DecodeScreenBitmap(const uint8_t* data, size_t size);

// Cursor resources: 265 the hand over hover buttons; any other id the arrow.
inline constexpr int IDC_HAND_CURSOR = 265;
QCursor LoadCursor(int id);

}  // namespace plat
