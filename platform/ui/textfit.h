#pragma once
// Texts that fit their controls in every language. The screens are laid out
// by pixel for the panel's 1024 x 768 screen, and a caption that fits in
// Chinese may be twice as long in Russian or Vietnamese: rather than lose
// its end, such a text is drawn in its control's font made smaller a pixel
// at a time until it fits. One rule serves every text:
//  - the standard controls (labels, push buttons, radio buttons, check
//    boxes, group box titles) are fitted before each paint by UiApplication
//    (FitControlFont), from the font the screens gave them, so a text set at
//    any time fits and a shorter text gets the full font back;
//  - texts a window draws itself go through DrawFittedText (gdi.h).

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

#include "platform/ui/wintypes.h"

class QPainter;
class QWidget;

namespace plat {

// The smallest pixel height a text is made smaller to: on the panel's
// 12-inch 1024 x 768 screen 10 pixels are about 2 mm, still read from an
// arm's length on a shop floor (8 pixels, 1.5 mm, and the accents of
// Vietnamese run together). A text that needs less than this is shortened
// or given more room by its screen, not drawn smaller.
inline constexpr int kSmallestFitPixels = 10;

// The size a text takes in a font, with the Qt text flags it is drawn with
// (Qt::TextShowMnemonic, Qt::TextExpandTabs, Qt::TextSingleLine); with
// Qt::TextWordWrap it is wrapped at `wrapWidth`. Each "\n" starts a line.
QSize TextExtent(const QFont& font, const QString& text, int flags, int wrapWidth = 0);
// True when the text fits the room: no wider than its width and, when the
// room has a height, no taller than it.
bool TextFits(const QFont& font, const QString& text, const QSize& room, int flags = 0);
// `font` made a pixel smaller at a time, down to kSmallestFitPixels, until
// the text fits `room` (TextFits); the font itself when it already fits.
QFont FitFont(QFont font, const QString& text, const QSize& room, int flags = 0);

// The text a standard control shows, the room it gives it and the text
// flags it draws it with; false for other widgets and for controls that
// draw their caption themselves (MarkOwnerDrawnText).
struct ControlText {
  QString text;
  QSize room;
  int flags = 0;
};
bool GetControlText(const QWidget* w, ControlText* out);
// Fits the control's font to its text (GetControlText), starting from the
// font the screen gave it: the font set on it since the last fit, or the
// one it inherits from its parent.
void FitControlFont(QWidget* w);
// A control that draws its caption itself (with DrawFittedText) and is left
// alone by FitControlFont.
void MarkOwnerDrawnText(QWidget* w);
bool IsOwnerDrawnText(const QWidget* w);

// For tests: every text that DrawText draws while an observer is set, with
// its rectangle, format and the font it is drawn in.
struct DrawnText {
  QString text;
  QRect rect;
  UINT format;
  QFont font;
};
void SetDrawnTextObserver(std::function<void(const DrawnText&)> observer);
void NotifyDrawnText(const DrawnText& drawn);

}  // namespace plat
