#pragma once
// The toolpath page: the host window of the toolpath view (dialog 187) and
// the bar of ten view buttons beside it (dialog 241).
//
// The host window shows what the view engine composes and gives the engine
// its images on its first resize. A left-button drag pans the view, the
// wheel zooms about the pointer, the right button opens the view's menu
// (zoom, centre, clear, colours) and the line under the pointer is shown in
// a small caption beside it. Over the rulers (the top and left 30 pixels)
// and the 10 pixels at the right edge the pointer is the ordinary arrow and
// does nothing to the view.
//
// The bar selects the projection; resting the pointer on a button shows the
// view's name below it.

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "common/ui/dlgcom.h"
#include "common/ui/ownerdraw.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/msgtarget.h"
#include "view/trackview.h"

class COwnerDrawMenu;
class CViewMode;

// The view must be released (CTrackView::ReleaseBuffers) before the window
// goes: the engine then calls it no more.
class dlgview : public QWidget, public ITrackHost {
 public:
  // Commands of the view's menu: those of the English menu have numbers of
  // their own; the properties command is the same in every language.
  static constexpr UINT kZoomIn = 32849, kZoomOut = 32850, kCentre = 32851, kClear = 32847;
  static constexpr UINT kZoomInEn = 32871, kZoomOutEn = 32872, kCentreEn = 32873, kClearEn = 32869;
  static constexpr UINT kProperties = 32916;
  // A press at or left of this x, or at or above this y, starts no pan.
  static constexpr int kPanLeft = 59, kPanTop = 29;
  // The caption stands this far below the pointer.
  static constexpr int kCaptionDrop = 18;

  dlgview(CTrackView& view, QWidget* parent);
  ~dlgview() override;

  // Wiring by the frame. The bar whose view-name caption a mouse move over
  // the view closes; key J (the manual page); the machine position read on
  // every mouse move; what the centre command adds first: the simulated
  // point while the simulation mode is on, else one run of the monitor.
  void SetViewModeBar(CViewMode* bar) { m_viewModeBar = bar; }
  void SetManualKeyHandler(std::function<void()> handler) { m_onManualKey = std::move(handler); }
  void SetPositionUpdater(std::function<void()> update) { m_updatePositions = std::move(update); }
  void SetCentreSources(std::function<bool()> simMode, std::function<void()> machineTick) {
    m_simMode = std::move(simMode);
    m_machineTick = std::move(machineTick);
  }

  // ITrackHost: a repaint queued for the UI thread (at most one at a time,
  // and at most one a frame period), the pointer, the line the view found
  // under it (any thread: the caption follows on the UI thread).
  void Present() override;
  bool PointerInWindow(int* x, int* y) override;
  void SetPickedLine(int line) override;
  int PickedLine() const { return m_pickedLine.load(); }

  // The menu's commands.
  void OnZoomIn();
  void OnZoomOut();
  void OnCentre();
  void OnClearScreen();
  void OnProperties();

  // The line caption: shown for a picked line above 0 that differs from the
  // one shown last, hidden (moved to an empty rectangle) for none.
  void OnPickedLine();
  void ShowLineCaption(int x, int y, int line);
  void HideLineCaption();
  bool IsLineCaptionShown() const { return m_captionShown; }
  CCaptionWnd* LineCaption() const { return m_caption; }

  // The menu of the interface language when the window was made (drawn by
  // the program itself in Vietnamese).
  plat::CMenu* PopupMenu() const;
  bool IsDragging() const { return m_dragging; }
  plat::MsgTargetRef GetSafeHwnd() const { return m_msg.Ref(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void BuildMenu();
  // The queued repaint: now, or at the end of the frame period that the
  // last paint began.
  void RepaintWhenDue();
  // The pointer is over the drawn view (not a ruler, not the right margin).
  bool OverDrawing(const QPoint& p) const;
  void UpdateCursor(const QPoint& p);

  CTrackView& m_view;
  plat::MsgTarget m_msg;
  std::unique_ptr<plat::CMenu> m_menu;
  std::unique_ptr<COwnerDrawMenu> m_ownerDrawMenu;
  QPoint m_press;
  std::atomic<int> m_pickedLine{0};
  int m_shownLine = 0;
  bool m_captionShown = false;
  CCaptionWnd* m_caption = nullptr;
  QPoint m_pointer{-1, -1};
  uint32_t m_lastMoveTick = 0;
  bool m_dragging = false;
  std::atomic<bool> m_repaintQueued{false};
  static constexpr qint64 kFrameMs = 16;
  QElapsedTimer m_sincePaint;
  CViewMode* m_viewModeBar = nullptr;
  std::function<void()> m_onManualKey, m_updatePositions, m_machineTick;
  std::function<bool()> m_simMode;
};

class CViewMode : public plat::CDialog {
 public:
  static constexpr int kButtons = 10;
  static constexpr int kFirstButtonId = 1493;
  static constexpr int kFirstNameId = 40855;
  // The south-east isometric view, selected from the start.
  static constexpr int kStartMode = 7;

  CViewMode(CTrackView& view, QWidget* parent);
  ~CViewMode() override;

  bool OnInitDialog() override;
  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;

  // Button n: view mode n; the pressed button of the current mode changes
  // nothing.
  void OnViewButton(int n);
  // The view-name caption (a child of the main window, screen coordinates:
  // the main window covers the screen), and whether it shows.
  void ShowCaption(int x, int y, const QString& text);
  bool IsPopupOpen() const { return m_captionShown; }
  void ClosePopup();
  // The pointer (screen coordinates) rests on one of the buttons: a move
  // there keeps the name shown.
  bool IsOverButton(const QPoint& global) const;

  CHoverButton* Button(int n) const { return m_buttons[n]; }
  CCaptionWnd* NameCaption() const { return m_nameCaption.data(); }
  int PreviousMode() const { return m_previousMode; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void UpdateButtonStates();

  CTrackView& m_view;
  bool m_captionShown = false;
  CHoverButton* m_buttons[kButtons] = {};
  QPointer<CCaptionWnd> m_nameCaption;
  int m_previousMode = kStartMode;
};
