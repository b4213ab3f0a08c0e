/*
 * Keeps one process-wide map from resource id to QImage behind a mutex, and decodes BMP bytes
 * within the screen's limits. A lookup that misses draws the picture through DrawBitmapResource
 * and stores it. Registering overwrites the entry, so it wins before or after a first lookup.
 */
#include "platform/ui/resources.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "resources/bitmaps/bitmaps.h"

namespace plat {

namespace {
std::mutex g_mutex;
std::unordered_map<int, QImage>& Cache() {
  static std::unordered_map<int, QImage> cache;
  return cache;
}
}  // namespace

QImage DecodeScreenBitmap(const uint8_t* data, size_t size) {
  if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) return QImage();
  // Borrows the caller's bytes without copying; they must stay valid until read() is done.
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer, "BMP");
  reader.setDecideFormatFromContent(false);
  // The size from the header, before a pixel is decoded. A picture stored
  // top row first declares a negative height: its rows count all the same.
  const QSize declared = reader.size();
  // Widened first, since the absolute value of INT_MIN does not fit an int; -768 gives 768 rows
  // and passes.
  const int64_t rows = std::abs(static_cast<int64_t>(declared.height()));
  if (declared.width() <= 0 || rows == 0 || declared.width() > kMaxPictureWidth || rows > kMaxPictureHeight)
    return QImage();
  QImage image = reader.read();
  if (image.isNull() || image.width() > kMaxPictureWidth || image.height() > kMaxPictureHeight) return QImage();
  return image;
}

QImage LoadBitmap(int id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& cache = Cache();
  auto it = cache.find(id);
  // A null image is stored too. Drawing runs with the mutex held, so it must not call back into
  // LoadBitmap or RegisterBitmap.
  if (it == cache.end()) it = cache.emplace(id, DrawBitmapResource(id)).first;
  return it->second;
}

void RegisterBitmap(int id, const QImage& image) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Cache()[id] = image;
}

QCursor LoadCursor(int id) { return QCursor(id == IDC_HAND_CURSOR ? Qt::PointingHandCursor : Qt::ArrowCursor); }

}  // namespace plat
