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

// Cursor resources: 265 the hand over hover buttons; any other id the arrow.
inline constexpr int IDC_HAND_CURSOR = 265;
QCursor LoadCursor(int id);

}  // namespace plat
