#include "screens/dlggotopos.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <charconv>
#include <cmath>

#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/ui/afxmsgbox.h"
#include "control/gotopos.h"
#include "control/interlock.h"
#include "control/motionframe.h"
#include "platform/ui/controls.h"
#include "screens/barlayout.h"
#include "screens/screenutil.h"

namespace {

constexpr int kEdits[3] = {1424, 1425, 1426};
constexpr int kMaxEntryLength = 11;
constexpr float kTypingLimit = 99999.0f;

// The leading number of a text as the character filter reads it: at most
// the field's characters, 0 when none. Locale-independent, and kept as a
// double so that no pasted text makes it overflow a float.
double LeadingNumber(const QString& text) {
  const QByteArray s = text.left(kMaxEntryLength).toLatin1();
  double v = 0;
  std::from_chars(s.constData(), s.constData() + s.size(), v);
  return v;
}

}  // namespace

GotoEntry ReadGotoEntry(const QString& text, float* value) {
  if (text.isEmpty()) return GotoEntry::Empty;
  // The whole text, within the typing bound: a minus or a point alone is no
  // number and must not send the machine to work zero, and a pasted number
  // beyond the bound must not send it anywhere, with or without travel limits.
  const std::optional<double> v = ReadTypedValue(text.toStdString(), -kTypingLimit, kTypingLimit, kMaxEntryLength);
  if (!v) return GotoEntry::Refused;
  *value = static_cast<float>(*v);
  return GotoEntry::Number;
}

CDlgGotoPos::CDlgGotoPos(QWidget* parent) : CDialog(parent) {
  const struct {
    int label, edit;
    const char* axis;
    int x, editX;
  } fields[] = {{1421, 1424, "X", 0, 9}, {1422, 1425, "Y", 53, 62}, {1423, 1426, "Z", 106, 114}};
  auto place = [](QWidget* w, int id, int x, int cx) {
    plat::SetDlgCtrlID(w, id);
    QRect r = screen::UnitRect(x, 0, cx, 12);
    r.setHeight(18);
    w->setGeometry(r);
  };
  for (const auto& f : fields) {
    auto* label = new QLabel(QString::fromLatin1(f.axis), this);
    place(label, f.label, f.x, 10);
    label->setAlignment(Qt::AlignCenter);
    auto* e = new QLineEdit(this);
    place(e, f.edit, f.editX, 44);
    e->installEventFilter(this);
    connect(e, &QLineEdit::textChanged, e, [e] { e->setFocus(); });
  }
  Msg().OnMessage(WM_GOTO_START, [this](WPARAM, LPARAM) {
    OnGotoStart();
    return LRESULT(0);
  });
}

bool CDlgGotoPos::OnInitDialog() {
  for (int id : kEdits) Edit(id)->clear();
  return true;
}

QLineEdit* CDlgGotoPos::Edit(int id) const { return plat::GetDlgItemAs<QLineEdit>(this, id); }

QBrush CDlgGotoPos::OnCtlColor(QWidget* ctrl, int ctlType) {
  const int id = plat::GetDlgCtrlID(ctrl);
  if (ctlType == CTLCOLOR_STATIC && id >= 1421 && id <= 1423) {
    QPalette pal = ctrl->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    ctrl->setPalette(pal);
    ctrl->setAutoFillBackground(true);
    return QBrush(Qt::white);
  }
  return CDialog::OnCtlColor(ctrl, ctlType);
}

bool CDlgGotoPos::eventFilter(QObject* watched, QEvent* e) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (!edit || e->type() != QEvent::KeyPress) return CDialog::eventFilter(watched, e);
  auto* k = static_cast<QKeyEvent*>(e);
  if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
    Msg().PostMessage(WM_GOTO_START);
    return true;
  }
  const QString typed = k->text();
  if (typed.isEmpty() || k->key() == Qt::Key_Backspace || !typed.at(0).isPrint()) return false;
  if (!QStringLiteral("-.0123456789").contains(typed.at(0))) return true;
  // Beyond +-99999 nothing more is taken (the text before the character
  // counts, so one more character still goes into "99999").
  const QString before = edit->text();
  return !before.isEmpty() && std::fabs(LeadingNumber(before)) > kTypingLimit;
}

bool CDlgGotoPos::Refuse(int textId, const QString& prefix) {
  CAfxMsgBox box(prefix + screenutil::Text(textId), this);
  box.DoModal();
  return false;
}

void CDlgGotoPos::OnGotoStart() {
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  // Only from idle, with no other machine move under way.
  if (screenutil::RefusedUnlessIdle(*f, MachineAction::Goto)) return;
  std::array<GotoAxisRequest, 3> axes;
  for (int axis = 0; axis < 3; ++axis) {
    float v = 0;
    const QString text = Edit(kEdits[axis])->text();
    switch (ReadGotoEntry(text, &v)) {
      case GotoEntry::Empty: break;  // this axis stays
      case GotoEntry::Refused:
        axes[axis] = {GotoAxisRequest::Kind::Unreadable, 0, TypedValueRefusalText(text.toStdString())};
        break;
      case GotoEntry::Number: axes[axis] = {GotoAxisRequest::Kind::Target, v, 0}; break;
    }
  }
  const GotoVerdict verdict = StartGoto(*f, axes);
  switch (verdict.outcome) {
    case GotoVerdict::Outcome::Refused:
      Refuse(verdict.refusalText, verdict.axis ? QString(QChar(verdict.axis)) : QString());
      return;
    case GotoVerdict::Outcome::NoThread: Refuse(40246); return;
    case GotoVerdict::Outcome::Held: f->ShowStatus(LangStr(40354), true); return;
    default: return;
  }
}
