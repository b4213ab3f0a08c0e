#pragma once
// The application object of Vantrel: it opens the motion driver, learns the
// interface language from the driver's kept state, creates the main frame
// and runs until the process ends.

#include <memory>

#include "platform/ui/uiapp.h"

class CMainFrame;

class CVantrelApp : public plat::UiApplication {
 public:
  CVantrelApp(int& argc, char** argv);
  ~CVantrelApp() override;
  // False when the main window could not be made.
  bool InitInstance(bool showSplash);
  bool notify(QObject* receiver, QEvent* e) override;
  CMainFrame* MainFrame() const { return m_frame.get(); }

 private:
  std::unique_ptr<CMainFrame> m_frame;
};

// Before any window: settles the data root, opens the motion driver, hands it
// the start-up block and takes the interface language from its kept state.
void StartDriverAndLanguage();
