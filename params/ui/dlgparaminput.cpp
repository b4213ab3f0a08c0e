/*
 * Runs the two value dialogs over one row of the parameter window. OnInitDialog fills the controls
 * from the row's cells. OnOK snapshots the store with RememberBeforeEdit, lets ValidateInput judge
 * the entry and, when it passes, hands the snapshot to the matching Apply function, rewrites the
 * cell and closes. The snapshot has to come before the check, because the Apply functions find out
 * what changed by comparing the store with it. Row and level arrive through the two globals, so
 * these must be set before a dialog opens.
 */
#include "params/ui/dlgparaminput.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "params/sysparam.h"
#include "params/ui/dlgparameter.h"
#include "params/ui/dlgutil.h"
#include "params/ui/paramchange.h"
#include "params/ui/paramwindowhost.h"

using paramui::Ctrl;
using paramui::Text;

int g_paramEditRow = 0;
int g_paramAccessLevel = 0;

namespace {

constexpr int kRestartTextId = 40418;

// Compares shown texts, not a flag: the cell must have been filled in the language that is in
// force now, or the row no longer counts as a restart row.
bool TakesEffectAfterRestart(const CDlgParameter* window, int row) {
  return window->CellText(row, 4) == Text(kRestartTextId);
}

}  // namespace

// ---- CDlgParamInput ----

CDlgParamInput::CDlgParamInput(IParamHost& host, CDlgParameter* parent)
    : CDlgCom(151, parent), m_host(host), m_window(parent) {
  const int labelIds[4] = {1105, 1106, 1107, 1112};
  for (int i = 0; i < 4; ++i) m_labels[i] = Ctrl(new QLabel(this), labelIds[i]);
  m_name = Ctrl(new QLabel(this), 1108);
  m_unit = Ctrl(new QLabel(this), 1110);
  m_effect = Ctrl(new QLabel(this), 1111);
  m_value = Ctrl(new QLineEdit(this), 1109);
  paramui::MakeOkCancel(this, &m_ok, &m_cancel);
}

// Takes the texts from the list rather than from the store, so a value accepted earlier comes back
// exactly as it was typed.
void CDlgParamInput::FillFromListRow(int row) {
  m_name->setText(m_window->CellText(row, 1));
  m_value->setText(m_window->CellText(row, 2));
  m_unit->setText(m_window->CellText(row, 3));
  m_effect->setText(m_window->CellText(row, 4));
}

bool CDlgParamInput::OnInitDialog() {
  m_row = g_paramEditRow;
  m_level = g_paramAccessLevel;
  FillFromListRow(m_row);
  // The font has to be set before LayOutForm below, which measures the label texts in it.
  paramui::UseUiFontInVietnamese(
      {m_labels[0], m_labels[1], m_labels[2], m_labels[3], m_name, m_effect, m_ok, m_cancel});
  m_labels[0]->setText(Text(40677));
  m_labels[1]->setText(Text(40678));
  m_labels[2]->setText(Text(40679));
  m_labels[3]->setText(Text(40680));
  setWindowTitle(Text(40501));

  // Name, value, unit and effect, each beside its label.
  QLabel* const labels[4] = {m_labels[0], m_labels[3], m_labels[1], m_labels[2]};
  // LayOutForm pairs the two arrays by index, so both need the same order; the value label is
  // m_labels[3] but stands second, opposite m_value.
  QWidget* const fields[4] = {m_name, m_value, m_unit, m_effect};
  // The name decides the field width: a name 300 pixels wide asks for fields of at least 310, a
  // short one for 260.
  paramui::LayOutForm(this, labels, fields,
                      std::max(260, QFontMetrics(m_name->font()).horizontalAdvance(m_name->text()) + 10), m_ok,
                      m_cancel);
  m_value->setFocus();
  m_value->selectAll();
  return true;
}

void CDlgParamInput::OnOK() {
  const ParamEditBefore before = RememberBeforeEdit(m_host);
  const int category = m_window->GetCurrentCategory();
  const QString text = m_value->text();
  if (m_host.Params().ValidateInput(m_row, category, m_level, text.toStdString())) {
    ApplyAcceptedInput(m_host, before, TakesEffectAfterRestart(m_window, m_row));
    // The row shows the text as typed until the list is filled again.
    m_window->SetValueText(g_paramEditRow, text);
    EndDialog(IDOK);
  } else {
    m_value->setFocus();
  }
  m_window->Msg().PostMessage(WM_PARAM_EDIT_DONE);
}

void CDlgParamInput::OnCancel() {
  EndDialog(IDCANCEL);
  m_window->Msg().PostMessage(WM_PARAM_EDIT_DONE);
}

// ---- CDlgMYesNo ----

CDlgMYesNo::CDlgMYesNo(IParamHost& host, CDlgParameter* parent)
    : CDlgCom(289, parent), m_host(host), m_window(parent) {
  setWindowTitle(QString());
  m_text = Ctrl(new QPlainTextEdit(this), 32938);
  m_text->setReadOnly(true);
  m_yes = Ctrl(new QRadioButton(this), 32939);
  m_no = Ctrl(new QRadioButton(this), 32940);
  paramui::MakeOkCancel(this, &m_ok, &m_cancel);
}

bool CDlgMYesNo::OnInitDialog() {
  const int row = g_paramEditRow;
  // Text 40677 is the name caption of the other dialog too; column 1 follows it directly, column 5
  // goes on the second line after the colon.
  m_text->setPlainText(Text(40677) + m_window->CellText(row, 1) + QStringLiteral("\n") + Text(40025) +
                       QStringLiteral(":") + m_window->CellText(row, 5));
  m_yes->setText(Text(kYesTextId));
  m_no->setText(Text(kNoTextId));
  // Anything but exactly this language's "yes" counts as no.
  const bool yes = m_window->CellText(row, 2) == Text(kYesTextId);
  m_yes->setChecked(yes);
  m_no->setChecked(!yes);

  const int top = CaptionHeight();
  const int width = 380;
  m_text->setGeometry(15, top + 12, width - 30, 96);
  m_yes->setGeometry(40, top + 118, 140, 24);
  m_no->setGeometry(200, top + 118, 140, 24);
  // PlaceOkCancel returns its top plus 42, so the dialog ends 196 pixels below the caption.
  setFixedSize(width, paramui::PlaceOkCancel(m_ok, m_cancel, width, top + 154));
  (yes ? m_yes : m_no)->setFocus();
  return true;
}

void CDlgMYesNo::OnOK() {
  // The answer is checked and stored in the row as this language's yes or no text, the same form
  // OnInitDialog compares the cell with.
  const QString text = Text(m_yes->isChecked() ? kYesTextId : kNoTextId);
  const int category = m_window->GetCurrentCategory();
  const ParamEditBefore before = RememberBeforeEdit(m_host);
  // A refused answer leaves before anything is sent or written, and the dialog stays open.
  if (!m_host.Params().ValidateInput(g_paramEditRow, category, g_paramAccessLevel, text.toStdString())) return;
  ApplyAcceptedYesNo(m_host, before, TakesEffectAfterRestart(m_window, g_paramEditRow));
  m_window->SetValueText(g_paramEditRow, text);
  EndDialog(IDOK);
}
