#include "screens/barlayout.h"

#include <QFontMetrics>

namespace screen {

int GotoBarLeft(int language) {
  if (language == 1) return 600;
  return (language == 2 || language == 4) ? 700 : 480;
}

QFont FitFont(QFont font, const QString& text, int width) {
  if (width <= 0 || text.isEmpty()) return font;
  int px = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
  while (px > 8 && QFontMetrics(font).horizontalAdvance(text) > width) {
    --px;
    font.setPixelSize(px);
  }
  return font;
}

}  // namespace screen
