/*
 * Runs the dialog of the four machining cycles and the one that limits a run to a range of program
 * lines. A table ties each edit of a cycle page to an offset in a DrvPatternRecord. Loading fills
 * the edits from the record; Execute has StartCycle ask for checked texts as a new record and
 * gives it a callback through which the page keeps that record. Saving writes the records the
 * pages hold, not the texts in their edits. The range dialog keeps two line numbers and passes
 * them to the frame data once they are checked.
 */
#include "screens/dlgcycles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QRadioButton>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/texthelpers.h"
#include "common/uisink.h"
#include "control/globals.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

namespace {

using lang::Text;
void Notice(int id) { UiSink().MessageBox(LangStr(id)); }

using plat::Ctrl;

// Vietnamese texts take the bold interface font.
void VietnameseFont(std::initializer_list<QWidget*> controls) {
  // Null entries are skipped below, so a page without radio buttons can pass its null pointers
  // along with the rest.
  if (g_language != 2) return;
  for (QWidget* w : controls)
    if (w) w->setFont(g_uiFont);
}

// The value of a page text that passed its check. The whole text is read
// without the locale; one that no float holds (or too long to read) becomes
// infinite, which the record check refuses, so it never reaches the machine.
float CycleTextValue(const std::string& text) {
  if (text == "-0") return 0.0f;  // a whole number to the page, no signed decimal
  // The limits are those of a float, about 3.4e38 either way. A number of 40 digits lies beyond
  // them and comes back infinite instead of overflowing in the cast.
  const std::optional<double> v = ReadTypedValue(text, -FLT_MAX, FLT_MAX);
  return v ? static_cast<float>(*v) : std::numeric_limits<float>::infinity();
}

constexpr int kMsgBadText = 40228;
constexpr int kMsgBeyondLines = 40434;
constexpr int kMsgEndBeforeStart = 40297;

constexpr COLORREF kPreviewGrey = 0xC0C0C0;
constexpr COLORREF kLeaderBlue = 0xFF0000;  // blue as a Windows colour value

QPen BlackPen(int width) { return QPen(Qt::black, width); }

void Line(QPainter& dc, int x0, int y0, int x1, int y1) { dc.drawLine(x0, y0, x1, y1); }
// An arrowhead: two strokes that meet at the tip.
void Arrow(QPainter& dc, int ax, int ay, int bx, int by, int tipX, int tipY) {
  Line(dc, ax, ay, tipX, tipY);
  Line(dc, bx, by, tipX, tipY);
}
// The line is not closed by itself: a caller that wants a closed outline repeats its first point
// at the end.
void Polyline(QPainter& dc, std::initializer_list<QPoint> points) {
  QPolygon poly(points.begin(), points.end());
  dc.drawPolyline(poly);
}
// Takes edges, as the pictures are specified, and turns them into the width and height QRect
// wants: 140 to 280 becomes a width of 140.
void Ellipse(QPainter& dc, int l, int t, int r, int b) { dc.drawEllipse(QRect(l, t, r - l, b - t)); }

// The size marks of the rectangle pictures: the height line on the left
// and the width line on top, with "y" and "x" in their gaps.
struct SizeMarks {
  int left, top, right, bottom;  // the workpiece
  int hx;                        // x of the height marks' start
  int ygap0, ygap1;              // the gap of the height line
  int xgap0, xgap1;              // the gap of the width line
};

// Leaves the brush empty and the pen black and 1 wide; the callers draw their tool paths with that
// state and set neither themselves.
void DrawRectPicture(QPainter& dc, const SizeMarks& m) {
  dc.setBrush(Qt::NoBrush);
  dc.setPen(BlackPen(2));
  dc.drawRect(QRect(m.left, m.top, m.right - m.left, m.bottom - m.top));
  dc.setPen(BlackPen(1));
  // The end marks are 18 pixels long and the height line runs through their middle. With hx = 80
  // the marks go from 80 to 98 and the line stands at x = 89, broken from ygap0 to ygap1 for the
  // letter.
  Line(dc, m.hx, m.top, m.hx + 18, m.top);
  Line(dc, m.hx, m.bottom, m.hx + 18, m.bottom);
  Line(dc, m.hx + 9, m.top, m.hx + 9, m.ygap0);
  Line(dc, m.hx + 9, m.ygap1, m.hx + 9, m.bottom);
  plat::DrawText(dc, QStringLiteral("y"), QRect(m.hx, m.ygap0, 18, m.ygap1 - m.ygap0),
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The width marks lie at a fixed height, y = 40 to 58, whatever the workpiece. Its top must
  // therefore be below 58; the two tables use 60 and 70.
  Line(dc, m.left, 40, m.left, 58);
  Line(dc, m.right, 40, m.right, 58);
  Line(dc, m.left, 49, m.xgap0, 49);
  Line(dc, m.xgap1, 49, m.right, 49);
  plat::DrawText(dc, QStringLiteral("x"), QRect(m.xgap0, 40, m.xgap1 - m.xgap0, 18),
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Draws a line that ends at (210, 110), the centre of the circle pictures, with an arrowhead there
// if asked. It leaves the blue pen set, so the callers draw it last.
void BlueLeader(QPainter& dc, bool centreMark) {
  dc.setPen(QPen(plat::ToQColor(kLeaderBlue), 1));
  Polyline(dc, {{120, 46}, {150, 46}, {210, 110}});
  if (centreMark) {
    Line(dc, 207, 110, 210, 110);
    Line(dc, 210, 107, 210, 110);
  }
}

// A number as the page shows it.
QString ValueText(float v) { return QString::number(static_cast<double>(v), 'g', 6); }

// Offset of the one record value whose edit may be left blank: CheckInput fills in 0 for it. Each
// of the four page tables has a row at this offset.
constexpr int kDepthPerLayerOffset = 8;

}  // namespace

// ---- The pictures of the four pages ----

namespace {
constexpr SizeMarks kPocketMarks{100, 60, 320, 160, 80, 100, 120, 200, 220};
constexpr SizeMarks kFrameMarks{130, 70, 310, 140, 100, 95, 115, 210, 230};
}  // namespace

void CPageRectMill::DrawHorizontalPreview(QPainter& dc) {
  DrawRectPicture(dc, kPocketMarks);
  QPolygon path;
  // Nine passes from y = 150 up to 70. Each adds its two ends in the direction of travel, so the
  // polyline itself draws the short step to the next pass. The first runs from 120 to 300, the
  // second back from 300 to 120; the ninth goes right again and ends at (300, 70), where the last
  // arrowhead sits.
  for (int i = 0, y = 150; y >= 70; ++i, y -= 10) {
    const bool rightward = i % 2 == 0;
    path << QPoint(rightward ? 120 : 300, y) << QPoint(rightward ? 300 : 120, y);
  }
  dc.drawPolyline(path);
  Arrow(dc, 120, 147, 120, 153, 123, 150);
  Arrow(dc, 297, 67, 297, 73, 300, 70);
}

void CPageRectMill::DrawVerticalPreview(QPainter& dc) {
  DrawRectPicture(dc, kPocketMarks);
  QPolygon path;
  // Twenty passes from x = 115 to 305, again with the ends in the direction of travel. The first
  // goes up; the twentieth has i = 19, goes down and ends at (305, 150), which is why the second
  // arrowhead points down there.
  for (int i = 0, x = 115; x <= 305; ++i, x += 10) {
    const bool upward = i % 2 == 0;
    path << QPoint(x, upward ? 150 : 70) << QPoint(x, upward ? 70 : 150);
  }
  dc.drawPolyline(path);
  Arrow(dc, 112, 133, 118, 133, 115, 130);
  Arrow(dc, 302, 147, 308, 147, 305, 150);
}

namespace {

// The circle pocket's only picture: the passes from the rim inwards.
void DrawCirclePocketPreview(QPainter& dc) {
  dc.setBrush(plat::ToQColor(kPreviewGrey));
  dc.setPen(BlackPen(2));
  Ellipse(dc, 140, 40, 280, 180);
  dc.setPen(BlackPen(1));
  // The rings are filled, so they must go from large to small or a later one would cover those
  // before it. Each is 12 pixels further in: the outer radius of 70 shrinks to 58, 46, 34, 22 and
  // 10.
  for (int k = 1; k <= 5; ++k) Ellipse(dc, 140 + 12 * k, 40 + 12 * k, 280 - 12 * k, 180 - 12 * k);
  dc.setBrush(Qt::NoBrush);
  Line(dc, 220, 110, 268, 110);
  Line(dc, 226, 110, 223, 107);
  Line(dc, 226, 110, 223, 113);
  // One arrowhead at the bottom of each of the five rings, pointing left, which means clockwise
  // travel.
  for (int y = 167; y >= 119; y -= 12) Arrow(dc, 213, y - 3, 213, y + 3, 210, y);
  BlueLeader(dc, true);
}

}  // namespace

void CPageRectFrame::DrawOuterPreview(QPainter& dc) {
  DrawRectPicture(dc, kFrameMarks);
  // The path keeps 10 pixels outside the workpiece of kFrameMarks: x 120 to 320 around 130 to 310,
  // y 60 to 150 around 70 to 140. The arrowheads point up on the left side and down on the right,
  // so it runs clockwise.
  Polyline(dc, {{120, 60}, {320, 60}, {320, 150}, {120, 150}, {120, 60}});
  Arrow(dc, 117, 103, 123, 103, 120, 100);
  Arrow(dc, 317, 117, 323, 117, 320, 120);
}

void CPageRectFrame::DrawInnerPreview(QPainter& dc) {
  DrawRectPicture(dc, kFrameMarks);
  // The same clockwise path, here 10 pixels inside the workpiece: x 140 to 300 and y 80 to 130.
  Polyline(dc, {{140, 80}, {300, 80}, {300, 130}, {140, 130}, {140, 80}});
  Arrow(dc, 137, 93, 143, 93, 140, 90);
  Arrow(dc, 297, 117, 303, 117, 300, 120);
}

void CPageCircleFrame::DrawOuterPreview(QPainter& dc) {
  dc.setBrush(plat::ToQColor(kPreviewGrey));
  dc.setPen(BlackPen(1));
  // The path circle is filled and larger than the workpiece, so it has to be drawn first; the
  // other way round it would hide the workpiece's thick outline.
  Ellipse(dc, 130, 30, 290, 190);
  dc.setPen(BlackPen(2));
  Ellipse(dc, 140, 40, 280, 180);
  dc.setBrush(Qt::NoBrush);
  dc.setPen(BlackPen(1));
  Arrow(dc, 213, 186, 213, 192, 210, 189);
  Arrow(dc, 207, 26, 207, 32, 210, 29);
  BlueLeader(dc, false);
}

void CPageCircleFrame::DrawInnerPreview(QPainter& dc) {
  dc.setBrush(plat::ToQColor(kPreviewGrey));
  dc.setPen(BlackPen(2));
  Ellipse(dc, 140, 40, 280, 180);
  dc.setPen(BlackPen(1));
  // Here the path lies 10 pixels inside the rim and is drawn second, on top of the filled
  // workpiece.
  Ellipse(dc, 150, 50, 270, 170);
  dc.setBrush(Qt::NoBrush);
  Arrow(dc, 213, 166, 213, 172, 210, 169);
  BlueLeader(dc, true);
}

// ---- The pages' table ----

namespace {

// The four pages, in the order of CycleKind.
const std::array<CCyclePage::Spec, kCycleCount>& PageSpecs() {
  // Indexed by the number of the CycleKind, so the entries must keep the order of that
  // enumeration. A row with text id 0 shows its fixed text instead, and the offset must match a
  // field of the kind's CycleLayout, or CheckInput finds no check for that row. The circle pocket
  // has no radio buttons: their ids are 0 and its single picture stands in the second place, the
  // one drawn when the first radio button is not checked.
  static const std::array<CCyclePage::Spec, kCycleCount> specs = {{
      {CycleKind::RectPocket,
       {1147, 40699, 1155, 40703, 1156, 40704, 1159},
       {{1143, 1139, 40695, nullptr, 4},
        {1144, 1140, 40696, nullptr, 8},
        {1145, 1141, 40697, nullptr, 12},
        {1146, 1142, 40698, nullptr, 16},
        {1149, 1148, 40700, nullptr, 20},
        {1151, 1150, 40701, nullptr, 24},
        {1153, 1157, 0, "X:", 28, 1152, 40702},
        {1154, 1158, 0, "Y:", 32}},
       &CPageRectMill::DrawHorizontalPreview,
       &CPageRectMill::DrawVerticalPreview},
      {CycleKind::CirclePocket,
       {1168, 40718, 0, 0, 0, 0, 1176},
       {{1164, 1160, 40714, nullptr, 4},
        {1165, 1161, 40715, nullptr, 8},
        {1166, 1162, 40716, nullptr, 12},
        {1167, 1163, 40717, nullptr, 16},
        {1172, 1170, 0, "X：", 20, 1169, 40719},
        {1173, 1171, 0, "Y：", 24},
        {1175, 1174, 40720, nullptr, 28}},
       nullptr,
       &DrawCirclePocketPreview},
      {CycleKind::RectFrame,
       {1183, 40708, 1193, 40712, 1194, 40713, 1195},
       {{1180, 1177, 40705, nullptr, 4},
        {1181, 1178, 40706, nullptr, 8},
        {1182, 1179, 40707, nullptr, 12},
        {1185, 1184, 40709, nullptr, 20},
        {1187, 1186, 40710, nullptr, 24},
        {1191, 1189, 0, "X：", 28, 1188, 40711},
        {1192, 1190, 0, "Y：", 32}},
       &CPageRectFrame::DrawInnerPreview,
       &CPageRectFrame::DrawOuterPreview},
      {CycleKind::CircleFrame,
       {1202, 40724, 1210, 40727, 1211, 40728, 1212},
       {{1199, 1196, 40721, nullptr, 4},
        {1200, 1197, 40722, nullptr, 8},
        {1201, 1198, 40723, nullptr, 12},
        {1203, 1205, 0, "X:", 20, 1204, 40725},
        {1206, 1207, 0, "Y:", 24},
        {1208, 1209, 40726, nullptr, 28}},
       &CPageCircleFrame::DrawInnerPreview,
       &CPageCircleFrame::DrawOuterPreview},
  }};
  return specs;
}

}  // namespace

// ---- CPreviewBox ----

void CPreviewBox::paintEvent(QPaintEvent* e) {
  // The base class paints the frame and title first, so that the picture lies on top of them.
  QGroupBox::paintEvent(e);
  QPainter dc(this);
  dc.setRenderHint(QPainter::Antialiasing, false);
  dc.setBackgroundMode(Qt::TransparentMode);
  if (m_draw) m_draw(dc);
}

// ---- CCyclePage ----

CCyclePage::CCyclePage(CycleKind kind, QWidget* parent)
    : plat::CDialog(parent), m_spec(PageSpecs()[static_cast<size_t>(kind)]) {
  for (const Row& row : m_spec.rows) {
    if (row.headingId) Ctrl(new QLabel(this), row.headingId);
    auto* label = Ctrl(new QLabel(this), row.labelId);
    label->setWordWrap(true);
    // m_edits grows in step with m_spec.rows: the edit of row i is m_edits[i], and loading,
    // checking and reading all rely on that index.
    m_edits.push_back(Ctrl(new QLineEdit(this), row.editId));
    label->setBuddy(m_edits.back());  // "(&X)" is the key to its edit
  }
  Ctrl(new QLabel(this), m_spec.ids.unit);
  // Without radio ids both pointers stay null, and the later code takes that as the sign of a page
  // with a single picture. The clicked signal comes from the user only, so the setChecked calls in
  // OnInitDialog draw nothing.
  if (m_spec.ids.radioFirst) {
    m_radioFirst = Ctrl(new QRadioButton(this), m_spec.ids.radioFirst);
    m_radioSecond = Ctrl(new QRadioButton(this), m_spec.ids.radioSecond);
    for (QRadioButton* b : {m_radioFirst, m_radioSecond})
      connect(b, &QRadioButton::clicked, this, [this] { DrawPreview(); });
  }
  m_group = Ctrl(new CPreviewBox(this, [this](QPainter& dc) { PaintPreview(dc); }), m_spec.ids.group);
  // Key presses go to the field that has the focus, so the page has to watch each field to catch
  // Alt+E and Alt+C.
  for (QWidget* field : m_edits) field->installEventFilter(this);
  for (QWidget* field : {static_cast<QWidget*>(m_radioFirst), static_cast<QWidget*>(m_radioSecond)})
    if (field) field->installEventFilter(this);
}

bool CCyclePage::OnInitDialog() {
  // The layout: labels and edits in the left column, the picture on the
  // right with the radio buttons below it.
  constexpr int kLabelX = 10, kLabelW = 170, kEditX = 185, kEditW = 80, kRowH = 25;
  // y runs down the left column: a heading takes 22 pixels and a row 25. Without headings the rows
  // stand at 8, 33, 58 and so on.
  int y = 8;
  for (size_t i = 0; i < m_spec.rows.size(); ++i) {
    const Row& row = m_spec.rows[i];
    if (row.headingId) {
      auto* heading = plat::GetDlgItem(this, row.headingId);
      heading->setGeometry(kLabelX, y, kEditX + kEditW - kLabelX, 20);
      y += 22;
    }
    // A row with fixed text gets a narrow label right before its edit, at 185 - 30 = 155. The
    // others use the full label column from x = 10.
    const int labelX = row.textId ? kLabelX : kEditX - 30;
    plat::GetDlgItem(this, row.labelId)->setGeometry(labelX, y, row.textId ? kLabelW : 28, 22);
    m_edits[i]->setGeometry(kEditX, y, kEditW, 22);
    y += kRowH;
  }
  plat::GetDlgItem(this, m_spec.ids.unit)->setGeometry(kLabelX, y + 2, kEditX + kEditW - kLabelX, 20);
  m_group->setGeometry(280, 4, 330, 200);
  if (m_radioFirst) {
    m_radioFirst->setGeometry(300, 212, 140, 22);
    m_radioSecond->setGeometry(450, 212, 140, 22);
  }

  // The stored values (a damaged file is removed on the way).
  m_record = LoadCycleRecord(m_spec.kind);
  const CycleLayout& layout = CycleLayoutOf(m_spec.kind);
  // The edits show six significant digits, and Execute reads the value back from there: a stored
  // 12.34567 appears as 12.3457 and is used like that from then on.
  for (size_t i = 0; i < m_spec.rows.size(); ++i)
    m_edits[i]->setText(ValueText(CycleValue(m_record, m_spec.rows[i].offset)));
  if (m_radioFirst) {
    // Only 1 means the first button. Every other stored value, 0 included, checks the second, so a
    // page with radio buttons starts with one of them checked.
    const bool first = CycleSelector(layout, m_record) == 1;
    m_radioFirst->setChecked(first);
    m_radioSecond->setChecked(!first);
  }

  for (const Row& row : m_spec.rows) {
    auto* label = static_cast<QLabel*>(plat::GetDlgItem(this, row.labelId));
    label->setText(row.textId ? Text(row.textId) : QString::fromUtf8(row.fixedText));
    if (row.headingId) {
      auto* heading = static_cast<QLabel*>(plat::GetDlgItem(this, row.headingId));
      heading->setText(Text(row.headingTextId));
      VietnameseFont({heading});
    }
    if (row.textId) VietnameseFont({label});
  }
  static_cast<QLabel*>(plat::GetDlgItem(this, m_spec.ids.unit))->setText(Text(m_spec.ids.unitText));
  VietnameseFont({plat::GetDlgItem(this, m_spec.ids.unit), m_radioFirst, m_radioSecond});
  if (m_radioFirst) {
    m_radioFirst->setText(Text(m_spec.ids.radioFirstText));
    m_radioSecond->setText(Text(m_spec.ids.radioSecondText));
  }
  return true;
}

// Returns 1 when the texts of the page pass and 0 at the first that does not. It can change the
// page: a blank edit at kDepthPerLayerOffset is set to "0" before its check.
int CCyclePage::CheckInput() {
  const CycleLayout& layout = CycleLayoutOf(m_spec.kind);
  for (size_t i = 0; i < m_spec.rows.size(); ++i) {
    QLineEdit* edit = m_edits[i];
    const int offset = m_spec.rows[i].offset;
    if (offset == kDepthPerLayerOffset && edit->text().isEmpty()) edit->setText(QStringLiteral("0"));
    const std::string text = edit->text().toStdString();
    // The layout is searched by offset because its fields carry the kind of check: a whole number,
    // an unsigned decimal, or an unsigned decimal that must not be zero.
    for (const CycleField& f : layout.fields) {
      if (f.offset != offset) continue;
      const bool ok = f.check == CycleFieldCheck::Integer
                          ? IsIntegerText(text)
                          : IsUnsignedDecimalText(text, f.check == CycleFieldCheck::DecimalNonZero);
      if (!ok) return 0;
    }
  }
  return 1;
}

DrvPatternRecord CCyclePage::RecordFromEdits() const {
  // Starts from the record held, so that whatever the rows and the selector do not cover keeps its
  // value. The result is a copy: m_record changes only when SetRecord is called. CheckInput has to
  // come first, as a text that cannot be read turns into infinity here.
  DrvPatternRecord r = m_record;
  for (size_t i = 0; i < m_spec.rows.size(); ++i) {
    const std::string text = m_edits[i]->text().toStdString();
    SetCycleValue(r, m_spec.rows[i].offset, CycleTextValue(text));
  }
  SetCycleSelector(CycleLayoutOf(m_spec.kind), r, Selector());
  return r;
}

uint16_t CCyclePage::Selector() const {
  // 0 stands for a page without radio buttons, 1 and 2 for the button checked.
  if (!m_radioFirst) return 0;
  if (m_radioFirst->isChecked()) return 1;
  return m_radioSecond->isChecked() ? 2 : 0;
}

void CCyclePage::FocusFirstEdit() { m_edits.front()->setFocus(); }

bool CCyclePage::FirstRadioChecked() const { return m_radioFirst && m_radioFirst->isChecked(); }

// repaint draws at once, through CPreviewBox::paintEvent back into PaintPreview, where the button
// checked by then decides the picture.
void CCyclePage::DrawPreview() { m_group->repaint(); }

void CCyclePage::PaintPreview(QPainter& dc) {
  // A page without radio buttons counts as not having the first one checked, so it draws its
  // second picture. An empty entry draws nothing.
  if (const Picture picture = FirstRadioChecked() ? m_spec.firstPicture : m_spec.secondPicture) picture(dc);
}

void CCyclePage::keyPressEvent(QKeyEvent* e) {
  // Enter neither closes a page nor presses a button.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  plat::CDialog::keyPressEvent(e);
}

bool CCyclePage::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool execute = k->key() == Qt::Key_E, close = k->key() == Qt::Key_C;
    if ((k->modifiers() & Qt::AltModifier) && (execute || close)) {
      // One request a press: a held key repeats nothing. The dialog may be
      // gone before the request arrives; a posted message then goes nowhere.
      if (auto* dlg = dynamic_cast<plat::CDialog*>(window()); dlg && !k->isAutoRepeat())
        dlg->Msg().PostMessage(WM_USER + (execute ? 173 : 174), 0, 0);
      // Repeats of a held key are swallowed as well, though they post nothing; otherwise they
      // would go on to the edit.
      return true;
    }
  }
  return plat::CDialog::eventFilter(watched, e);
}

QBrush CCyclePage::OnCtlColor(QWidget* ctrl, int ctlType) {
  if (ctlType == CTLCOLOR_EDIT) return QBrush(Qt::white);
  (void)ctrl;
  return QBrush(plat::ToQColor(kDlgFaceColor));
}

// ---- CCycleTabCtrl ----

void CCycleTabCtrl::DrawItem(QPainter& dc, int index, const QRect& rect, bool selected) {
  // The selected colour is a Windows colour value with blue in the high byte: 0x4CD0FF is red 255,
  // green 208, blue 76, an amber.
  dc.fillRect(rect, selected ? plat::ToQColor(0x4CD0FF) : palette().color(QPalette::Light));
  dc.setPen(palette().color(QPalette::WindowText));
  // A caption wider than its tab (Russian, Vietnamese) is drawn smaller
  // rather than running into its neighbour.
  plat::DrawFittedText(dc, GetItemText(index).left(100), rect.adjusted(2, 3, -2, 0),
                       DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// ---- CDlgAdvProcess ----

namespace {
// The tabs in index order: caption and page.
constexpr int kTabCaptions[kCycleCount] = {40258, 40259, 40260, 40261};
}  // namespace

CDlgAdvProcess::CDlgAdvProcess(std::unique_ptr<ICommandHost> host, QWidget* parent)
    : CDlgCom(kTemplateId, parent), m_host(std::move(host)) {
  // Closing deletes the dialog, so it must be created with new, as Open does, and never on the
  // stack. The host it owns goes with it.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 400);
  m_tabs = Ctrl(new CCycleTabCtrl(this), 1137);
  m_tabs->SetOwnerDraw(1);
  // The order must be that of kTabCaptions and of the cycle kinds: the tab index picks the page.
  // The pages have no parent yet; OnInitDialog creates them inside the tab control.
  m_pages = {new CPageRectMill, new CPageCircleMill, new CPageRectFrame, new CPageCircleFrame};
  m_keepOpen = Ctrl(new QCheckBox(this), 1138);
  m_execute = Ctrl(new QPushButton(this), IDOK);
  m_close = Ctrl(new QPushButton(this), IDCANCEL);
  connect(m_execute, &QPushButton::clicked, this, [this] { OnExecute(); });
  connect(m_close, &QPushButton::clicked, this, [this] { OnCloseDialog(); });
  connect(m_tabs, &CColorTabBase::selectionChanged, this, [this](int index) { OnTabChange(index); });
  // The pages post these two messages for Alt+E and Alt+C. They end in the same methods as the
  // buttons, but only after the page's key handler has returned, since either method may close the
  // dialog.
  Msg().OnMessage(WM_USER + 173, [this](WPARAM, LPARAM) -> LRESULT {
    OnExecute();
    return 0;
  });
  Msg().OnMessage(WM_USER + 174, [this](WPARAM, LPARAM) -> LRESULT {
    OnCloseDialog();
    return 0;
  });
}

// Returns at once with the dialog showing. The pointer is good only until the dialog closes,
// because closing deletes it.
CDlgAdvProcess* CDlgAdvProcess::Open(std::unique_ptr<ICommandHost> host, QWidget* parent) {
  auto* dlg = new CDlgAdvProcess(std::move(host), parent);
  dlg->Create();
  dlg->show();
  return dlg;
}

bool CDlgAdvProcess::OnInitDialog() {
  // Centred on the main window (the parent), or on the screen without one.
  if (QWidget* p = parentWidget()) move(p->mapToGlobal(p->rect().center()) - rect().center());
  const QRect client = ClientRect();
  m_tabs->setGeometry(8, client.top() + 6, width() - 16, 300);
  // The tabs share the width evenly: a dialog 640 wide leaves 624 for the control and 156 for each
  // of the four tabs.
  m_tabs->SetItemSize(QSize(m_tabs->width() / kCycleCount, 24));
  for (int i = 0; i < kCycleCount; ++i) m_tabs->InsertItem(i, Text(kTabCaptions[i]));
  m_tabs->SetCurSel(0);
  // Created as children of the tab control, in the order rectangle pocket,
  // circle pocket, rectangle frame, circle frame.
  const QRect inside = QRect(QPoint(0, 0), m_tabs->size()).adjusted(4, 26, -4, -4);
  for (CCyclePage* page : m_pages) {
    page->Create(m_tabs);
    page->setGeometry(inside);
    page->setVisible(page == m_pages[0]);
  }
  // The lower row hangs on the tab control's bottom edge, and the dialog's height follows from it
  // below, replacing the one set in the constructor.
  const int bottom = m_tabs->geometry().bottom() + 12;
  m_keepOpen->setGeometry(12, bottom, 330, 24);
  m_execute->setGeometry(width() - 230, bottom, 100, 28);
  m_close->setGeometry(width() - 120, bottom, 100, 28);
  resize(width(), bottom + 44);

  VietnameseFont({m_tabs, m_keepOpen, m_execute, m_close});
  m_keepOpen->setText(Text(40694));
  m_execute->setText(Text(40804));
  m_close->setText(Text(40799));
  setWindowTitle(Text(40514));
  // The typing starts in the page, where Enter starts nothing; Execute is
  // a press of its own.
  m_pages[0]->FocusFirstEdit();
  return true;
}

void CDlgAdvProcess::OnTabChange(int index) {
  // An index outside the pages, such as that of no selection, leaves the present page showing.
  // Hidden pages keep their typed texts.
  if (index < 0 || index >= kCycleCount) return;
  for (int i = 0; i < kCycleCount; ++i) m_pages[i]->setVisible(i == index);
  m_pages[index]->FocusFirstEdit();
}

void CDlgAdvProcess::OnExecute() {
  const int tab = m_tabs->GetCurSel();
  if (tab < 0 || tab >= kCycleCount) return;
  // The core decides and acts: nothing while a cycle or a program runs,
  // every value checked before anything reaches the machine.
  CCyclePage* page = m_pages[tab];
  CycleStartSteps steps;
  // An empty result tells the core that the page's check failed. The conversion runs only after
  // the check, as RecordFromEdits requires.
  steps.readValues = [page]() -> std::optional<DrvPatternRecord> {
    if (!page->CheckInput()) return std::nullopt;
    return page->RecordFromEdits();
  };
  // The record the page keeps here is what both ways of closing save later.
  steps.keepValues = [page](const DrvPatternRecord& record) { page->SetRecord(record); };
  steps.focusFeedOverride = [this] { m_host->FocusFeedOverride(); };
  steps.startRun = [this] { m_host->StartCommandExecution(); };
  const CycleStart start = StartCycle(m_host->Motion(), page->Kind(), steps);
  switch (start.outcome) {
    case CycleStartOutcome::NotIdle:
    // Both outcomes end without a word from the dialog, and the pages stay as they are.
    case CycleStartOutcome::Refused: return;
    case CycleStartOutcome::NotHomed: return Notice(start.message);
    case CycleStartOutcome::BadValue:
      Notice(start.message);
      page->DrawPreview();
      return;
    case CycleStartOutcome::Started: break;
  }

  // This way out saves nothing; the record waits in its page until the dialog is closed or a later
  // Execute goes through with the box unchecked.
  if (m_keepOpen->isChecked()) {
    // The dialog stays for the next cycle, and the operator pauses and
    // stops this one with the usual keys.
    StopCountingAsOpen();
    return;
  }
  std::array<DrvPatternRecord, kCycleCount> records;
  // The records of all pages go into the save, not just the one executed. Pages that were never
  // executed contribute what they loaded.
  for (int i = 0; i < kCycleCount; ++i) records[i] = m_pages[i]->Record();
  if (!SaveCycleRecords(records)) return;
  End();
}

void CDlgAdvProcess::OnCloseDialog() {
  // One notice is enough, so the loop stops at the first page with a bad text. The check only
  // informs: saving and closing follow either way.
  for (CCyclePage* page : m_pages) {
    if (!page->CheckInput()) {
      Notice(kMsgBadText);
      break;
    }
  }
  // What is saved is what the pages took in last (their loading or the
  // last Execute), not texts edited since.
  std::array<DrvPatternRecord, kCycleCount> records;
  for (int i = 0; i < kCycleCount; ++i) records[i] = m_pages[i]->Record();
  SaveCycleRecords(records);
  End();
}

void CDlgAdvProcess::End() {
  // Takes the dialog off the screen at once, as its deletion comes later.
  hide();
  close();  // deletes the dialog (WA_DeleteOnClose) once its handlers have returned
}

// ---- CDlgExecRange ----

CDlgExecRange::CDlgExecRange(ICommandHost& host, QWidget* parent) : CDlgCom(kTemplateId, parent), m_host(host) {
  resize(DlgUnits(0, 0, 190, 120).size() + QSize(0, kCaptionHeight));
  Ctrl(new QGroupBox(this), 1129)->setGeometry(DlgUnits(7, 4, 176, 36));
  m_fileStart = Ctrl(new QRadioButton(this), 1130);
  m_startLine = Ctrl(new QRadioButton(this), 1131);
  m_startEdit = Ctrl(new QLineEdit(this), 1132);
  Ctrl(new QGroupBox(this), 1133)->setGeometry(DlgUnits(7, 44, 176, 36));
  m_fileEnd = Ctrl(new QRadioButton(this), 1134);
  m_endLine = Ctrl(new QRadioButton(this), 1135);
  m_endEdit = Ctrl(new QLineEdit(this), 1136);
  m_ok = Ctrl(new QPushButton(this), IDOK);
  m_cancel = Ctrl(new QPushButton(this), IDCANCEL);
  // The two pairs are groups of their own.
  for (auto [a, b] : {std::pair{m_fileStart, m_startLine}, std::pair{m_fileEnd, m_endLine}}) {
    // Radio buttons with the same parent exclude one another by default, so without the groups the
    // choice of an end would clear the choice of a start.
    auto* group = new QButtonGroup(this);
    group->addButton(a);
    group->addButton(b);
  }
  m_fileStart->setGeometry(DlgUnits(14, 16, 62, 12));
  m_startLine->setGeometry(DlgUnits(78, 16, 50, 12));
  m_startEdit->setGeometry(DlgUnits(130, 15, 48, 14));
  m_fileEnd->setGeometry(DlgUnits(14, 56, 62, 12));
  m_endLine->setGeometry(DlgUnits(78, 56, 50, 12));
  m_endEdit->setGeometry(DlgUnits(130, 55, 48, 14));
  m_ok->setGeometry(DlgUnits(34, 92, 50, 16));
  m_cancel->setGeometry(DlgUnits(106, 92, 50, 16));
  for (QLineEdit* e : {m_startEdit, m_endEdit}) e->setMaxLength(19);
  connect(m_fileStart, &QRadioButton::clicked, this, [this] { OnFileStart(); });
  connect(m_startLine, &QRadioButton::clicked, this, [this] { OnStartLine(); });
  connect(m_fileEnd, &QRadioButton::clicked, this, [this] { OnFileEnd(); });
  connect(m_endLine, &QRadioButton::clicked, this, [this] { OnEndLine(); });
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  // Enter confirms in this dialog, unlike on the cycle pages.
  m_ok->setDefault(true);
}

bool CDlgExecRange::OnInitDialog() {
  const FrameData& f = m_host.Data();
  m_nStartLine = static_cast<uint32_t>(g_currentLine.load());
  m_nEndLine = static_cast<uint32_t>(f.m_nProgramLines);
  const bool fromStart = m_nStartLine == 0;
  m_fileStart->setChecked(fromStart);
  m_startLine->setChecked(!fromStart);
  m_startEdit->setReadOnly(fromStart);
  m_startEdit->setText(QString::number(m_nStartLine));
  m_fileEnd->setChecked(true);
  m_endEdit->setReadOnly(true);
  m_endEdit->setText(QString::number(m_nEndLine));

  VietnameseFont({plat::GetDlgItem(this, 1129), m_fileStart, m_startLine, plat::GetDlgItem(this, 1133), m_fileEnd,
                  m_endLine, m_ok, m_cancel});
  static_cast<QGroupBox*>(plat::GetDlgItem(this, 1129))->setTitle(Text(40692));
  static_cast<QGroupBox*>(plat::GetDlgItem(this, 1133))->setTitle(Text(40693));
  m_fileStart->setText(Text(40688));
  m_startLine->setText(Text(40689));
  m_fileEnd->setText(Text(40690));
  m_endLine->setText(Text(40691));
  m_ok->setText(Text(40674));
  m_cancel->setText(Text(40675));
  setWindowTitle(Text(40499));
  return true;
}

void CDlgExecRange::OnFileStart() {
  m_fileStart->setChecked(true);
  m_startEdit->setReadOnly(true);
  // The kept line is reset too, so choosing the start line again begins at 0 and not at the
  // earlier number.
  m_nStartLine = 0;
  m_startEdit->setText(QStringLiteral("0"));
}

void CDlgExecRange::OnStartLine() {
  m_startLine->setChecked(true);
  m_startEdit->setReadOnly(false);
  // Shows the line kept in the dialog; a typed number gets there only in OnOK.
  m_startEdit->setText(QString::number(m_nStartLine));
}

void CDlgExecRange::OnFileEnd() {
  m_fileEnd->setChecked(true);
  m_endEdit->setReadOnly(true);
  // The count is read afresh, so the end follows the program as it is now, and a line kept from
  // before is dropped.
  m_nEndLine = static_cast<uint32_t>(m_host.Data().m_nProgramLines);
  m_endEdit->setText(QString::number(m_nEndLine));
}

void CDlgExecRange::OnEndLine() {
  m_endLine->setChecked(true);
  m_endEdit->setReadOnly(false);
  m_endEdit->setText(QString::number(m_nEndLine));
}

void CDlgExecRange::OnOK() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor puts the cursor back on each way out, the refusals included.
  struct RestoreCursor {
    ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  FrameData& f = m_host.Data();
  // A text of digits only replaces its line; anything else keeps the line
  // as it was. More digits than a line number has read as the largest.
  auto parse = [](QLineEdit* edit, uint32_t* line) {
    int v = 0;
    if (ParseDigitString(edit->text().toStdString(), &v)) *line = static_cast<uint32_t>(v);
  };
  // Locked edits are parsed as well; they hold the numbers the radio handlers wrote.
  parse(m_startEdit, &m_nStartLine);
  parse(m_endEdit, &m_nEndLine);
  const auto lines = static_cast<uint32_t>(f.m_nProgramLines);
  // A start beyond the program could never be reached either.
  if (m_nEndLine > lines || (m_startLine->isChecked() && m_nStartLine > lines)) return Notice(kMsgBeyondLines);
  // This has to follow the comparison with the program's length, which so large a number would
  // fail. It lets any start line within the program pass the order check below.
  if (m_fileEnd->isChecked()) m_nEndLine = 0x7FFFFFFF;
  // Equal numbers are refused too, because the run begins one line after the start: 50 to 50 would
  // leave nothing.
  if (m_nEndLine <= m_nStartLine) return Notice(kMsgEndBeforeStart);
  f.m_nRangeStart = m_fileStart->isChecked() ? 0 : static_cast<int>(m_nStartLine + 1);
  f.m_nRangeEnd = m_fileEnd->isChecked() ? 0x7FFFFFFF : static_cast<int>(m_nEndLine);
  // Takes no arguments, so the range must be in the frame data before this call.
  m_host.StartRangeRun();
  EndDialog(IDOK);
}
