/*
 * Lets the operator edit work offsets in three dialogs. CDlgSetOffset loads the frame's values in
 * OnInitDialog, keeps member copies in step with the edits while the operator types, and writes
 * them back in OnOK, provided the machine is idle. CCSetG54G59OffSet reads the offset table from
 * its file, lets the rows be edited and hands the whole table to ApplyWorkOffsetTable on OK.
 * CDLG_KEYFUNSEL holds no offsets and passes each choice straight to the information bar.
 */
#include "screens/dlgworkoffset.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <charconv>
#include <optional>
#include <utility>

#include "control/globals.h"
#include "control/motionframe.h"
#include "control/statefiles.h"
#include "control/toolsetstop.h"
#include "control/workoffsets.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/texthelpers.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "screens/bars.h"
#include "screens/dlgtoolset.h"
#include "screens/screenutil.h"

using screenutil::Ctrl;
using screenutil::Notice;
using screenutil::Text;

namespace {

// A rounding leftover such as -0.00004 would print as "-0.000" with three decimals, so it becomes
// plain 0. Values of 0.0001 and beyond, either sign, pass unchanged.
float Snap(float v) { return (v > -0.0001f && v < 0.0001f) ? 0.0f : v; }

std::string EditText(const QLineEdit* e) { return e ? e->text().toStdString() : std::string(); }

// Offsets, origins and work coordinates the operator types, mm.
constexpr double kOffsetLimit = 99999.0;

// The whole text of an offset field when it is a number within the limit.
std::optional<float> OffsetValue(const std::string& text) {
  const std::optional<double> v = ReadTypedValue(text, -kOffsetLimit, kOffsetLimit);
  if (!v) return std::nullopt;
  return static_cast<float>(*v);
}

// Edit ids: common X/Y/Z, workpiece offset X/Y/Z, work coordinate X/Y/Z.
constexpr int kCommon[3] = {1286, 1287, 1288};
constexpr int kOffset[3] = {1292, 1293, 1294};
constexpr int kWork[3] = {1298, 1299, 1300};

// The selected tool (1..4) in multi-tool mode, whose X, Y, Z offsets the
// dialog edits in place of the active offset; 0 when there is none.
int EditedTool(const FrameData& d) {
  // The global is read once so that the range test and the result use the same value. With
  // parameter 91001 at 1, selection 3 gives 3, which is table entry 2, while a combined selection
  // such as 12 gives 0.
  const int tool = g_toolSelection;
  return d.m_params.GetInt(91001) == 1 && tool >= 1 && tool <= 4 ? tool : 0;
}

// The Z offset a surface measurement writes for what the dialog edits.
float MeasuredZ(const FrameData& d) {
  // Read once at the opening and again in OnOK; a difference between the two readings shows that a
  // measurement has written a new Z meanwhile.
  const int tool = EditedTool(d);
  return tool ? d.m_params.GetToolEntry(tool - 1).offsetZ : d.m_activeOffset[2];
}

}  // namespace

// ---- dialog 176 ----

CDlgSetOffset::CDlgSetOffset(QWidget* parent) : CDlgCom(176, parent) {
  setWindowTitle(Text(40512));
  resize(DlgUnits(0, 0, 290, 320).size() + QSize(0, kCaptionHeight));
  auto label = [this](int id, int text, int x, int y, int w, int h = 11) {
    auto* l = Ctrl(new QLabel(text ? Text(text) : QString(), this), id);
    l->setWordWrap(true);
    l->setGeometry(DlgUnits(x, y, w, h));
    return l;
  };
  auto button = [this](int id, int text, int x, int y, int w, const std::function<void()>& fn) {
    auto* b = Ctrl(new QPushButton(Text(text), this), id);
    b->setGeometry(DlgUnits(x, y, w, 14));
    // Push buttons in a Qt dialog are auto-default, so Enter could press whichever one has the
    // focus. Turning this off leaves Enter to OK, which is made the default below.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, fn);
    return b;
  };
  const struct {
    int group, text, x;
    const int* ids;
  } columns[] = {{1307, 40786, 8, kCommon}, {1308, 40787, 102, kOffset}, {1309, 40788, 196, kWork}};
  for (const auto& c : columns) {
    auto* g = Ctrl(new QGroupBox(Text(c.text), this), c.group);
    g->setGeometry(DlgUnits(c.x, 4, 86, 58));
    for (int i = 0; i < 3; ++i) {
      auto* axis = new QLabel(QString("XYZ"[i]) + ":", this);
      axis->setGeometry(DlgUnits(c.x + 6, 18 + 15 * i, 10, 10));
      auto* e = Ctrl(new QLineEdit(this), c.ids[i]);
      e->setGeometry(DlgUnits(c.x + 18, 16 + 15 * i, 62, 12));
      // The filter reports the loss of focus to OnValueKillFocus, where an empty or unreadable
      // field is dealt with.
      e->installEventFilter(this);
      // textChanged fires for setText as well as for typing, which is why ShowValue has to disarm
      // the handler. The id is captured by value because the loop variable is gone when the signal
      // arrives.
      connect(e, &QLineEdit::textChanged, this, [this, id = c.ids[i]] { OnValueChanged(id); });
    }
  }
  // The formula, each term with room for two lines.
  label(1301, 40781, 8, 63, 36, 22);
  label(1302, 40782, 46, 63, 56, 22);
  label(1304, 40784, 104, 63, 56, 22);
  label(1303, 40783, 162, 63, 54, 22);
  label(1306, 40785, 218, 63, 64, 22);
  label(1266, 40765, 8, 86, 274);
  label(1267, 40766, 8, 98, 60);
  // The three lowering steps fill the upper row and the three raising steps the lower one. For i =
  // 4 the button has id 1272, stands at x = 140, y = 114 and adds 0.1.
  const float deltas[6] = {-0.01f, -0.1f, -1.0f, 0.01f, 0.1f, 1.0f};
  for (int i = 0; i < 6; ++i)
    button(1268 + i, 40767 + i, 70 + 70 * (i % 3), 96 + 18 * (i / 3), 68, [this, d = deltas[i]] { AdjustZ(d); });
  label(1274, 40773, 8, 134, 274);
  label(1275, 40774, 8, 146, 274);
  button(1276, 40775, 70, 160, 64, [this] { OnSetX(); });
  button(1277, 40776, 140, 160, 64, [this] { OnSetY(); });
  button(1278, 40777, 210, 160, 64, [this] { OnSetXY(); });
  label(1279, 40778, 8, 178, 274);
  label(1280, 40779, 8, 189, 274, 22);
  button(1347, 40780, 60, 212, 110, [this] { OnMeasureSurface(); });
  button(1342, 40789, 176, 212, 98, [this] { OnStop(); });
  label(1563, 40971, 8, 228, 274);
  label(1564, 40972, 8, 239, 274);
  label(1565, 40973, 8, 250, 274, 22);  // two lines
  button(1566, 40974, 8, 272, 62, [this] { OnRecord(0); });
  button(1567, 40975, 76, 272, 62, [this] { OnRecord(1); });
  button(1568, 40976, 144, 272, 62, [this] { OnCentre(0); });
  button(1569, 40977, 212, 272, 62, [this] { OnCentre(1); });
  // These two show the recorded X and Y. They are filled by OnInitDialog and OnRecord and have no
  // change handler, so they take no part in the recomputing.
  for (int i = 0; i < 2; ++i) {
    auto* e = Ctrl(new QLineEdit(this), 1570 + i);
    e->setReadOnly(true);
    e->setGeometry(DlgUnits(8 + 68 * i, 288, 62, 12));
  }
  button(IDOK, 40674, 150, 303, 62, [this] { OnOK(); })->setDefault(true);
  button(IDCANCEL, 40675, 220, 303, 62, [this] { OnCancel(); });
  if (g_language == 2) {
    const QFont bold = plat::CreateFont(17, 700, QStringLiteral("MS Sans Serif"));
    // findChildren sees just the controls that exist by now, so this has to stay after the last
    // one is created. The edits keep their normal font.
    for (QWidget* w : findChildren<QWidget*>())
      if (!qobject_cast<QLineEdit*>(w)) w->setFont(bold);
  }
}

QLineEdit* CDlgSetOffset::Edit(int id) const { return plat::GetDlgItemAs<QLineEdit>(this, id); }

// Reads the live position at each call, so two calls made while an axis moves can differ.
float CDlgSetOffset::MachinePos(int axis) const { return g_machinePos[axis]; }

bool CDlgSetOffset::OnInitDialog() {
  IMotionFrame* f = MotionFrame();
  // Without a frame the members stay 0 and the edits stay empty.
  if (!f) return true;
  FrameData& d = f->Data();
  // A combined tool selection (12, 123, ...) has no offsets of its own: the
  // active offset is shown, so that OK keeps it unless it is edited.
  for (int i = 0; i < 3; ++i) {
    m_fCommon[i] = Snap(d.m_workOrigin[i]);
    m_fWorkCoord[i] = Snap(g_workPos[i]);
    m_fWorkOffset[i] = Snap(d.m_activeOffset[i]);
  }
  // In multi-tool mode a single selected tool replaces the active offset loaded above with its own
  // three offsets.
  if (const int tool = EditedTool(d)) {
    const ToolTableEntry e = d.m_params.GetToolEntry(tool - 1);
    m_fWorkOffset[0] = e.offsetX;
    m_fWorkOffset[1] = e.offsetY;
    m_fWorkOffset[2] = e.offsetZ;
  }
  // Has to be taken before the operator can start a measurement, since OnOK compares against it.
  m_fMeasuredAtOpen = MeasuredZ(d);
  m_fRecord[0] = d.m_recordPoint[0];
  m_fRecord[1] = d.m_recordPoint[1];
  // The edits are filled one after another, and while this flag is set no change handler
  // recomputes a value from partners that are not filled yet.
  m_bFilling = true;
  ShowValues();
  m_bFilling = false;
  m_bArmed = true;
  for (int i = 0; i < 2; ++i) Edit(1570 + i)->setText(QString::asprintf("%.3f", m_fRecord[i]));
  return true;
}

void CDlgSetOffset::ShowValue(int id, float value) {
  // setText calls OnValueChanged at once, and the cleared flag makes it return without
  // recomputing. Otherwise showing a computed partner would recompute the field being typed in
  // from rounded text.
  m_bArmed = false;
  Edit(id)->setText(QString::asprintf("%.3f", value));
  // setText emits no signal when the text stays the same, so the handler may not have armed itself
  // again. Left cleared, the flag would swallow the operator's next edit.
  m_bArmed = true;
}

void CDlgSetOffset::ShowValues() {
  for (int i = 0; i < 3; ++i) {
    ShowValue(kCommon[i], m_fCommon[i]);
    ShowValue(kOffset[i], m_fWorkOffset[i]);
    ShowValue(kWork[i], m_fWorkCoord[i]);
  }
}

// A changed edit recomputes its partner: the common offset and the
// workpiece offset recompute the work coordinate of their axis, the work
// coordinate recomputes the workpiece offset.
void CDlgSetOffset::OnValueChanged(int changed) {
  if (!m_bArmed) {
    m_bArmed = true;
    return;
  }
  // Only a whole number within the limit recomputes anything; until the
  // text is one, the partner keeps what it shows.
  if (m_bFilling || !OffsetValue(EditText(Edit(changed)))) return;
  for (int i = 0; i < 3; ++i) {
    if (changed != kCommon[i] && changed != kOffset[i] && changed != kWork[i]) continue;
    const std::optional<float> common = OffsetValue(EditText(Edit(kCommon[i])));
    if (changed == kCommon[i] || changed == kOffset[i]) {
      const std::optional<float> offset = OffsetValue(EditText(Edit(kOffset[i])));
      // Both terms have to be readable; if the other field holds unfinished text, this axis keeps
      // its values.
      if (!common || !offset) continue;
      m_fCommon[i] = *common;
      m_fWorkOffset[i] = *offset;
      // With the machine at 100, a common offset of 30 and a workpiece offset of 20, the work
      // coordinate is 50. Typing 60 as the work coordinate takes the other branch and gives a
      // workpiece offset of 100 - 30 - 60 = 10.
      const float work = MachinePos(i) - *common - m_fWorkOffset[i];
      if (std::abs(m_fWorkCoord[i] - work) > 0.00001f) {
        m_fWorkCoord[i] = Snap(work);
        ShowValue(kWork[i], m_fWorkCoord[i]);
      }
    } else {
      const std::optional<float> work = OffsetValue(EditText(Edit(kWork[i])));
      if (!common || !work) continue;
      m_fCommon[i] = *common;
      m_fWorkCoord[i] = *work;
      const float offset = MachinePos(i) - *common - m_fWorkCoord[i];
      // A difference of up to 0.0001 is below the three decimals shown, so the stored offset is
      // left alone and its edit is not rewritten.
      if (std::abs(m_fWorkOffset[i] - offset) > 0.0001f) {
        m_fWorkOffset[i] = Snap(offset);
        ShowValue(kOffset[i], m_fWorkOffset[i]);
      }
    }
  }
  m_bArmed = true;
}

bool CDlgSetOffset::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusOut)
    if (auto* w = qobject_cast<QWidget*>(watched)) OnValueKillFocus(plat::GetDlgCtrlID(w));
  // The event is passed on so that the edit still does its own focus handling.
  return CDlgCom::eventFilter(watched, e);
}

void CDlgSetOffset::OnValueKillFocus(int id) {
  QLineEdit* e = Edit(id);
  if (!e || !isVisible()) return;
  if (e->text().isEmpty()) {
    // This setText is not disarmed, so it recomputes the partner like typing does. Clearing the
    // work coordinate with the machine at 100 and a common offset of 30 makes the workpiece offset
    // 70.
    e->setText(QStringLiteral("0"));
    return;
  }
  const std::string text = EditText(e);
  if (OffsetValue(text)) return;
  // After the focus has settled: the message, then the edit again.
  QTimer::singleShot(0, this, [this, e, message = TypedValueRefusalText(text)] {
    if (!isVisible()) return;
    Notice(this, message);
    e->setFocus();
  });
}

void CDlgSetOffset::SetAxis(int axis) {
  // Takes the machine position as the workpiece offset, which leaves the work coordinate at minus
  // the common offset: at 100 with a common offset of 30 they become 100 and -30. ShowValue
  // triggers no recomputing, so both values are worked out here.
  m_fWorkOffset[axis] = MachinePos(axis);
  m_fWorkCoord[axis] = Snap(MachinePos(axis) - m_fCommon[axis] - m_fWorkOffset[axis]);
  ShowValue(kOffset[axis], m_fWorkOffset[axis]);
  ShowValue(kWork[axis], m_fWorkCoord[axis]);
}

void CDlgSetOffset::OnSetXY() {
  SetAxis(0);
  SetAxis(1);
}

void CDlgSetOffset::AdjustZ(float delta) {
  // The step goes into the common offset and leaves the workpiece offset alone. With the machine
  // at 50, common 10 and workpiece 5, a step of -0.1 gives common 9.9 and moves the work
  // coordinate from 35 to 35.1. It starts from the stored value, so unreadable text in the edit is
  // replaced.
  m_fCommon[2] += delta;
  m_fWorkCoord[2] = Snap(MachinePos(2) - m_fCommon[2] - m_fWorkOffset[2]);
  ShowValue(kCommon[2], m_fCommon[2]);
  ShowValue(kWork[2], m_fWorkCoord[2]);
}

void CDlgSetOffset::OnRecord(int axis) {
  // The axis must be 0 or 1, as Z has no record. The point stays in the dialog until OnOK copies
  // it to the frame.
  m_fRecord[axis] = MachinePos(axis);
  Edit(1570 + axis)->setText(QString::asprintf("%.3f", m_fRecord[axis]));
}

void CDlgSetOffset::OnCentre(int axis) {
  // The middle between the recorded point and the current position becomes the workpiece offset.
  // Recorded at 10 and now at 50, it is 30, and with a common offset of 0 the work coordinate
  // reads 20. The recorded point may come from an earlier opening, since OnInitDialog restores it.
  m_fWorkOffset[axis] = (m_fRecord[axis] + MachinePos(axis)) * 0.5f;
  m_fWorkCoord[axis] = MachinePos(axis) - m_fWorkOffset[axis] - m_fCommon[axis];
  ShowValue(kOffset[axis], m_fWorkOffset[axis]);
  ShowValue(kWork[axis], m_fWorkCoord[axis]);
}

// The result does not come back through this call; OnOK finds it by reading the Z offset again.
void CDlgSetOffset::OnMeasureSurface() { StartFloatToolSetting(this, 7); }

void CDlgSetOffset::OnStop() { RequestToolSettingStop(); }

void CDlgSetOffset::OnOK() {
  // Every value is read whole and checked before anything is taken.
  float common[3], offset[3];
  // The pairs hold pointers to the arrays, so writing through values fills common and offset. The
  // work coordinates are not read, as they follow from these two, and unreadable text there does
  // not block OK. What is taken is the text, so a stored 1.23456 shown as 1.235 becomes 1.235.
  for (auto [ids, values] : {std::pair{kCommon, common}, std::pair{kOffset, offset}})
    for (int i = 0; i < 3; ++i) {
      const std::string text = EditText(Edit(ids[i]));
      const std::optional<float> v = OffsetValue(text);
      if (!v) {
        Notice(this, TypedValueRefusalText(text));
        Edit(ids[i])->setFocus();
        return;
      }
      values[i] = *v;
    }
  IMotionFrame* f = MotionFrame();
  if (!f) return EndDialog(IDOK);
  FrameData& d = f->Data();
  for (int i = 0; i < 3; ++i) {
    m_fCommon[i] = common[i];
    m_fWorkOffset[i] = offset[i];
  }
  // A combined selection makes this true while tool is 0: the parameters are then saved, but no
  // tool entry is changed.
  const bool multiTool = d.m_params.GetInt(91001) == 1 && g_toolSelection != 0;
  const int tool = EditedTool(d);
  // A surface measured while the dialog was open stands: its Z is not
  // overwritten with the value the dialog showed before it.
  const float measuredNow = MeasuredZ(d);
  // If Z was -20 at the opening and a measurement has written -18.5, then -18.5 is kept, even over
  // a value typed into the edit.
  if (measuredNow != m_fMeasuredAtOpen) m_fWorkOffset[2] = measuredNow;

  // Written only while nothing drives the machine; a refusal keeps the
  // dialog open with what was typed.
  const bool changed = screenutil::ChangeFrameIfIdle(*f, [&] {
    d.m_recordPoint[0] = m_fRecord[0];
    d.m_recordPoint[1] = m_fRecord[1];
    // The lambda refers to locals of OnOK, so it has to finish before OnOK returns;
    // SaveWorkOffsets below also needs the new values in place.
    f->RunOnUiThread([&] {
      for (int i = 0; i < 3; ++i) {
        d.m_workOrigin[i] = m_fCommon[i];
        d.m_activeOffset[i] = m_fWorkOffset[i];
      }
      if (multiTool) {
        if (tool) {
          // The entry is read, changed and written back whole so that its other fields survive.
          ToolTableEntry e = d.m_params.GetToolEntry(tool - 1);
          e.offsetX = m_fWorkOffset[0];
          e.offsetY = m_fWorkOffset[1];
          e.offsetZ = m_fWorkOffset[2];
          d.m_params.SetToolEntry(tool - 1, e);
        }
        d.m_params.SaveToFile();
      }
    });
    SaveWorkOffsets(*f);
  });
  if (!changed) return;
  EndDialog(IDOK);
}

// ---- dialog 257 ----

namespace {

// The shortest text that reads back as the same double.
QString DoubleText(double v) {
  // 400 characters hold any finite double in fixed form: the largest has 309 digits and the
  // smallest need fewer than 330 characters. That is why the error code is not tested.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

// A COLORREF keeps red in its lowest byte, so this is red 255, green 208, blue 76, an amber.
constexpr COLORREF kRowColor = 0x4CD0FF;

}  // namespace

CCSetG54G59OffSet::CCSetG54G59OffSet(QWidget* parent) : CDialog(parent) {
  resize(DlgUnits(0, 0, 257, 176).size() + QSize(0, kCaptionHeight));
  auto* group = new QGroupBox(this);
  group->setGeometry(DlgUnits(6, 4, 245, 140));
  for (int c = 0; c < 3; ++c) {
    auto* head = new QLabel(QString("XYZ"[c]), this);
    head->setAlignment(Qt::AlignCenter);
    head->setGeometry(DlgUnits(50 + 66 * c, 10, 60, 10));
  }
  for (int row = 0; row < 6; ++row) {
    const int g = 54 + row;
    auto* radio = Ctrl(new QRadioButton(QString("G%1").arg(g), this), 1578 + row);
    radio->setGeometry(DlgUnits(12, 24 + 19 * row, 34, 12));
    // clicked is used because it does not fire for setChecked, so marking the active row in
    // OnInitDialog does not count as the operator's choice.
    connect(radio, &QRadioButton::clicked, this, [this, g] { SelectRow(g); });
    for (int c = 0; c < 3; ++c) {
      // Edit ids and m_fOffset run in the same order, row by row. Y of G56 is row 2, column 1:
      // edit 1519 and index 7.
      auto* e = Ctrl(new QLineEdit(this), 1512 + 3 * row + c);
      e->setGeometry(DlgUnits(50 + 66 * c, 23 + 19 * row, 60, 13));
    }
  }
  auto* ok = Ctrl(new QPushButton(this), IDOK);
  ok->setGeometry(DlgUnits(120, 152, 60, 16));
  ok->setDefault(true);
  auto* cancel = Ctrl(new QPushButton(this), IDCANCEL);
  cancel->setGeometry(DlgUnits(188, 152, 60, 16));
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CCSetG54G59OffSet::OnInitDialog() {
  plat::GetDlgItem(this, IDOK)->setProperty("text", Text(40674));
  plat::GetDlgItem(this, IDCANCEL)->setProperty("text", Text(40675));
  setWindowTitle(Text(40865));
  const int wcs = g_activeWcs;
  // Has to come before LoadValues, which colours the rows by the state of the radio buttons. If
  // the active system is outside 54..59, no row is marked.
  if (wcs >= 54 && wcs <= 59) plat::GetDlgItemAs<QRadioButton>(this, 1578 + wcs - 54)->setChecked(true);
  LoadValues();
  return true;
}

void CCSetG54G59OffSet::LoadValues() {
  WorkOffsetFile file;
  // If the file cannot be read, the members keep what they hold, which is zeros at the first
  // opening, and the edits show that.
  if (ReadWorkOffsetFile(GetWorkOffsetPath(), &file) == WorkOffsetRead::Ok) {
    m_nActiveG = static_cast<int>(file.activeWcs);
    for (int n = 0; n < 6; ++n) {
      m_fOffset[3 * n] = file.records[n].x;
      m_fOffset[3 * n + 1] = file.records[n].y;
      m_fOffset[3 * n + 2] = file.records[n].z;
    }
  }
  for (int i = 0; i < 18; ++i) {
    auto* e = plat::GetDlgItemAs<QLineEdit>(this, 1512 + i);
    e->setText(DoubleText(m_fOffset[i]));
    e->setCursorPosition(0);  // a long value shows its leading digits
  }
  for (int g = 54; g <= 59; ++g) {
    auto* radio = plat::GetDlgItemAs<QRadioButton>(this, 1578 + g - 54);
    PaintRow(g, radio->isChecked());
  }
}

void CCSetG54G59OffSet::PaintRow(int g, bool highlighted) {
  if (g < 54 || g > 59) return;
  const QColor c = highlighted ? plat::ToQColor(kRowColor) : QColor(Qt::white);
  for (int col = 0; col < 3; ++col) {
    auto* e = plat::GetDlgItemAs<QLineEdit>(this, 1512 + 3 * (g - 54) + col);
    e->setStyleSheet(QString("QLineEdit { background: %1; }").arg(c.name()));
  }
}

void CCSetG54G59OffSet::SelectRow(int g) {
  // All six rows are cleared first, so the previously marked one need not be known. The choice
  // takes effect through OnOK.
  for (int row = 54; row <= 59; ++row) PaintRow(row, false);
  PaintRow(g, true);
  m_nActiveG = g;
}

void CCSetG54G59OffSet::OnOK() {
  // Every field is checked before anything is written or sent.
  for (int i = 0; i < 18; ++i) {
    auto* e = plat::GetDlgItemAs<QLineEdit>(this, 1512 + i);
    const std::string t = e->text().trimmed().toStdString();
    const std::optional<double> v = ReadTypedValue(t, -kOffsetLimit, kOffsetLimit);
    if (!v) {
      Notice(this, TypedValueRefusalText(t));
      e->setFocus();
      return;
    }
    m_fOffset[i] = *v;
  }
  // A checked radio button wins over the number from the file or the last click, and 54 is the
  // fallback when neither gives a valid system.
  int active = m_nActiveG;
  for (int g = 54; g <= 59; ++g)
    if (plat::GetDlgItemAs<QRadioButton>(this, 1578 + g - 54)->isChecked()) active = g;
  if (active < 54 || active > 59) active = 54;

  WorkOffsetFile file;
  file.activeWcs = static_cast<uint32_t>(active);
  for (int n = 0; n < 6; ++n) {
    DrvWorkOffsetRecord& r = file.records[n];
    r = DrvWorkOffsetRecord{};
    // The records count the systems from 1 to 6 while activeWcs holds the G number itself: G56 is
    // record index 2, system 3 and activeWcs 56.
    r.system = static_cast<uint32_t>(n + 1);
    r.x = m_fOffset[3 * n];
    r.y = m_fOffset[3 * n + 1];
    r.z = m_fOffset[3 * n + 2];
  }
  IMotionFrame* f = MotionFrame();
  // Nothing is written or sent while another action drives the machine (a
  // run would change its frame under way); the dialog stays open. A file
  // that cannot be written changes nothing and keeps the dialog open too.
  bool written = false;
  // written stays false both when the machine is busy and when the table could not be applied, so
  // one test covers both. Without a frame the table is applied directly, with a null frame
  // pointer.
  auto apply = [&] { written = ApplyWorkOffsetTable(f, file); };
  if (f)
    screenutil::ChangeFrameIfIdle(*f, apply);
  else
    apply();
  if (!written) return;
  EndDialog(IDOK);
}

// ---- dialog 295 ----

CDLG_KEYFUNSEL::CDLG_KEYFUNSEL(CAutoInfoBar* infoBar, QWidget* parent) : CDlgCom(295, parent), m_infoBar(infoBar) {
  setWindowTitle(QString::fromUtf8("请选择清除坐标"));
  resize(DlgUnits(0, 0, 108, 119).size() + QSize(0, kCaptionHeight));
  const QFont font = plat::CreateFont(17, g_language == 2 ? 700 : 400, QStringLiteral("MS Sans Serif"));
  for (int i = 0; i < 5; ++i) {
    m_buttons[i] = Ctrl(new QPushButton(Text(41085 + i), this), 1608 + i);
    m_buttons[i]->setFont(font);
    // A focused button would take the arrow keys to move the focus; without focus they reach
    // keyPressEvent of the dialog.
    m_buttons[i]->setFocusPolicy(Qt::NoFocus);
    m_buttons[i]->setCheckable(true);
    m_buttons[i]->setGeometry(DlgUnits(2, 6 + 22 * i, 104, 18));
    connect(m_buttons[i], &QPushButton::clicked, this, [this, i] {
      // A click toggles a checkable button, so its mark is set back to follow the arrow-key
      // choice. Clicking the third button while the first is chosen runs action 3, leaves the mark
      // on the first and keeps the dialog open.
      m_buttons[i]->setChecked(m_nKeySel == i + 1);
      RunAction(i + 1);
    });
  }
}

void CDLG_KEYFUNSEL::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
    m_nKeySel += e->key() == Qt::Key_Up ? -1 : 1;
    // The choice wraps around. It starts at 0, meaning none, so the first Down gives 1 and the
    // first Up gives 5.
    if (m_nKeySel <= 0) m_nKeySel = 5;
    if (m_nKeySel >= 6) m_nKeySel = 1;
    ShowKeySelection();
    return;
  }
  CDlgCom::keyPressEvent(e);
}

void CDLG_KEYFUNSEL::ShowKeySelection() {
  if (m_nKeySel < 1 || m_nKeySel > 5) return;
  for (int i = 0; i < 5; ++i) m_buttons[i]->setChecked(i + 1 == m_nKeySel);
}

void CDLG_KEYFUNSEL::RunAction(int index) {
  if (!m_infoBar) return;
  switch (index) {
    case 1: return m_infoBar->OnSetOriginX();
    case 2: return m_infoBar->OnSetOriginY();
    case 3: return m_infoBar->OnSetOriginZ();
    case 4: return m_infoBar->OnSetOriginXY();
    case 5: return m_infoBar->OnSetOriginXYZ();
    default: return;
  }
}

void CDLG_KEYFUNSEL::OnOK() {
  // With nothing chosen the index is 0, which matches no action, and the dialog just closes.
  RunAction(m_nKeySel);
  EndDialog(IDOK);
}
