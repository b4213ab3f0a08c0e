// Vantrel: the controller program.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "platform/system/cefs.h"

int main(int argc, char** argv) {
  plat::InitCeRootFromArgs(argc, argv);
  plat::EnsureFlashDisk();
  QApplication app(argc, argv);
  CreateDataFolders();
  QMainWindow window;
  window.setWindowTitle("Vantrel");
  auto* label = new QLabel(QString::fromStdString("Vantrel — " + plat::CeRoot()));
  label->setAlignment(Qt::AlignCenter);
  window.setCentralWidget(label);
  window.resize(800, 600);
  window.show();
  return app.exec();
}
