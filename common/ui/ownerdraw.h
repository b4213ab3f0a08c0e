#pragma once
// Controls that draw themselves, so that they look the same on every panel:
// bitmap buttons with a caption, tab controls with coloured tabs, the
// parameter list with its section banners, a small caption window and the
// click hook of the program text page. UI thread only.

#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/ui/wintypes.h"

// ---- Bitmap buttons ----

// A button drawn from a horizontal strip of equal frames (bitmap resource):
// state 0 shows frame 0, state 1 (pressed or selected) frame 1, state 2
// (disabled look) the last frame with grey text; other states draw no frame,
// only the caption over what lies beneath. The caption is the button's text
// (setText), drawn in the caption colour and font:
//   text alignment 1: centred at the top of the box (width - dx, height - dy)
//                     to the lower-right corner (SetTextOffset gives dx, dy);
//                     without an offset the box is empty and no text shows;
//   2: left, 4 pixels in; 3: right, 4 pixels in; other: centred;
// always from the top of the box, "\n" starting a new line.
// Until LoadBitmapStrip it is an ordinary button. The hand cursor shows over it.
class CHoverButton : public QPushButton {
 public:
  explicit CHoverButton(QWidget* parent = nullptr);

  // Makes the button draw itself from the strip with a "Times New Roman"
  // caption font of that height and weight. The button keeps its size; the
  // strip's frames are stretched over it. A frame count below 1 counts as 1.
  bool LoadBitmapStrip(std::uint16_t bitmapId, int fontHeight, int fontWeight, int frameCount, int textAlign);
  // Stores the caption colour and a caption text; the text drawn is always
  // the button's own text (setText).
  void SetCaption(COLORREF color, const QString& text);
  bool SetTextOffset(int dx, int dy);
  // Stores the state and repaints.
  void SetState(int state);
  // True when the state is not 0.
  bool GetState() const { return m_state != 0; }
  int State() const { return m_state; }
  bool IsOwnerDraw() const { return m_ownerDraw; }
  COLORREF CaptionColor() const { return m_captionColor; }
  const QFont& CaptionFont() const { return m_captionFont; }

 protected:
  virtual void DrawItem(QPainter& dc);
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_width = 0;
  int m_height = 0;
  QImage m_strip;
  QString m_caption;
  COLORREF m_captionColor = 0;
  QFont m_captionFont;
  int m_dx = 0;
  int m_dy = 0;
  int m_frameCount = 1;
  int m_state = 0;
  int m_textAlign = 0;
  bool m_ownerDraw = false;
};

// A bitmap button that shows state 1 while the left button holds it down and
// state 0 after the release (press feedback, on at construction). It keeps
// the ordinary cursor.
class CPressButton : public CHoverButton {
 public:
  explicit CPressButton(QWidget* parent = nullptr);
  void EnablePressFeedback(bool on) { m_pressFeedback = on; }
  bool PressFeedback() const { return m_pressFeedback; }

 protected:
  bool event(QEvent* e) override;

 private:
  bool m_pressFeedback = true;
};

// ---- Tab controls ----

// A tab control: a row of tabs at the top over a body in which the owner
// places its pages (as children). The band of the top 22 pixels is filled
// with the body colour. With the owner-draw style each tab is drawn by
// DrawItem. selectionChanged(index) tells of a selection by the operator
// (click, or Left / Right with the focus).
class CColorTabBase : public QWidget {
  Q_OBJECT

 public:
  explicit CColorTabBase(QWidget* parent = nullptr, int ownerDraw = 0);

  void SetBkColor(COLORREF color);
  COLORREF BkColor() const { return m_bkColor; }
  // Stores the flag; with a non-zero flag the tabs are drawn by DrawItem.
  bool SetOwnerDraw(int flag);
  bool IsOwnerDrawStyle() const { return m_ownerDrawStyle; }

  int InsertItem(int index, const QString& text);
  // Removes every tab; no tab is selected afterwards.
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  QString GetItemText(int index) const;
  void SetItemText(int index, const QString& text);
  int GetCurSel() const { return m_curSel; }
  // Selects a tab (no selectionChanged); returns the previous selection, -1
  // for an index out of range.
  int SetCurSel(int index);
  QRect GetItemRect(int index) const;
  // Tabs of a fixed size; a width of 0 sizes each tab to its text.
  void SetItemSize(const QSize& size);

 signals:
  void selectionChanged(int index);

 protected:
  virtual void DrawItem(QPainter& dc, int index, const QRect& rect, bool selected);
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void SelectByOperator(int index);

  COLORREF m_bkColor;
  int m_ownerDrawFlag;
  bool m_ownerDrawStyle = false;
  QStringList m_items;
  int m_curSel = -1;
  QSize m_itemSize{0, 20};
};

// The tabs drawn in colour: the selected tab (255, 208, 76), the others in the
// button-highlight colour, the text centred at the top of the tab, clipped to
// it.
class CColorTabCtrl : public CColorTabBase {
  Q_OBJECT

 public:
  explicit CColorTabCtrl(QWidget* parent = nullptr) : CColorTabBase(parent, 0) {}

 protected:
  void DrawItem(QPainter& dc, int index, const QRect& rect, bool selected) override;
};

// ---- The parameter list ----

// A report list with whole-row selection whose marked rows are section
// banners: a banner covers its marked row and the row after it and shows the
// marked row's text of the highlight column on bitmap 288. Up and Down skip
// the banners. Unused marked-row entries hold 0, so rows 0 and 1 are always a
// banner (the lists that use it start with one).
class CCCList : public QTableWidget {
 public:
  static constexpr int kMarkedRows = 50;
  static constexpr int kBannerBitmap = 288;
  // Room kept free at the right end of every cell.
  static constexpr int kCellGap = 4;

  explicit CCCList(QWidget* parent = nullptr);

  void SetHighlightColumn(int column) { m_highlightColumn = column; }
  // Columns drawn per row.
  void SetColumnCount(int count) { m_columnCount = count; }
  // Draws the row's icon (column 0's) at the left; the x offset moves banners
  // to the left.
  void SetImageDraw(bool flag, int xOffset);
  // The marked rows (entries not in use hold 0).
  void SetMarkedRows(const int* rows, int count);
  const int* MarkedRows() const { return m_markedRows; }
  bool IsMarkedRow(int row) const;
  // The selection mark: the current row, -1 without one.
  int GetSelectionMark() const { return currentRow(); }
  // The headings' fonts fitted to their columns (done before each paint of
  // the header).
  void FitHeaderFonts();

 protected:
  virtual void DrawItem(QPainter& dc, int row, bool selected);
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void DrawBanner(QPainter& dc, int markedRow);
  void SelectRow(int row);

  int m_markedRows[kMarkedRows] = {};
  int m_columnCount = 0;
  int m_imageXOffset = 0;
  int m_highlightColumn = 0;
  bool m_drawImages = false;
  QFont m_bannerFont;
};

// ---- Caption window ----

// Draws a caption box: when the caption is not empty, a rectangle over the
// client area in the painter's pen and brush, and the caption centred
// horizontally in the client area narrowed by 5 pixels on each side, from
// the top, "\n" starting a line; in a bold 16-pixel "MS Sans Serif" when
// `bold`, else in the painter's font. Shared by the caption windows.
void DrawCaptionBox(QPainter& dc, const QRect& client, const QString& caption, bool bold);

// A small child window that shows a caption in a box.
class CCaptionWnd : public QWidget {
 public:
  explicit CCaptionWnd(QWidget* parent = nullptr) : QWidget(parent) {}
  // Stores the caption, drawn at the next paint.
  void SetCaption(const QString& text);
  const QString& Caption() const { return m_caption; }
  void SetBold(bool bold) { m_bold = bold; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_caption;
  bool m_bold = false;
};

// ---- Click hook ----

// Hooks an edit control: every left-button release in it runs `onRelease`
// (the program text page scrolls back to the current line), then the edit's
// own handling.
class CClickWnd : public QObject {
 public:
  void SubclassWindow(QWidget* edit, std::function<void()> onRelease);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::function<void()> m_onRelease;
};
