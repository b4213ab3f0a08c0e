#pragma once
// The fonts of the program-file page and the U-disk page.

#include <QFont>

// The pages' font at a pixel height (bold in Vietnamese).
QFont PageFont(int height);
// The pages' buttons take PageFont(19); a caption longer than its button
// gets it smaller (platform/ui/textfit.h).
