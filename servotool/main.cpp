// Axitune: the servo-drive parameter tool.

#include <QApplication>

#include "platform/system/cefs.h"
#include "platform/system/process.h"
#include "servotool/servoapp.h"
#include "servotool/servotooldlg.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  plat::InitCeRootFromArgs(argc, argv);
  CServoToolApp app;
  app.InitInstance(plat::ExecutableFolder());
  {
    // The enclosing block destroys the dialog before ExitInstance runs, so the dialog's destructor
    // still finds the application object it refers to in use.
    CServoToolDlg dlg(app);
    dlg.OnInitDialog();
    dlg.exec();
  }
  app.ExitInstance();
  return 0;
}
