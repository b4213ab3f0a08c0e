#include "platform/ui/uiapp.h"

#include <clocale>
#include <mutex>

#include "platform/ui/gdi.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/textfit.h"

namespace plat {

namespace {
std::mutex g_appMutex;
MsgTargetRef g_appTarget;
// Set on the UI thread before events flow; read by every delivery.
UiApplication::EventWrapper g_eventWrapper;
}  // namespace

void UiApplication::SetEventWrapper(EventWrapper wrapper) { g_eventWrapper = std::move(wrapper); }

UiApplication::UiApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The window toolkit has just taken the locale from the environment. The
  // C library's number conversions stay in the C locale, so that no number
  // written or read through them ever takes a decimal comma.
  std::setlocale(LC_NUMERIC, "C");
  InstallFontFaces();
  setFont(DefaultDialogFont());
  std::lock_guard<std::mutex> lock(g_appMutex);
  g_appTarget = m_target.Ref();
}

UiApplication::~UiApplication() {
  {
    std::lock_guard<std::mutex> lock(g_appMutex);
    g_appTarget = MsgTargetRef();
  }
  m_target.Close();
}

bool UiApplication::notify(QObject* receiver, QEvent* e) {
  if (!IsUiThread() || !g_eventWrapper) return Deliver(receiver, e);
  return g_eventWrapper([&] { return Deliver(receiver, e); });
}

bool UiApplication::Deliver(QObject* receiver, QEvent* e) {
  if (FilterKeyEvent(receiver, e)) return true;
  if (e->type() == QEvent::Paint && receiver->isWidgetType()) FitControlFont(static_cast<QWidget*>(receiver));
  return QApplication::notify(receiver, e);
}

MsgTargetRef AppTarget() {
  std::lock_guard<std::mutex> lock(g_appMutex);
  return g_appTarget;
}

}  // namespace plat
