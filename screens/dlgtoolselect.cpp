/*
 * Two tool dialogs. The first shifts the Z offset of one of four tools in steps; every step on a
 * valid tool goes straight into the tool table and the parameter file, with no OK to confirm it.
 * The second lists the tools it was given and reports the choice through g_engTool and
 * g_engToolChosen. Its OK also searches the break file for the chosen tool's last line and makes
 * that the end of the run.
 */
#include "screens/dlgtoolselect.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

#include "control/globals.h"
#include "control/motionframe.h"
#include "common/crc32.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "screens/bars.h"
#include "screens/screenutil.h"

using screenutil::Ctrl;
using screenutil::Text;

namespace {

// Any id but IDOK gets the cancel caption. The caller makes the connection, and x and y are dialog
// units.
QPushButton* OkCancel(CDlgCom* dlg, int id, int x, int y) {
  auto* b = Ctrl(new QPushButton(Text(id == IDOK ? 40674 : 40675), dlg), id);
  b->setGeometry(dlg->DlgUnits(x, y, 50, 16));
  return b;
}

}  // namespace

// ---- dialog 260 ----

CDlgMulitToolZ::CDlgMulitToolZ(QWidget* parent) : CDlgCom(260, parent) {
  resize(DlgUnits(0, 0, 209, 88).size() + QSize(0, kCaptionHeight));
  for (int t = 1; t <= 4; ++t) {
    auto* r = Ctrl(new QRadioButton(QString("T%1").arg(t), this), 1534 + t);
    r->setGeometry(DlgUnits(10 + 34 * (t - 1), 8, 30, 12));
    connect(r, &QRadioButton::clicked, this, [this, t] { OnSelectTool(t); });
  }
  auto* z = Ctrl(new QLabel(QStringLiteral("Z:"), this), 1545);
  z->setGeometry(DlgUnits(146, 10, 12, 10));
  auto* e = Ctrl(new QLineEdit(this), 1546);
  e->setReadOnly(true);
  e->setGeometry(DlgUnits(159, 8, 42, 12));
  (new QGroupBox(this))->setGeometry(DlgUnits(3, 24, 203, 60));
  const float deltas[6] = {-0.01f, -0.1f, -1.0f, 0.01f, 0.1f, 1.0f};
  // Three columns by two rows, the negative steps on top. For i = 4 the button is 1543 with step
  // +0.1, in the middle of the lower row at x = 5 + 67 = 72, y = 34 + 24 = 58.
  for (int i = 0; i < 6; ++i) {
    auto* b = Ctrl(new QPushButton(Text(40767 + i), this), 1539 + i);
    b->setGeometry(DlgUnits(5 + 67 * (i % 3), 34 + 24 * (i / 3), 66, 16));
    b->setAutoDefault(false);
    // The step is copied into the handler because the deltas array is gone once the constructor
    // returns.
    connect(b, &QPushButton::clicked, this, [this, d = deltas[i]] { AdjustZ(d); });
  }
}

bool CDlgMulitToolZ::OnInitDialog() {
  if (g_language == 2) {
    const QFont bold = plat::CreateFont(17, 700, QStringLiteral("MS Sans Serif"));
    for (int id = 1539; id <= 1544; ++id) plat::GetDlgItem(this, id)->setFont(bold);
  }
  setWindowTitle(Text(40905));
  IMotionFrame* f = MotionFrame();
  const int count = f ? f->Data().m_params.GetInt(31003) : 4;
  // A tool count of 1 to 3 disables the buttons above it: 2 leaves T1 and T2. Any other count,
  // such as 0 or 6, leaves all four usable, and T1 is never disabled.
  for (int t = 2; t <= 4; ++t)
    plat::GetDlgItem(this, 1534 + t)->setEnabled(!(count >= 1 && count <= 3 && t > count));
  // A current tool outside 1..4 ticks no button and shows 0; until a tool is clicked, the steps
  // then move the shown figure but no table entry.
  m_nTool = g_currentTool;
  m_fShownZ = 0;
  if (f && m_nTool >= 1 && m_nTool <= 4) {
    m_fShownZ = -f->Data().m_params.GetToolEntry(m_nTool - 1).offsetZ;
    plat::GetDlgItemAs<QRadioButton>(this, 1534 + m_nTool)->setChecked(true);
  }
  ShowZ();
  return true;
}

void CDlgMulitToolZ::ShowZ() {
  // Six significant digits hide float rounding noise, so a sum like -0.30000001 reads -0.3.
  plat::GetDlgItemAs<QLineEdit>(this, 1546)->setText(QString::number(m_fShownZ, 'g', 6));
}

// Chooses which entry the steps edit; g_currentTool is left alone. Tools count from 1, table
// entries from 0.
void CDlgMulitToolZ::OnSelectTool(int tool) {
  m_nTool = tool;
  if (IMotionFrame* f = MotionFrame()) m_fShownZ = -f->Data().m_params.GetToolEntry(tool - 1).offsetZ;
  ShowZ();
}

// Deeper (a negative step) raises the tool's Z offset by the step; the
// field shows the offset negated.
void CDlgMulitToolZ::AdjustZ(float delta) {
  // With an offset of 2.0 the field shows -2; a step of -0.1 makes it -2.1 and the offset 2.1. The
  // whole entry is read and written back so that its other values survive.
  m_fShownZ += delta;
  IMotionFrame* f = MotionFrame();
  if (!f) return ShowZ();
  CSysParam& p = f->Data().m_params;
  if (m_nTool >= 1 && m_nTool <= 4) {
    ToolTableEntry e = p.GetToolEntry(m_nTool - 1);
    e.offsetZ -= delta;
    p.SetToolEntry(m_nTool - 1, e);
  }
  ShowZ();
  p.SaveToFile();
}

// ---- dialog 218 ----

CDlgEngToolSelect::CDlgEngToolSelect(std::vector<ToolIndexEntry> tools, QWidget* parent)
    : CDlgCom(218, parent), m_tools(std::move(tools)) {
  resize(DlgUnits(0, 0, 200, 180).size() + QSize(0, kCaptionHeight));
  auto* help = Ctrl(new QPlainTextEdit(this), 1366);
  help->setReadOnly(true);
  help->setGeometry(DlgUnits(14, 4, 176, 24));
  Ctrl(new QLabel(this), 1361)->setGeometry(DlgUnits(12, 32, 150, 10));
  Ctrl(new QLabel(this), 1364)->setGeometry(DlgUnits(164, 32, 28, 10));
  Ctrl(new QLabel(this), 1362)->setGeometry(DlgUnits(12, 45, 179, 10));
  m_list = Ctrl(new QListWidget(this), 1365);
  m_list->setGeometry(DlgUnits(12, 57, 179, 55));
  Ctrl(new QLabel(this), 1363)->setGeometry(DlgUnits(12, 115, 179, 10));
  m_selected = Ctrl(new QLineEdit(this), 1367);
  m_selected->setReadOnly(true);
  m_selected->setGeometry(DlgUnits(12, 126, 179, 29));
  connect(m_list, &QListWidget::itemClicked, this, [this] { OnClickToolList(); });
  connect(OkCancel(this, IDOK, 40, 160), &QPushButton::clicked, this, [this] { OnOK(); });
  connect(OkCancel(this, IDCANCEL, 110, 160), &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CDlgEngToolSelect::OnInitDialog() {
  plat::GetDlgItemAs<QLabel>(this, 1364)->setText(QString::number(static_cast<int>(m_tools.size())));
  for (const ToolIndexEntry& t : m_tools) {
    // The text may fill its array without a closing zero, so the length is bounded by the array's
    // size.
    const std::string word = plat::AnsiToUtf8(std::string(t.text, strnlen(t.text, sizeof t.text)));
    // Rows are added in the order of m_tools, which OnOK relies on when it uses the row as an
    // index.
    m_list->addItem(Text(40899) + QString::asprintf("%d:", t.tool) + QString::fromStdString(word));
  }
  // Cleared on opening, so an earlier choice cannot pass for one made now.
  g_engTool = 0;
  g_engToolChosen = false;
  if (g_language == 2)
    for (int id : {1365, 1366, 1361, 1362, 1363, IDOK, IDCANCEL}) plat::GetDlgItem(this, id)->setFont(g_uiFont);
  plat::GetDlgItemAs<QPlainTextEdit>(this, 1366)->setPlainText(Text(40563));
  plat::GetDlgItemAs<QLabel>(this, 1361)->setText(Text(40564));
  plat::GetDlgItemAs<QLabel>(this, 1362)->setText(Text(40565));
  plat::GetDlgItemAs<QLabel>(this, 1363)->setText(Text(40566));
  setWindowTitle(Text(40562));
  return true;
}

void CDlgEngToolSelect::OnClickToolList() {
  if (QListWidgetItem* item = m_list->currentItem(); item && item->isSelected()) m_selected->setText(item->text());
}

void CDlgEngToolSelect::OnOK() {
  const int row = m_list->currentRow();
  // OK with no row selected still ends with IDOK, so the caller must look at g_engToolChosen to
  // learn whether a tool was picked.
  if (row < 0 || row >= static_cast<int>(m_tools.size()) || !m_list->item(row)->isSelected()) return EndDialog(IDOK);
  g_engTool = m_tools[row].tool;
  g_engToolChosen = true;
  // The run ends at the last line of the chosen tool's path.
  const std::string path = GetBreakFilePath();
  std::vector<uint8_t> bytes;
  if (!VerifyFileCrc(path, &bytes)) {
    plat::DeleteFile(path);  // a damaged file gives no line
  } else {
    IMotionFrame* f = MotionFrame();
    constexpr size_t kRecord = 68;
    for (size_t at = 0; f && at + kRecord <= bytes.size(); at += kRecord) {
      int32_t line = 0, tool = 0;
      std::memcpy(&line, bytes.data() + at + 8, 4);
      std::memcpy(&tool, bytes.data() + at + 12, 4);
      if (tool == g_engTool) {
        f->Data().m_nProgramLines = line;
        f->Data().m_nRangeEnd = line;
      }
    }
  }
  EndDialog(IDOK);
}

void CDlgEngToolSelect::OnCancel() {
  g_engToolChosen = false;
  EndDialog(IDCANCEL);
}
