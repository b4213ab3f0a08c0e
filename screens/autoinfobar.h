#pragma once
// The automatic information bar (dialog bar 136): machine and work
// coordinates, the feed and spindle panels with their override sliders and
// set values, the current line, finished pieces, the machining information
// and the cycles of repeated runs. Its origin operations set the work
// origin at the current position and keep "Coordinate.ini", the active
// record of "GCodeSetOff.ini" and the driver up to date. UI thread only;
// workers reach SaveCoordinateFile through the frame (IMotionFrame).

#include <QWidget>
#include <functional>

class CHoverButton;
class CPressButton;
class QCheckBox;
class QSlider;
struct FrameData;

class CAutoInfoBar : public QWidget {
 public:
  explicit CAutoInfoBar(QWidget* parent);

  // What the bar needs of the frame besides its shared state.
  struct Hooks {
    std::function<void()> redrawViewAtCurrent;  // the toolpath view's pen to the current point, centred
    std::function<void()> focusManualPage;      // the keyboard focus to the manual page
    std::function<bool()> takeMenuFeedMark;     // a feed rate just chosen in the menu (read and cleared)
  };
  void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }

  // The feed override, percent 0..120: kept by the core (control/
  // feedspeeds.h), which paces the simulation and tells the driver (the
  // hand-wheel guide speed while the guide is on); slider 1012 and text 1018
  // show the value kept, so the slider's position is the override.
  void SetFeedOverride(int percent);
  int FeedOverride() const;
  // Slider 1020, text 1025 and the driver's spindle override; 0..100.
  void SetSpindleOverride(int percent);
  int SpindleOverride() const;
  void EnableCycleButtons(bool enable);
  void SetG00FixedSpeedCheck(bool on);
  void ShowHomedMarks(bool x, bool y, bool z);
  void SetSpindleButton(const QString& text, bool pressed);

  // The work origin of one axis at the current position, without checks.
  void SetOriginX();
  void SetOriginY();
  void SetOriginZ();
  // Question 49 with several Z heads selected: true when every selected
  // head takes the Z origin (asked before anything changes).
  bool AskAllHeads(const FrameData& d);
  bool m_bAllHeads = false;

  // The confirmed forms of the buttons, the hot keys and the
  // clear-coordinates chooser: nothing during a simulation, refused unless
  // idle, asked first when parameter 11002 wants it.
  void OnSetOriginX();
  void OnSetOriginY();
  void OnSetOriginZ();
  void OnSetOriginXY();
  void OnSetOriginXYZ();
  // Multi-tool mode: the selected tool's X or Y offset from the current
  // work position, and the Z origin of every tool at the current Z1.
  void OnSetToolOffsetX();
  void OnSetToolOffsetY();
  void OnSetAllToolsZ();
  // "Coordinate.ini" from the frame's offsets and the G00 flag.
  void SaveCoordinateFile();
  // The active work coordinate system's record from the workpiece offset.
  void SaveActiveWorkOffset();

  // Commands of the bar's buttons.
  void OnFeedSpeedButton();
  void OnSpindleSpeedButton();
  void OnPiecesButton();
  void OnSpindleOnOff();
  void OnCycleCount();
  void OnCycleInterval();
  void OnG00FixedSpeed();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct SliderState {
    bool pressed = false, dragged = false;
    int pressPos = 0;
  };
  void Build();
  void SetTexts();
  bool Idle() const;
  bool RefuseUnlessIdle() const;
  bool SliderEvent(QSlider* slider, QEvent* e);
  void ApplySlider(QSlider* slider, int value);
  int SliderValueAt(QSlider* slider, int x) const;
  void CheckKeyHandledMark(QEvent* e);
  void SetZHeadOrigins(FrameData& d);
  void SetPlaneOrigin(int axis);
  void SetHeadOrigin(FrameData& d, int head);
  void FinishOrigin(int buttonId, float work);
  void ToolOffset(bool y);

  Hooks m_hooks;
  QSlider* m_feedSlider = nullptr;
  QSlider* m_spindleSlider = nullptr;
  QCheckBox* m_g00 = nullptr;
  CHoverButton* m_spindle = nullptr;
  SliderState m_feedState, m_spindleState;
  bool m_keyHandled = false;
};
