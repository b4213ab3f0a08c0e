#pragma once
// Dialog bar 236, the menu bar: the six page captions of the operator menu,
// drawn by the bar, with the pull-down panel (CMenuCWnd) under the open
// caption. It builds the menu model in the current language, copies the
// frame's enable words into a page when it opens, keeps the tool marks and
// runs the page actions that need its state: feed rate, hand-wheel guide,
// the saved work origins. An open menu closes on a click outside it; while
// it is open the arrow keys and Enter belong to it.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <functional>

#include "control/handwheel.h"  // g_handwheelGuide: the guide is on (its menu entry is checked)
#include "platform/ui/msgtarget.h"
#include "screens/menuwnd.h"
#include "screens/softkeypad.h"

class CAutoInfoBar;
struct FrameData;

class CDlgMenuBar : public QWidget {
 public:
  // What the menu needs of the main frame.
  struct Frame {
    FrameData* data = nullptr;               // enable words, parameters, work offset
    plat::MsgTargetRef target;               // the frame's own commands (language, configuration)
    std::function<void(int id)> runCommand;  // runs the frame's handler of a command
    std::function<bool(int id)> hasHandler;  // the frame has a handler for the command
    CAutoInfoBar* infoBar = nullptr;         // the feed override (slider 1012)
  };

  explicit CDlgMenuBar(QWidget* parent);
  void SetFrame(const Frame& frame) { m_frame = frame; }

  bool IsMenuOpen() const { return m_menuOpen; }
  void CloseMenu();
  // A left-button press anywhere (screen point): closes an open menu unless
  // the press lies on the captions, or on a disabled entry or a submenu
  // entry of the panel.
  void CloseMenuOnOutsideClick(const QPoint& globalPos);
  // Opens page 0..5 from the keyboard (the caption highlighted).
  void OpenMenuPage(int page);
  // Opens the page whose caption holds the bar point.
  void OpenMenuAtPoint(int x, int y, int unused = 0);
  // While the menu is open: Left / Right step the page, Up / Down move in
  // it, Enter runs the entry. True when the key was the menu's.
  bool OnMenuKey(unsigned vk);
  void FocusMenuWindow();

  void LoadEnableFlags(int page);
  // The entry's rule (tool-bar, menu or tool word bit, always, never) on the
  // frame's words as they are now.
  bool RuleAllows(int page, int pos) const;
  void LoadToolSelection();
  void SetToolSelected(int tool, bool selected);
  bool ToolSelected(int tool) const;

  void HighlightCaption(int page);
  void FillOpenCaption(int page, bool restore);
  void UnhighlightCaption();

  // The page actions.
  void ApplyFeedRateItem(int pos);
  void ToggleHandWheelGuide();
  // Shows the on-screen keypad or hides it; the entry then reads "hide"
  // while the keypad is up.
  void ToggleSoftKeypad();
  CSoftKeypad* SoftKeypad() const { return m_keypad; }
  void LoadOriginLabels(int popup);
  // Writes the frame's work offset into slot 0..9 of the saved origins and
  // returns the slot's label.
  QString SaveWorkOrigin(int slot);

  CMenuCWnd* MenuWindow() const { return m_menu; }
  QRect CaptionRect(int page) const { return page >= 0 && page < m_pageCount ? m_captionRects[page] : QRect(); }
  int PageCount() const { return m_pageCount; }
  QString PageCaption(int page) const { return page >= 0 && page < 6 ? m_pageCaptions[page] : QString(); }
  int OpenCaptionPage() const { return m_openCaptionPage; }
  QRect HighlightedCaption() const { return m_highlightedCaption; }
  int FeedRatePercent() const { return m_feedRatePercent; }
  // Set when a feed rate came from the menu: the information bar skips its
  // own handling of the next release on its feed slider and clears it.
  bool m_feedRateFromMenu = false;

  // The command id of an entry (0 for one without a frame command).
  static int CommandOf(int page, int pos);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void BuildModel();
  void LayoutCaptions();
  void ShowMenuWindow(int x, int y, int page);
  void OpenPage(int page, bool highlight);
  void StepPage(int step);
  void RunItem(int page, int pos);
  void AfterPopup(unsigned id);
  void DrawCaption(class QPainter& dc, int page, bool highlighted, bool border);
  QFont CaptionFont() const;

  Frame m_frame;
  int m_pageCount = -1;
  int m_feedRatePercent = 100;
  bool m_menuOpen = false;
  QRect m_highlightedCaption;
  int m_openCaptionPage = -1;
  QRect m_captionRects[12];
  int m_laidOutCount = 0;
  CMenuCWnd* m_menu = nullptr;
  QString m_pageCaptions[6];
  QString m_softKeypadText;
  QPointer<CSoftKeypad> m_keypad;
};
