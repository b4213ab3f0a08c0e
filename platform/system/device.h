#pragma once
// Device table: stands in for opening a stream driver by name ("VRP1:") and
// calling it with device I/O control codes. A driver model registers a
// factory under its name; opening the name makes a device instance (or
// returns the one that is open), closing it releases the handle.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat {

class IDevice {
 public:
  virtual ~IDevice() = default;
  // Carries out one control code. `returned` receives the bytes written to
  // out. False when the device refuses the call.
  virtual bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                         uint32_t* returned) = 0;
  // Called when the last handle on the device is closed.
  virtual void OnClose() {}
};

using HANDLE = intptr_t;
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;

using DeviceFactory = std::function<std::shared_ptr<IDevice>()>;

void RegisterDevice(const std::string& name, DeviceFactory factory);
void UnregisterDevice(const std::string& name);

// Opens a registered device; INVALID_HANDLE_VALUE when no device has that name.
HANDLE CreateFile(const std::string& deviceName);
bool CloseHandle(HANDLE h);
// False on an invalid or closed handle, or when the device refuses.
bool DeviceIoControl(HANDLE h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* returned = nullptr);

}  // namespace plat
