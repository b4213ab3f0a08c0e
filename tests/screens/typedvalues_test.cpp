// Numbers the operator types for the jog step, the go-to targets and the
// work offsets: one table of texts, read by the checked reader with each
// field's bounds, then typed into the real dialogs on the main frame over
// the simulated machine. A refused text shows its message, lets no
// exception out of the event handler, and writes or sends nothing.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "common/langstr.h"
#include "common/texthelpers.h"
#include "control/motionframe.h"
#include "control/statefiles.h"
#include "platform/ui/controls.h"
#include "screens/dlgfinetune.h"
#include "screens/dlggotopos.h"
#include "screens/dlgmanual.h"
#include "screens/dlgworkoffset.h"
#include "tests/app/motionframefixture.h"

namespace {

using Answer = std::optional<double>;
const Answer kRefused;

const std::string kFortyDigits(40, '9');
const std::string kTiny = "0." + std::string(45, '0') + "1";
const std::string kOneE39 = "1" + std::string(39, '0');

// One typed text and what each field makes of it.
struct Row {
  std::string text;
  Answer step, go, offset;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {kFortyDigits, kRefused, kRefused, kRefused},
      {"-" + kFortyDigits, kRefused, kRefused, kRefused},
      // A value too small to matter: the step's lower bound refuses it, the
      // go-to bar's eleven characters cannot hold it, an offset reads 0.
      {kTiny, kRefused, kRefused, 1e-46},
      {kOneE39, kRefused, kRefused, kRefused},
      {"1e39", kRefused, kRefused, kRefused},
      {"12345678901", kRefused, kRefused, kRefused},   // pasted, eleven digits
      {"123456789012", kRefused, kRefused, kRefused},  // not cut to its first eleven
      {"NaN", kRefused, kRefused, kRefused},
      {"inf", kRefused, kRefused, kRefused},
      {"-inf", kRefused, kRefused, kRefused},
      {"-", kRefused, kRefused, kRefused},
      {"", kRefused, kRefused, kRefused},
      {"0.005", 0.005, 0.005, 0.005},
      {"0.0049", kRefused, 0.0049, 0.0049},
      {"9000", 9000, 9000, 9000},
      {"9000.001", kRefused, 9000.001, 9000.001},
      {"99999", kRefused, 99999, 99999},
      {"-99999", kRefused, -99999, -99999},
      {"-99999.0000", kRefused, -99999, -99999},     // eleven characters
      {"-99999.00000", kRefused, kRefused, -99999},  // twelve: beyond the bar's field
      {"99999.001", kRefused, kRefused, kRefused},
      {"-100000", kRefused, kRefused, kRefused},
      {"-0.001", kRefused, -0.001, -0.001},  // a value, not a refusal
  };
  return rows;
}

// The fields' bounds: the custom jog step, the go-to bar (its typing bound
// and its eleven characters), the offsets.
Answer Step(const std::string& t) { return ReadTypedValue(t, 0.005, 9000); }
Answer Go(const std::string& t) { return ReadTypedValue(t, -99999, 99999, 11); }
Answer Offset(const std::string& t) { return ReadTypedValue(t, -99999, 99999); }

void ExpectAnswer(const Answer& got, const Answer& want, const char* field) {
  ASSERT_EQ(got.has_value(), want.has_value()) << field;
  if (want) {
    EXPECT_DOUBLE_EQ(*got, *want) << field;
  }
}

TEST(TypedValues, EachFieldReadsTheWholeTextWithinItsBounds) {
  for (const Row& r : Rows()) {
    SCOPED_TRACE("\"" + r.text + "\"");
    ExpectAnswer(Step(r.text), r.step, "step");
    ExpectAnswer(Go(r.text), r.go, "go-to");
    ExpectAnswer(Offset(r.text), r.offset, "offset");
    // The go-to bar's own reader says the same.
    float v = -1;
    const GotoEntry kind = ReadGotoEntry(QString::fromStdString(r.text), &v);
    if (r.text.empty()) {
      EXPECT_EQ(kind, GotoEntry::Empty);
    } else {
      EXPECT_EQ(kind, r.go ? GotoEntry::Number : GotoEntry::Refused);
      if (r.go) {
        EXPECT_FLOAT_EQ(v, static_cast<float>(*r.go));
      }
    }
  }
  // The message of a refusal: no number, or a number that does not fit.
  for (const char* text : {"NaN", "inf", "-", "", "1e39", "1 5"})
    EXPECT_EQ(TypedValueRefusalText(text), 40270) << text;
  for (const std::string& text : {kFortyDigits, kOneE39, std::string("123456789012"), std::string("-100000")})
    EXPECT_EQ(TypedValueRefusalText(text), 40228) << text;
  // The parameter window keeps its tolerance of 0.001 beyond either bound.
  EXPECT_EQ(ParseFloatInRange("500.0005", 1, 500), 500.0005f);
  EXPECT_EQ(ParseFloatInRange("500.002", 1, 500), std::nullopt);
  EXPECT_EQ(ParseFloatInRange(kFortyDigits, -3.4e38f, 3.4e38f), std::nullopt);
}

class TypedValueScreens : public MotionFrameTest {
 public:
  void SetUp() override {
    MotionFrameTest::SetUp();
    for (auto& h : g_axisHomed) h = 1;
    frame->m_params.SetInt(11002, 0);
    for (int axis = 0; axis < 3; ++axis) frame->m_params.SetInt(21503 + axis, 0);  // no travel check
    g_activeWcs = 54;
    // Known state files, to see that a refusal leaves them as they are.
    WorkOffsetFile file;
    file.activeWcs = 54;
    for (int n = 0; n < 6; ++n) {
      file.records[n].system = static_cast<uint32_t>(n + 1);
      file.records[n].x = 10.0 * (n + 1);
    }
    ASSERT_TRUE(WriteWorkOffsetFile(GetWorkOffsetPath(), file));
    frame->m_activeOffset[0] = 10.0f;
    MotionFrame()->SaveCoordinateFile();
    machine->ClearCommandLog();
  }
  static std::string Bytes(const std::string& path) {
    std::string data;
    plat::ReadWholeFile(path, &data);
    return data;
  }
  // The next message box: its text kept, then closed.
  static void CatchBox(QString* text) {
    OnNextModal([text](QWidget* box) {
      for (QLabel* l : box->findChildren<QLabel*>()) *text += l->text();
      QMetaObject::invokeMethod(box, "reject");
    });
  }
  // The box wraps its text: the lines are joined before the comparison.
  static bool Says(QString box, int textId) {
    box.remove(QLatin1Char('\n'));
    return box.contains(QString::fromStdString(LangStr(textId)).trimmed());
  }
  // The state files as SetUp left them, and a clean command log.
  void Restore(const std::string& offsets) {
    ASSERT_TRUE(plat::WriteFileAtomic(GetWorkOffsetPath(), offsets));
    MotionFrame()->SaveCoordinateFile();
    machine->ClearCommandLog();
  }
  // Nothing written to the state files, nothing sent to the driver.
  void ExpectNothingDone(const std::string& offsets, const std::string& coordinates) {
    EXPECT_EQ(Bytes(GetWorkOffsetPath()), offsets);
    EXPECT_EQ(Bytes(GetCoordinatePath()), coordinates);
    EXPECT_EQ(Sent(DRV_WORK_OFFSET, 0), 0);
    EXPECT_EQ(Sent(DRV_ACTIVE_WCS, 0), 0);
    EXPECT_EQ(Sent(DRV_MOVE, 0x1) + Sent(DRV_MOVE, 0x2) + Sent(DRV_MOVE, 0x3) + Sent(DRV_MOVE, 0x4), 0);
    EXPECT_FLOAT_EQ(frame->m_activeOffset[0], 10.0f);
  }
};

TEST_F(TypedValueScreens, CustomJogStep) {
  CDlgManual* page = frame->m_dlgManual;
  bool pictured = false;
  for (const Row& r : Rows()) {
    SCOPED_TRACE("\"" + r.text + "\"");
    page->m_fCustomStep = 20.0f;
    QString box;
    OnNextModal([&](QWidget* w) {
      plat::GetDlgItemAs<QLineEdit>(w, 1264)->setText(QString::fromStdString(r.text));
      if (!r.step)
        OnNextModal([&](QWidget* b) {
          for (QLabel* l : b->findChildren<QLabel*>()) box += l->text();
          if (!pictured) SaveScreen(b, "typed_step_refused");
          pictured = true;
          QMetaObject::invokeMethod(b, "reject");
        });
      EXPECT_NO_THROW(plat::GetDlgItemAs<QPushButton>(w, IDOK)->click());
    });
    EXPECT_NO_THROW(QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(page, 1083), Qt::LeftButton));
    if (r.step) {
      EXPECT_FLOAT_EQ(page->m_fCustomStep, static_cast<float>(*r.step));
    } else {
      EXPECT_EQ(page->m_fCustomStep, 20.0f) << "the old step stays";
      EXPECT_TRUE(Says(box, 40263)) << box.toStdString();
    }
  }
}

TEST_F(TypedValueScreens, GotoBarPastedTexts) {
  frame->OnMachineTick();
  CDlgGotoPos* bar = frame->m_dlgGotoPos;
  const std::string offsets = Bytes(GetWorkOffsetPath()), coordinates = Bytes(GetCoordinatePath());
  for (const Row& r : Rows()) {
    if (r.go || r.text.empty()) continue;  // an accepted target moves the machine (the go-to tests)
    SCOPED_TRACE("\"" + r.text + "\"");
    for (int id : {1424, 1425, 1426}) bar->Edit(id)->clear();
    bar->Edit(1425)->setText(QString::fromStdString(r.text));  // pasted: the typing filter never saw it
    QString box;
    CatchBox(&box);
    EXPECT_NO_THROW(QTest::keyClick(bar->Edit(1425), Qt::Key_Return));
    ProcessEventsUntil([&box] { return !box.isEmpty(); }, 2000);
    EXPECT_TRUE(Says(box, TypedValueRefusalText(r.text))) << box.toStdString();
    EXPECT_FALSE(g_hGotoThread);
    ExpectNothingDone(offsets, coordinates);
  }
  SaveScreen(frame.get(), "typed_goto_refused");
  // A pasted number far beyond the bound takes no more characters, and the
  // filter's own reading of it stays defined.
  bar->Edit(1424)->setText("1e308");
  QTest::keyClicks(bar->Edit(1424), "5");
  EXPECT_EQ(bar->Edit(1424)->text(), "1e308");
}

// The text typed into one field of an open offset dialog, then OK. A
// refused text: its message, the dialog still open, nothing written or
// sent; the dialog is then cancelled. An accepted one closes it.
template <class Dialog>
void OkWithText(Dialog& d, int editId, const Row& r, const std::string& offsets, const std::string& coordinates,
                TypedValueScreens& t, const char* picture) {
  plat::GetDlgItemAs<QLineEdit>(&d, editId)->setText(QString::fromStdString(r.text));
  QString box;
  if (!r.offset) TypedValueScreens::CatchBox(&box);
  EXPECT_NO_THROW(plat::GetDlgItemAs<QPushButton>(&d, IDOK)->click());
  if (r.offset) return;
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(TypedValueScreens::Says(box, TypedValueRefusalText(r.text))) << box.toStdString();
  t.ExpectNothingDone(offsets, coordinates);
  if (r.text == "123456789012") SaveScreen(&d, picture);
  d.EndDialog(IDCANCEL);
}

TEST_F(TypedValueScreens, WorkOffsetDialog) {
  const std::string offsets = Bytes(GetWorkOffsetPath()), coordinates = Bytes(GetCoordinatePath());
  for (const Row& r : Rows()) {
    SCOPED_TRACE("\"" + r.text + "\"");
    CDlgSetOffset dlg(frame.get());
    RunModal<CDlgSetOffset>(dlg, [&](CDlgSetOffset& d) {
      const QString workX = d.Edit(1298)->text();
      OkWithText(d, 1292, r, offsets, coordinates, *this, "typed_work_offset_refused");
      if (!r.offset) {
        EXPECT_EQ(d.Edit(1298)->text(), workX) << "a refused text recomputes nothing";
      }
    });
    if (r.offset) {
      EXPECT_FLOAT_EQ(frame->m_activeOffset[0], static_cast<float>(*r.offset));
      EXPECT_FLOAT_EQ(Coordinates().activeOffset[0], static_cast<float>(*r.offset));
      frame->m_activeOffset[0] = 10.0f;  // back to the known state
      Restore(offsets);
    }
    ExpectNothingDone(offsets, coordinates);
  }
}

TEST_F(TypedValueScreens, G54ToG59Dialog) {
  const std::string offsets = Bytes(GetWorkOffsetPath()), coordinates = Bytes(GetCoordinatePath());
  for (const Row& r : Rows()) {
    SCOPED_TRACE("\"" + r.text + "\"");
    CCSetG54G59OffSet dlg(frame.get());
    RunModal<CCSetG54G59OffSet>(dlg, [&](CCSetG54G59OffSet& d) {
      OkWithText(d, 1515, r, offsets, coordinates, *this, "typed_g54_refused");  // G55 X
    });
    if (r.offset) {
      EXPECT_DOUBLE_EQ(Offsets().records[1].x, *r.offset);
      EXPECT_DOUBLE_EQ(frame->m_wcsTable.records[1].x, *r.offset);
      EXPECT_EQ(Sent(DRV_WORK_OFFSET, 0), 6);
      Restore(offsets);
    }
    ExpectNothingDone(offsets, coordinates);
  }
}

}  // namespace
