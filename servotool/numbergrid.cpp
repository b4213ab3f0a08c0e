/*
 * Turns Qt key events into Windows virtual-key codes, so that the key filter of the page logic can
 * decide by those codes, and lays out the pages' table. A key press runs through VirtualKeyOf,
 * then the exchange of the minus on signed rows, then IsGridKeySwallowed. A finished edit goes to
 * the page's handler, if one is set.
 */
#include "servotool/numbergrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

#include "servotool/pagelogic.h"

namespace {
constexpr unsigned kVkPadMinus = 0x6D;
constexpr unsigned kVkMainMinus = 0xBD;
}  // namespace

// The numeric pad is settled first, because Qt gives both blocks the same key values and tells
// them apart by the modifier: a 5 is 0x65 on the pad and 0x35 on the main keyboard. Pad keys
// without a case of their own, such as Enter, go on to the common switch.
unsigned CMyGridCtrl::VirtualKeyOf(const QKeyEvent* event) {
  const int key = event->key();
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return (keypad ? 0x60 : 0x30) + (key - Qt::Key_0);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x41 + (key - Qt::Key_A);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  if (keypad) {
    switch (key) {
      case Qt::Key_Asterisk: return 0x6A;
      case Qt::Key_Plus: return 0x6B;
      case Qt::Key_Minus: return 0x6D;
      case Qt::Key_Period:
      case Qt::Key_Comma: return 0x6E;
      case Qt::Key_Slash: return 0x6F;
      default: break;
    }
  }
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Select: return 0x29;
    case Qt::Key_Printer: return 0x2A;
    case Qt::Key_Execute: return 0x2B;
    case Qt::Key_Print:
    case Qt::Key_SysReq: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Help: return 0x2F;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Semicolon: return 0xBA;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Slash: return 0xBF;
    case Qt::Key_QuoteLeft: return 0xC0;
    case Qt::Key_BracketLeft: return 0xDB;
    case Qt::Key_Backslash: return 0xDC;
    case Qt::Key_BracketRight: return 0xDD;
    case Qt::Key_Apostrophe: return 0xDE;
    default: break;
  }
  // Keys of other layouts that type a character ('é', '§', ...) sit among
  // the punctuation keys there.
  return event->text().isEmpty() || !event->text().at(0).isPrint() ? 0 : 0xDE;
}

// Rows and heights are set before the width is measured, since the length of the vertical header
// decides whether a scroll bar takes room.
void CMyGridCtrl::SetUpTable(int rows, int cols, int margin) {
  SetRowCount(rows);
  SetColumnCount(cols);
  SetFixedRowCount(1);
  SetFixedColumnCount(0);
  SetTextColor(0x000000);
  SetRowHeight(0, 25);
  // The columns share the width the rows leave: once the rows need the
  // vertical scroll bar, columns cut from the whole window would overflow
  // and bring a horizontal bar that hides the last row.
  int room = width() - 2 * frameWidth();
  if (25 + verticalHeader()->length() > height() - 2 * frameWidth())
    room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // Whole-pixel division: 400 pixels of room, 4 columns and a margin of 5 give 95 each.
  for (int c = 0; c < cols; ++c) SetColumnWidth(c, room / cols - margin);
}

bool CMyGridCtrl::PreTranslateMessage(QKeyEvent* event) {
  unsigned vk = VirtualKeyOf(event);
  // The filter swallows 0xBD but passes 0x6D, so the exchange has to come before it. The query is
  // tested first, as calling an empty std::function throws.
  if (vk == kVkMainMinus && m_signedRow && m_signedRow(GetFocusCell().row)) vk = kVkPadMinus;
  return IsGridKeySwallowed(vk, event->modifiers() & Qt::ShiftModifier);
}

void CMyGridCtrl::EndEditing(int row, int col, QString& text) {
  // The text goes by reference, so the handler's changes reach the caller.
  if (m_onCellEdited) m_onCellEdited(row, col, text);
}
