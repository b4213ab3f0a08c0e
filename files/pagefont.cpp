/*
 * Builds the pages' font, bold when g_language is 2.
 */
#include "files/pagefont.h"

#include "common/langstr.h"

QFont PageFont(int height) {
  QFont f(QStringLiteral("WenQuanYi Micro Hei"));
  f.setPixelSize(height);
  f.setBold(g_language == 2);
  return f;
}
