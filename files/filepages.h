#pragma once
// The program pages of the main window: the automatic mode's program text,
// the file manager, the editor and the U-disk page, with the managers that
// fill their lists.

#include "files/dlgfilemanage.h"
#include "files/dlgimportfile.h"
#include "files/dlgprogramedit.h"
#include "files/dlgprogramview.h"
#include "files/fileoperation.h"
#include "files/usbfilelist.h"
#include "files/usbfilemanager.h"
