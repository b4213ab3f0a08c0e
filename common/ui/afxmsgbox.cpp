/*
 * Shows one notice text beside a warning sign and sizes the window to fit it. ShowMsgBox builds
 * the box on the UI thread, directly or through a call handed over by a worker, and returns the
 * modal result. The text is broken into lines and measured in OnInitDialog, so the language in
 * force at that moment counts.
 */
#include "common/ui/afxmsgbox.h"

#include <QLabel>

#include "common/langstr.h"
#include "common/ui/dlgcom.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/ui/uiapp.h"

CAfxMsgBox::CAfxMsgBox(const QString& text, QWidget* parent) : plat::CDialog(parent), m_text(text) {
  // The counter is a child of the dialog, which deletes it; no pointer is needed here.
  new CDialogOpenCount(this);
}

CAfxMsgBox::~CAfxMsgBox() = default;

QString CAfxMsgBox::BreakLines(const QString& text, int language) {
  if (language != 0) return text;
  QString s = text;
  // Measured before the first insertion: a text of exactly 32 characters grows to 33 and must not
  // get a second break.
  const qsizetype original = text.size();
  if (original > 16) s.insert(16, QLatin1Char('\n'));
  if (original > 32) s.insert(33, QLatin1Char('\n'));  // after the 32nd character of the text
  return s;
}

bool CAfxMsgBox::OnInitDialog() {
  setWindowTitle(QStringLiteral("Vantrel"));
  // Template 234: the sign at (8, 11), the text at (40, 6) 155 x 36 units in
  // a 203 x 49 unit window. The text area grows (wider first, then taller)
  // so that long texts in any language show in full.
  const QRect signRect = DlgUnits(8, 11, 21, 20);
  const QRect textRect = DlgUnits(40, 6, 155, 36);
  const QRect window = DlgUnits(0, 0, 203, 49);

  m_icon = new QLabel(this);
  plat::SetDlgCtrlID(m_icon, kMsgBoxIconId);
  m_icon->setPixmap(QPixmap::fromImage(plat::LoadBitmap(kWarningBitmap)));
  m_icon->setGeometry(QRect(signRect.topLeft(), QSize(32, 32)));

  m_static = new QLabel(this);
  plat::SetDlgCtrlID(m_static, kMsgBoxTextId);
  m_static->setFont(g_uiFont);
  m_static->setTextFormat(Qt::PlainText);
  m_static->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  const QSize text = plat::FitLabelText(m_static, BreakLines(m_text, g_language), textRect.size(), 560);
  m_static->setGeometry(QRect(textRect.topLeft(), text));
  // The template's right and bottom margins are kept, so a text that needs no extra room leaves
  // the window at template size.
  const int right = window.right() - textRect.right();
  const int bottom = window.bottom() - textRect.bottom();
  setFixedSize(textRect.left() + text.width() + right, textRect.top() + text.height() + bottom);
  return true;
}

QBrush CAfxMsgBox::OnCtlColor(QWidget*, int) { return QBrush(plat::ToQColor(kDlgFaceColor)); }

int ShowMsgBox(const QString& text, QWidget* parent) {
  if (plat::IsUiThread()) {
    CAfxMsgBox box(text, parent);
    return box.DoModal();
  }
  int result = IDCANCEL;
  // The lambda may use the local text and result by reference because the worker waits here until
  // the box is closed.
  plat::AppTarget().Call([&] {
    CAfxMsgBox box(text, nullptr);
    result = box.DoModal();
  });
  return result;
}
