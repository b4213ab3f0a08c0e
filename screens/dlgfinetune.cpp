/*
 * Runs three small dialogs for setting up the machine: one nudges an axis by a chosen step and
 * adds up the moves, one keeps the limit switches released while it is open, and one takes a typed
 * jog step. In the first, button clicks and digit keys meet in OnNudge, while the slider only
 * changes the step the next nudge uses. The second exists at most once, tracked by a file-level
 * pointer; its initialisation releases the switches, and both cancelling and destruction restore
 * them. The third hands its value over in m_fStep and tells through its dialog result whether a
 * new value was taken.
 */
#include "screens/dlgfinetune.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "common/texthelpers.h"
#include "common/ui/afxmsgbox.h"
#include "control/globals.h"
#include "control/manualmoves.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/keyboard.h"
#include "screens/screenutil.h"

using screenutil::Ctrl;
using screenutil::Text;

namespace {

QLabel* Label(QWidget* parent, int id, const QRect& place, bool wrap = false) {
  auto* l = Ctrl(new QLabel(parent), id);
  l->setGeometry(place);
  l->setWordWrap(wrap);
  return l;
}

// The nudge buttons: id, axis, sign, caption, the key that presses it.
struct Nudge {
  // The axis runs from 1 to 3 and also selects the edit that shows the sum (1314 + axis), so
  // renumbering either breaks OnNudge.
  int id, axis, sign;
  const char* caption;
  // The plain digit, matched in eventFilter; the "&" in the caption gives the same digit as an Alt
  // mnemonic, which Qt handles.
  UINT key;
};
// The row order must match the positions in the constructor's `at` array, which is read with the
// same index.
constexpr Nudge kNudges[] = {{1322, 1, +1, "X+\n(&6)", '6'}, {1321, 1, -1, "X-\n(&4)", '4'},
                             {1319, 2, +1, "Y+\n(&8)", '8'}, {1324, 2, -1, "Y-\n(&2)", '2'},
                             {1320, 3, +1, "Z+\n(&9)", '9'}, {1323, 3, -1, "Z-\n(&1)", '1'}};

QString Sum(float mm) { return QString::asprintf("%.2f", static_cast<double>(mm)); }

// Language 2 sets a bold font of its own on its texts.
void BoldForVietnamese(QWidget* dlg, std::initializer_list<int> ids, const QFont& font) {
  if (g_language != 2) return;
  for (int id : ids)
    if (QWidget* w = plat::GetDlgItem(dlg, id)) w->setFont(font);
}

}  // namespace

// Slider position to step in mm. Anything outside 1 to 5 gives 0, which OnStepSlider takes as
// "keep the present step".
float FineTuneStep(int position) {
  switch (position) {
    case 1: return 0.01f;
    case 2: return 0.05f;
    case 3: return 0.1f;
    case 4: return 0.5f;
    case 5: return 1.0f;
    default: return 0.0f;
  }
}

// ---- fine tune ----

CDlgFineTune::CDlgFineTune(QWidget* parent) : CDlgCom(179, parent) {
  const int top = kCaptionHeight;
  resize(450, top + 300);
  auto* sums = Ctrl(new QGroupBox(this), 1326);
  sums->setGeometry(10, top + 6, 170, 130);
  const int sumLabels[3] = {1328, 1329, 1330}, sumEdits[3] = {1315, 1316, 1317};
  for (int i = 0; i < 3; ++i) {
    Label(this, sumLabels[i], QRect(18, top + 34 + i * 32, 62, 24));
    auto* e = Ctrl(new QLineEdit(this), sumEdits[i]);
    e->setGeometry(82, top + 34 + i * 32, 88, 24);
    // The sums are display only; without focus they also stay out of the tab order.
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
  }
  Label(this, 1331, QRect(10, top + 144, 170, 100), true)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* panel = Ctrl(new QGroupBox(this), 1327);
  panel->setGeometry(190, top + 6, 250, 190);
  // A cross of X and Y, the Z pair beside it.
  const QPoint at[6] = {{316, 84}, {200, 84}, {258, 30}, {258, 138}, {382, 30}, {382, 138}};
  for (int i = 0; i < 6; ++i) {
    auto* b = Ctrl(new QPushButton(this), kNudges[i].id);
    b->setGeometry(at[i].x(), top + at[i].y(), 52, 48);
    // In a QDialog an auto-default button answers Enter while focused, which here would move an
    // axis.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, id = kNudges[i].id] { OnNudge(id); });
  }
  Label(this, 1332, QRect(190, top + 204, 250, 22));
  m_slider = Ctrl(new QSlider(Qt::Horizontal, this), 1325);
  m_slider->setGeometry(190, top + 228, 250, 26);
  m_slider->setTickPosition(QSlider::TicksBelow);
  // Qt's default page step of 10 would jump across the whole range of five positions.
  m_slider->setPageStep(1);
  connect(m_slider, &QSlider::valueChanged, this, [this] { OnStepSlider(); });
  auto* ok = Ctrl(new QPushButton(this), IDOK);
  ok->setGeometry(330, top + 262, 110, 30);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  // Filters go on the dialog and on its children, so the digit keys work whichever control has the
  // focus. This has to follow the creation of the controls: one added later would not be covered.
  installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool CDlgFineTune::OnInitDialog() {
  {
    // Raising the minimum to 1 moves a new slider off 0 and would emit valueChanged, running
    // OnStepSlider in the middle of the set-up.
    const QSignalBlocker quiet(m_slider);
    m_slider->setRange(1, 5);
  }
  // Matches slider position 1, where the range above leaves a new slider.
  m_fStep = 0.01f;
  plat::SetDlgItemText(this, 1315, Sum(m_fSumX));
  plat::SetDlgItemText(this, 1316, Sum(m_fSumY));
  plat::SetDlgItemText(this, 1317, Sum(m_fSumZ));
  BoldForVietnamese(this, {1326, 1328, 1329, 1330, 1331, 1327, 1332, IDOK},
                    plat::CreateFont(17, 700, QStringLiteral("MS Sans Serif")));
  const struct {
    int id, text;
  } texts[] = {{1326, 40796}, {1328, 40792}, {1329, 40793}, {1330, 40794},
               {1331, 40795}, {1327, 40798}, {1332, 40797}, {IDOK, 40674}};
  for (const auto& t : texts) plat::SetDlgItemText(this, t.id, Text(t.text));
  for (const Nudge& n : kNudges) plat::SetDlgItemText(this, n.id, QString::fromLatin1(n.caption));
  setWindowTitle(Text(40500));
  return true;
}

// Sends one signed step to the axis and books it. With a step of 0.05, button 1321 (X-) sends
// -0.05, and an X sum of 0.10 becomes 0.05 in edit 1315. An id outside the table does nothing.
void CDlgFineTune::OnNudge(int buttonId) {
  for (const Nudge& n : kNudges) {
    if (n.id != buttonId) continue;
    const float step = static_cast<float>(n.sign) * m_fStep;
    // A refused move leaves the sum and its edit as they were, so the totals count accepted nudges
    // only.
    if (!NudgeAxis(m_nudgeHold, n.axis, step)) return;
    float& sum = n.axis == 1 ? m_fSumX : n.axis == 2 ? m_fSumY : m_fSumZ;
    sum += step;
    plat::SetDlgItemText(this, 1314 + n.axis, Sum(sum));
  }
}

void CDlgFineTune::OnStepSlider() {
  // Position 3, for example, sets 0.1 and the label ends in "0.10mm".
  if (const float step = FineTuneStep(m_slider->value()); step > 0.0f) m_fStep = step;
  plat::SetDlgItemText(this, 1332, Text(40313) + QString::asprintf("%.2fmm", static_cast<double>(m_fStep)));
}

bool CDlgFineTune::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Ctrl and Alt combinations pass through, which leaves Alt+digit to the button mnemonics.
    if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      UINT vk = plat::VirtualKeyOf(*k);
      // Folds the number pad onto the digit row: VK_NUMPAD0 + 6 becomes '6', the key of X+.
      if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) vk = '0' + (vk - VK_NUMPAD0);
      for (const Nudge& n : kNudges) {
        if (vk != n.key) continue;
        // Holding a key down moves one step only. The repeats are still swallowed, so they don't
        // reach the focused control.
        if (!k->isAutoRepeat()) OnNudge(n.id);
        return true;
      }
    }
  }
  return CDlgCom::eventFilter(watched, e);
}

// ---- limit release ----

namespace {
CDlgLimitRelease* g_limitRelease = nullptr;
}

// A second call brings the open window to the front instead of building another.
CDlgLimitRelease* CDlgLimitRelease::Open(QWidget* frame) {
  if (g_limitRelease) {
    g_limitRelease->show();
    g_limitRelease->raise();
    g_limitRelease->activateWindow();
    return g_limitRelease;
  }
  auto* dlg = new CDlgLimitRelease(frame);
  g_limitRelease = dlg;
  dlg->Create();
  dlg->show();
  return dlg;
}

// Null when no window is open, and also once a cancelled one is merely waiting for its deletion.
CDlgLimitRelease* CDlgLimitRelease::Current() { return g_limitRelease; }

// With no window open this deletes a null pointer, which does nothing; otherwise the destructor
// clears the pointer and restores the switches.
void CDlgLimitRelease::CloseCurrent() { delete g_limitRelease; }

CDlgLimitRelease::CDlgLimitRelease(QWidget* frame) : CDlgCom(183, frame) {
  // A plain window close doesn't pass through OnCancel by itself; this attribute makes it end in
  // the destructor too.
  setAttribute(Qt::WA_DeleteOnClose);
  const int top = kCaptionHeight;
  resize(400, top + 316);
  const struct { int id, y, h; } texts[] = {{1349, 10, 56}, {1350, 72, 124}, {1351, 202, 64}};
  for (const auto& t : texts) {
    auto* l = Label(this, t.id, QRect(10, top + t.y, 380, t.h), true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setFrameShape(QFrame::StyledPanel);
    l->setMargin(3);
  }
  auto* cancel = Ctrl(new QPushButton(this), IDCANCEL);
  cancel->setGeometry(140, top + 276, 120, 30);
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CDlgLimitRelease::~CDlgLimitRelease() {
  if (g_limitRelease == this) g_limitRelease = nullptr;
  // Whichever way the window goes, the machine keeps no switch off.
  RestoreLimitSwitches();
}

bool CDlgLimitRelease::OnInitDialog() {
  if (g_language == 2)
    for (int id : {1349, 1350, 1351, IDCANCEL}) plat::GetDlgItem(this, id)->setFont(g_uiFont);
  // Centres the window on its parent: at 400 wide its own centre is x = 199, so a parent centre at
  // 960 puts the left edge at 761.
  if (QWidget* p = parentWidget()) move(p->mapToGlobal(p->rect().center()) - rect().center());
  plat::SetDlgItemText(this, 1349, Text(40800));
  plat::SetDlgItemText(this, 1350, Text(40801));
  plat::SetDlgItemText(this, 1351, Text(40802));
  plat::SetDlgItemText(this, IDCANCEL, Text(40675));
  setWindowTitle(Text(40510));
  ReleaseLimitSwitches();
  return true;
}

// The deletion is deferred because this runs inside the cancel button's clicked signal, and
// deleting the dialog here would destroy the sender.
void CDlgLimitRelease::OnCancel() {
  hide();
  deleteLater();
  if (g_limitRelease == this) {
    // Switched on now, not when the event loop gets to the deletion.
    g_limitRelease = nullptr;
    RestoreLimitSwitches();
  }
}

// ---- custom step ----

namespace {
// The custom jog step the manual page accepts, mm.
constexpr double kMinCustomStep = 0.005;
constexpr double kMaxCustomStep = 9000.0;
}  // namespace

CDlgCustomStep::CDlgCustomStep(QWidget* parent) : CDlgCom(175, parent) {
  const int top = kCaptionHeight;
  resize(260, top + 100);
  m_edit = Ctrl(new QLineEdit(this), 1264);
  m_edit->setGeometry(20, top + 16, 160, 26);
  Label(this, 1265, QRect(188, top + 16, 50, 26))->setText(QStringLiteral("mm"));
  auto* ok = Ctrl(new QPushButton(this), IDOK);
  ok->setGeometry(20, top + 58, 100, 30);
  auto* cancel = Ctrl(new QPushButton(this), IDCANCEL);
  cancel->setGeometry(140, top + 58, 100, 30);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CDlgCustomStep::OnInitDialog() {
  if (g_language == 2)
    for (int id : {IDOK, IDCANCEL}) plat::GetDlgItem(this, id)->setFont(g_uiFont);
  plat::SetDlgItemText(this, IDOK, Text(40807));
  plat::SetDlgItemText(this, IDCANCEL, Text(40808));
  setWindowTitle(Text(40509));
  // QString::number gives six significant digits, which hides the float's rounding: 0.1f shows as
  // "0.1".
  m_edit->setText(QString::number(static_cast<double>(m_fStep)));
  m_edit->selectAll();
  m_edit->setFocus();
  return true;
}

// The dialog ends either way. A refused entry such as "0.001", below the minimum, shows a message
// and then ends as a cancel with m_fStep unchanged.
void CDlgCustomStep::OnOK() {
  // A text that is no number is refused like a number out of range.
  const std::string text = m_edit->text().trimmed().toStdString();
  if (const std::optional<double> value = ReadTypedValue(text, kMinCustomStep, kMaxCustomStep)) {
    m_fStep = static_cast<float>(*value);
    EndDialog(IDOK);
    return;
  }
  CAfxMsgBox box(Text(40263), this);
  box.DoModal();
  EndDialog(IDCANCEL);
}
