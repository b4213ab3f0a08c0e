#include "platform/ui/resources.h"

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

QImage LoadBitmap(int id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& cache = Cache();
  auto it = cache.find(id);
  if (it == cache.end()) it = cache.emplace(id, DrawBitmapResource(id)).first;
  return it->second;
}

void RegisterBitmap(int id, const QImage& image) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Cache()[id] = image;
}

QCursor LoadCursor(int id) { return QCursor(id == IDC_HAND_CURSOR ? Qt::PointingHandCursor : Qt::ArrowCursor); }

}  // namespace plat
