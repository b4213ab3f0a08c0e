// Loading the title and start-up pictures from a stick: the list of the
// stick's bitmaps, a good picture, a damaged one, one gone meanwhile.

#include "params/ui/dlglogoload.h"

#include <QImage>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/datapaths.h"
#include "platform/ui/resources.h"
#include "tests/params/ui/paramuitest.h"
#include "tests/testsupport/bmpheader.h"
#include "tests/testsupport/textfit.h"

namespace {

class LogoLoad : public ParamUiTest {
 protected:
  void SetUp() override {
    ParamUiTest::SetUp();
    plat::CreateDirectories("\\USB Storage\\pics");
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(root.host("\\USB Storage\\logo.bmp")), "BMP"));
    ASSERT_TRUE(picture.save(QString::fromStdString(root.host("\\USB Storage\\pics\\deep.bmp")), "BMP"));
    std::ofstream(root.host("\\USB Storage\\broken.bmp"), std::ios::binary) << "BM this is no picture";
    std::ofstream(root.host("\\USB Storage\\notes.txt"), std::ios::binary) << "x";
    ASSERT_TRUE(picture.save(QString::fromStdString(root.host("\\USB Storage\\LOUD.BMP")), "BMP"));
    ASSERT_TRUE(picture.save(QString::fromStdString(root.host("\\USB Storage\\标志.bmp")), "BMP"));
    plat::CreateDirectories("\\USB Storage\\folder.bmp");
  }
  void TearDown() override {
    ProcessEventsUntil([] { return !g_logoThread; }, 60000);
    ParamUiTest::TearDown();
  }
  std::vector<uint8_t> Bytes(const std::string& cePath) { return ReadFile(cePath); }
  static QStringList Names(QTableWidget* list) {
    QStringList names;
    for (int r = 0; r < list->rowCount(); ++r) names << list->item(r, 0)->text();
    return names;
  }
  // Runs the dialog, chooses `name` (none: no row) and presses a load button.
  int Load(const QString& name, int button) {
    CDlgLogoLoad dlg;
    return RunModal<CDlgLogoLoad>(dlg, [&](CDlgLogoLoad& d) {
      ProcessEventsUntil([&] { return !d.SearchingStick(); });
      SaveScreen(&d, "logo_load");
      for (int r = 0; r < d.List()->rowCount(); ++r)
        if (d.List()->item(r, 0)->text() == name) d.List()->selectRow(r);
      Click(&d, button);
      if (d.isVisible()) Click(&d, IDCANCEL);
    });
  }
};

}  // namespace

TEST_F(LogoLoad, ListsTheBitmapsOfTheSticksRoot) {
  CDlgLogoLoad dlg;
  RunModal<CDlgLogoLoad>(dlg, [&](CDlgLogoLoad& d) {
    ASSERT_TRUE(ProcessEventsUntil([&] { return !d.SearchingStick(); }));
    // Each bitmap of the root (the extension in either case), none of a
    // folder, the last found at the top.
    QStringList found;
    plat::FileFind find;
    for (bool more = find.FindFirst("\\USB Storage\\*.*"); more; more = find.FindNext())
      if (!(find.Data().attributes & plat::FILE_ATTRIBUTE_DIRECTORY) &&
          QString::fromStdString(find.Data().name).endsWith(".bmp", Qt::CaseInsensitive))
        found.prepend(QString::fromStdString(find.Data().name));
    EXPECT_EQ(Names(d.List()), found);
    QStringList names = Names(d.List());
    names.sort();
    EXPECT_EQ(names, (QStringList{"LOUD.BMP", "broken.bmp", "logo.bmp", "标志.bmp"}));
    EXPECT_EQ(d.List()->horizontalHeaderItem(0)->text(), QString::fromStdString(LangStr(40473)));
    Click(&d, IDCANCEL);
  });
  // Without a row chosen: the notice, the dialog stays.
  sink.boxes.clear();
  EXPECT_EQ(Load("", 1419), IDCANCEL);
  EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40318)});
}

TEST_F(LogoLoad, AGoodPictureReplacesTheTitleADamagedOneChangesNothing) {
  EXPECT_EQ(Load("logo.bmp", 1419), IDOK);
  EXPECT_EQ(Bytes(GetTitleBitmapPath()), Bytes("\\USB Storage\\logo.bmp"));
  EXPECT_EQ(g_logoProgress, 100);
  EXPECT_TRUE(sink.boxes.empty());
  EXPECT_FALSE(plat::FileExists(GetStartBitmapPath()));

  // The start-up picture: a damaged file is refused, the title stays.
  EXPECT_EQ(Load("broken.bmp", 1420), IDOK);
  EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(42581)});
  EXPECT_FALSE(plat::FileExists(GetStartBitmapPath()));
  EXPECT_EQ(Bytes(GetTitleBitmapPath()), Bytes("\\USB Storage\\logo.bmp"));

  // A damaged title picture leaves the good one; a file gone from the stick
  // meanwhile says so.
  sink.boxes.clear();
  EXPECT_EQ(Load("broken.bmp", 1419), IDOK);
  EXPECT_EQ(Bytes(GetTitleBitmapPath()), Bytes("\\USB Storage\\logo.bmp"));
  sink.boxes.clear();
  EXPECT_EQ(CopyLogoPicture("\\USB Storage\\gone.bmp", GetStartBitmapPath()), 40291);
  EXPECT_EQ(Load("logo.bmp", 1420), IDOK);
  EXPECT_EQ(Bytes(GetStartBitmapPath()), Bytes("\\USB Storage\\logo.bmp"));
}

// A picture file far larger than any title picture (sparse: it costs no
// disk) is refused with 42581 before it is read; the old picture stays.
TEST_F(LogoLoad, AHugeFileIsRefusedWithoutReadingIt) {
  EXPECT_EQ(Load("logo.bmp", 1419), IDOK);
  const std::string huge = "\\USB Storage\\huge.bmp";
  std::ofstream(root.host(huge), std::ios::binary) << "BM";
  for (const uint64_t size : {kMaxLogoPictureBytes + 1, uint64_t{3} << 30, uint64_t{1} << 40}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(::truncate(root.host(huge).c_str(), static_cast<off_t>(size)), 0);
    sink.boxes.clear();
    EXPECT_EQ(Load("huge.bmp", 1419), IDOK);
    EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(42581)});
    EXPECT_EQ(Bytes(GetTitleBitmapPath()), Bytes("\\USB Storage\\logo.bmp"));
  }
}

// A picture larger than the screen is refused from its header, before a
// pixel is decoded (a few bytes may declare a picture of 125 MB); the
// screen's own size is taken.
TEST_F(LogoLoad, APictureLargerThanTheScreenIsRefusedFromItsHeader) {
  EXPECT_EQ(Load("logo.bmp", 1419), IDOK);
  const struct {
    int width, height;
    int message;
  } cases[] = {{5600, 5600, 42581}, {1025, 10, 42581}, {10, 769, 42581}, {1024, 768, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string file = "\\USB Storage\\big.bmp";
    ASSERT_TRUE(plat::WriteFileAtomic(file, SmallBmpDeclaring(c.width, c.height)));
    EXPECT_EQ(CopyLogoPicture(file, GetStartBitmapPath()), c.message);
    if (c.message)
      EXPECT_FALSE(plat::FileExists(GetStartBitmapPath()));
    else
      EXPECT_EQ(Bytes(GetStartBitmapPath()), Bytes(file));
    plat::DeleteFile(GetStartBitmapPath());
  }
}

// A picture stored top row first (a negative height) is a picture like
// any other: decoded when it fits the screen, refused when its rows do not.
TEST_F(LogoLoad, ATopDownPictureIsDecodedWithinTheScreensSize) {
  const struct {
    std::string bytes;
    int message;
  } cases[] = {{TopDownBmp(100, 50, 200), 0},
               {TopDownBmp(1, 768, 10), 0},
               {TopDownBmp(1, 769, 10), 42581},
               {SmallBmpDeclaring(10, -769), 42581},
               {SmallBmpDeclaring(10, INT32_MIN), 42581}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::string file = "\\USB Storage\\top.bmp";
    ASSERT_TRUE(plat::WriteFileAtomic(file, cases[i].bytes));
    EXPECT_EQ(CopyLogoPicture(file, GetStartBitmapPath()), cases[i].message);
    if (cases[i].message) {
      EXPECT_FALSE(plat::FileExists(GetStartBitmapPath()));
      continue;
    }
    const std::vector<uint8_t> bytes = Bytes(GetStartBitmapPath());
    const QImage image = plat::DecodeScreenBitmap(bytes.data(), bytes.size());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.height(), i == 0 ? 50 : 768);
    // The row stored first is the top one.
    EXPECT_EQ(qRed(image.pixel(0, 0)), 255);
    EXPECT_EQ(qRed(image.pixel(0, image.height() - 1)), i == 0 ? 200 : 10);
    plat::DeleteFile(GetStartBitmapPath());
  }
}

// A picture on the stick that is a link is not read through.
TEST_F(LogoLoad, ALinkOnTheStickIsNotReadThrough) {
  const std::string secret = root.dir() + "/secret.bmp";
  std::filesystem::copy_file(root.host("\\USB Storage\\logo.bmp"), secret);
  std::filesystem::create_symlink(secret, root.host("\\USB Storage\\linked.bmp"));
  EXPECT_NE(CopyLogoPicture("\\USB Storage\\linked.bmp", GetTitleBitmapPath()), 0);
  EXPECT_FALSE(plat::FileExists(GetTitleBitmapPath()));
}

// Every text of the dialog fits its control in the five languages.
TEST_F(LogoLoad, TextsFitInEveryLanguage) {
  for (int language = 0; language < 5; ++language) {
    g_language = language;
    CDlgLogoLoad dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dlg.SearchingStick(); }));
    ExpectTextsFit(&dlg, QStringLiteral("logo_load_%1").arg(language));
    SaveScreen(&dlg, QStringLiteral("logo_load_language_%1").arg(language));
    dlg.hide();
  }
  g_language = 0;
}
