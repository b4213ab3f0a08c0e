/*
 * Shows the machine's input and output signals in a list with name, polarity letter, description
 * and a lamp, and lets the operator reverse a polarity. SetPortLamp keeps the lamp states in
 * m_lamps, apart from the list rows, so FillPortList can rebuild the rows at any time without
 * losing them. A double click goes to OnRowDoubleClicked, which passes the idle check, the
 * password and a confirmation before it changes and saves the parameter, refills the list and asks
 * for a restart. RowOf and SignalAt translate between signal indexes and rows.
 */
#include "screens/dlgioport.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/ui/dlgmessage.h"
#include "control/machinegate.h"
#include "control/globals.h"
#include "control/motionframe.h"
#include "params/passwords.h"
#include "params/ui/dlgpassword.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "screens/screenutil.h"

namespace {

using screenutil::Text;

using screenutil::kFace;
constexpr int kListId = 1389;
constexpr int kAskReverse = 45;
// Lamp bitmaps: input off / on, output off / on.
constexpr int kLampBitmaps[4] = {206, 207, 285, 286};

struct Signal {
  const char* name;
  int description;  // string id
};
// By signal index; index 11 has no signal.
constexpr Signal kSignals[CDlgIOPort::kSignalCount] = {
    {"EMAN", 40301}, {"XORG", 40543}, {"YORG", 40544}, {"ZORG", 40545}, {"XALM", 40571},
    {"YALM", 40572}, {"ZALM", 40573}, {"CUT", 40013},  {"ALM", 40574},  {"START", 40962},
    {"STOP", 40963}, {nullptr, 0},    {"ENA", 40964},
};

// The range is tested first, so any integer may be passed. Index 11 lies in range but has no name
// and counts as no signal.
bool IsSignal(int index) { return index >= 0 && index < CDlgIOPort::kSignalCount && kSignals[index].name; }

QIcon LampIcon(int image) { return QIcon(QPixmap::fromImage(plat::LoadBitmap(kLampBitmaps[image]))); }

CSysParam* Params() {
  IMotionFrame* f = MotionFrame();
  return f ? &f->Data().m_params : nullptr;
}

// "P" for a set polarity parameter, "N" for 0 (and for a signal without one).
QString PolarityText(int index) {
  // Without a motion frame there are no parameters to read, and the letter is N as well.
  const int number = CSysParam::IoPolarityNumber(index);
  const CSysParam* p = Params();
  return number != 0 && p && p->GetInt(number) != 0 ? QStringLiteral("P") : QStringLiteral("N");
}

}  // namespace

CDlgIOPort::CDlgIOPort(QWidget* parent) : CDialog(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  m_list = screenutil::Ctrl(new QTreeWidget(this), kListId);
  m_list->setRootIsDecorated(false);
  m_list->setItemsExpandable(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setIconSize(QSize(16, 16));
  m_list->setColumnCount(3);
  // Mouse events of a scrolling view arrive at its viewport and keys at the list itself, so
  // PreTranslateMessage needs the filter on both.
  m_list->viewport()->installEventFilter(this);
  m_list->installEventFilter(this);
  col->addWidget(m_list);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { OnRowDoubleClicked(m_list->indexOfTopLevelItem(item)); });
}

bool CDlgIOPort::OnInitDialog() {
  m_list->setFont(plat::CreateFont(18, g_language == 2 ? 700 : 400, QStringLiteral("宋体")));
  m_list->setHeaderLabels({Text(40468), Text(40469), Text(40470)});
  m_list->setColumnWidth(0, 150);
  m_list->setColumnWidth(1, 100);
  m_list->setColumnWidth(2, 250);
  m_list->header()->setStretchLastSection(true);
  FillPortList();
  return true;
}

QBrush CDlgIOPort::OnCtlColor(QWidget* ctrl, int ctlType) {
  // The report list keeps its own white face.
  if (ctrl == m_list && ctlType != CTLCOLOR_DLG) return Qt::NoBrush;
  return QBrush(plat::ToQColor(kFace));
}

// Rows are one ahead of the indexes because row 0 is a group row: index 0 is row 1, index 10 is
// row 11. Row 12 would be index 11, which has no signal, so it can serve as the second group row,
// and index 12 follows on row 13.
int CDlgIOPort::RowOf(int index) { return IsSignal(index) ? index + 1 : -1; }

int CDlgIOPort::SignalAt(int row) {
  const int index = row - 1;
  return IsSignal(index) ? index : -1;
}

QString CDlgIOPort::GetSignalText(int index, bool description) {
  if (!IsSignal(index)) return QString();
  return description ? Text(kSignals[index].description) : QString::fromLatin1(kSignals[index].name);
}

// Clearing deletes the old items, so no item pointer may be kept across a call.
void CDlgIOPort::FillPortList() {
  m_list->clear();
  for (int row = 0; row < kRowCount; ++row) {
    auto* item = new QTreeWidgetItem(m_list);
    const int index = SignalAt(row);
    if (index < 0) {
      // The group rows can be neither selected nor edited.
      item->setText(0, Text(row == kOutputGroupRow ? 40966 : 40965));
      item->setFlags(Qt::ItemIsEnabled);
      continue;
    }
    item->setText(0, GetSignalText(index, false));
    item->setText(1, PolarityText(index));
    item->setText(2, GetSignalText(index, true));
    // Works because the item joined the list when it was constructed; ShowLamp looks it up there
    // by its row.
    ShowLamp(index);
  }
}

void CDlgIOPort::ShowLamp(int index) {
  QTreeWidgetItem* item = m_list->topLevelItem(RowOf(index));
  if (!item) return;
  // Picks the entry in kLampBitmaps: a lit input gives 0 + 1 = 1, bitmap 207, and a dark output
  // gives 2 + 0 = 2, bitmap 285.
  const int image = (index == kOutputIndex ? 2 : 0) + (m_lamps[index] ? 1 : 0);
  item->setIcon(0, LampIcon(image));
  // Marks the row as having a lamp; SetPortLamp reads this to tell whether one was drawn.
  item->setData(0, Qt::UserRole, image);
}

// The state is stored even when the list has no row for it yet, and the next fill draws it. The
// bitmap is loaded again only on a change or when the row has no lamp, so repeated calls with the
// same state cost little.
void CDlgIOPort::SetPortLamp(int index, bool on) {
  if (!IsSignal(index)) return;
  const bool changed = m_lamps[index] != on;
  m_lamps[index] = on;
  QTreeWidgetItem* item = m_list->topLevelItem(RowOf(index));
  if (item && (changed || item->data(0, Qt::UserRole).isNull())) ShowLamp(index);
}

bool CDlgIOPort::Lamp(int index) const { return IsSignal(index) && m_lamps[index]; }

void CDlgIOPort::OnRowDoubleClicked(int row) {
  IMotionFrame* f = MotionFrame();
  if (!f || !MachineIdleNow(*f, true)) return;
  const int index = SignalAt(row);
  const int number = CSysParam::IoPolarityNumber(index);
  if (index < 0 || number == 0) return;  // group rows, and the output without a polarity setting
  g_developerAccess = true;
  {
    CDlgPassword password(this);
    if (password.DoModal() != IDOK) return;
  }
  g_msgIoName = GetSignalText(index, false);
  // The setting changes only once the operator has confirmed: a cancel
  // leaves every polarity as it was, and no later save can store it.
  if (!screenutil::Confirm(this, kAskReverse)) return;
  CSysParam& p = f->Data().m_params;
  // Any value other than 0 counts as set and becomes 0, while 0 becomes 1, so the letter shown
  // always flips.
  p.SetInt(number, p.GetInt(number) != 0 ? 0 : 1);
  p.SaveToFile();
  FillPortList();  // the letter the controller will use after its restart
  // Called after the save, so a restart reads the new polarity from the file.
  if (m_requestRestart) m_requestRestart();
}

// True means the event is swallowed. Events with Alt held pass through, and J is taken only when a
// handler is set.
bool CDlgIOPort::PreTranslateMessage(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(e);
      if (key->modifiers() & Qt::AltModifier) return false;
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;  // never closes the page
      if (key->key() == Qt::Key_J && m_onManualKey) {
        m_onManualKey();
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // The position is in viewport coordinates, which is what itemAt expects, so presses that
      // arrive elsewhere are left alone.
      if (watched != m_list->viewport()) return false;
      auto* mouse = static_cast<QMouseEvent*>(e);
      if (mouse->modifiers() & Qt::AltModifier) return false;
      QTreeWidgetItem* item = m_list->itemAt(mouse->position().toPoint());
      const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
      // Swallowing the press keeps a group row from reacting to clicks and double clicks. Empty
      // space gives row -1 and passes through.
      return row == kInputGroupRow || row == kOutputGroupRow;
    }
    default: return false;
  }
}

bool CDlgIOPort::eventFilter(QObject* watched, QEvent* e) {
  if (PreTranslateMessage(watched, e)) return true;
  return CDialog::eventFilter(watched, e);
}

// Covers keys that reach the page itself rather than the list, so Enter and J behave the same in
// both cases.
void CDlgIOPort::keyPressEvent(QKeyEvent* e) {
  if (PreTranslateMessage(this, e)) return;
  CDialog::keyPressEvent(e);
}
