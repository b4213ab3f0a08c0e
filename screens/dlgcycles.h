#pragma once
// The advanced machining dialog (canned pocket and frame cycles run without
// a part program) with its four pages, and the run-range dialog of the
// advanced start.

#include <QGroupBox>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "common/runstate.h"
#include "common/ui/dlgcom.h"
#include "common/ui/ownerdraw.h"
#include "control/cycles.h"
#include "control/framedata.h"

class IMotionFrame;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the two dialogs need of the main frame.
class ICommandHost {
 public:
  virtual ~ICommandHost() = default;
  virtual FrameData& Data() = 0;
  // The frame as the machine control core sees it (a cycle's start).
  virtual IMotionFrame& Motion() = 0;
  // The run start of a command execution: RunState::CommandExecution, then the run
  // controller's start (a refusal gives the machine back).
  virtual void StartCommandExecution() = 0;
  // The keyboard focus to the feed-override slider of the information bar.
  virtual void FocusFeedOverride() = 0;
  // The run of a line range: the path drawn so far stays, the tools of the
  // start line are chosen and, unless that reports an alarm, the run starts.
  virtual void StartRangeRun() = 0;
};

// The picture frame of a page: a group box that draws the page's picture
// over its own face.
class CPreviewBox : public QGroupBox {
 public:
  CPreviewBox(QWidget* parent, std::function<void(QPainter&)> draw) : QGroupBox(parent), m_draw(std::move(draw)) {}

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::function<void(QPainter&)> m_draw;
};

// The design the four cycle pages share: a child page of the dialog's tab
// control with the cycle's value edits, a unit text, at most two radio
// buttons for the record's selector and a fixed picture of the cycle. What
// differs from page to page is the page's row of one table
// (dlgcycles.cpp).
class CCyclePage : public plat::CDialog {
 public:
  // Draws a picture of the cycle.
  using Picture = void (*)(QPainter& dc);
  // One edit of the page, in check order.
  struct Row {
    int editId, labelId, textId;  // textId 0: the label keeps `fixedText`
    const char* fixedText;
    int offset;                            // of the value in the record
    int headingId = 0, headingTextId = 0;  // a heading above the row (start point, centre)
  };
  // The page's controls besides its edits, with their texts; the radio
  // buttons are 0 on a page without them.
  struct Controls {
    int unit, unitText;
    int radioFirst, radioFirstText;    // selector 1
    int radioSecond, radioSecondText;  // selector 2
    int group;                         // the picture frame
  };
  struct Spec {
    CycleKind kind;
    Controls ids;
    std::vector<Row> rows;  // in check order
    // The picture while the first radio button is checked, and otherwise
    // (a page without radio buttons has the second only).
    Picture firstPicture, secondPicture;
  };

  bool OnInitDialog() override;

  // 1 when every edit text passes its check, 0 at the first that fails. An
  // empty depth-per-layer edit is set to "0" first.
  int CheckInput();
  // The values the edits hold now, in the record layout (after CheckInput).
  DrvPatternRecord RecordFromEdits() const;
  // Takes the values into the page (the exchange from the edits).
  void SetRecord(const DrvPatternRecord& record) { m_record = record; }
  // The values of the last exchange (the loading or the last Execute).
  const DrvPatternRecord& Record() const { return m_record; }
  CycleKind Kind() const { return m_spec.kind; }
  // The record's selector from the radio buttons: 1, 2, or 0 with none checked.
  uint16_t Selector() const;
  // Draws the picture again.
  void DrawPreview();
  bool FirstRadioChecked() const;
  void FocusFirstEdit();

 protected:
  // The page of the cycle, as the pages' table gives it.
  CCyclePage(CycleKind kind, QWidget* parent);

  void keyPressEvent(QKeyEvent* e) override;
  // Alt+E and Alt+C in a field of the page ask the dialog for Execute and
  // Close; the letter is not typed.
  bool eventFilter(QObject* watched, QEvent* e) override;
  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;

 private:
  // Draws the page's picture into its frame.
  void PaintPreview(QPainter& dc);

  const Spec& m_spec;
  DrvPatternRecord m_record{};
  std::vector<QLineEdit*> m_edits;  // in row order
  QRadioButton* m_radioFirst = nullptr;
  QRadioButton* m_radioSecond = nullptr;
  CPreviewBox* m_group = nullptr;
};

// The four pages, each with the pictures its radio buttons choose between.
class CPageRectMill : public CCyclePage {
 public:
  explicit CPageRectMill(QWidget* parent = nullptr) : CCyclePage(CycleKind::RectPocket, parent) {}
  // Horizontal passes (the first radio button) and vertical ones.
  static void DrawHorizontalPreview(QPainter& dc);
  static void DrawVerticalPreview(QPainter& dc);
};

class CPageCircleMill : public CCyclePage {
 public:
  explicit CPageCircleMill(QWidget* parent = nullptr) : CCyclePage(CycleKind::CirclePocket, parent) {}
};

// The tool path outside the workpiece's outline, or inside it (the first
// radio button), of a rectangle and of a circle.
class CPageRectFrame : public CCyclePage {
 public:
  explicit CPageRectFrame(QWidget* parent = nullptr) : CCyclePage(CycleKind::RectFrame, parent) {}
  static void DrawOuterPreview(QPainter& dc);
  static void DrawInnerPreview(QPainter& dc);
};

class CPageCircleFrame : public CCyclePage {
 public:
  explicit CPageCircleFrame(QWidget* parent = nullptr) : CCyclePage(CycleKind::CircleFrame, parent) {}
  static void DrawOuterPreview(QPainter& dc);
  static void DrawInnerPreview(QPainter& dc);
};

// The cycles' tab control: the current tab filled in 0x4CD0FF, the texts
// centred a little below the top.
class CCycleTabCtrl : public CColorTabBase {
 public:
  explicit CCycleTabCtrl(QWidget* parent) : CColorTabBase(parent, 1) {}

 protected:
  void DrawItem(QPainter& dc, int index, const QRect& rect, bool selected) override;
};

// "高级加工指令", modeless: made on the heap by an opening command and gone
// when its Execute (without "show this window") or Close has saved the
// values to "ProcessCoord.ini".
class CDlgAdvProcess : public CDlgCom {
 public:
  static constexpr int kTemplateId = 163;
  CDlgAdvProcess(std::unique_ptr<ICommandHost> host, QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnOK() override { OnExecute(); }
  void OnCancel() override { OnCloseDialog(); }
  void OnExecute();
  void OnCloseDialog();
  void OnTabChange(int index);

  CCyclePage* Page(int tab) const { return m_pages[tab]; }
  CCycleTabCtrl* Tabs() const { return m_tabs; }
  QCheckBox* KeepOpen() const { return m_keepOpen; }

  // Makes a dialog, creates and shows it; it deletes itself when it ends.
  static CDlgAdvProcess* Open(std::unique_ptr<ICommandHost> host, QWidget* parent);

 private:
  void End();

  std::unique_ptr<ICommandHost> m_host;
  CCycleTabCtrl* m_tabs;
  std::array<CCyclePage*, kCycleCount> m_pages;  // in tab order
  QCheckBox* m_keepOpen;                         // 1138
  QPushButton* m_execute;                        // IDOK
  QPushButton* m_close;                          // IDCANCEL
};

// "执行(高级选项)": the line range of an advanced start.
class CDlgExecRange : public CDlgCom {
 public:
  static constexpr int kTemplateId = 162;
  CDlgExecRange(ICommandHost& host, QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnOK() override;
  void OnFileStart();
  void OnStartLine();
  void OnFileEnd();
  void OnEndLine();

  uint32_t StartLine() const { return m_nStartLine; }
  uint32_t EndLine() const { return m_nEndLine; }

 private:
  ICommandHost& m_host;
  uint32_t m_nStartLine = 0;
  uint32_t m_nEndLine = 0;
  QRadioButton* m_fileStart;  // 1130
  QRadioButton* m_startLine;  // 1131
  QLineEdit* m_startEdit;     // 1132
  QRadioButton* m_fileEnd;    // 1134
  QRadioButton* m_endLine;    // 1135
  QLineEdit* m_endEdit;       // 1136
  QPushButton* m_ok;
  QPushButton* m_cancel;
};
