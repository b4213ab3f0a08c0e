#include "files/pagefont.h"

#include <QFontMetrics>
#include <QPushButton>
#include <algorithm>

#include "common/langstr.h"

QFont PageFont(int height) {
  QFont f(QStringLiteral("WenQuanYi Micro Hei"));
  f.setPixelSize(height);
  f.setBold(g_language == 2);
  return f;
}

void FitButtonFont(QPushButton* b) {
  QFont font = PageFont(19);
  auto widest = [&] {
    int w = 0;
    for (const QString& line : b->text().split('\n')) w = std::max(w, QFontMetrics(font).horizontalAdvance(line));
    return w;
  };
  while (font.pixelSize() > 13 && widest() > b->width() - 8) font.setPixelSize(font.pixelSize() - 1);
  b->setFont(font);
}
