/*
 * Starts the two kinds of tool setting from a page with two buttons. The surface button goes
 * through StartFloatToolSetting, which the work-offset dialog shares with its own question number.
 * The fixed button first opens CDlgFixTool, whose OK stores the choice through
 * ChooseFixedToolSetting, and then calls the starter in m_startFixed. That starter has to be set
 * with SetFixedToolSetStarter beforehand, or the button ends in a notice.
 */
#include "screens/dlgtoolset.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "control/globals.h"
#include "control/interlock.h"
#include "common/langstr.h"
#include "common/uisink.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "screens/screenutil.h"

using screenutil::Confirm;
using screenutil::Ctrl;
using screenutil::Text;

namespace {

void NoThreadMessage(QWidget* parent) { screenutil::Notice(parent, 40246); }

}  // namespace

bool StartFloatToolSetting(QWidget* parent, int confirmNumber) {
  IMotionFrame* f = MotionFrame();
  if (!f) return false;
  // Only an idle machine measures, and one measurement at a time.
  auto refused = [f] { return screenutil::RefusedUnlessIdle(*f, MachineAction::ToolSetting); };
  // The idle test runs again after the question because the machine can become busy while the
  // question is open; the first test spares the operator a pointless question.
  if (refused() || !Confirm(parent, confirmNumber) || refused()) return false;
  // Held is explained in the status line and Busy stays silent; NoThread leaves the switch for the
  // message below.
  switch (StartFloatToolSettingWorker()) {
    case HeldStart::Started: return true;
    case HeldStart::Held: f->ShowStatus(LangStr(40356), true); return false;
    case HeldStart::Busy: return false;
    case HeldStart::NoThread: break;
  }
  NoThreadMessage(parent);
  return false;
}

// ---- the page ----

CDlgToolSet::CDlgToolSet(QWidget* parent) : CDialog(parent) {
  const QFont font = plat::CreateFont(19, g_language == 2 ? 700 : 400, QStringLiteral("Times New Roman"));
  const struct { int id, text, y; } buttons[] = {{1313, 40647, 14}, {1358, 40002, 40}};
  for (const auto& b : buttons) {
    auto* label = new QLabel(QStringLiteral("Z:"), this);
    label->setGeometry(DlgUnits(14, b.y + 2, 12, 10));
    auto* button = Ctrl(new QPushButton(Text(b.text), this), b.id);
    button->setFont(font);
    button->setGeometry(DlgUnits(29, b.y, 115, 14));
  }
  connect(plat::GetDlgItemAs<QPushButton>(this, 1313), &QPushButton::clicked, this, [this] { OnMeasureSurface(); });
  connect(plat::GetDlgItemAs<QPushButton>(this, 1358), &QPushButton::clicked, this, [this] { OnFixedToolSet(); });
}

void CDlgToolSet::OnMeasureSurface() { StartFloatToolSetting(this, 5); }

void CDlgToolSet::OnFixedToolSet() {
  {
    // The choice is already stored when this block ends, so declining question 24 starts nothing
    // but leaves it stored. The block also destroys the dialog before the question appears.
    CDlgFixTool choice(this);
    if (choice.DoModal() != IDOK) return;
  }
  if (!Confirm(this, 24)) return;
  // Calling an empty std::function throws, so a missing starter is tested first and reported like
  // a failed start.
  if (!m_startFixed || !m_startFixed()) NoThreadMessage(this);
}

// The setting and its tool changes are the control core's.
bool CDlgToolSet::SwitchTool(IMotionFrame& f, int current, int next) {
  return SwitchToolWhileSetting(f, current, next);
}

// ---- dialog 258 ----

CDlgFixTool::CDlgFixTool(QWidget* parent) : CDlgCom(258, parent) {
  setWindowTitle(Text(40887));
  resize(DlgUnits(0, 0, 186, 90).size() + QSize(0, kCaptionHeight));
  const QFont font = plat::CreateFont(19, 700, QStringLiteral("MS Sans Serif"));
  auto* first = Ctrl(new QRadioButton(Text(40885), this), 1531);
  first->setGeometry(DlgUnits(38, 20, 140, 12));
  auto* after = Ctrl(new QRadioButton(Text(40886), this), 1532);
  after->setGeometry(DlgUnits(38, 40, 140, 12));
  first->setChecked(true);
  auto* ok = Ctrl(new QPushButton(Text(40674), this), IDOK);
  ok->setGeometry(DlgUnits(28, 66, 60, 16));
  auto* cancel = Ctrl(new QPushButton(Text(40675), this), IDCANCEL);
  cancel->setGeometry(DlgUnits(98, 66, 60, 16));
  ok->setDefault(true);
  if (g_language == 2)
    for (QWidget* w : std::initializer_list<QWidget*>{first, after, ok, cancel}) w->setFont(font);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

void CDlgFixTool::OnOK() {
  auto* first = plat::GetDlgItemAs<QRadioButton>(this, 1531);
  // False means the first setting, true the one after a tool change. It is stored before the
  // dialog ends because OnFixedToolSet goes on to start the worker.
  ChooseFixedToolSetting(!(first && first->isChecked()));
  EndDialog(IDOK);
}
