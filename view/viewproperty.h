#pragma once
// The colour dialog of the toolpath view (dialog 252): one swatch for each
// of the background, path and text-and-axes colours; a click on a swatch
// opens the palette (dialog 253) with 15 colours and the platform's colour
// dialog. OK redraws the view in the new colours and writes
// "ViewColor.ini"; Cancel restores the colours the dialog started with.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>

#include "platform/ui/dialog.h"

class CTrackView;
class QLabel;
class QPushButton;

// The colour the open palette edits: 0 none, 1 background, 2 path, 3 text
// and axes; and whether the palette has set a colour and closed itself.
extern int g_colorSlot;
extern unsigned char g_colorPicked;

// The palette popup.
class CColorBox : public QWidget {
 public:
  static constexpr int kCells = 15;
  static const std::array<COLORREF, kCells> kPalette;

  explicit CColorBox(QWidget* owner);
  int CurrentCell() const { return m_currentCell; }
  QRect CellRect(int cell) const;
  QPushButton* OtherButton() const { return m_other; }

  void OnLButtonDown(const QPoint& point);
  void OnOther();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void Picked(COLORREF color);

  COLORREF m_current = 0;
  int m_currentCell = 0;
  QPushButton* m_other;
};

class CViewProperty : public plat::CDialog {
 public:
  // The view is redrawn by OK (none in tests that only look at the colours).
  explicit CViewProperty(CTrackView* view = nullptr);
  ~CViewProperty() override;

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;
  void OnLButtonDown(UINT flags, const QPoint& point) override;
  void OnLButtonUp(UINT flags, const QPoint& point) override;

  // Swatch rectangles in client coordinates (below the caption), slot 1..3.
  static QRect SwatchRect(int slot);
  // Window position of a client point.
  QPoint ClientToWindow(const QPoint& p) const { return p + QPoint(0, CaptionHeight()); }
  CColorBox* Palette() const { return m_palette; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* CancelButton() const { return m_cancel; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void CreatePalette();
  void DrawSwatches(QPainter& dc);
  void HandleSwatchClick(const QPoint& client);
  void TakePick(bool* used);

  CTrackView* m_view;
  bool m_pressed = false;
  COLORREF m_saved[3] = {0, 0, 0};
  QPointer<CColorBox> m_palette;
  QLabel* m_labels[3];
  QPushButton* m_ok;
  QPushButton* m_cancel;
};
