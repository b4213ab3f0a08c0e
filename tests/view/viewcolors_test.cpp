#include "view/viewcolors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "common/datapaths.h"
#include "platform/system/files.h"
#include "tests/testsupport/tempcefs.h"
#include "view/viewstate.h"

namespace {

class ViewColorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    plat::CreateDirectory("\\硬盘2");
  }
  void TearDown() override { ResetDataRootForTest(); }
  void Colours(COLORREF bg, COLORREF path, COLORREF text) {
    g_viewColors.background = bg;
    g_viewColors.path = path;
    g_viewColors.text = text;
  }
  TempCeRoot root;
};

}  // namespace

TEST_F(ViewColorsTest, MissingShortAndFullFiles) {
  // Without the file: grey background, blue path, red text and axes.
  Colours(1, 2, 3);
  LoadViewColors();
  EXPECT_EQ(g_viewColors.background, 0x999999u);
  EXPECT_EQ(g_viewColors.path, 0xFF0000u);
  EXPECT_EQ(g_viewColors.text, 0x0000FFu);

  struct Case {
    std::vector<uint8_t> bytes;
    COLORREF bg, path, text;  // before: 0xAABBCCDD, 0x11223344, 0x55667788
  } cases[] = {
      {{}, 0xAABBCCDD, 0x11223344, 0x55667788},
      {{1, 2, 3, 4}, 0x04030201, 0x11223344, 0x55667788},
      {{1, 2, 3, 4, 5, 6}, 0x04030201, 0x11220605, 0x55667788},  // upper bytes kept
      {{1, 2, 3, 4, 5, 6, 7, 8}, 0x04030201, 0x08070605, 0x55667788},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0x04030201, 0x08070605, 0x0C0B0A09},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 0x04030201, 0x08070605, 0x0C0B0A09},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    ASSERT_TRUE(plat::WriteFileAtomic(GetViewColorPath(), c.bytes));
    Colours(0xAABBCCDD, 0x11223344, 0x55667788);
    LoadViewColors();
    EXPECT_EQ(g_viewColors.background, c.bg);
    EXPECT_EQ(g_viewColors.path, c.path);
    EXPECT_EQ(g_viewColors.text, c.text);
  }
}

TEST_F(ViewColorsTest, SavedColoursComeBackWrittenWhole) {
  Colours(0x123456, 0xABCDEF, 0x0F0F0F);
  ASSERT_TRUE(SaveViewColors());
  std::vector<uint8_t> data;
  ASSERT_TRUE(plat::ReadWholeFile(GetViewColorPath(), &data));
  EXPECT_EQ(data, (std::vector<uint8_t>{0x56, 0x34, 0x12, 0, 0xEF, 0xCD, 0xAB, 0, 0x0F, 0x0F, 0x0F, 0}));
  Colours(0, 0, 0);
  LoadViewColors();
  EXPECT_EQ(g_viewColors.path, 0xABCDEFu);

  // Written whole: a temporary file renamed over the old one.
  std::string renamed;
  plat::SetBeforeRenameHook([&renamed](const std::string& target) { renamed = target; });
  ASSERT_TRUE(SaveViewColors());
  plat::SetBeforeRenameHook(nullptr);
  EXPECT_EQ(renamed, root.host(GetViewColorPath()));
}

// A colour file of 1 TiB (sparse: it costs no disk) gives the colours of
// its first 12 bytes; the rest is never read, so nothing is allocated for it.
TEST_F(ViewColorsTest, AHugeSparseFileGivesTheColoursOfItsFirst12Bytes) {
  const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(plat::WriteFileAtomic(GetViewColorPath(), bytes));
  ASSERT_EQ(::truncate(root.host(GetViewColorPath()).c_str(), off_t{1} << 40), 0);
  Colours(0xAABBCCDD, 0x11223344, 0x55667788);
  LoadViewColors();
  EXPECT_EQ(g_viewColors.background, 0x04030201u);
  EXPECT_EQ(g_viewColors.path, 0x08070605u);
  EXPECT_EQ(g_viewColors.text, 0x0C0B0A09u);
}
