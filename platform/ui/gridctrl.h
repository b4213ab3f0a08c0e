#pragma once
// The grid control over QTableWidget, with the calls the servo tool makes.
// Rows and columns are numbered as the grid kit numbers them: with one fixed
// row, row 0 is the fixed (header) row that stays in place while the data
// rows 1.. scroll. Colours are Windows colour values 0x00BBGGRR.

#include <QTableWidget>

#include <cstdint>
#include <functional>

using COLORREF = std::uint32_t;  // the same alias as the window layer's

struct CCellID {
  int row = -1;
  int col = -1;
  bool IsValid() const { return row >= 0 && col >= 0; }
};

class CGridCtrl : public QTableWidget {
  Q_OBJECT

 public:
  // Default colour; cell draw flags (DrawText's); cell state bits. Members,
  // so that they sit beside the window layer's own names without a clash.
  static constexpr COLORREF CLR_DEFAULT = 0xFF000000;
  static constexpr unsigned DT_LEFT = 0x0000;
  static constexpr unsigned DT_CENTER = 0x0001;
  static constexpr unsigned DT_RIGHT = 0x0002;
  static constexpr unsigned DT_VCENTER = 0x0004;
  static constexpr unsigned DT_BOTTOM = 0x0008;
  static constexpr unsigned DT_WORDBREAK = 0x0010;
  static constexpr unsigned DT_SINGLELINE = 0x0020;
  static constexpr unsigned DT_END_ELLIPSIS = 0x8000;
  static constexpr unsigned GVIS_READONLY = 0x0008;

  explicit CGridCtrl(QWidget* parent = nullptr);

  bool SetRowCount(int rows);
  bool SetColumnCount(int cols);
  int GetRowCount() const;
  int GetColumnCount() const { return columnCount(); }
  // 0 or 1 fixed rows; no fixed columns.
  bool SetFixedRowCount(int rows);
  bool SetFixedColumnCount(int cols) { return cols == 0; }
  int GetFixedRowCount() const { return m_fixedRows; }

  void SetTextColor(COLORREF colour);  // default text colour of every cell
  bool SetRowHeight(int row, int height);
  bool SetColumnWidth(int col, int width);

  bool SetItemText(int row, int col, const QString& text);
  QString GetItemText(int row, int col) const;
  bool SetItemFormat(int row, int col, unsigned drawFlags);
  bool SetItemBkColour(int row, int col, COLORREF colour = CLR_DEFAULT);
  COLORREF GetItemBkColour(int row, int col) const;
  bool SetItemFgColour(int row, int col, COLORREF colour = CLR_DEFAULT);
  COLORREF GetItemFgColour(int row, int col) const;
  bool SetItemState(int row, int col, unsigned state);
  unsigned GetItemState(int row, int col) const;

  // Whole-row selection, and one row at a time.
  void SetListMode(bool on);
  void SetSingleRowSelection(bool on);
  CCellID GetFocusCell() const;
  bool SetFocusCell(int row, int col);
  void Refresh() { viewport()->update(); }

  // The selection changed (the kit's GVN_SELCHANGED to the parent).
  void SetSelChangedHandler(std::function<void()> handler) { m_onSelChanged = std::move(handler); }

  // Opens the editor of a cell, as a double click does.
  bool EditCell(int row, int col);

 protected:
  // Every key press on the grid or its cell editor comes here first; true
  // swallows it.
  virtual bool PreTranslateMessage(QKeyEvent* event);
  // An edit of (row, col) ends with `text`; what this leaves in `text` is
  // stored in the cell.
  virtual void EndEditing(int row, int col, QString& text);

  void keyPressEvent(QKeyEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Delegate;
  friend class Delegate;
  QTableWidgetItem* Cell(int row, int col, bool create);
  const QTableWidgetItem* Cell(int row, int col) const;
  void CommitEdit(int viewRow, int col, QString text, QAbstractItemModel* model, const QModelIndex& index);

  int m_fixedRows = 0;
  int m_rows = 0;
  bool m_ending = false;
  std::function<void()> m_onSelChanged;
};
