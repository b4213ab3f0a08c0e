#pragma once
// The program's bitmap resources, drawn in code for this project. Each id has
// the size the screens expect of it. Loaded through plat::LoadBitmap
// (platform/ui/resources.h), which caches them.

#include <QImage>

// The bitmap with resource id `id`, or a null image when there is none.
QImage DrawBitmapResource(int id);
