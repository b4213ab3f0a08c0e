// The parameter window and its value dialogs, driven with keys and clicks.

#include "params/ui/dlgparameter.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

#include "common/ui/ownerdraw.h"
#include "params/paramtable.h"
#include "params/ui/dlgparaminput.h"
#include "platform/ui/textfit.h"
#include "platform/system/registry.h"
#include "tests/params/ui/paramuitest.h"

namespace {

class ParamWindow : public ParamUiTest {
 protected:
  // Opens the window, runs `whileOpen` on it and closes it with its exit
  // button if it is still open.
  void Open(const std::function<void(CDlgParameter&)>& whileOpen) {
    CDlgParameter dlg(host);
    RunModal<CDlgParameter>(dlg, [&](CDlgParameter& w) {
      whileOpen(w);
      if (w.isVisible()) Click(&w, IDOK);
    });
  }
  // Selects the row of a parameter and presses Enter on the list; `inDialog`
  // acts on the value dialog that opens.
  void Edit(CDlgParameter& w, const QString& number, const std::function<void(QWidget*)>& inDialog) {
    w.FindParam(number);
    ASSERT_GE(w.SelectedRow(), 0) << number.toStdString();
    OnNextModal(inDialog);
    QTest::keyClick(w.List(), Qt::Key_Return);
  }
  int RowOf(const CDlgParameter& w, const QString& number) {
    for (int r = 0; r < static_cast<int>(w.Rows().size()); ++r)
      if (w.CellText(r, 0) == number) return r;
    return -1;
  }
  QString Text(int id) { return QString::fromStdString(LangStr(id)); }

  // A key the operator presses, posted to the control with the focus and
  // delivered by the event loop, as the keyboard's keys are.
  static void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, key, mods, text));
    QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
    QCoreApplication::processEvents();
  }
  static void TypeKeys(const QString& text) {
    for (const QChar c : text) {
      const QChar up = c.toUpper();
      const int key = up.isDigit() ? Qt::Key_0 + up.digitValue() : Qt::Key_A + (up.unicode() - 'A');
      Press(static_cast<Qt::Key>(key), Qt::NoModifier, QString(c));
    }
  }
  // Presses a key; true when a dialog opened over the window (it is closed
  // again at once).
  static bool PressOpensADialog(QWidget& window, Qt::Key key) {
    bool opened = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal != &window) {
        opened = true;
        QMetaObject::invokeMethod(modal, "reject");
      }
    });
    watch.start();
    Press(key);
    return opened;
  }
};

TEST_F(ParamWindow, OpensOnTheOverviewAtUserLevel) {
  Open([&](CDlgParameter& w) {
    EXPECT_EQ(w.GetCurrentCategory(), 9);
    EXPECT_EQ(w.ShownLevel(), 0);
    EXPECT_EQ(w.SelectedRow(), 2);
    EXPECT_TRUE(plat::GetDlgItemAs<QRadioButton>(&w, 1099)->isChecked());
    EXPECT_GT(RowOf(w, "N11000"), 0);
    EXPECT_LT(RowOf(w, "N12504"), 0) << "manufacturer rows stay hidden";
    SaveScreen(&w, "param_window_overview");

    // Category 6 has no rows; Tab from the overview shows category 1.
    Click(&w, 1096);
    EXPECT_EQ(w.GetCurrentCategory(), 6);
    EXPECT_TRUE(w.Rows().empty());
    EXPECT_EQ(w.SelectedRow(), -1);
    Click(&w, 1572);
    QTest::keyRelease(w.List(), Qt::Key_Tab);
    EXPECT_EQ(w.GetCurrentCategory(), 1);
    SaveScreen(&w, "param_window_category1");
  });
  EXPECT_FALSE(plat::FileExists(GetSysParaPath())) << "nothing changed, nothing written";
}

TEST_F(ParamWindow, OtherLanguages) {
  for (int language : {2, 4, 1}) {
    g_language = language;
    Open([&](CDlgParameter& w) {
      EXPECT_EQ(w.windowTitle(), Text(40520));
      SaveScreen(&w, QStringLiteral("param_window_lang%1").arg(language));
      Edit(w, "N12005", [&](QWidget* dlg) {
        // Vietnamese labels and buttons are bold; the value keeps the dialog font.
        const bool bold = plat::GetDlgItem(dlg, 1105)->font().bold();
        EXPECT_EQ(bold, language == 2);
        EXPECT_EQ(plat::GetDlgItem(dlg, IDOK)->font().bold(), language == 2);
        EXPECT_FALSE(plat::GetDlgItem(dlg, 1109)->font().bold());
        SaveScreen(dlg, QStringLiteral("param_input_lang%1").arg(language));
        Click(dlg, IDCANCEL);
      });
    });
  }
}

// The operator types a number into the find field and presses Enter: the
// row is found and the list takes the focus, so that the next Enter edits
// that row. The highlighted row is never edited from the field (it is
// another parameter); during a run or a pause, and without a match,
// nothing happens.
TEST_F(ParamWindow, EnterInTheFindFieldFinds) {
  struct Case {
    const char* typed;
    RunState state;
    const char* found;  // nullptr: nothing changes
  } cases[] = {
      {"12007", RunState::Idle, "N12007"},   {"N12005", RunState::Idle, "N12005"},
      {"n11000", RunState::Idle, "N11000"},  {"2005", RunState::Idle, nullptr},
      {"12007", RunState::AutoRun, nullptr}, {"12007", RunState::AutoRunPaused, nullptr},
  };
  Open([&](CDlgParameter& w) {
    auto* field = plat::GetDlgItemAs<QLineEdit>(&w, 1574);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      host.runState = RunState::Idle;
      w.FindParam(QStringLiteral("N12000"));
      const int before = w.SelectedRow();
      ASSERT_GE(before, 0);
      QTest::mouseClick(field, Qt::LeftButton);
      ASSERT_EQ(QApplication::focusWidget(), field);
      Press(Qt::Key_A, Qt::ControlModifier);
      TypeKeys(QString::fromLatin1(c.typed));
      host.runState = c.state;
      sink.status.clear();
      EXPECT_FALSE(PressOpensADialog(w, Qt::Key_Return));
      EXPECT_TRUE(sink.status.empty()) << "no refusal either";
      EXPECT_TRUE(w.isVisible());
      if (c.found) {
        EXPECT_EQ(w.SelectedRow(), RowOf(w, QString::fromLatin1(c.found)));
        EXPECT_EQ(QApplication::focusWidget(), w.List());
        EXPECT_TRUE(w.Description().contains(w.CellText(w.SelectedRow(), 1)));
      } else {
        EXPECT_EQ(w.SelectedRow(), before);
        EXPECT_EQ(QApplication::focusWidget(), field);
      }
    }
    host.runState = RunState::Idle;

    // The Find button finds the same way.
    QTest::mouseClick(field, Qt::LeftButton);
    Press(Qt::Key_A, Qt::ControlModifier);
    TypeKeys(QStringLiteral("12007"));
    w.FindParam(QStringLiteral("N11000"));
    Click(&w, 1575);
    const int row = RowOf(w, "N12007");
    ASSERT_EQ(w.SelectedRow(), row);
    SaveScreen(&w, "param_window_found_12007");

    // Enter on the list edits the row found: the value typed sets 12007,
    // and 11000 keeps its own.
    const float manual = params.GetFloat(11000);
    ASSERT_EQ(QApplication::focusWidget(), w.List());
    OnNextWindow(
        [&w]() -> QWidget* {
          QWidget* m = QApplication::activeModalWidget();
          return m != &w ? m : nullptr;
        },
        [&](QWidget* dlg) {
          EXPECT_EQ(g_paramEditRow, row);
          Type(dlg, 1109, "1500");
          Click(dlg, IDOK);
        },
        [](QWidget* dlg) { QMetaObject::invokeMethod(dlg, "reject"); });
    Press(Qt::Key_Return);
    EXPECT_FLOAT_EQ(params.GetFloat(12007), 1500.0f);
    EXPECT_FLOAT_EQ(params.GetFloat(11000), manual);
    EXPECT_EQ(w.CellText(row, 2), QStringLiteral("1500"));
  });
}

TEST_F(ParamWindow, EditsValuesOfEachKind) {
  struct Case {
    const char* number;
    const char* valid;
    double stored;
    const char* invalid;  // nullptr: no invalid entry to try
  } cases[] = {
      {"N12005", "25.5", 25.5, "600"},  // a number with a range
      {"N12000", "2", 2, "3"},          // a choice among 0, 1, 2
      {"N13000", "1", 1, "x"},          // a choice, letters refused
  };
  Open([&](CDlgParameter& w) {
    for (const Case& c : cases) {
      const QString number = QString::fromLatin1(c.number);
      const int param = number.mid(1).toInt();
      const float before = params.GetFloat(param);
      const int beforeInt = params.GetInt(param);
      // An invalid entry is refused with a message; the dialog stays open.
      Edit(w, number, [&](QWidget* dlg) {
        EXPECT_EQ(plat::GetDlgItemText(dlg, 1109), w.CellText(w.SelectedRow(), 2));
        SaveScreen(dlg, QStringLiteral("param_input_") + number);
        sink.boxes.clear();
        Type(dlg, 1109, QString::fromLatin1(c.invalid));
        Click(dlg, IDOK);
        EXPECT_TRUE(dlg->isVisible()) << c.number;
        EXPECT_EQ(sink.boxes.size(), 1u) << c.number;
        Click(dlg, IDCANCEL);
      });
      EXPECT_EQ(params.GetFloat(param), before);
      EXPECT_EQ(params.GetInt(param), beforeInt);
      // A valid one is stored and shown as typed.
      Edit(w, number, [&](QWidget* dlg) {
        Type(dlg, 1109, QString::fromLatin1(c.valid));
        Click(dlg, IDOK);
        EXPECT_FALSE(dlg->isVisible()) << c.number;
      });
      ProcessEventsUntil([&] { return w.Description() == w.CellText(w.SelectedRow(), 5); }, 1000);
      const int row = RowOf(w, number);
      EXPECT_EQ(w.CellText(row, 2), QString::fromLatin1(c.valid));
      EXPECT_EQ(w.SelectedRow(), row);
      const bool isFloat = number == "N12005";
      EXPECT_DOUBLE_EQ(isFloat ? params.GetFloat(param) : params.GetInt(param), c.stored) << c.number;
    }
    EXPECT_TRUE(g_paramModified);
  });
  // Closing after accepted changes writes "SysPara.par" with them.
  CSysParam reloaded;
  reloaded.LoadFromFile();
  EXPECT_FLOAT_EQ(reloaded.GetFloat(12005), 25.5f);
  EXPECT_EQ(reloaded.GetInt(12000), 2);
  EXPECT_EQ(host.restartRequests, 0);
}

TEST_F(ParamWindow, YesNoParameter) {
  Open([&](CDlgParameter& w) {
    const int row = RowOf(w, "N12008");
    ASSERT_GE(row, 0);
    const bool wasYes = params.GetInt(12008) == 1;
    Edit(w, "N12008", [&](QWidget* dlg) {
      auto* yes = plat::GetDlgItemAs<QRadioButton>(dlg, 32939);
      auto* no = plat::GetDlgItemAs<QRadioButton>(dlg, 32940);
      EXPECT_EQ(yes->isChecked(), wasYes);
      EXPECT_EQ(no->isChecked(), !wasYes);
      EXPECT_TRUE(plat::GetDlgItemAs<QPlainTextEdit>(dlg, 32938)->toPlainText().contains(w.CellText(row, 1)));
      SaveScreen(dlg, "param_yesno_12008");
      Click(dlg, wasYes ? 32940 : 32939);
      Click(dlg, IDOK);
    });
    EXPECT_EQ(params.GetInt(12008), wasYes ? 0 : 1);
    EXPECT_EQ(w.CellText(row, 2), Text(wasYes ? 40084 : 40083));
    // Cancel stores nothing.
    Edit(w, "N12008", [&](QWidget* dlg) {
      Click(dlg, wasYes ? 32939 : 32940);
      Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(params.GetInt(12008), wasYes ? 0 : 1);
  });
}

TEST_F(ParamWindow, EditsOnlyWhileIdle) {
  Open([&](CDlgParameter& w) {
    w.FindParam(QStringLiteral("N12005"));
    const int row = w.SelectedRow();
    struct Case {
      int state;
      const char* how;
    } cases[] = {{1, "enter"}, {5, "enter"}, {7, "enter"}, {1, "double click"}, {2, "double click"}};
    for (const Case& c : cases) {
      host.runState = static_cast<RunState>(c.state);
      sink.status.clear();
      if (std::string(c.how) == "enter") {
        QTest::keyClick(w.List(), Qt::Key_Return);
      } else {
        const QRect cell = w.List()->visualItemRect(w.List()->item(row, 2));
        QTest::mouseClick(w.List()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w.List()->viewport(), Qt::LeftButton, {}, cell.center());
      }
      EXPECT_EQ(QApplication::activeModalWidget(), &w) << c.state << " " << c.how;
      EXPECT_TRUE(w.isVisible()) << "Enter does not close the window either";
      // In a run and while paused the window takes no key; every other way
      // in shows the refusal.
      const bool keyIgnored = std::string(c.how) == "enter" && (c.state == 1 || c.state == 2);
      ASSERT_EQ(sink.status.size(), keyIgnored ? 0u : 1u) << c.state << " " << c.how;
      if (!keyIgnored) {
        EXPECT_EQ(sink.status.back(), LangStr(kMsgNotIdle));
      }
    }
    host.runState = RunState::Idle;
  });
}

TEST_F(ParamWindow, ManufacturerLevelNeedsItsPassword) {
  plat::WriteFileAtomic(GetMakerPasswordPath(), HashPassword("maker7"));
  Open([&](CDlgParameter& w) {
    const size_t userRows = w.Rows().size();
    // A wrong password: the user radio again, the list as it was.
    OnNextModal([&](QWidget* prompt) {
      SaveScreen(prompt, "param_password_prompt");
      Type(prompt, 1104, "wrong");
      Click(prompt, IDOK);
      EXPECT_TRUE(prompt->isVisible());
      Click(prompt, IDCANCEL);
    });
    Click(&w, 1100);
    EXPECT_TRUE(plat::GetDlgItemAs<QRadioButton>(&w, 1099)->isChecked());
    EXPECT_EQ(w.ShownLevel(), 0);
    EXPECT_EQ(w.Rows().size(), userRows);
    EXPECT_EQ(sink.boxes.back(), LangStr(40213));

    OnNextModal([&](QWidget* prompt) {
      Type(prompt, 1104, "maker7");
      Click(prompt, IDOK);
    });
    Click(&w, 1100);
    EXPECT_EQ(w.ShownLevel(), 1);
    EXPECT_GT(RowOf(w, "N12504"), 0);
    SaveScreen(&w, "param_window_manufacturer");
    // Unlocked until the window closes: no second question.
    Click(&w, 1099);
    Click(&w, 1100);
    EXPECT_EQ(w.ShownLevel(), 1);
  });
}

TEST_F(ParamWindow, DeveloperLevelAddsItsRows) {
  if (!SetDeveloperPassword("devpw", plat::Registry::Instance()))
    GTEST_SKIP() << "the registry lives in an earlier test's root: run each test in its own process (ctest)";
  Open([&](CDlgParameter& w) {
    OnNextModal([&](QWidget* dlg) {
      EXPECT_EQ(dlg->windowTitle(), Text(40840));
      SaveScreen(dlg, "param_password_developer");
      Type(dlg, 1418, "devpw");
      Click(dlg, IDOK);
    });
    Click(&w, 1474);
    EXPECT_EQ(w.ShownLevel(), 2);
    std::vector<ParamListRow> maker;
    params.FillCategory(maker, 9, 10, g_language);
    EXPECT_GT(w.Rows().size(), maker.size()) << "the manufacturer overview, then the developer rows";
    for (size_t r = 0; r < maker.size(); ++r) EXPECT_EQ(w.Rows()[r].columns[0], maker[r].columns[0]) << r;
  });
}

TEST_F(ParamWindow, RestartOnlyChangeAsksOnceWhenTheWindowCloses) {
  Open([&](CDlgParameter& w) {
    OnNextModal([&](QWidget* prompt) { Click(prompt, IDOK); });  // no manufacturer password set
    Click(&w, 1100);
    ASSERT_EQ(w.ShownLevel(), 1);
    Edit(w, "N51503", [&](QWidget* dlg) {
      Type(dlg, 1109, "0.05");
      Click(dlg, IDOK);
    });
    EXPECT_FLOAT_EQ(params.GetFloat(51503), 0.05f);
    EXPECT_TRUE(params.m_bRestartPending);
    EXPECT_EQ(host.restartRequests, 0) << "asked when the window closes";
    // The close box closes the window.
    w.Msg().SendMessage(WM_CLOSE);
  });
  EXPECT_EQ(host.restartRequests, 1);
  ASSERT_TRUE(plat::FileExists(GetSysParaPath()));

  // The mark stays: the next closing asks again.
  Open([&](CDlgParameter&) {});
  EXPECT_EQ(host.restartRequests, 2);
}

}  // namespace

// The parameter names of every page and level fit the name column at the
// smallest readable size in the languages whose names are this project's
// own (English ones longer than the column keep the ellipsis), and the
// window draws them whole: smaller where needed, never cut.
TEST_F(ParamWindow, NamesFitTheirColumnInEveryLanguage) {
  for (int language : {0, 2, 3, 4}) {
    g_language = language;
    Open([&](CDlgParameter& w) {
      QFont floor = w.List()->font();
      floor.setPixelSize(plat::kSmallestFitPixels);
      const QFontMetrics fm(floor);
      const int room = w.List()->columnWidth(1) - CCCList::kCellGap;
      for (int page : {1, 2, 3, 4, 5, 6, 7, 8, params::kDeveloperPage})
        for (const params::ListRowDef& r : params::PageRows(page)) {
          if (r.type != params::RowType::Value) continue;
          const QString name = QString::fromStdString(LoadLangString(r.nameId, language));
          EXPECT_LE(fm.horizontalAdvance(name), room) << language << " N" << r.number << " " << name.toStdString();
        }
      std::vector<plat::DrawnText> drawn;
      plat::SetDrawnTextObserver([&](const plat::DrawnText& t) { drawn.push_back(t); });
      w.List()->grab();
      plat::SetDrawnTextObserver(nullptr);
      int names = 0;
      for (int r = 0; r < static_cast<int>(w.Rows().size()); ++r)
        for (const plat::DrawnText& t : drawn)
          if (!w.CellText(r, 1).isEmpty() && t.text == w.CellText(r, 1)) ++names;
      EXPECT_GE(names, 3) << "names drawn whole";
      for (const plat::DrawnText& t : drawn) {
        EXPECT_GE(QFontInfo(t.font).pixelSize(), plat::kSmallestFitPixels) << t.text.toStdString();
        if (!t.text.endsWith(QChar(0x2026))) continue;
        for (int r = 0; r < static_cast<int>(w.Rows().size()); ++r)
          EXPECT_FALSE(w.CellText(r, 1).startsWith(t.text.chopped(1))) << language << " " << t.text.toStdString();
      }
      SaveScreen(&w, QStringLiteral("param_window_names_lang%1").arg(language));
    });
  }
  // The English name the column cut even at the smallest size has a shorter
  // text of this project's own.
  g_language = 1;
  Open([&](CDlgParameter& w) {
    QFont floor = w.List()->font();
    floor.setPixelSize(plat::kSmallestFitPixels);
    const int room = w.List()->columnWidth(1) - CCCList::kCellGap;
    EXPECT_LE(QFontMetrics(floor).horizontalAdvance(Text(40616)), room) << Text(40616).toStdString();
  });
}
