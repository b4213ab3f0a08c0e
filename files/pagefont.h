#pragma once
// The fonts of the program-file page and the U-disk page.

#include <QFont>

class QPushButton;

// The pages' font at a pixel height (bold in Vietnamese).
QFont PageFont(int height);
// The pages' 19-pixel button font, smaller where a language's caption is
// longer than the button (each line of a caption on two lines).
void FitButtonFont(QPushButton* b);
