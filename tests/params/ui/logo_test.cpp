// Loading the title and start-up pictures from a stick: the list of the
// stick's bitmaps, a good picture, a damaged one, one gone meanwhile.

#include "params/ui/dlglogoload.h"

#include <QImage>
#include <QTableWidget>
#include <fstream>

#include "common/datapaths.h"
#include "tests/params/ui/paramuitest.h"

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
  }
  void TearDown() override {
    ProcessEventsUntil([] { return !g_logoThread; });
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
    QStringList names = Names(d.List());
    names.sort();
    EXPECT_EQ(names, (QStringList{"broken.bmp", "logo.bmp"}));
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
