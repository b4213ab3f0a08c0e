/*
 * Brings the program up in a fixed order: driver and language first, then the frame object, the
 * splash as its child, and the frame's own creation, after which the window is shown. Events
 * passing through notify are offered to the splash first, which may take a key or mouse press
 * before its receiver sees it.
 */
#include "app/vantrelapp.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/mainframe.h"
#include "app/splash.h"
#include "common/briefmanual.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "control/machinestart.h"
#include "platform/system/registry.h"
#include "platform/ui/resources.h"

CVantrelApp::CVantrelApp(int& argc, char** argv) : plat::UiApplication(argc, argv) {}

CVantrelApp::~CVantrelApp() { m_frame.reset(); }

void StartDriverAndLanguage() {
  GetDataRoot();
  RemoveWriteLeftovers();
  InstallBriefManual();
  plat::Registry::Instance().SetString("Software", "Vantrel", "Local AppWizard-Generated Applications");
  g_language = OpenMachineAtStart(GetDropIntXPath());
}

bool CVantrelApp::InitInstance(bool showSplash) {
  CSplashWnd::EnableSplashScreen(showSplash);
  StartDriverAndLanguage();
  // Must come before the splash is shown, which falls back on picture 190.
  plat::RegisterBitmap(190, DrawStartupPicture());
  m_frame = std::make_unique<CMainFrame>();
  m_frame->m_bHomingAtStartup = true;
  CSplashWnd::ShowSplashScreen(m_frame.get());
  if (!m_frame->OnCreate()) return false;
  // The panel's screen is 1024 x 768 and the window fills it; on a larger
  // desktop it is a window of that size.
  const QScreen* display = QGuiApplication::primaryScreen();
  // The frameless flag is set before show(), since changing it on a visible window would hide it.
  if (display && display->geometry().size() == m_frame->size()) {
    m_frame->setWindowFlag(Qt::FramelessWindowHint);
    m_frame->move(display->geometry().topLeft());
  }
  m_frame->show();
  m_frame->raise();
  m_frame->activateWindow();
  return true;
}

bool CVantrelApp::notify(QObject* receiver, QEvent* e) {
  if (CSplashWnd::PreTranslateAppMessage(e)) return true;
  return plat::UiApplication::notify(receiver, e);
}
