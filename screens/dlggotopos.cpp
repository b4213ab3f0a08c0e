#include "screens/dlggotopos.h"

#include "control/interlock.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <charconv>
#include <cmath>

#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/ui/afxmsgbox.h"
#include "control/globals.h"
#include "control/motionframe.h"
#include "driver/drv.h"
#include "platform/ui/controls.h"
#include "screens/barlayout.h"
#include "screens/screenutil.h"

std::atomic<bool> g_gotoStopRequest{false};
std::atomic<float> g_gotoTargetX{0}, g_gotoTargetY{0}, g_gotoTargetZ{0};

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
    g_gotoStopRequest = false;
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
  const FrameData& d = f->Data();
  const CSysParam& p = d.m_params;
  float target[3];
  for (int axis = 0; axis < 3; ++axis) {
    float v = 0;
    const QString text = Edit(kEdits[axis])->text();
    switch (ReadGotoEntry(text, &v)) {
      case GotoEntry::Empty: target[axis] = g_workPos[axis]; continue;  // this axis stays
      case GotoEntry::Refused: Refuse(TypedValueRefusalText(text.toStdString())); return;
      case GotoEntry::Number: break;
    }
    target[axis] = v;
    if (p.GetInt(41000) != 0 && g_axisHomed[axis] == 0) {
      Refuse(40323);
      return;
    }
    if (p.GetInt(21503 + axis) == 1) {
      const float machine = v + d.m_activeOffset[axis] + d.m_workOrigin[axis];
      if (machine < p.GetFloat(21506 + axis) || machine > p.GetFloat(21509 + axis)) {
        Refuse(40931, QString(QChar("XYZ"[axis])));
        return;
      }
    }
  }
  g_gotoTargetX = target[0];
  g_gotoTargetY = target[1];
  g_gotoTargetZ = target[2];
  g_gotoStopRequest = false;  // a stop of an earlier go-to does not end this one
  switch (StartHeldWorker(g_hGotoThread, MachineAction::Goto, [] { GotoPosThread(); })) {
    case HeldStart::NoThread: Refuse(40246); return;
    case HeldStart::Held: f->ShowStatus(LangStr(40354), true); return;
    default: return;
  }
}

namespace {

// Polls an axis pair until both stand; true when a limit fault ended it.
bool WaitWhileBusy(IMotionFrame& f, int a, int b) {
  while (DrvIsAxisBusy(a) == 1 || (b && DrvIsAxisBusy(b) == 1)) {
    if (f.HasAxisFault(true)) return true;
    MotionSleep(10);
  }
  return false;
}

// A move goes out only while the go-to holds the machine and no stop came:
// false when it was not sent.
bool Stopped() { return g_gotoStopRequest || !MayMove(); }

bool MoveZ(const CSysParam& p, float speedParam) {
  return WhileThreadHolds([&] {
           if (g_gotoStopRequest) return;
           DrvSetAxisProfile(3, p.GetFloat(12500), speedParam, p.GetFloat(12501));
           DrvMoveAxis(3, g_gotoTargetZ - g_workPos[2]);
         }) &&
         !g_gotoStopRequest;
}

bool MoveXY(const CSysParam& p) {
  return WhileThreadHolds([&] {
           if (g_gotoStopRequest) return;
           DrvSetAxisProfile(1, p.GetFloat(12500), p.GetFloat(12006), p.GetFloat(12501));
           DrvMoveTwoAxes(1, 2, g_gotoTargetX - g_workPos[0], g_gotoTargetY - g_workPos[1]);
         }) &&
         !g_gotoStopRequest;
}

// A fault during the moves: the driver back to idle; after X/Y with Z gone
// up first the controls come back too.
void EndOnFault(IMotionFrame& f, bool restore) {
  if (restore) {
    f.SetRunState(RunState::Idle);
    f.EnableIdleControls();
  }
  WhileThreadHolds([] { DrvSetRunState(DrvRunPhase::Stopped); });
}

}  // namespace

void GotoPosThread() {
  IMotionFrame* f = MotionFrame();
  if (!f) {
    EndHeldWorker(g_hGotoThread);
    return;
  }
  FrameData& d = f->Data();
  // The operator is locked out: only Stop stays. A stop that came first
  // has put the idle layout up already, which stays.
  f->SetToolBarButtons({false, false, false, false, false, false, true});
  f->RunOnUiThread(OnlyWhileHeld([&d] {
    d.m_dwEnableMenu = (d.m_dwEnableMenu & 0x82080001u) | 0x80001u;
    d.m_dwEnableMachineType = d.m_dwEnableMachineType & ~0x7u;
  }));
  f->SetToolSelectEnable(false);
  f->EnableManualAndMultiZ(false);

  const CSysParam& p = d.m_params;
  bool ended = false;
  if (Stopped()) {
    ended = true;  // the stop came before the first move
  } else if (g_gotoTargetZ > g_workPos[2]) {
    // Z up first, then X/Y at the rapid speed.
    if (!MoveZ(p, p.GetFloat(12010))) {
      ended = true;
    } else {
      MotionSleep(5);
      if (WaitWhileBusy(*f, 3, 0)) {
        EndOnFault(*f, false);
        ended = true;
      } else if (Stopped()) {
        ended = true;
      } else {
        MotionSleep(10);
        if (!MoveXY(p)) {
          ended = true;
        } else if (WaitWhileBusy(*f, 1, 2)) {
          EndOnFault(*f, true);
          ended = true;
        }
      }
    }
  } else {
    // X/Y first, then Z down.
    if (!MoveXY(p)) {
      ended = true;
    } else if (WaitWhileBusy(*f, 1, 2)) {
      EndOnFault(*f, true);
      ended = true;
    } else if (Stopped() || !MoveZ(p, p.GetFloat(12009))) {
      ended = true;
    } else if (WaitWhileBusy(*f, 3, 0)) {
      EndOnFault(*f, false);
      ended = true;
    }
  }
  if (!ended) f->EnableIdleControls();
  EndHeldWorker(g_hGotoThread);
}
