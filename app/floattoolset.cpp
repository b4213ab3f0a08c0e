#include "app/floattoolset.h"

// Placeholder: replaced with the tool-setting page.
void FloatToolSetThread() {}
