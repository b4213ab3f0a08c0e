/*
 * Builds three read-only help dialogs on one pattern: the constructor creates the controls under
 * fixed ids, and OnInitDialog sets captions, fonts and pixel geometry. The shortcut-key dialog
 * fills a table row by row from GetKeyText, and its button opens the manual dialog modally. The
 * manual dialog loads a text file into an edit box, and the version dialog formats the driver's
 * version record into a label. The dialogs share no state beyond the global font and language.
 */
#include "screens/helpscreens.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QWheelEvent>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "control/globals.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "screens/barlayout.h"
#include "screens/screenutil.h"

using screenutil::Ctrl;
using screenutil::Text;

// ---- shortcut keys ----

CQuickKeyForm::CQuickKeyForm(QWidget* parent) : CDlgCom(213, parent) {
  m_list = Ctrl(new QTableWidget(this), 1401);
  m_manual = new QPushButton(this);
  connect(m_manual, &QPushButton::clicked, this, [this] {
    CDlgBriefManual manual(this);
    manual.DoModal();
  });
}

bool CQuickKeyForm::OnInitDialog() {
  setWindowTitle(Text(40609));
  m_list->setFont(g_uiFont);
  m_manual->setFont(g_uiFont);
  m_manual->setText(Text(40513));
  const QRect area = DlgUnits(0, 0, 386, 267);
  // QRect::bottom() is the last row inside the rectangle, so + 1 makes it a height counted from
  // the dialog's top edge, with the part above area.top() included.
  setFixedSize(area.width(), area.bottom() + 1);
  const int buttonHeight = 30;
  // Both corner points belong to the rectangle. The list's last row is 40 above area.bottom() and
  // the button starts 34 above it, which leaves five free rows between them.
  m_list->setGeometry(QRect(QPoint(6, area.top() + 4), QPoint(area.right() - 6, area.bottom() - buttonHeight - 10)));
  // The caption depends on the language, so the button grows with it and 160 is only the minimum:
  // a caption 150 wide gives 174.
  const int buttonWidth = std::max(160, QFontMetrics(g_uiFont).horizontalAdvance(m_manual->text()) + 24);
  m_manual->setGeometry(area.right() - 6 - buttonWidth, area.bottom() - buttonHeight - 4, buttonWidth, buttonHeight);
  FillList();
  return true;
}

// Each row is inserted at index 0 and pushes the earlier ones down, which is what turns the order
// round. The row count goes back to 0 first, so a repeated call rebuilds the list instead of
// adding to it.
void CQuickKeyForm::FillList() {
  // One column of 555 pixels headed 40609: the description, and the key
  // in a column of its own so that the keys line up in any font.
  m_list->clear();
  m_list->setColumnCount(2);
  m_list->setHorizontalHeaderLabels({Text(40609), QString()});
  m_list->verticalHeader()->hide();
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setShowGrid(false);
  m_list->setRowCount(0);
  for (int row = 0; row < kRows; ++row) {
    const QString text = GetKeyText(row);
    m_list->insertRow(0);
    // "A\tB" splits into "A" and "B"; a text without a tab lands whole in the first column and
    // leaves the key empty.
    auto* what = new QTableWidgetItem(text.section(QLatin1Char('\t'), 0, 0));
    auto* key = new QTableWidgetItem(text.section(QLatin1Char('\t'), 1));
    // Text without a tab is a heading and turns bold; an empty text is a gap and stays plain.
    if (!text.contains(QLatin1Char('\t')) && !text.isEmpty()) {
      QFont bold = g_uiFont;
      bold.setBold(true);
      what->setFont(bold);
    }
    m_list->setItem(0, 0, what);
    m_list->setItem(0, 1, key);
  }
  // The key column takes its measured width plus 12, at most 240 (200 gives 212, 235 gives 240),
  // and the description stretches over the rest. Row heights come last because wrapped text
  // depends on the column widths.
  m_list->resizeColumnToContents(1);
  const int keyWidth = std::min(m_list->columnWidth(1) + 12, 240);
  m_list->setColumnWidth(1, keyWidth);
  m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  m_list->resizeRowsToContents();
}

// ---- brief manual ----

CDlgBriefManual::CDlgBriefManual(QWidget* parent) : CDialog(parent) {
  m_edit = Ctrl(new QPlainTextEdit(this), 1334);
  m_edit->setReadOnly(true);
  m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

bool CDlgBriefManual::OnInitDialog() {
  LoadManual();
  setWindowTitle(Text(40513));
  const QRect area = DlgUnits(0, 0, 417, 376);
  setFixedSize(area.width(), std::min(area.bottom() + 1, screen::kHeight));
  // Uses height() rather than area.bottom(), since the height may have been cut to the screen's.
  // At a height of 400 the last row is 393, which leaves six rows free.
  m_edit->setGeometry(QRect(QPoint(6, area.top() + 4), QPoint(area.right() - 6, height() - 7)));
  m_edit->setFont(g_uiFont);
  return true;
}

// The old text is cleared before the read, so a failed read empties the edit box too.
void CDlgBriefManual::LoadManual() {
  m_text.clear();
  std::vector<uint8_t> bytes;
  if (plat::ReadWholeFile(GetDataRoot() + "BriefOptManual.txt", &bytes)) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Without a zero byte find() returns npos and substr keeps everything. raw only points into
    // bytes, which must live until the conversion is done.
    raw = raw.substr(0, raw.find('\0'));  // the text ends at its first zero byte
    m_text = QString::fromStdString(plat::AnsiToUtf8(raw));
    m_text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }
  m_edit->setPlainText(m_text);
}

void CDlgBriefManual::wheelEvent(QWheelEvent* e) {
  // Three lines a notch, whatever part of the dialog is under the mouse.
  QScrollBar* bar = m_edit->verticalScrollBar();
  // The vertical bar of a QPlainTextEdit counts lines, and setValue clamps at both ends, so no
  // range check is needed.
  bar->setValue(bar->value() + (e->angleDelta().y() > 0 ? -3 : 3));
  e->accept();
}

// ---- version ----

CDlgVersionInfo::CDlgVersionInfo(QWidget* parent) : CDlgCom(184, parent) {
  // OnInitDialog finds the labels again by these ids, so both places must agree.
  for (int id : {1451, 1453, 1352}) {
    auto* l = Ctrl(new QLabel(this), id);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
  }
}

QString CDlgVersionInfo::VersionText(const DrvVersionBlock& v) {
  // Packs the date into one decimal number: year 2023, month 5, day 7 gives 202305 * 100 + 7 =
  // 20230507.
  const long date = (static_cast<long>(v.month) + 100L * v.year) * 100L + v.day;
  QString text = QString::asprintf("\tVK%d-TN%d ", v.versionA, v.versionB);
  text += QString::asprintf("%ld", static_cast<long>(static_cast<int32_t>(v.versionD)));
  text += QStringLiteral("\n\tVK410-TR");
  // Pads to two digits: 7 prints as "07", 12 as "12".
  text += QString::asprintf(v.versionC < 10 ? "0%d " : "%d ", v.versionC);
  text += QString::asprintf("%ld", date);
  text += QStringLiteral("\n");
  return text;
}

bool CDlgVersionInfo::OnInitDialog() {
  const DrvVersionBlock version = ReadDriverVersion();
  setWindowTitle(Text(40506));
  const QRect area = DlgUnits(0, 0, 234, 157);
  setFixedSize(std::max(area.width(), TitleBarMinWidth()), area.bottom() + 1);
  auto* heading = plat::GetDlgItemAs<QLabel>(this, 1451);
  auto* name = plat::GetDlgItemAs<QLabel>(this, 1453);
  auto* numbers = plat::GetDlgItemAs<QLabel>(this, 1352);
  if (g_language == 2) {
    heading->setFont(g_uiFont);
    name->setFont(g_uiFont);
  }
  QFont big = g_uiFont;
  // pixelSize() is -1 for a font sized in points, and the minimum of 18 covers that case too.
  big.setPixelSize(std::max(big.pixelSize(), 18));
  name->setFont(big);
  name->setText(Text(40610));
  heading->setText(Text(40612));
  QString shown = VersionText(version);
  // The label is centred, so the tabs of the record text are dropped, and trimmed() removes the
  // final line break, which would shift the two lines upwards.
  shown.replace(QLatin1Char('\t'), QString());
  numbers->setText(shown.trimmed());
  numbers->setFont(g_uiFont);
  const int w = width() - 20;
  name->setGeometry(10, area.top() + 14, w, 56);
  heading->setGeometry(10, area.top() + 78, w, 26);
  numbers->setGeometry(10, area.top() + 110, w, area.bottom() - area.top() - 120);
  return true;
}
