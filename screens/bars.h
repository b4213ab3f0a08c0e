#pragma once
// The bars of the main window: title and clock, menu bar, main tool bar,
// automatic information bar, operation bar (mode tabs), lower tab bar
// (window tabs) and the go-to bar. Controls carry the ids the rest of the
// program writes into. The information bar and the go-to bar are here; the
// others have a file each.

#include <QWidget>
#include <atomic>
#include <functional>

#include "platform/ui/dialog.h"
#include "platform/ui/msgtarget.h"
#include "screens/autoinfobar.h"
#include "screens/dlggotopos.h"
#include "screens/maintoolbar.h"
#include "screens/menubar.h"
#include "screens/tabbars.h"
#include "screens/titlebar.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
