/*
 * Builds a read-only dialog with a program's name, type and X, Y, Z extents, and fills it when it
 * is initialised. The constructor only places the controls and gives them ids. SetProgram stores
 * which program to describe; OnInitDialog computes the figures from that and finds the captions
 * again by id. SetProgram therefore has to run before OnInitDialog.
 */
#include "interp/ui/dlgprogramstats.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <cstring>

#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "interp/programstats.h"
#include "params/passwords.h"
#include "platform/ui/controls.h"

namespace {

using lang::Text;

// The id given here is the one OnInitDialog looks the control up by, so the numbers in both places
// must agree.
template <class W>
W* Put(W* w, int id, const QRect& r) {
  plat::SetDlgCtrlID(w, id);
  w->setGeometry(r);
  return w;
}

}  // namespace

CDlgProgramStats::CDlgProgramStats(QWidget* parent) : CDlgCom(203, parent) {
  // Template 203: 215 x 114 units.
  Put(new QLabel(this), 1427, DlgUnits(7, 7, 42, 10));
  m_name = Put(new QLineEdit(this), 1428, DlgUnits(50, 5, 158, 13));
  m_name->setReadOnly(true);
  Put(new QLabel(this), 1511, DlgUnits(7, 23, 42, 10));
  m_type = Put(new QLabel(this), 1510, DlgUnits(50, 23, 80, 10));
  Put(new QGroupBox(this), 1429, DlgUnits(5, 36, 205, 73));
  const int columns[3] = {30, 89, 148};  // minimum, maximum, difference
  const int captionIds[3] = {1434, 1433, 1435};
  for (int c = 0; c < 3; ++c) {
    auto* l = Put(new QLabel(this), captionIds[c], DlgUnits(columns[c], 47, 56, 10));
    l->setAlignment(Qt::AlignCenter);
  }
  const int rowIds[3] = {1430, 1431, 1432};
  const char* rowNames[3] = {"X:", "Y:", "Z:"};
  const int editIds[3][3] = {{1439, 1440, 1441}, {1436, 1437, 1438}, {1442, 1443, 1444}};
  for (int axis = 0; axis < 3; ++axis) {
    // Rows start at 59, 75 and 91 units; the last edit ends at 104, inside the group box that ends
    // at 109.
    const int y = 59 + 16 * axis;
    Put(new QLabel(rowNames[axis], this), rowIds[axis], DlgUnits(12, y + 2, 16, 10));
    for (int c = 0; c < 3; ++c) {
      auto* e = Put(new QLineEdit(this), editIds[c][axis], DlgUnits(columns[c], y, 56, 13));
      e->setReadOnly(true);
      e->setAlignment(Qt::AlignRight);
      // Stored column by column: the Y difference (c = 2, axis = 1) lands in slot 7, which
      // OnInitDialog writes as 6 + 1.
      m_values[3 * c + axis] = e;
    }
  }
  setFixedSize(DlgUnits(0, 0, 215, 114).size() + QSize(0, CaptionHeight()));
}

CDlgProgramStats::~CDlgProgramStats() = default;

void CDlgProgramStats::SetProgram(int programType, const std::string& cePath, const std::string& name) {
  m_nProgramType = programType;
  m_strProgramPath = cePath;
  m_strName = name;
}

bool CDlgProgramStats::OnInitDialog() {
  CDlgCom::OnInitDialog();
  m_name->setText(QString::fromStdString(m_strName));
  EngPassword password{};
  // Copies password.size() bytes, so g_filePassword must be at least that long.
  std::memcpy(password.data(), g_filePassword, password.size());
  const ProgramStats s = ComputeProgramStats(m_nProgramType, m_strProgramPath, password);
  for (int i = 0; i < 3; ++i) {
    m_min[i] = s.min[i];
    m_max[i] = s.max[i];
    m_dif[i] = s.dif[i];
  }
  for (int i = 0; i < 3; ++i) {
    m_values[i]->setText(QString::number(m_min[i], 'f', 3));
    m_values[3 + i]->setText(QString::number(m_max[i], 'f', 3));
    m_values[6 + i]->setText(QString::number(m_dif[i], 'f', 3));
  }
  if (g_language == 2)
    for (int id : {1427, 1429, 1434, 1433, 1435}) plat::GetDlgItem(this, id)->setFont(g_uiFont);
  setWindowTitle(Text(40537));
  m_type->setText(QString::fromLatin1(s.typeName.c_str()));
  const std::pair<int, int> captions[] = {{1511, 40581}, {1427, 40538}, {1434, 40540}, {1433, 40541}, {1435, 40542}};
  for (auto [id, text] : captions) plat::GetDlgItemAs<QLabel>(this, id)->setText(Text(text));
  // 1429 is a group box, not a label, so its title is set outside the loop.
  plat::GetDlgItemAs<QGroupBox>(this, 1429)->setTitle(Text(40539));
  return true;
}
