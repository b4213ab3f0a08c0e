// The brief operating manual the controller brings: written into the
// flash-disk folder when none is there, in the code page in use with CR LF
// line ends, and never over a manual already there.

#include "common/briefmanual.h"

#include <gtest/gtest.h>

#include "common/datapaths.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"
#include "tests/testsupport/tempcefs.h"

namespace {

class BriefManual : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    SetStorageSearchSleepForTest([](uint32_t) {});
    plat::CreateDirectory("\\硬盘2");
  }
  void TearDown() override {
    SetStorageSearchSleepForTest(nullptr);
    ResetDataRootForTest();
  }
  std::string Path() { return GetDataRoot() + "BriefOptManual.txt"; }
  std::string Bytes() {
    std::vector<uint8_t> b;
    EXPECT_TRUE(plat::ReadWholeFile(Path(), &b));
    return std::string(b.begin(), b.end());
  }
  TempCeRoot root;
};

TEST_F(BriefManual, WrittenWhenAbsentInTheCodePageWithCrLf) {
  ASSERT_EQ(GetDataRoot(), "\\硬盘2\\");
  ASSERT_TRUE(InstallBriefManual());
  const std::string bytes = Bytes();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find('\0'), std::string::npos);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a bare LF at byte " << i;
    }
  }
  // Read back through the code page it is the text, both languages.
  std::string text = plat::AnsiToUtf8(bytes);
  std::string lf;
  for (char c : text)
    if (c != '\r') lf += c;
  EXPECT_EQ(lf, BriefManualText());
  for (const char* part : {"简明操作说明", "Brief operating guide", "F9", "Shift+F9", "F8"})
    EXPECT_NE(lf.find(part), std::string::npos) << part;
  EXPECT_EQ(bytes.find("简明"), std::string::npos) << "stored in the code page, not in UTF-8";
  // No key the frame does not take (fixed tool setting has no hot key).
  for (const char* key : {"Shift+F7", "Ctrl+I"}) EXPECT_EQ(lf.find(key), std::string::npos) << key;
}

TEST_F(BriefManual, AManualAlreadyThereIsNeverReplaced) {
  const std::string own = "machine builder's manual\r\n";
  ASSERT_TRUE(plat::WriteFileAtomic(Path(), own));
  EXPECT_FALSE(InstallBriefManual());
  EXPECT_EQ(Bytes(), own);
  // An empty file is the builder's choice too.
  ASSERT_TRUE(plat::WriteFileAtomic(Path(), std::string()));
  EXPECT_FALSE(InstallBriefManual());
  std::vector<uint8_t> b;
  EXPECT_TRUE(plat::ReadWholeFile(Path(), &b));
  EXPECT_TRUE(b.empty());
}

}  // namespace
