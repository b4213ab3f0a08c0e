#pragma once
// The grid of the servo tool's pages: it keeps the keyboard to what a whole
// number needs and reports every finished cell edit to its page, which may
// change the text before the cell stores it.

#include <functional>

#include "platform/ui/gridctrl.h"

class CMyGridCtrl : public CGridCtrl {
 public:
  using CellEditHandler = std::function<void(int row, int col, QString& text)>;

  explicit CMyGridCtrl(QWidget* parent = nullptr) : CGridCtrl(parent) {}
  // The pages' table: `rows` rows with the fixed header row 0 of 25 pixels,
  // black text, `cols` columns each (grid width ÷ cols) − margin wide.
  void SetUpTable(int rows, int cols, int margin);
  // The page's handler of the cell-edit message.
  void SetCellEditHandler(CellEditHandler handler) { m_onCellEdited = std::move(handler); }
  // Whether a row takes negative values: there the main keyboard's minus
  // types a minus as the numeric pad's does (a keyboard without a pad could
  // not type a negative value otherwise).
  void SetSignedRowQuery(std::function<bool(int row)> query) { m_signedRow = std::move(query); }

  // The Windows virtual-key code of a key event (0 when it has none); keys
  // that type a character without one count as punctuation.
  static unsigned VirtualKeyOf(const QKeyEvent* event);

 protected:
  bool PreTranslateMessage(QKeyEvent* event) override;
  void EndEditing(int row, int col, QString& text) override;

 private:
  CellEditHandler m_onCellEdited;
  std::function<bool(int row)> m_signedRow;
};
