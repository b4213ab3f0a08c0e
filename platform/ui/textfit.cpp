/*
 * Measures texts against the room they have and shrinks fonts until they fit. For a standard
 * control, GetControlText supplies text, room and flags, FitFont picks the size, and
 * FitControlFont applies it. What was applied, and from which font, is kept in dynamic properties
 * on the widget, so a later fit starts from the original font and not from the shrunken one.
 */
#include "platform/ui/textfit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariant>
#include <algorithm>
#include <utility>

namespace plat {

namespace {

std::function<void(const DrawnText&)>& Observer() {
  static std::function<void(const DrawnText&)> observer;
  return observer;
}

// The properties FitControlFont keeps on a control it has made smaller:
// the font it set, the font it started from, and whether that font was
// the parent's.
constexpr char kFittedFont[] = "plat.fittedFont";
constexpr char kBaseFont[] = "plat.fitBaseFont";
constexpr char kBaseInherited[] = "plat.fitBaseInherited";
constexpr char kOwnerDrawn[] = "plat.ownerDrawnText";

// A font sized in points reports a pixel size of -1, so QFontInfo supplies the resolved height.
int PixelHeight(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize(); }

QSize ButtonRoom(const QAbstractButton* b, QStyle::SubElement element) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  return b->style()->subElementRect(element, &opt, b).size();
}

}  // namespace

QSize TextExtent(const QFont& font, const QString& text, int flags, int wrapWidth) {
  const QFontMetrics fm(font);
  // The huge height leaves the wrapped text free to grow downwards, so its true height is
  // measured.
  if (flags & Qt::TextWordWrap)
    return fm.boundingRect(QRect(0, 0, std::max(wrapWidth, 1), 1 << 20), flags, text).size();
  return fm.size(flags, text);
}

bool TextFits(const QFont& font, const QString& text, const QSize& room, int flags) {
  const QSize need = TextExtent(font, text, flags, room.width());
  return need.width() <= room.width() && (room.height() <= 0 || need.height() <= room.height());
}

QFont FitFont(QFont font, const QString& text, const QSize& room, int flags) {
  if (text.isEmpty() || room.width() <= 0) return font;
  // A 12 pixel font is tried at 12 and 11, then returned at 10 unmeasured, so the result may still
  // not fit. A font already at 10 or less stays as it is.
  for (int px = PixelHeight(font); px > kSmallestFitPixels && !TextFits(font, text, room, flags);)
    font.setPixelSize(--px);
  return font;
}

bool GetControlText(const QWidget* w, ControlText* out) {
  if (IsOwnerDrawnText(w)) return false;
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->text().isEmpty() || l->textFormat() == Qt::RichText) return false;
    const int margin = l->margin();
    const int indent = std::max(l->indent(), 0);
    // A 100 x 20 contents area with margin 2 and indent 4 leaves 92 x 16. A negative indent counts
    // as 0.
    QSize room = l->contentsRect().size() - QSize(2 * margin + indent, 2 * margin);
    *out = {l->text(), room, l->wordWrap() ? int(Qt::TextWordWrap) : 0};
    return true;
  }
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
    if (b->text().isEmpty()) return false;
    QSize room;
    if (qobject_cast<const QRadioButton*>(b))
      room = ButtonRoom(b, QStyle::SE_RadioButtonContents);
    else if (qobject_cast<const QCheckBox*>(b))
      room = ButtonRoom(b, QStyle::SE_CheckBoxContents);
    else if (qobject_cast<const QPushButton*>(b))
      room = ButtonRoom(b, QStyle::SE_PushButtonContents);
    else
      return false;
    *out = {b->text(), room, Qt::TextShowMnemonic};
    return true;
  }
  // Room height 0 makes TextFits check the width alone.
  if (auto* g = qobject_cast<const QGroupBox*>(w)) {
    if (g->title().isEmpty()) return false;
    // The title sits on the frame's top edge, clear of the frame's corners.
    *out = {g->title(), QSize(g->width() - 16, 0), Qt::TextShowMnemonic};
    return true;
  }
  return false;
}

void FitControlFont(QWidget* w) {
  ControlText t;
  // A control whose text became empty keeps its present font and properties until it has a text
  // again.
  if (!GetControlText(w, &t)) return;
  const QVariant fitted = w->property(kFittedFont);
  bool inherited = !w->testAttribute(Qt::WA_SetFont);
  QFont base = w->font();
  // An unchanged fitted font means the current font is our own work, so the base comes from the
  // properties. Any other font was set since and becomes the new base.
  if (fitted.isValid() && fitted.value<QFont>() == w->font()) {
    inherited = w->property(kBaseInherited).toBool();
    // An inherited base is read from the parent again, so a change of the parent's font carries
    // through.
    base = inherited && w->parentWidget() ? w->parentWidget()->font() : w->property(kBaseFont).value<QFont>();
  }
  const QFont font = FitFont(base, t.text, t.room, t.flags);
  if (font == base) {
    if (!fitted.isValid()) return;
    // The text fits in the screen's own font again.
    w->setProperty(kFittedFont, QVariant());
    w->setProperty(kBaseFont, QVariant());
    // An empty QFont clears the widget's own font, so it follows its parent again.
    w->setFont(inherited ? QFont() : base);
    return;
  }
  // Fitting runs before each paint; returning here avoids setting the same font over and over.
  if (fitted.isValid() && fitted.value<QFont>() == font && w->font() == font) return;
  w->setProperty(kBaseFont, base);
  w->setProperty(kBaseInherited, inherited);
  w->setFont(font);
  // Stores what the widget reports, because setFont may fill in attributes from the inherited font
  // and the next fit compares against w->font().
  w->setProperty(kFittedFont, w->font());
}

void MarkOwnerDrawnText(QWidget* w) { w->setProperty(kOwnerDrawn, true); }

bool IsOwnerDrawnText(const QWidget* w) { return w->property(kOwnerDrawn).toBool(); }

// An empty function ends the observation.
void SetDrawnTextObserver(std::function<void(const DrawnText&)> observer) { Observer() = std::move(observer); }

void NotifyDrawnText(const DrawnText& drawn) {
  if (Observer()) Observer()(drawn);
}

}  // namespace plat
