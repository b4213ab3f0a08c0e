/*
 * Small dialogs that edit speed parameters held in the motion frame's parameter store, and two
 * global cycle values. Opening a speed dialog fills its fields from the parameters; OK checks the
 * typed text, has the store check it against its range, saves the file, informs the driver and
 * then closes. Any refusal returns before the save, so the dialog stays open. The two-speed base
 * class runs this sequence and leaves the sending to its subclasses, while the cycle dialog
 * bypasses the parameters and writes its global directly.
 */
#include "screens/dlgspeed.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <optional>

#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/uisink.h"
#include "control/feedspeeds.h"
#include "control/globals.h"
#include "control/motionframe.h"
#include "control/spindle.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "screens/screenutil.h"

namespace {

using screenutil::Text;

// Null while there is no motion frame: the fields then stay unfilled, and OK in the speed dialogs
// returns without closing. The pointer leads into the frame's own data, so it is fetched anew for
// each use and not kept.
CSysParam* Params() {
  IMotionFrame* f = MotionFrame();
  return f ? &f->Data().m_params : nullptr;
}

using screenutil::Shown;

template <class W>
W* Ctrl(W* w, int id, QRect rect) {
  plat::SetDlgCtrlID(w, id);
  w->setGeometry(rect);
  return w;
}

// A label of the dialog, in the shared bold font in Vietnamese.
QLabel* Label(CDlgCom* dlg, int id, int text, QRect rect) {
  auto* l = Ctrl(new QLabel(Text(text), dlg), id, rect);
  if (g_language == 2) l->setFont(g_uiFont);
  return l;
}

// The number checks shared by the speed dialogs: a decimal number above 0.
bool PositiveNumber(const QString& text) {
  const std::string s = text.toStdString();
  if (!IsSignedDecimalText(s)) {
    UiSink().MessageBox(LangStr(40270));
    return false;
  }
  // Read without the locale, so that "0.5" is not taken for 0; a text too
  // long to read is left to the range check that follows.
  if (const std::optional<double> v = ReadTypedValue(s, -DBL_MAX, DBL_MAX); v && *v <= 0) {
    UiSink().MessageBox(LangStr(40308));
    return false;
  }
  return true;
}

}  // namespace

// ---- two speeds ----

CDlgTwoSpeeds::CDlgTwoSpeeds(int templateId, int titleText, QSize units, const Field& top, const Field& bottom,
                             int checkedFirst, QWidget* parent)
    : CDlgCom(templateId, parent), m_fields{top, bottom}, m_checkedFirst(checkedFirst) {
  setWindowTitle(Text(titleText));
  resize(DlgUnits(0, 0, units.width(), units.height()).size() + QSize(0, kCaptionHeight));
  // The taller template spreads its rows: at 94 units high the second row starts at 8 + 24 = 32,
  // at 71 units at 8 + 18 = 26.
  const int rowGap = units.height() > 80 ? 24 : 18;
  for (int i = 0; i < 2; ++i) {
    const Field& f = m_fields[i];
    const int y = 8 + rowGap * i;
    Label(this, f.labelId, f.labelText, DlgUnits(6, y + 2, 44, 10));
    auto* e = Ctrl(new QLineEdit(this), f.editId, DlgUnits(52, y, 50, 13));
    e->setAlignment(Qt::AlignRight);
    Label(this, f.unitId, f.unitText, DlgUnits(106, y + 2, units.width() - 108, 10));
  }
  screenutil::OkCancelButtons(this, units.width(), units.height() - 20, g_language == 2 ? &g_uiFont : nullptr);
}

QLineEdit* CDlgTwoSpeeds::Edit(int id) const { return plat::GetDlgItemAs<QLineEdit>(this, id); }

// Also run after a refusal, where it replaces both typed texts with the values the parameters
// hold.
void CDlgTwoSpeeds::ShowParams() {
  if (CSysParam* p = Params())
    for (const Field& f : m_fields) Edit(f.editId)->setText(Shown(p->GetFloat(f.number)));
}

bool CDlgTwoSpeeds::OnInitDialog() {
  ShowParams();
  return true;
}

void CDlgTwoSpeeds::OnOK() {
  CSysParam* p = Params();
  if (!p) return;
  // Index 0 is the top field and 1 the bottom one, so 1 - m_checkedFirst names the other. The
  // order matters when one value bounds the other.
  const Field& first = m_fields[m_checkedFirst];
  const Field& second = m_fields[1 - m_checkedFirst];
  const QString a = Edit(first.editId)->text(), b = Edit(second.editId)->text();
  // Both texts are checked before either reaches the store, so a malformed second entry cannot
  // leave the first one already changed. What was typed stays in the fields for correction.
  if (!PositiveNumber(a) || !PositiveNumber(b)) return;
  if (!p->ValidateInput(first.row, 1, 0, a.toStdString()) || !p->ValidateInput(second.row, 1, 0, b.toStdString())) {
    ShowParams();
    return;
  }
  // Reached once both values are in the store, because the subclasses' SendToDriver reads the
  // speeds from there and not from the edit fields.
  p->SaveToFile();
  SendToDriver();
  EndDialog(IDOK);
}

// The last argument before the parent is 1, so the bottom field, parameter 12006, is checked and
// stored ahead of 12007.
CDlgAutoSpeed::CDlgAutoSpeed(QWidget* parent)
    : CDlgTwoSpeeds(171, 40507, QSize(171, 71), {1231, 40743, 1233, 1235, 40745, 12007, 16},
                    {1232, 40744, 1234, 1236, 40746, 12006, 15}, 1, parent) {}

void CDlgAutoSpeed::SendToDriver() {
  if (CSysParam* p = Params()) SendAutoSpeed(*p);
}

// The top field, the high speed, goes first because it bounds the low one. Going from 50 and 20 to
// 100 and 80, the 80 is then measured against the new 100; in the reverse order it would meet the
// old 50 and be refused.
CDlgManualSpeed::CDlgManualSpeed(QWidget* parent)
    : CDlgTwoSpeeds(170, 40521, QSize(143, 94), {1225, 40739, 1227, 1229, 40741, 11001, 3},
                    {1226, 40740, 1228, 1230, 40742, 11000, 2}, 0, parent) {}

void CDlgManualSpeed::SendToDriver() {
  if (CSysParam* p = Params()) SendManualSpeeds(*p);
}

// ---- spindle speed ----

CDlgSpindleSpeed::CDlgSpindleSpeed(QWidget* parent) : CDlgCom(172, parent) {
  setWindowTitle(Text(40519));
  resize(DlgUnits(0, 0, 135, 56).size() + QSize(0, kCaptionHeight));
  Label(this, 1238, 40747, DlgUnits(6, 10, 40, 10));
  m_edit = Ctrl(new QLineEdit(this), 1237, DlgUnits(48, 8, 46, 13));
  m_edit->setAlignment(Qt::AlignRight);
  Label(this, 1239, 40748, DlgUnits(98, 10, 36, 10));
  screenutil::OkCancelButtons(this, 135, 34, g_language == 2 ? &g_uiFont : nullptr);
}

bool CDlgSpindleSpeed::OnInitDialog() {
  if (CSysParam* p = Params()) m_edit->setText(Shown(p->GetFloat(31501)));
  return true;
}

void CDlgSpindleSpeed::OnOK() {
  CSysParam* p = Params();
  if (!p) return;
  const QString text = m_edit->text();
  if (!PositiveNumber(text)) return;
  // Up to the maximum speed, which stays as the manufacturer set it, and to
  // what the driver's 16-bit speed field holds.
  const float max = std::min(p->GetFloat(31500), 65535.0f);
  // With parameter 31500 at 24000 the bound is 24000; at 80000 it is 65535. After a refusal the
  // typed text stays in the field, unlike in the two-speed dialogs.
  if (!p->CheckFloatInput(text.toStdString(), 31501, 0.0f, max)) return;
  p->SaveToFile();
  SendSpindleSpeed(*p);
  EndDialog(IDOK);
}

// ---- cycles ----

CSetCricelProcess::CSetCricelProcess(int kind, QWidget* parent) : CDlgCom(259, parent), m_kind(kind) {
  setWindowTitle(Text(40889));
  resize(DlgUnits(0, 0, 149, 49).size() + QSize(0, kCaptionHeight));
  m_edit = Ctrl(new QLineEdit(this), 32929, DlgUnits(20, 8, 109, 13));
  // Digits only, in any locale: a validator takes the locale's group
  // separator ("1.000" in German, "1,000" in English), which the count's
  // reading would make 0.
  auto* digits = new QIntValidator(0, kMaxCycleValue, m_edit);
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  digits->setLocale(c);
  m_edit->setValidator(digits);
  // Five characters are just enough for kMaxCycleValue, 99999.
  m_edit->setMaxLength(5);
  const QFont bold = plat::CreateFont(19, 700, QStringLiteral("MS Sans Serif"));
  screenutil::OkCancelButtons(this, 149, 28, g_language == 2 ? &bold : nullptr);
  QPalette face = m_edit->palette();
  face.setColor(QPalette::Base, QColor(0xF7, 0xF7, 0xF7));
  m_edit->setPalette(face);
}

bool CSetCricelProcess::OnInitDialog() {
  m_edit->setText(QString::number(m_kind == 0 ? g_cycleCount.load() : g_cycleInterval.load()));
  return true;
}

void CSetCricelProcess::OnOK() {
  // The clamp keeps the range even if the text got into the field without passing the validator.
  // Kind 0 sets the count and any other kind the interval, the same choice OnInitDialog makes.
  const int v = std::clamp(m_edit->text().toInt(), 0, kMaxCycleValue);  // empty: 0
  (m_kind == 0 ? g_cycleCount : g_cycleInterval) = v;
  EndDialog(IDOK);
}
