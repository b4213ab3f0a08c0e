/*
 * Checks that registry values come back from their file, and that device handles reach a
 * registered device by name. The registry test writes through one object and reads through a
 * second on the same file. The device test registers a factory, then follows opens, calls and
 * closes into EchoDevice, while two local counters record creations and closes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/system/device.h"
#include "platform/system/registry.h"
#include "tests/testsupport/tempcefs.h"

TEST(Registry, ValuesSurviveAReloadWithAnyText) {
  TempCeRoot root;
  std::string file = root.dir() + "/registry.txt";
  {
    plat::Registry reg(file);
    EXPECT_TRUE(reg.SetString("Comm\\PCI\\Ethernet\\Parms\\TcpIp", "IpAddress", "192.168.1.10"));
    EXPECT_TRUE(reg.SetNumber("Comm\\PCI\\Ethernet\\Parms\\TcpIp", "EnableDHCP", 0));
    // The equals sign, bracket, backslash and line break would upset a plain name=value text line
    // if stored unescaped.
    EXPECT_TRUE(reg.SetString("Ident", "Name", "a=b]\\c\nd"));
  }
  plat::Registry again(file);
  EXPECT_EQ(again.GetString("comm\\pci\\ethernet\\parms\\tcpip", "IpAddress"), "192.168.1.10");
  // A stored 0 must differ from a missing value: an empty optional does not equal 0u.
  EXPECT_EQ(again.GetNumber("Comm\\PCI\\Ethernet\\Parms\\TcpIp", "EnableDHCP"), 0u);
  EXPECT_EQ(again.GetString("Ident", "Name"), "a=b]\\c\nd");
  EXPECT_FALSE(again.GetNumber("Ident", "Name").has_value());  // wrong kind
  EXPECT_FALSE(again.GetString("Ident", "Missing").has_value());
  EXPECT_TRUE(again.DeleteValue("Ident", "Name"));
  EXPECT_FALSE(again.DeleteValue("Ident", "Name"));
}

namespace {
class EchoDevice : public plat::IDevice {
 public:
  explicit EchoDevice(int* closes) : m_closes(closes) {}
  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    if (code == 0xDEAD) return false;
    // Copies no more than the smaller buffer holds, so 4 bytes in and 4 out give 4; a length of 0
    // skips memcpy.
    uint32_t n = inSize < outSize ? inSize : outSize;
    if (n) std::memcpy(out, in, n);
    *returned = n;
    return true;
  }
  void OnClose() override { ++*m_closes; }

 private:
  int* m_closes;
};
}  // namespace

TEST(DeviceTable, OpensByNameCallsAndCloses) {
  int closes = 0, made = 0;
  plat::RegisterDevice("TST1:", [&] {
    ++made;
    return std::make_shared<EchoDevice>(&closes);
  });
  EXPECT_EQ(plat::CreateFile("NONE:"), plat::INVALID_HANDLE_VALUE);
  plat::HANDLE a = plat::CreateFile("TST1:");
  plat::HANDLE b = plat::CreateFile("TST1:");
  ASSERT_NE(a, plat::INVALID_HANDLE_VALUE);
  EXPECT_EQ(made, 1);  // both handles reach the one instance
  char in[4] = {1, 2, 3, 4}, out[4] = {};
  uint32_t ret = 0;
  EXPECT_TRUE(plat::DeviceIoControl(a, 7, in, 4, out, 4, &ret));
  EXPECT_EQ(ret, 4u);
  EXPECT_EQ(std::memcmp(in, out, 4), 0);
  EXPECT_FALSE(plat::DeviceIoControl(a, 0xDEAD, in, 4, out, 4, &ret));
  EXPECT_FALSE(plat::DeviceIoControl(plat::INVALID_HANDLE_VALUE, 7, in, 4, out, 4, &ret));
  EXPECT_TRUE(plat::CloseHandle(a));
  // Closing one of two handles leaves the device open; OnClose runs with the last.
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(plat::CloseHandle(b));
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(plat::CloseHandle(b));
  EXPECT_FALSE(plat::DeviceIoControl(b, 7, in, 4, out, 4, &ret));
  // The factory captures locals by reference, so it must leave the table before they go out of
  // scope.
  plat::UnregisterDevice("TST1:");
}
