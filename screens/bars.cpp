#include "screens/bars.h"
