/*
 * Lets the user change the three shared view colours in place, through swatches that open a popup
 * palette. Dialog and popup talk through two globals: g_colorSlot says which colour is being
 * edited, g_colorPicked that a pick waits to be taken. Releasing the button on a swatch shows the
 * popup and sets the slot; a pick stores into g_viewColors, raises the flag and asks the dialog to
 * repaint. That paint, or a mouse event that comes first, builds a new popup and clears both
 * globals.
 */
#include "view/viewproperty.h"

#include <QColorDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/ui/dlgcom.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "view/tracksurfaces.h"
#include "view/viewcolors.h"
#include "view/viewstate.h"

int g_colorSlot = 0;
unsigned char g_colorPicked = 0;

namespace {

constexpr COLORREF kFace = 0xF7F7F7;
constexpr COLORREF kGrey = 0xC0C0C0;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kDropArrowBitmap = 254;

using lang::Text;

// Slot 0, or a value outside 1 to 3, gives null, which callers test as no colour being edited.
std::atomic<COLORREF>* SlotColor(int slot) {
  switch (slot) {
    case 1: return &g_viewColors.background;
    case 2: return &g_viewColors.path;
    case 3: return &g_viewColors.text;
    default: return nullptr;
  }
}

// A raised edge: light outside at the top and left, dark at the bottom and right.
void RaisedEdge(QPainter& dc, const QRect& r) {
  plat::Draw3dRect(dc, r, 0xE0E0E0, 0x404040);
  plat::Draw3dRect(dc, r.adjusted(1, 1, -1, -1), kWhite, 0x808080);
}

// QPainter::drawRect with a one-pixel pen covers one column and one row more than the rectangle's
// size, so the far edges come in by 1.
void Outline(QPainter& dc, const QRect& r, COLORREF color) {
  dc.setPen(plat::ToQColor(color));
  dc.setBrush(Qt::NoBrush);
  dc.drawRect(r.adjusted(0, 0, -1, -1));
}

}  // namespace

// --- The palette ---------------------------------------------------------------------

const std::array<COLORREF, CColorBox::kCells> CColorBox::kPalette = {
    0xFFFFFF, 0x808080, 0x408080, 0xC0FFFF, 0x3E3647, 0x1F4261, 0x808000, 0x404080,
    0xFF8000, 0xFF0000, 0x000040, 0x804000, 0x764212, 0xA00000, 0x000000};

CColorBox::CColorBox(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
  resize(77, 145);
  m_other = new QPushButton(Text(41000), this);
  m_other->setGeometry(36, 118, 36, 23);
  connect(m_other, &QPushButton::clicked, this, [this] { OnOther(); });
  // The colour being edited; before any (the dialog opening) the first cell.
  if (auto* color = SlotColor(g_colorSlot))
    m_current = color->load();
  else
    m_current = kPalette[0];
  m_currentCell = 0;
  for (int i = 0; i < kCells; ++i)
    if (kPalette[i] == m_current) {
      m_currentCell = i;
      break;
    }
}

// Columns are 25 apart and rows 23: cell 4 is in column 1, row 1, so its top left corner is at 28,
// 26.
QRect CColorBox::CellRect(int cell) const {
  const int left = 3 + 25 * (cell % 3), top = 3 + 23 * (cell / 3);
  return WinRect(left, top, left + 20, top + 20);
}

void CColorBox::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  plat::FillSolidRect(dc, rect(), kFace);
  RaisedEdge(dc, rect());
  for (int i = 0; i < kCells; ++i) {
    const QRect cell = CellRect(i);
    plat::Draw3dRect(dc, cell, kBlack, kWhite);
    const QRect fill = cell.adjusted(3, 3, -3, -3);
    plat::FillSolidRect(dc, fill, kPalette[i]);
    if (i == m_currentCell) {
      QPen dashed(Qt::black, 1, Qt::DashLine);
      dashed.setCosmetic(true);
      dc.setPen(dashed);
      dc.setBrush(Qt::NoBrush);
      dc.drawRect(fill.adjusted(-1, -1, 0, 0));
    }
  }
  const QRect box = WinRect(3, 118, 33, 141);
  plat::Draw3dRect(dc, box, kBlack, kWhite);
  plat::Draw3dRect(dc, box.adjusted(4, 4, -4, -4), kBlack, kWhite);
  plat::FillSolidRect(dc, box.adjusted(5, 5, -5, -5), m_current);
}

void CColorBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OnLButtonDown(e->position().toPoint());
}

void CColorBox::OnLButtonDown(const QPoint& point) {
  for (int i = 0; i < kCells; ++i)
    if (CellRect(i).contains(point) && SlotColor(g_colorSlot)) return Picked(kPalette[i]);
}

void CColorBox::OnOther() {
  hide();
  const QColor chosen = QColorDialog::getColor(QColor(0, 0, 0), nullptr);
  if (chosen.isValid() && SlotColor(g_colorSlot)) {
    // RGB puts red in the low byte, so red 255, green 128, blue 0 is stored as 0x0080FF.
    SlotColor(g_colorSlot)->store(RGB(chosen.red(), chosen.green(), chosen.blue()));
    m_current = *SlotColor(g_colorSlot);
  }
  g_colorPicked = 1;
  Picked(m_current);
}

// The pick is taken by the property dialog on its next paint, which makes a
// fresh palette; this one goes.
void CColorBox::Picked(COLORREF color) {
  if (auto* slot = SlotColor(g_colorSlot)) slot->store(color);
  m_current = color;
  g_colorPicked = 1;
  hide();
  if (parentWidget()) parentWidget()->update();
  // This runs inside the popup's own mouse or button handler, so deletion has to wait until
  // control is back in the event loop.
  deleteLater();
}

// --- The property dialog -----------------------------------------------------------------

CViewProperty::CViewProperty(CTrackView* view) : plat::CDialog(nullptr), m_view(view) {
  resize(DlgUnits(0, 0, 160, 72).size() + QSize(0, kCaptionHeight));
  // Child widgets are placed in window coordinates, so the caption height is added here; the
  // swatch rectangles leave it out.
  const int top = kCaptionHeight;
  m_labels[0] = new QLabel(this);                         // 1503
  m_labels[1] = new QLabel(QStringLiteral("G1:"), this);  // 1505
  m_labels[2] = new QLabel(this);                         // 1506
  m_labels[0]->setGeometry(15, top + 10, 100, 18);
  m_labels[1]->setGeometry(135, top + 10, 90, 18);
  m_labels[2]->setGeometry(135, top + 65, 100, 18);
  m_ok = new QPushButton(this);      // 1508
  m_cancel = new QPushButton(this);  // 1509
  m_ok->setGeometry(15, top + 66, 70, 22);
  m_cancel->setGeometry(15, top + 92, 70, 22);
  // Mapped as commands: Enter and Escape keep the dialog's own answers.
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CViewProperty::~CViewProperty() { delete m_palette; }

bool CViewProperty::OnInitDialog() {
  setWindowTitle(Text(40883));
  if (g_language != 3)
    m_ok->setText(Text(40807));
  else
    m_ok->setText(QStringLiteral("确定"));  // the template's text
  m_cancel->setText(Text(40454));
  m_labels[0]->setText(Text(40883));
  m_labels[2]->setText(Text(40884));
  if (g_language == 2)
    for (QWidget* w : std::initializer_list<QWidget*>{m_labels[0], m_labels[1], m_labels[2], m_ok, m_cancel})
      w->setFont(g_uiFont);
  // Picks change g_viewColors at once, so these copies are what Cancel puts back.
  m_saved[0] = g_viewColors.background;
  m_saved[1] = g_viewColors.path;
  m_saved[2] = g_viewColors.text;
  m_pressed = false;
  CreatePalette();
  // The globals outlive the dialog: a slot left set would keep its swatch from opening, and a flag
  // left set would count as a pick on the first paint.
  g_colorSlot = 0;
  g_colorPicked = 0;
  return true;
}

void CViewProperty::CreatePalette() {
  // The QPointer is null if the popup's deferred deletion has already run, and deleting null does
  // nothing; otherwise Qt drops the pending deletion with the object.
  delete m_palette;
  m_palette = new CColorBox(this);
  m_palette->hide();
}

QRect CViewProperty::SwatchRect(int slot) {
  switch (slot) {
    case 1: return WinRect(15, 30, 75, 55);
    case 2: return WinRect(135, 30, 195, 55);
    case 3: return WinRect(135, 85, 195, 110);
    default: return QRect();
  }
}

QBrush CViewProperty::OnCtlColor(QWidget*, int) { return QBrush(plat::ToQColor(kFace)); }

void CViewProperty::paintEvent(QPaintEvent* e) {
  plat::CDialog::paintEvent(e);
  QPainter dc(this);
  dc.translate(0, CaptionHeight());
  DrawSwatches(dc);
  if (g_colorPicked) {
    bool used = false;
    TakePick(&used);
  }
}

void CViewProperty::DrawSwatches(QPainter& dc) {
  const QImage arrow = plat::LoadBitmap(kDropArrowBitmap);
  const std::atomic<COLORREF>* colors[3] = {&g_viewColors.background, &g_viewColors.path, &g_viewColors.text};
  for (int slot = 1; slot <= 3; ++slot) {
    const QRect r = SwatchRect(slot);
    // QRect::right() and bottom() name the last pixel inside, hence the 1. Slot 1 gives right 75
    // and bottom 55, so the divider is at x 61 and the arrow starts at 65, 38.
    const int x = r.left(), y = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;
    if (!m_pressed)
      RaisedEdge(dc, r);
    else
      plat::Draw3dRect(dc, r, kBlack, kWhite);
    dc.setPen(plat::ToQColor(kBlack));
    dc.drawPolyline(QPolygon({QPoint(x + 3, y + 3), QPoint(x + 3, bottom - 4), QPoint(right - 20, bottom - 4),
                              QPoint(right - 20, y + 3), QPoint(x + 3, y + 3)}));
    dc.setPen(plat::ToQColor(kGrey));
    dc.drawLine(right - 14, y + 3, right - 14, bottom - 4);
    dc.setBrush(plat::ToQColor(colors[slot - 1]->load()));
    dc.drawRect(WinRect(x + 3, y + 3, right - 20, bottom - 4).adjusted(0, 0, -1, -1));
    dc.setBrush(Qt::NoBrush);
    if (!arrow.isNull()) dc.drawImage(QPoint(right - 10, y + 8), arrow, QRect(0, 0, 5, 8));
  }
  Outline(dc, WinRect(5, 5, 201, 116), kGrey);
  // The sunken look lasts for one paint; without a new press the next is raised.
  m_pressed = false;
}

void CViewProperty::TakePick(bool* used) {
  // The palette has set a colour and gone: a fresh one for the next swatch.
  CreatePalette();
  update(SwatchRect(g_colorSlot).translated(0, CaptionHeight()));
  *used = true;
  g_colorPicked = 0;
  g_colorSlot = 0;
}

// Serves both press and release. A press on a swatch only repaints it, since m_pressed keeps
// candidate at 0; the release there opens the palette. With the palette open for slot 1 and no
// pick waiting, a release on swatch 2 moves the same popup there and edits slot 2, one on swatch 1
// changes nothing, and one outside the swatches hides it.
void CViewProperty::HandleSwatchClick(const QPoint& client) {
  int candidate = 0;
  bool used = false;
  for (int slot = 1; slot <= 3; ++slot) {
    if (!SwatchRect(slot).contains(client)) continue;
    if (!m_pressed) candidate = slot;
    update(SwatchRect(slot).translated(0, CaptionHeight()));
    used = true;
  }
  // A waiting pick is settled first: it sets the slot to 0, so the same swatch can open again, and
  // replaces the used popup before it is shown below.
  if (g_colorPicked) TakePick(&used);
  if (candidate != 0 && candidate != g_colorSlot && m_palette) {
    // The popup is a window of its own, so it is placed in screen coordinates, with its top left
    // corner at the click.
    m_palette->setGeometry(QRect(mapToGlobal(ClientToWindow(client)), QSize(77, 145)));
    m_palette->show();
    m_palette->raise();
    g_colorSlot = candidate;
  }
  if (!used && g_colorSlot != 0 && !m_pressed) {
    update();
    g_colorSlot = 0;
    if (m_palette) m_palette->hide();
  }
}

void CViewProperty::OnLButtonDown(UINT flags, const QPoint& point) {
  // Set before the call below, which reads it to tell a press from a release.
  m_pressed = true;
  HandleSwatchClick(point - QPoint(0, CaptionHeight()));
  plat::CDialog::OnLButtonDown(flags, point);
}

void CViewProperty::OnLButtonUp(UINT flags, const QPoint& point) {
  m_pressed = false;
  HandleSwatchClick(point - QPoint(0, CaptionHeight()));
  plat::CDialog::OnLButtonUp(flags, point);
}

void CViewProperty::OnOK() {
  // The picks are already in g_viewColors, so nothing has to be copied before the redraw.
  if (m_view) m_view->CenterAndRedraw();
  // A file that cannot be written leaves the colours for this run only.
  SaveViewColors();
  EndDialog(IDOK);
}

void CViewProperty::OnCancel() {
  g_viewColors.background = m_saved[0];
  g_viewColors.path = m_saved[1];
  g_viewColors.text = m_saved[2];
  EndDialog(IDCANCEL);
}
