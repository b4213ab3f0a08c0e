// Array machining and the mirror and rotate settings on the main frame over
// the simulated machine: the array program made through the dialog's own
// controls, loaded, and machined under each orientation chosen in its
// dialog, ending where the turned or mirrored grid ends.

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <utime.h>

#include "common/uisink.h"
#include "files/dlgfilemanage.h"
#include "files/progfilelist.h"
#include "screens/dlgarray.h"
#include "screens/dlgioport.h"
#include "screens/dlgmirror.h"
#include "tests/app/runfixture.h"
#include "tests/testsupport/textfit.h"
#include "tests/testsupport/timezone.h"

namespace {

class Boxes : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

class ArrayMirror : public RunFrame {
 protected:
  void TearDown() override {
    SetUiSink(nullptr);
    g_arraySourceName.clear();
    RunFrame::TearDown();
  }
  void Open() {
    Start();
    SetUiSink(&boxes);
    overlay->Set([](StatusOverlay& o) { o.inputClear = 0; });
    // Work zero in the middle of the table, so that every turn of the grid
    // stays clear of the origin switches.
    frame->m_activeOffset[0] = 200;
    frame->m_activeOffset[1] = 200;
    Monitor(5);
  }
  void Machine(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 20) {
      clock.Advance(20);
      frame->OnMachineTick();
    }
  }
  static void Type(QWidget* dlg, int id, const QString& text) {
    auto* e = plat::GetDlgItemAs<QLineEdit>(dlg, id);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  // A click where the operator presses: a radio button on its mark.
  static void Click(QWidget* dlg, int id) {
    auto* b = plat::GetDlgItemAs<QAbstractButton>(dlg, id);
    const bool radio = dynamic_cast<QRadioButton*>(b) != nullptr;
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, radio ? QPoint(8, b->height() / 2) : b->rect().center());
  }
  void WriteProgram(const std::string& name, const std::string& text) {
    std::ofstream(root.host(GetProcessFileDir() + name), std::ios::binary) << text;
  }
  // Opens the array dialog from its command and acts on it while it is open.
  void WithArrayDialog(const std::function<void(CDlgArrayProcess*)>& act) {
    OnNextModal([&](QWidget* w) {
      auto* dlg = dynamic_cast<CDlgArrayProcess*>(w);
      ASSERT_NE(dlg, nullptr);
      act(dlg);
      QMetaObject::invokeMethod(dlg, "reject");
    });
    frame->OnCommand(32918);
  }
  // The mirror and rotate dialog from its command: the button of `selector`
  // ticked, then OK or Cancel.
  void ChooseOrientation(int selector, bool ok, const QString& picture = QString()) {
    OnNextModal([&](QWidget* w) {
      ASSERT_NE(dynamic_cast<CDlgMirrorRotate*>(w), nullptr);
      if (!picture.isEmpty()) SaveScreen(w, picture);
      Click(w, CDlgMirrorRotate::kButtons[selector]);
      Click(w, ok ? IDOK : IDCANCEL);
    });
    frame->OnCommand(32800);
  }

  Boxes boxes;
};

const char kShape[] =
    "G90G17\n"
    "G0X0Y0Z5\n"
    "G1Z-1F3000\n"
    "G1X10F3000\n"
    "G0Z5\n"
    "M30\n";

}  // namespace

TEST_F(ArrayMirror, ArrayDialogChoosesGeneratesAndListsTheProgram) {
  Open();
  ScopedTimeZone zone("<+0530>-5:30");
  WriteProgram("shape.nc", kShape);
  WriteProgram("big.nc", std::string(3 * 1024 + 100, ';'));
  WriteProgram("notes.txt", "not a program");
  for (const char* name : {"shape.nc", "big.nc"}) {
    const std::time_t evening = 1780259400;  // 20:30 UTC on 31 May 2026
    struct utimbuf t {
      evening, evening
    };
    ::utime(root.host(GetProcessFileDir() + name).c_str(), &t);
  }
  WithArrayDialog([&](CDlgArrayProcess* dlg) {
    EXPECT_EQ(dlg->TemplateId(), 173);
    EXPECT_EQ(dlg->Edit(1241)->text(), "1");
    EXPECT_EQ(dlg->Edit(1243)->text(), "1");
    EXPECT_EQ(dlg->Edit(1245)->text(), "50");
    EXPECT_EQ(dlg->Edit(1247)->text(), "50");
    EXPECT_FALSE(dlg->Progress()->isVisible());
    SaveScreen(dlg, "array_dialog");

    // Nothing chosen yet.
    Click(dlg, 32919);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{LangStr(40318)});

    // The chooser lists the program files with their sizes and local times;
    // a click on a row and OK choose it; Cancel keeps the name as it was.
    OnNextModal([&](QWidget* w) {
      auto* list = plat::GetDlgItemAs<QTableWidget>(w, 1455);
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->columnCount(), 3);
      const int widths[] = {200, 100, 320};
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(list->horizontalHeaderItem(c)->text().toStdString(), LangStr(40233 + c));
        EXPECT_EQ(list->columnWidth(c), widths[c]);
      }
      std::map<std::string, std::vector<std::string>> rows;
      for (int r = 0; r < list->rowCount(); ++r)
        rows[list->item(r, 0)->text().toStdString()] = {list->item(r, 1)->text().toStdString(),
                                                        list->item(r, 2)->text().toStdString()};
      EXPECT_EQ(rows["shape.nc"], (std::vector<std::string>{"       0", "2026-06-01   02:00"}));
      EXPECT_EQ(rows["big.nc"], (std::vector<std::string>{"       3", "2026-06-01   02:00"}));
      EXPECT_TRUE(rows.count("part.nc"));
      EXPECT_FALSE(rows.count("notes.txt"));
      EXPECT_EQ(list->item(0, 0)->text(), "big.nc");  // name order, the first row selected
      EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
      EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 0);
      EXPECT_EQ(list->item(0, 1)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
      const int shape = list->findItems("shape.nc", Qt::MatchExactly).front()->row();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(shape, 2)).center());
      SaveScreen(w, "array_chooser");
      Click(w, IDOK);
    });
    Click(dlg, 1251);
    EXPECT_EQ(dlg->Edit(1250)->text(), "shape.nc");
    OnNextModal([&](QWidget* w) { Click(w, IDCANCEL); });
    Click(dlg, 1251);
    EXPECT_EQ(dlg->Edit(1250)->text(), "shape.nc");
    // A double click on a row chooses it too.
    OnNextModal([&](QWidget* w) {
      auto* list = plat::GetDlgItemAs<QTableWidget>(w, 1455);
      const QPoint at = list->visualItemRect(list->findItems("part.nc", Qt::MatchExactly).front()).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    Click(dlg, 1251);
    EXPECT_EQ(dlg->Edit(1250)->text(), "part.nc");
    g_arraySourceName = "shape.nc";
    dlg->Edit(1250)->setText("shape.nc");

    // A distance that is no number is refused as the edit is left.
    dlg->activateWindow();
    ASSERT_TRUE(ProcessEventsUntil([dlg] { return dlg->isActiveWindow(); }, 10000));
    boxes.texts.clear();
    bool told = false;
    OnNextWindow(
        [dlg] {
          QWidget* w = QApplication::activeModalWidget();
          return w != dlg ? w : nullptr;
        },
        [&](QWidget* w) {
          told = true;
          QMetaObject::invokeMethod(w, "reject");
        },
        [](QWidget* w) { QMetaObject::invokeMethod(w, "reject"); }, 10000);
    Type(dlg, 1245, "1.2.3");
    dlg->Edit(1247)->setFocus();
    ProcessEventsUntil([&] { return told && dlg->Edit(1245)->hasFocus(); }, 10000);
    EXPECT_TRUE(told);
    EXPECT_TRUE(dlg->Edit(1245)->hasFocus());
    Type(dlg, 1245, "50");

    // Counts take digits only.
    Type(dlg, 1241, "3x");
    EXPECT_EQ(dlg->Edit(1241)->text(), "3");
    Type(dlg, 1243, "2");
    Type(dlg, 1247, "30");
    boxes.texts.clear();
    Click(dlg, 32919);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{LangStr(40622) + "shape-3X2.nc"});
    EXPECT_FALSE(dlg->Progress()->isVisible());
    SaveScreen(dlg, "array_dialog_generated");
  });
  std::string text;
  ASSERT_TRUE(plat::ReadWholeFile(GetProcessFileDir() + "shape-3X2.nc", &text));
  EXPECT_NE(text.find("\r\nG992 I-100.000000 J30.000000\r\n"), std::string::npos);
  // The file page lists the new program.
  EXPECT_GE(frame->m_dlgFileManage->FileList()->FindRow("shape-3X2.nc"), 0);
}

TEST_F(ArrayMirror, OrientationIsKeptOnlyOnOkAndAcrossARestart) {
  Open();
  ChooseOrientation(2, false, "mirror_dialog");
  EXPECT_EQ(frame->m_wOrientation, 0);
  ChooseOrientation(2, true);
  EXPECT_EQ(frame->m_wOrientation, 2);
  CSysParam saved;
  saved.LoadFromFile();
  EXPECT_EQ(saved.GetInt(91506), 2);
  // The next opening shows the stored choice ticked.
  OnNextModal([&](QWidget* w) {
    EXPECT_TRUE(plat::GetDlgItemAs<QRadioButton>(w, 1259)->isChecked());
    EXPECT_FALSE(plat::GetDlgItemAs<QRadioButton>(w, 1263)->isChecked());
    Click(w, IDCANCEL);
  });
  frame->OnCommand(32800);
  frame.reset();
  DrvClose();
  Open();
  EXPECT_EQ(frame->m_wOrientation, 2);
}

// The array of a 10 mm stroke, three copies 50 mm apart in two rows 30 mm
// apart, machined under each orientation: the last copy's stroke ends at
// (110, 30) of the program, turned or mirrored about the work origin.
TEST_F(ArrayMirror, ArrayMachinedUnderEachOrientation) {
  Open();
  WriteProgram("shape.nc", kShape);
  WithArrayDialog([&](CDlgArrayProcess* dlg) {
    g_arraySourceName = "shape.nc";
    dlg->Edit(1250)->setText("shape.nc");
    Type(dlg, 1241, "3");
    Type(dlg, 1243, "2");
    Type(dlg, 1245, "50");
    Type(dlg, 1247, "30");
    Click(dlg, 32919);
  });
  const std::string folder = GetProcessFileDir();
  ASSERT_EQ(frame->m_progFiles.LoadSelectedProgram("shape-3X2.nc", folder), 1);
  Machine(100);
  const struct {
    int selector;
    double x, y;
  } cases[] = {{0, 110, 30}, {1, 110, -30}, {2, -110, 30}, {3, 30, -110}, {4, -110, -30}, {5, -30, 110}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    ChooseOrientation(c.selector, true);
    ASSERT_EQ(frame->m_wOrientation, c.selector);
    questions.clear();
    frame->OnStart();
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
    EXPECT_EQ(questions, c.selector ? std::vector<int>{27 + c.selector} : std::vector<int>{});
    double lowZ = 1e9;
    for (int i = 0; i < 4000 && frame->m_runCtl.m_nRunState == RunState::AutoRun; ++i) {
      Machine(100);
      lowZ = std::min(lowZ, machine->Position(3));
    }
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 3);
    EXPECT_EQ(Message(), Text(40284));
    EXPECT_NEAR(machine->Position(1) - 200, c.x, 1e-3);
    EXPECT_NEAR(machine->Position(2) - 200, c.y, 1e-3);
    EXPECT_NEAR(lowZ, -1, 1e-3);
    if (c.selector == 3) SaveScreen(frame.get(), "array_machined_turned");
  }
}

// The array, chooser and mirror dialogs and the I/O page in every language:
// each text fits its control; a picture of each.
TEST_F(ArrayMirror, DialogsInEveryLanguage) {
  Open();
  const char* names[] = {"zh_CN", "en", "vi", "zh_TW", "ru"};
  for (int language = 0; language < 5; ++language) {
    g_language = language;
    const QString suffix = QString("_") + names[language];
    OnNextModal([&](QWidget* w) {
      SaveScreen(w, "array_dialog" + suffix);
      ExpectTextsFit(w, "array" + suffix);
      OnNextModal([&](QWidget* chooser) {
        SaveScreen(chooser, "array_chooser" + suffix);
        ExpectTextsFit(chooser, "chooser" + suffix);
        // The column captions and the cells fit their columns, and the
        // columns the list.
        auto* list = plat::GetDlgItemAs<QTableWidget>(chooser, 1455);
        QHeaderView* header = list->horizontalHeader();
        int columns = 0;
        for (int c = 0; c < 3; ++c) {
          const QString text = list->horizontalHeaderItem(c)->text();
          EXPECT_LE(header->fontMetrics().horizontalAdvance(text) + 8, header->sectionSize(c))
              << names[language] << " " << text.toStdString();
          for (int r = 0; r < list->rowCount(); ++r)
            EXPECT_LE(list->fontMetrics().horizontalAdvance(list->item(r, c)->text()) + 6, header->sectionSize(c))
                << names[language] << " " << list->item(r, c)->text().toStdString();
          columns += header->sectionSize(c);
        }
        EXPECT_LE(columns, list->viewport()->width()) << names[language];
        Click(chooser, IDCANCEL);
      });
      Click(w, 1251);
      QMetaObject::invokeMethod(w, "reject");
    });
    frame->OnCommand(32918);
    OnNextModal([&](QWidget* w) {
      SaveScreen(w, "mirror_dialog" + suffix);
      ExpectTextsFit(w, "mirror" + suffix);
      Click(w, IDCANCEL);
    });
    frame->OnCommand(32800);

    CDlgIOPort page(nullptr);
    page.Create();
    page.resize(page.DlgUnits(0, 0, 390, 258).size());
    page.show();
    QHeaderView* header = page.PortList()->header();
    for (int column = 0; column < 3; ++column) {
      const QString text = page.PortList()->headerItem()->text(column);
      EXPECT_LE(header->fontMetrics().horizontalAdvance(text) + 8, header->sectionSize(column))
          << names[language] << " " << text.toStdString();
    }
    for (int row = 0; row < page.PortList()->topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = page.PortList()->topLevelItem(row);
      EXPECT_LE(page.PortList()->fontMetrics().horizontalAdvance(item->text(2)), header->sectionSize(2))
          << names[language] << " " << item->text(2).toStdString();
    }
    SaveScreen(&page, "io_page" + suffix);
  }
}
