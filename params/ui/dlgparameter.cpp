/*
 * Shows the parameters of one category at one access level in a table, and lets the operator find
 * and edit them. Category buttons, level radios and the Tab key all lead to ShowCategory, which
 * asks for a password where needed and has FillList load m_rows and copy it into the table, row
 * for row. EditParam passes the row and level to the edit dialogs through globals, and
 * WM_PARAM_EDIT_DONE comes back to OnEditDone. Closing goes through EndWindow, while the parameter
 * file is written by the destructor.
 */
#include "params/ui/dlgparameter.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "common/ui/ownerdraw.h"
#include "common/uisink.h"
#include "params/passwords.h"
#include "params/ui/dlgparaminput.h"
#include "params/ui/dlgpassword.h"
#include "params/ui/dlgutil.h"
#include "params/ui/paramwindowhost.h"
#include "platform/ui/resources.h"

using paramui::Ctrl;
using paramui::Text;

namespace {

// Category numbers start at 1 and these arrays at 0: entry i belongs to category i + 1, so the
// last entry is kOverview. kButtonTextIds has to keep the same order.
constexpr int kButtonIds[CDlgParameter::kCategories] = {1091, 1092, 1093, 1094, 1095, 1096, 1348, 1561, 1572};
constexpr int kButtonTextIds[CDlgParameter::kCategories] = {40663, 40664, 40665, 40666, 40667,
                                                            40668, 40673, 40935, 41006};
constexpr int kRadioIds[3] = {1099, 1100, 1474};
constexpr int kRadioTextIds[3] = {40671, 40672, 40836};
// Indexed by radio number. The offset selects the rows in FillCategory and is also what EditParam
// puts into g_paramAccessLevel.
constexpr int kLevelOffsets[3] = {0, 10, 100};
constexpr int kColumnTextIds[6] = {41004, 40021, 40022, 40023, 40024, 40025};
constexpr int kColumnWidths[6] = {130, 150, 80, 60, 70, 500};
constexpr int kOverview = 9;
constexpr int kButtonStrip = 264;
constexpr int kMsgSaveFailed = 40999;

// The two frames (released, pressed) of the category buttons, drawn here
// unless the resources already have the strip.
QImage CategoryButtonStrip() {
  QImage strip(220, 25, QImage::Format_RGB32);
  QPainter p(&strip);
  const struct {
    QColor top, bottom, edge;
  } looks[2] = {{QColor(246, 248, 252), QColor(196, 210, 232), QColor(112, 132, 168)},
                {QColor(255, 226, 150), QColor(240, 176, 48), QColor(168, 112, 16)}};
  for (int f = 0; f < 2; ++f) {
    // Frame 0 covers x 0 to 109 and frame 1 covers 110 to 219. The outline is drawn one pixel
    // smaller because drawRect with a pen reaches one pixel past the given width and height;
    // otherwise the edge would spill into the next frame.
    const QRect frame(110 * f, 0, 110, 25);
    QLinearGradient g(0, 0, 0, 25);
    g.setColorAt(0, looks[f].top);
    g.setColorAt(1, looks[f].bottom);
    p.fillRect(frame, g);
    p.setPen(looks[f].edge);
    p.drawRect(frame.adjusted(0, 0, -1, -1));
  }
  return strip;
}

}  // namespace

CDlgParameter::CDlgParameter(IParamHost& host, QWidget* parent) : CDlgCom(149, parent), m_host(host) {
  // Cleared here so that the destructor writes the file only for changes made while this window
  // exists.
  g_paramModified = false;
  // The strip has to be registered before OnInitDialog loads it into the buttons.
  if (plat::LoadBitmap(kButtonStrip).isNull()) plat::RegisterBitmap(kButtonStrip, CategoryButtonStrip());

  m_categoryLabel = Ctrl(new QLabel(this), 1097);
  for (int i = 0; i < kCategories; ++i) {
    m_categoryButtons[i] = Ctrl(new CHoverButton(this), kButtonIds[i]);
    // A click on a category leaves the keyboard focus where it was, and OnInitDialog skips these
    // buttons when it installs the event filter.
    m_categoryButtons[i]->setFocusPolicy(Qt::NoFocus);
    connect(m_categoryButtons[i], &QPushButton::clicked, this, [this, i] { OnCategoryButton(i + 1); });
  }
  m_levelLabel = Ctrl(new QLabel(this), 1098);
  for (int i = 0; i < 3; ++i) {
    m_levelRadios[i] = Ctrl(new QRadioButton(this), kRadioIds[i]);
    connect(m_levelRadios[i], &QRadioButton::clicked, this, [this, i] { OnLevelRadio(i); });
  }
  m_list = Ctrl(new CCCList(this), 1101);
  // Keeps the table from using Tab to step through cells, since eventFilter uses that key to
  // change the category.
  m_list->setTabKeyNavigation(false);
  connect(m_list, &QTableWidget::cellClicked, this, [this](int row, int) { DescribeRow(row); });
  connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OnDoubleClick(row); });
  m_description = Ctrl(new QPlainTextEdit(this), 1102);
  m_description->setReadOnly(true);
  m_findLabel = Ctrl(new QLabel(this), 1573);
  m_findEdit = Ctrl(new QLineEdit(this), 1574);
  m_findButton = Ctrl(new QPushButton(this), 1575);
  // Enter is handled in eventFilter, as find or edit, so neither this button nor the exit button
  // may claim it as a default button.
  m_findButton->setAutoDefault(false);
  connect(m_findButton, &QPushButton::clicked, this, [this] { FindParam(m_findEdit->text()); });
  m_exit = Ctrl(new QPushButton(this), IDOK);
  m_exit->setAutoDefault(false);
  connect(m_exit, &QPushButton::clicked, this, [this] { OnOK(); });

  Msg().OnMessage(WM_PARAM_EDIT_DONE, [this](WPARAM, LPARAM) {
    OnEditDone();
    return LRESULT(0);
  });
}

CDlgParameter::~CDlgParameter() {
  // The message handler captures this, so the receiver is closed before the members it uses are
  // destroyed.
  Msg().Close();
  // Every accepted change is already in force; the file gets them once, here.
  if (g_paramModified && !m_host.Params().SaveToFile()) paramui::ShowNotice(kMsgSaveFailed);
}

bool CDlgParameter::OnInitDialog() {
  m_list->setColumnCount(6);
  QStringList headings;
  for (int id : kColumnTextIds) headings << Text(id);
  m_list->setHorizontalHeaderLabels(headings);
  for (int c = 0; c < 6; ++c) {
    m_list->setColumnWidth(c, kColumnWidths[c]);
    // horizontalHeaderItem returns null until setHorizontalHeaderLabels has created the items, so
    // the headings must be set first.
    m_list->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  m_list->SetColumnCount(6);
  m_list->SetImageDraw(false, 0);
  m_list->SetHighlightColumn(1);

  // setChecked does not emit clicked, so OnLevelRadio does not run here; the list is filled by
  // ShowCategory at the end. Both unlock flags start false, so each opening asks for the passwords
  // anew.
  m_levelRadios[0]->setChecked(true);
  m_bMakerUnlocked = false;
  m_bDeveloperUnlocked = false;

  if (g_language == 2) {
    for (QWidget* w : findChildren<QWidget*>())
      if (plat::GetDlgCtrlID(w) != 0) w->setFont(g_uiFont);
  }
  m_categoryLabel->setText(Text(40669));
  m_levelLabel->setText(Text(40670));
  for (int i = 0; i < kCategories; ++i) m_categoryButtons[i]->setText(Text(kButtonTextIds[i]));
  for (int i = 0; i < 3; ++i) m_levelRadios[i]->setText(Text(kRadioTextIds[i]));
  m_findLabel->setText(Text(41004) + QStringLiteral(":"));
  m_findButton->setText(Text(41007));
  m_exit->setText(Text(40803));
  setWindowTitle(Text(40520));
  LayOut();
  for (CHoverButton* b : m_categoryButtons) b->LoadBitmapStrip(kButtonStrip, 18, g_language == 2 ? 700 : 400, 2, 0);

  QPalette blue = m_description->palette();
  blue.setColor(QPalette::Text, QColor(0, 0, 255));
  m_description->setPalette(blue);

  // The window's keys are looked at where they arrive: at the control with
  // the focus (a key one of them passes on to the window is not seen twice).
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w->focusPolicy() != Qt::NoFocus) w->installEventFilter(this);
  // Lets the next OnCtlColor call move the focus to the list, once.
  m_bFirstColor = false;
  ShowCategory(kOverview);
  return true;
}

void CDlgParameter::LayOut() {
  // The left column is as wide as the two Chinese languages need; longer
  // captions of the other languages widen it, as far as the panel allows.
  int left = 110;
  if (g_language != 0 && g_language != 3) {
    for (QRadioButton* r : m_levelRadios)
      left = std::max(left, QFontMetrics(r->font()).horizontalAdvance(QString(r->text()).remove('&')) + 28);
    for (QLabel* l : {m_categoryLabel, m_levelLabel})
      left = std::max(left, QFontMetrics(l->font()).horizontalAdvance(l->text()) + 4);
    // Bounds the window width, which is left + 530: 640 at the usual 110 and 790 at this limit.
    left = std::min(left, 260);
  }
  const int dy = CaptionHeight() - 10;
  auto place = [dy](QWidget* w, int l, int t, int r, int b) {
    // The arguments are edges with right and bottom exclusive, while QRect built from two points
    // includes both, hence the - 1. The first button, 10 to 120 by 40 to 65, comes out as 110 by
    // 25, the size of one strip frame.
    w->setGeometry(QRect(QPoint(l, t + dy), QPoint(r - 1, b - 1 + dy)));
  };
  place(m_categoryLabel, 10, 20, 10 + left, 35);
  for (int k = 0; k < kCategories; ++k) place(m_categoryButtons[k], 10, 40 + 30 * k, 10 + left, 65 + 30 * k);
  place(m_levelLabel, 10, 330, 10 + left, 355);
  for (int k = 0; k < 3; ++k) place(m_levelRadios[k], 10, 365 + 35 * k, 10 + left, 390 + 35 * k);
  const int x = left + 20;
  place(m_list, x, 25, x + 500, 320);
  place(m_description, x, 330, x + 500, 420);
  // The find row takes the label width plus 218 pixels and the exit button starts at 400, so a
  // label up to 182 wide fits without overlap.
  const int findLabelWidth = QFontMetrics(m_findLabel->font()).horizontalAdvance(m_findLabel->text()) + 6;
  place(m_findLabel, x, 430, x + findLabelWidth, 458);
  place(m_findEdit, x + findLabelWidth, 430, x + findLabelWidth + 120, 458);
  place(m_findButton, x + findLabelWidth + 128, 430, x + findLabelWidth + 218, 458);
  place(m_exit, x + 400, 430, x + 500, 458);
  setFixedSize(x + 510, 468 + dy);
}

QBrush CDlgParameter::OnCtlColor(QWidget* ctrl, int ctlType) {
  if (!m_bFirstColor) {
    // Set before setFocus, so a colour request caused by the focus change does not come back in
    // here.
    m_bFirstColor = true;
    m_list->setFocus();
  }
  return CDlgCom::OnCtlColor(ctrl, ctlType);
}

// ---- categories and levels ----

int CDlgParameter::GetCurrentCategory() const {
  // Reads the pressed state of the buttons, not m_nCurrentCategory. The result is -1 while none is
  // pressed, which the callers turn into a category of their own choice.
  for (int i = 0; i < kCategories; ++i)
    if (m_categoryButtons[i]->State() != 0) return i + 1;
  return -1;
}

int CDlgParameter::CheckedLevel() const {
  for (int i = 0; i < 3; ++i)
    if (m_levelRadios[i]->isChecked()) return i;
  return 0;
}

// Checking a radio from code emits no clicked signal, so putting one back after a refused password
// does not start ShowCategory again.
void CDlgParameter::CheckLevelRadio(int level) { m_levelRadios[std::clamp(level, 0, 2)]->setChecked(true); }

void CDlgParameter::OnCategoryButton(int category) {
  // The category already shown is not reloaded, which keeps the selected row and the description.
  if (category != m_nCurrentCategory) ShowCategory(category);
}

void CDlgParameter::OnLevelRadio(int level) {
  if (level == 1) g_manufacturerAccess = true;
  if (level == 2) g_developerAccess = true;
  const int category = GetCurrentCategory();
  ShowCategory(category < 1 ? kOverview : category);
}

void CDlgParameter::FillList(int category, int levelOffset) {
  CSysParam& params = m_host.Params();
  // m_rows is the master copy and the table mirrors it: table row r is m_rows[r]. CellText,
  // FindParam and EditParam rely on that, so nothing may sort or insert rows in the table alone.
  m_nNextRow = params.FillCategory(m_rows, category, levelOffset, g_language);
  m_list->clearContents();
  m_list->setRowCount(static_cast<int>(m_rows.size()));
  for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
    for (int c = 0; c < 6; ++c)
      m_list->setItem(r, c, new QTableWidgetItem(QString::fromStdString(m_rows[r].columns[c])));
  // The count is capped at kMaxSectionRows, so the list is not told of more entries than that
  // limit.
  m_list->SetMarkedRows(params.m_sectionRows, std::min(params.m_sectionCount, CSysParam::kMaxSectionRows));
}

// Shows a category at the checked level; a number outside 1 to kCategories changes nothing.
// m_nShownLevel records the level whose rows were last loaded, and a refused password falls back
// to it.
void CDlgParameter::ShowCategory(int category) {
  if (category < 1 || category > kCategories) return;
  m_description->clear();
  if (m_nCurrentCategory >= 1) m_categoryButtons[m_nCurrentCategory - 1]->SetState(0);
  m_categoryButtons[category - 1]->SetState(1);
  m_nCurrentCategory = category;

  // The radios are looked at in turn as they stand: a radio put back by a
  // refused password is served by the steps after it.
  if (m_levelRadios[0]->isChecked()) {
    FillList(category, kLevelOffsets[0]);
    m_nShownLevel = 0;
  }
  if (m_levelRadios[1]->isChecked()) {
    if (!m_bMakerUnlocked) {
      g_filePasswordMode = false;
      CDlgPasswordPrompt prompt(this);  // unlocks this window on the right password
      prompt.DoModal();
    }
    // The prompt's return value is not used: it sets m_bMakerUnlocked itself, so the flag is
    // tested again. The developer dialog below reports through IDOK instead.
    if (m_bMakerUnlocked) {
      FillList(category, kLevelOffsets[1]);
      m_nShownLevel = 1;
    } else {
      // With level 2 shown and a refusal here, radio 2 is checked again and the next step reloads
      // its rows without a password, as it is already unlocked. With level 0 shown its step has
      // passed, and the list simply keeps its rows.
      CheckLevelRadio(m_nShownLevel);
    }
  }
  if (m_levelRadios[2]->isChecked()) {
    if (!m_bDeveloperUnlocked) {
      CDlgPassword password(this);
      if (password.DoModal() == IDOK) m_bDeveloperUnlocked = true;
    }
    if (m_bDeveloperUnlocked) {
      FillList(category, kLevelOffsets[2]);
      m_nShownLevel = 2;
    } else {
      CheckLevelRadio(m_nShownLevel);
    }
  }
  m_list->setFocus();
  // Row 2, the third, is selected only if the table has no current row and holds at least three.
  if (m_list->currentRow() < 0 && m_list->rowCount() > 2) SelectAndShowRow(2);
}

// ---- rows ----

QString CDlgParameter::CellText(int row, int column) const {
  // A position outside the rows gives an empty text, so the -1 from SelectedRow() can be passed in
  // directly.
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column > 5) return QString();
  return QString::fromStdString(m_rows[row].columns[column]);
}

void CDlgParameter::SetValueText(int row, const QString& text) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  // Both copies are changed together: CellText reads m_rows and the operator sees the table, and
  // no refill follows to bring them into line.
  m_rows[row].columns[2] = text.toStdString();
  if (QTableWidgetItem* item = m_list->item(row, 2)) item->setText(text);
}

int CDlgParameter::SelectedRow() const {
  const QList<QTableWidgetItem*> selected = m_list->selectedItems();
  return selected.isEmpty() ? -1 : selected.first()->row();
}

QString CDlgParameter::Description() const { return m_description->toPlainText(); }

void CDlgParameter::SelectAndShowRow(int row) {
  if (row < 0 || row >= m_list->rowCount()) return;
  // Sets the current cell as well as the selection, because ShowCategory tests the current row and
  // SelectedRow() reads the selection.
  m_list->setCurrentCell(row, 0);
  m_list->selectRow(row);
  m_list->scrollToItem(m_list->item(row, 0));
}

void CDlgParameter::DescribeRow(int row) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  m_description->setPlainText(Text(40677) + CellText(row, 1) + QStringLiteral("\n") + Text(40680) +
                              CellText(row, 2) + QStringLiteral("\t\t\t") + Text(40678) + CellText(row, 3) +
                              QStringLiteral("\n") + Text(40024) + QStringLiteral("：") + CellText(row, 4) +
                              QStringLiteral("\n") + Text(40025) + QStringLiteral("：") + CellText(row, 5));
}

void CDlgParameter::FindParam(const QString& text) {
  if (text.isEmpty()) return;
  // Searches only the rows loaded for the current category and level, and stops at the first
  // match. The number matches whole or without its first character: P12 would be found by "p12" or
  // "12", but not by "2". Without a match the focus and the selection stay as they are.
  for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
    const QString number = CellText(row, 0);
    if (number.compare(text, Qt::CaseInsensitive) == 0 || number.mid(1).compare(text, Qt::CaseInsensitive) == 0) {
      m_list->setFocus();
      SelectAndShowRow(row);
      DescribeRow(row);
      return;
    }
  }
}

// ---- editing ----

void CDlgParameter::EditParam() {
  // Whatever asked for it (Enter, a panel key, a double click): values
  // change only while the machine is idle.
  if (m_host.GetRunState() != RunState::Idle) {
    UiSink().ShowStatusMessage(LangStr(kMsgNotIdle), 1, 1);
    return;
  }
  const int row = SelectedRow();
  // Kept for OnEditDone, which returns to this row even if the selection has moved meanwhile.
  m_nEditRow = row;
  if (!CSysParam::IsRowEditable(m_rows, row)) return;
  // The edit dialogs receive only the host and this window, so level and row must be in the
  // globals before one opens. Radio 1, for example, gives level 10.
  g_paramAccessLevel = kLevelOffsets[CheckedLevel()];
  g_paramEditRow = row;
  const QString value = CellText(row, 2);
  // A yes/no parameter is recognised by its displayed text, so the value column must hold exactly
  // these two strings in the current language.
  if (value == Text(kYesTextId) || value == Text(kNoTextId)) {
    CDlgMYesNo dlg(m_host, this);
    dlg.DoModal();
  } else {
    CDlgParamInput dlg(m_host, this);
    dlg.DoModal();
  }
  // Reads the row again after the dialog, so the description shows the value as it now stands in
  // m_rows.
  DescribeRow(SelectedRow());
  m_list->setFocus();
}

void CDlgParameter::OnDoubleClick(int) { EditParam(); }

void CDlgParameter::OnEditDone() {
  m_list->setFocus();
  SelectAndShowRow(m_nEditRow);
  // Shows column 5 alone, without the labelled lines DescribeRow builds.
  m_description->setPlainText(CellText(m_nEditRow, 5));
}

// ---- keys ----

bool CDlgParameter::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  // From here on, returning true swallows the key and false lets the focused control handle it
  // too.
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return CDlgCom::eventFilter(watched, e);
  const auto* k = static_cast<QKeyEvent*>(e);
  const int key = k->key();
  const bool press = type == QEvent::KeyPress;
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  const RunState state = m_host.GetRunState();
  if (state == RunState::AutoRun || state == RunState::AutoRunPaused) {
    // During a run the window has no keys of its own, and Enter neither
    // edits nor closes it.
    return enter && press;
  }
  if (!press && key == Qt::Key_Tab && k->modifiers() == Qt::NoModifier) {
    const int current = GetCurrentCategory();
    // Categories 1 to 7 step to the next one; 8, 9 and no category at all go to 1. Tab therefore
    // cycles through 1 to 8 and leaves the overview without coming back to it.
    ShowCategory(current >= 1 && current < 8 ? current + 1 : 1);
    return false;
  }
  // From whichever control has the focus, Right leads to the list and selects the first row if
  // none is selected.
  if (!press && key == Qt::Key_Right) {
    m_list->setFocus();
    if (SelectedRow() < 0) SelectAndShowRow(0);
    return true;
  }
  // Acts on the release because the list has moved its selection on the press; on the press
  // SelectedRow() would still give the old row.
  if (!press && (key == Qt::Key_Up || key == Qt::Key_Down) && watched == m_list) {
    DescribeRow(SelectedRow());
    return false;
  }
  if (press && enter) {
    // In the find field Enter finds: the row then highlighted is another
    // parameter, and a value typed into its dialog would change that one.
    // A match puts the focus on the list, so a second Enter edits it.
    if (watched == m_findEdit)
      FindParam(m_findEdit->text());
    else
      EditParam();
    // Swallowed even if nothing was found or the row cannot be edited, so Enter does not travel on
    // to the dialog.
    return true;
  }
  return CDlgCom::eventFilter(watched, e);
}

// ---- closing ----

void CDlgParameter::OnOK() { EndWindow(IDOK); }
void CDlgParameter::OnCancel() { EndWindow(IDCANCEL); }

void CDlgParameter::EndWindow(int result) {
  // The exit button, Escape and the close box all end here; the restart
  // question is asked once however the window is closed.
  if (!m_bEnded && m_host.Params().m_bRestartPending) m_host.RequestRestart();
  // A further call still ends the dialog but skips the restart question. Changed values are not
  // written here; that follows in the destructor.
  m_bEnded = true;
  EndDialog(result);
}
