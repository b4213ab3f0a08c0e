#include "platform/ui/controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVariant>

#include "platform/ui/gdi.h"
#include "platform/ui/wintypes.h"

namespace plat {

namespace {
constexpr const char* kIdProperty = "plat_ctrlId";
}

void SetDlgCtrlID(QWidget* ctrl, int id) {
  if (ctrl) ctrl->setProperty(kIdProperty, id);
}

int GetDlgCtrlID(const QWidget* ctrl) { return ctrl ? ctrl->property(kIdProperty).toInt() : 0; }

QWidget* GetDlgItem(const QWidget* parent, int id) {
  if (!parent || id == 0) return nullptr;
  for (QWidget* w : parent->findChildren<QWidget*>())
    if (GetDlgCtrlID(w) == id) return w;
  return nullptr;
}

void SetWindowText(QWidget* w, const QString& text) {
  if (!w) return;
  if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(text);
  else if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(text);
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(text);
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
    p->setPlainText(text);
  else if (auto* t = qobject_cast<QTextEdit*>(w))
    t->setPlainText(text);
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(text);
  else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable())
    c->setEditText(text);
  else
    w->setWindowTitle(text);
}

QString GetWindowText(const QWidget* w) {
  if (!w) return QString();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  return w->windowTitle();
}

bool SetDlgItemText(const QWidget* parent, int id, const QString& text) {
  QWidget* w = GetDlgItem(parent, id);
  if (!w) return false;
  SetWindowText(w, text);
  return true;
}

QString GetDlgItemText(const QWidget* parent, int id) { return GetWindowText(GetDlgItem(parent, id)); }

QSize FitLabelText(QLabel* label, const QString& text, const QSize& minSize, int maxWidth) {
  label->setWordWrap(false);
  label->setText(QStringLiteral("X"));
  const QFontMetrics fm(label->font());
  // Frame, margins and indent of the label around its text.
  const int overhead = label->sizeHint().width() - fm.horizontalAdvance(QLatin1Char('X'));
  maxWidth = std::max(maxWidth, minSize.width());
  int width = minSize.width();
  for (const QString& line : text.split(QLatin1Char('\n')))
    width = std::clamp(fm.horizontalAdvance(line) + overhead, width, maxWidth);
  auto heightAt = [&](int w) {
    label->setText(WrapText(label->font(), text, w - overhead));
    return label->sizeHint().height();
  };
  int height = heightAt(width);
  while (height > minSize.height() && width < maxWidth) {
    width = std::min(maxWidth, width + 40);
    height = heightAt(width);
  }
  return QSize(width, std::max(height, minSize.height()));
}

int CtlColorTypeOf(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->isReadOnly() ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->isReadOnly() ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->isReadOnly() ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
  if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return s->isReadOnly() ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
  if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w)) return CTLCOLOR_BTN;
  if (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w)) return CTLCOLOR_LISTBOX;
  if (qobject_cast<const QAbstractSlider*>(w)) return CTLCOLOR_SCROLLBAR;
  if (qobject_cast<const QDialog*>(w)) return CTLCOLOR_DLG;
  return CTLCOLOR_STATIC;
}

}  // namespace plat
