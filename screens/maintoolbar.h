#pragma once
// Dialog bar 284, the main tool bar: eight picture buttons (return to the
// work origin, measure the surface, simulate, reset, start, pause, resume
// from the breakpoint, stop) and the status line's fields: manual mode,
// machine state, message icon and message, with the program-load progress
// bar over the message. Each button shows its caption as a tip while the
// mouse is over it.

#include <QWidget>
#include <functional>

#include "platform/ui/msgtarget.h"

class CCaptionWnd;
class CHoverButton;
class QLabel;
class QProgressBar;

class CMainToolBar : public QWidget {
 public:
  static constexpr int kButtonCount = 8;
  static constexpr int kButtonIds[kButtonCount] = {1552, 1553, 1554, 1555, 1556, 1557, 1558, 1559};

  explicit CMainToolBar(QWidget* parent);

  QLabel* GetMessageStatic() const { return m_message; }
  QLabel* GetMessageIcon() const { return m_icon; }
  QLabel* GetModeStatic() const { return m_mode; }
  QLabel* GetRunStateStatic() const { return m_state; }
  // The load progress bar (0..10,000) over the message field.
  QProgressBar* GetProgressBar() const { return m_progress; }
  CHoverButton* Button(int id) const;

  // Normal look (and the button enabled) or the disabled look (and the
  // button disabled) of 1552, 1553, 1554, 1556, 1557, 1558, 1559; the
  // simulate button keeps its pressed look while a simulation runs.
  void SetButtonLooks(bool origin, bool measure, bool simulate, bool start, bool pause, bool resume, bool stop);
  // The simulate button's pressed look while a simulation runs. Callable
  // from the simulation thread: the change is carried to the UI thread.
  void SetIndicatorState(bool on);
  bool IndicatorState() const { return m_indicator; }
  // 0 blue message text, 1 red; other kinds keep the colour.
  void SetMessageKind(int kind);
  int MessageKind() const { return m_kind; }

  // What a click on a button does (the frame's handler by button id).
  void SetButtonHandler(std::function<void(int id)> handler) { m_onButton = std::move(handler); }

  // The caption tip of button `index` (0..7) at a point of the main window.
  void ShowCaptionTip(const QPoint& at, int index);
  void HideCaptionTip();
  // The frame calls it when the mouse is outside the bar.
  void DropHoverHighlight() { HideCaptionTip(); }
  CCaptionWnd* CaptionTip() const { return m_tip; }
  bool IsCaptionTipShown() const { return m_tipShown; }
  QString Caption(int index) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QLabel* m_message;
  QLabel* m_mode;
  QLabel* m_icon;
  QLabel* m_state;
  QProgressBar* m_progress;
  int m_kind = 0;
  bool m_tipShown = false;
  bool m_indicator = false;
  CHoverButton* m_buttons[kButtonCount] = {};
  CCaptionWnd* m_tip = nullptr;
  std::function<void(int)> m_onButton;
  plat::MsgTarget m_msg;
};
