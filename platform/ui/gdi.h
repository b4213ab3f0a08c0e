#pragma once
// Drawing helpers: the drawing calls the screens make, over QPainter.
// Memory device contexts are QImages; bitmaps come from resources.h.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/ui/wintypes.h"

class QPainter;
class QImage;
class QFontMetrics;

namespace plat {

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// ---- Fonts ----
// The faces the screens name map onto installed faces that cover Simplified
// and Traditional Chinese, Vietnamese and Russian: "MS Sans Serif" (and other
// sans faces) onto WenQuanYi Micro Hei and DejaVu Sans, "Times New Roman"
// onto Liberation Serif (same metrics) with DejaVu Serif and WenQuanYi Micro
// Hei for the letters it lacks.
QStringList FontFamiliesFor(const QString& face);
// Registers the mapping with Qt, so that a QFont naming the face finds it
// too. UiApplication does this at start.
void InstallFontFaces();
// A font as the screens ask for it: height > 0 is the cell height (ascent +
// descent) in pixels, height < 0 the character height, 0 a default size;
// weight 0..1000 (400 normal, 700 bold). Needs the application object.
QFont CreateFont(int height, int weight, const QString& face);
// The controls' default font (the dialogs' template font).
QFont DefaultDialogFont();

// ---- Text ----
// Draws text in a rectangle with the DT_ flags (wintypes.h):
//  - DT_LEFT / DT_CENTER / DT_RIGHT place each line horizontally;
//  - DT_SINGLELINE draws one line (line breaks do not break it); only then do
//    DT_VCENTER and DT_BOTTOM place it vertically. Without DT_SINGLELINE the
//    text always starts at the top of the rectangle and "\n" starts a line;
//  - DT_WORDBREAK wraps multi-line text at the rectangle's width;
//  - "&x" underlines x and "&&" gives "&" unless DT_NOPREFIX;
//  - DT_EXPANDTABS expands tabs; the text is clipped to the rectangle unless
//    DT_NOCLIP.
// Uses the painter's font and pen colour; the background stays as it is.
// Returns the height of the text.
int DrawText(QPainter& dc, const QString& text, const QRect& rect, UINT format);
// DrawText in the painter's font made a pixel smaller at a time where the
// text would not fit the rectangle (textfit.h); the painter keeps its font.
int DrawFittedText(QPainter& dc, const QString& text, const QRect& rect, UINT format);
// The rectangle the text needs (DT_CALCRECT): single-line and unwrapped text
// gets its own width, wrapped text keeps the rectangle's width.
QRect CalcTextRect(const QFontMetrics& fm, const QString& text, const QRect& rect, UINT format);

// The text with line breaks put in so that no line is wider than `width` in
// that font: lines break between words, and a word longer than the width
// breaks where it must. Existing "\n" are kept. For labels that must show
// every character of a message (file names, long words) whatever the
// language.
QString WrapText(const QFont& font, const QString& text, int width);

// ---- Shapes ----
void FillSolidRect(QPainter& dc, const QRect& rect, COLORREF color);
// One-pixel frame: top and left edges in topLeft, bottom and right edges in
// bottomRight.
void Draw3dRect(QPainter& dc, const QRect& rect, COLORREF topLeft, COLORREF bottomRight);
// Dotted focus frame, drawn by inverting every other pixel of the border
// (drawing it twice removes it).
void DrawFocusRect(QPainter& dc, const QRect& rect);
// Stretches the part `src` of a bitmap (all of it when empty) over `dest`.
void StretchBitmap(QPainter& dc, const QRect& dest, const QImage& bitmap, const QRect& src = QRect());

// A focus frame on the screen, above every window (the feedback of a window
// drag): shown at a screen rectangle, hidden again, input passes through.
class ScreenFrame : public QWidget {
 public:
  ScreenFrame();
  void ShowAt(const QRect& screenRect);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace plat
