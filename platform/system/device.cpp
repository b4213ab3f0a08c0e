/*
 * Keeps one table for the process, under one mutex: factories by name and open devices by handle.
 * CreateFile shares or makes a device, DeviceIoControl finds it by handle and calls it, and
 * CloseHandle drops the handle. IoControl and OnClose run after the lock is released.
 */
#include "platform/system/device.h"

#include <map>
#include <mutex>

namespace plat {
namespace {

struct OpenDevice {
  std::string name;
  std::shared_ptr<IDevice> device;
};

struct Table {
  std::mutex mutex;
  std::map<std::string, DeviceFactory> factories;
  std::map<HANDLE, OpenDevice> open;
  // Counts up, so a closed handle's number is not given to a later one.
  HANDLE next = 1;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

void RegisterDevice(const std::string& name, DeviceFactory factory) {
  std::lock_guard lock(table().mutex);
  table().factories[name] = std::move(factory);
}

// Devices already open stay usable, as the open table holds them itself.
void UnregisterDevice(const std::string& name) {
  std::lock_guard lock(table().mutex);
  table().factories.erase(name);
}

HANDLE CreateFile(const std::string& deviceName) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto f = t.factories.find(deviceName);
  if (f == t.factories.end()) return INVALID_HANDLE_VALUE;
  // One instance per name while any handle is open on it.
  std::shared_ptr<IDevice> dev;
  for (auto& [h, od] : t.open)
    if (od.name == deviceName) dev = od.device;
  // The factory runs with the mutex held, which is not recursive: it must not call this file's
  // functions.
  if (!dev) dev = f->second();
  if (!dev) return INVALID_HANDLE_VALUE;
  HANDLE h = t.next++;
  t.open[h] = {deviceName, dev};
  return h;
}

bool CloseHandle(HANDLE h) {
  std::shared_ptr<IDevice> dev;
  bool last = true;
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.open.find(h);
    if (it == t.open.end()) return false;
    dev = it->second.device;
    t.open.erase(it);
    for (auto& [other, od] : t.open)
      if (od.device == dev) last = false;
  }
  // With handles 1 and 2 on one device, closing 1 leaves it alone and closing 2 calls OnClose.
  if (last) dev->OnClose();
  return true;
}

bool DeviceIoControl(HANDLE h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* returned) {
  if (returned) *returned = 0;
  if (h == INVALID_HANDLE_VALUE) return false;
  std::shared_ptr<IDevice> dev;
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.open.find(h);
    if (it == t.open.end()) return false;
    dev = it->second.device;
  }
  uint32_t dummy = 0;
  return dev->IoControl(code, in, inSize, out, outSize, returned ? returned : &dummy);
}

}  // namespace plat
