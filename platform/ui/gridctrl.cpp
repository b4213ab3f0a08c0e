/*
 * Turns a QTableWidget into a grid addressed by row and column, in which an optional fixed top row
 * counts as row 0 and is really the horizontal header. Grid rows and view rows therefore differ by
 * m_fixedRows; Cell makes that step for the item methods, while the focus, height and edit methods
 * make it themselves. Cell setters create a missing item, getters do not. Keys pass
 * PreTranslateMessage first, both in the grid and in an open editor, and the text of a finished
 * line edit goes from the delegate through CommitEdit and EndEditing before it reaches the model.
 */
#include "platform/ui/gridctrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

namespace {

// COLORREF holds red in the lowest byte: 0x336699 is red 0x99, green 0x66, blue 0x33.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

COLORREF FromQColor(const QColor& c) {
  return static_cast<COLORREF>(c.red()) | (static_cast<COLORREF>(c.green()) << 8) |
         (static_cast<COLORREF>(c.blue()) << 16);
}

}  // namespace

static Qt::Alignment AlignmentOf(unsigned flags) {
  using G = CGridCtrl;
  Qt::Alignment a = (flags & G::DT_CENTER)  ? Qt::AlignHCenter
                    : (flags & G::DT_RIGHT) ? Qt::AlignRight
                                            : Qt::AlignLeft;
  a |= (flags & G::DT_VCENTER) ? Qt::AlignVCenter : (flags & G::DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  return a;
}

// Hands the text of a finished edit to the grid before it is stored.
class CGridCtrl::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(CGridCtrl* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    // An editor that is no line edit stores its value directly, without CommitEdit and EndEditing.
    if (!line) {
      QStyledItemDelegate::setModelData(editor, model, index);
      return;
    }
    m_grid->CommitEdit(index.row(), index.column(), line->text(), model, index);
  }

 private:
  CGridCtrl* m_grid;
};

CGridCtrl::CGridCtrl(QWidget* parent) : QTableWidget(parent) {
  verticalHeader()->hide();
  horizontalHeader()->hide();
  horizontalHeader()->setHighlightSections(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setItemDelegate(new Delegate(this));
  // Fires when the current cell changes, not when only the selection does.
  connect(this, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) {
    if (m_onSelChanged) m_onSelChanged();
  });
}

bool CGridCtrl::SetRowCount(int rows) {
  if (rows < 0) return false;
  m_rows = rows;
  // The grid's count includes the fixed row, the view's count does not: 10 rows with one fixed
  // give 9 in the view.
  setRowCount(std::max(0, rows - m_fixedRows));
  return true;
}

int CGridCtrl::GetRowCount() const { return m_rows; }

bool CGridCtrl::SetColumnCount(int cols) {
  if (cols < 0) return false;
  setColumnCount(cols);
  return true;
}

bool CGridCtrl::SetFixedRowCount(int rows) {
  // One fixed row at most, as the header is a single row. Filled cells keep their view row, so
  // switching the fixed row on or off shifts their grid row by one; set it before filling the
  // grid.
  if (rows < 0 || rows > 1) return false;
  m_fixedRows = rows;
  horizontalHeader()->setVisible(rows == 1);
  setRowCount(std::max(0, m_rows - m_fixedRows));
  return true;
}

void CGridCtrl::SetTextColor(COLORREF colour) {
  QPalette p = palette();
  p.setColor(QPalette::Text, ToQColor(colour));
  setPalette(p);
}

bool CGridCtrl::SetRowHeight(int row, int height) {
  if (row < 0 || row >= m_rows || height < 0) return false;
  if (row < m_fixedRows)
    horizontalHeader()->setFixedHeight(height);
  else
    setRowHeight(row - m_fixedRows, height);
  return true;
}

bool CGridCtrl::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= columnCount() || width < 0) return false;
  setColumnWidth(col, width);
  return true;
}

// Finds the item behind a grid position: with one fixed row, row 0 is a header item and row 3 is
// view row 2. Returns null outside the grid, and for a cell without an item unless create is set.
// The table owns the items created here.
QTableWidgetItem* CGridCtrl::Cell(int row, int col, bool create) {
  if (row < 0 || row >= m_rows || col < 0 || col >= columnCount()) return nullptr;
  if (row < m_fixedRows) {
    QTableWidgetItem* h = horizontalHeaderItem(col);
    if (!h && create) {
      h = new QTableWidgetItem;
      setHorizontalHeaderItem(col, h);
    }
    return h;
  }
  QTableWidgetItem* it = item(row - m_fixedRows, col);
  if (!it && create) {
    it = new QTableWidgetItem;
    setItem(row - m_fixedRows, col, it);
  }
  return it;
}

const QTableWidgetItem* CGridCtrl::Cell(int row, int col) const {
  return const_cast<CGridCtrl*>(this)->Cell(row, col, false);
}

bool CGridCtrl::SetItemText(int row, int col, const QString& text) {
  QTableWidgetItem* it = Cell(row, col, true);
  if (!it) return false;
  it->setText(text);
  return true;
}

QString CGridCtrl::GetItemText(int row, int col) const {
  const QTableWidgetItem* it = Cell(row, col);
  return it ? it->text() : QString();
}

bool CGridCtrl::SetItemFormat(int row, int col, unsigned drawFlags) {
  QTableWidgetItem* it = Cell(row, col, true);
  if (!it) return false;
  it->setTextAlignment(AlignmentOf(drawFlags));
  return true;
}

bool CGridCtrl::SetItemBkColour(int row, int col, COLORREF colour) {
  QTableWidgetItem* it = Cell(row, col, true);
  if (!it) return false;
  // Clearing the role lets the cell follow the grid's palette again.
  if (colour == CLR_DEFAULT)
    it->setData(Qt::BackgroundRole, QVariant());
  else
    it->setBackground(ToQColor(colour));
  return true;
}

COLORREF CGridCtrl::GetItemBkColour(int row, int col) const {
  const QTableWidgetItem* it = Cell(row, col);
  // Without this test a cell with no colour of its own would read as black, the colour of a
  // default brush.
  if (!it || !it->data(Qt::BackgroundRole).isValid()) return CLR_DEFAULT;
  return FromQColor(it->background().color());
}

bool CGridCtrl::SetItemFgColour(int row, int col, COLORREF colour) {
  QTableWidgetItem* it = Cell(row, col, true);
  if (!it) return false;
  if (colour == CLR_DEFAULT)
    it->setData(Qt::ForegroundRole, QVariant());
  else
    it->setForeground(ToQColor(colour));
  return true;
}

COLORREF CGridCtrl::GetItemFgColour(int row, int col) const {
  const QTableWidgetItem* it = Cell(row, col);
  if (!it || !it->data(Qt::ForegroundRole).isValid()) return CLR_DEFAULT;
  return FromQColor(it->foreground().color());
}

bool CGridCtrl::SetItemState(int row, int col, unsigned state) {
  QTableWidgetItem* it = Cell(row, col, true);
  if (!it) return false;
  Qt::ItemFlags f = it->flags();
  // Only GVIS_READONLY is looked at; a state without it makes the cell editable again.
  it->setFlags((state & GVIS_READONLY) ? (f & ~Qt::ItemIsEditable) : (f | Qt::ItemIsEditable));
  return true;
}

unsigned CGridCtrl::GetItemState(int row, int col) const {
  const QTableWidgetItem* it = Cell(row, col);
  // Fixed cells are never edited in place.
  if (!it || row < m_fixedRows) return GVIS_READONLY;
  return (it->flags() & Qt::ItemIsEditable) ? 0 : GVIS_READONLY;
}

void CGridCtrl::SetListMode(bool on) {
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void CGridCtrl::SetSingleRowSelection(bool on) {
  setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

CCellID CGridCtrl::GetFocusCell() const {
  if (currentRow() < 0 || currentColumn() < 0) return {};
  return {currentRow() + m_fixedRows, currentColumn()};
}

bool CGridCtrl::SetFocusCell(int row, int col) {
  if (row < m_fixedRows || row >= m_rows || col < 0 || col >= columnCount()) return false;
  setCurrentCell(row - m_fixedRows, col);
  return true;
}

bool CGridCtrl::EditCell(int row, int col) {
  // Does not create an item, so a cell that was never filled is refused.
  QTableWidgetItem* it = Cell(row, col, false);
  if (!it || row < m_fixedRows || !(it->flags() & Qt::ItemIsEditable)) return false;
  setCurrentCell(row - m_fixedRows, col);
  editItem(it);
  return true;
}

bool CGridCtrl::PreTranslateMessage(QKeyEvent*) { return false; }

void CGridCtrl::EndEditing(int, int, QString&) {}

void CGridCtrl::keyPressEvent(QKeyEvent* event) {
  if (PreTranslateMessage(event)) {
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

bool CGridCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // Qt opens editors through this method for double click, keys and editItem alike, so each new
  // editor gets the filter.
  if (!QTableWidget::edit(index, trigger, event)) return false;
  // Installed last, the filter sees the editor's keys before the view's
  // own editor handling does.
  if (QWidget* editor = indexWidget(index)) {
    editor->removeEventFilter(this);
    editor->installEventFilter(this);
  }
  return true;
}

bool CGridCtrl::eventFilter(QObject* watched, QEvent* event) {
  // The grid's own keys are left to keyPressEvent, which asks PreTranslateMessage itself.
  // Returning true keeps the key from the editor.
  if (event->type() == QEvent::KeyPress && watched != this && PreTranslateMessage(static_cast<QKeyEvent*>(event)))
    return true;
  return QTableWidget::eventFilter(watched, event);
}

void CGridCtrl::CommitEdit(int viewRow, int col, QString text, QAbstractItemModel* model, const QModelIndex& index) {
  // While the receiver works (it may show a message box, which takes the
  // focus from the editor) a second commit of the same edit is dropped.
  if (m_ending) return;
  // Follows the cell if the receiver inserts or removes rows; it turns invalid when the cell
  // itself is removed, and then nothing is stored.
  QPersistentModelIndex keep(index);
  m_ending = true;
  // EndEditing gets the grid row and may change the text, which is this method's own copy; the
  // changed text is what goes to the model.
  EndEditing(viewRow + m_fixedRows, col, text);
  m_ending = false;
  if (keep.isValid()) model->setData(keep, text, Qt::EditRole);
}
