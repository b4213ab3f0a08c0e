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
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/wintypes.h"

namespace plat {

namespace {
constexpr const char* kIdProperty = "plat_ctrlId";

// Every widget that was given an id, by id. A lookup checks each entry
// against the widget's own id and its place in the tree at that moment, so
// moving, re-numbering or deleting a control needs no upkeep here: a
// deleted control's pointer is null (QPointer), and the dead entries of an
// id are dropped when that id is given again. Widgets live on the UI thread
// only, and so does this index.
std::unordered_map<int, std::vector<QPointer<QWidget>>>& ControlsById() {
  static std::unordered_map<int, std::vector<QPointer<QWidget>>> controls;
  return controls;
}

// True when `w` is a descendant of `root` (not `root` itself).
bool IsDescendant(const QObject* w, const QObject* root) {
  for (const QObject* p = w->parent(); p; p = p->parent())
    if (p == root) return true;
  return false;
}

// The path of objects from `root` (excluded) down to `w`.
std::vector<const QObject*> PathFrom(const QObject* root, const QObject* w) {
  std::vector<const QObject*> path;
  for (const QObject* p = w; p != root; p = p->parent()) path.push_back(p);
  std::reverse(path.begin(), path.end());
  return path;
}

// True when `a` comes before `b` in the order findChildren lists the
// descendants of `root`: depth first, a parent before its children,
// siblings in the order of their parent's child list.
bool ComesBefore(const QObject* root, const QObject* a, const QObject* b) {
  const std::vector<const QObject*> pa = PathFrom(root, a), pb = PathFrom(root, b);
  size_t i = 0;
  while (i < pa.size() && i < pb.size() && pa[i] == pb[i]) ++i;
  if (i == pa.size()) return true;   // a is b or an ancestor of b
  if (i == pb.size()) return false;  // b is an ancestor of a
  const QObjectList& siblings = (i == 0 ? root : pa[i - 1])->children();
  return siblings.indexOf(const_cast<QObject*>(pa[i])) < siblings.indexOf(const_cast<QObject*>(pb[i]));
}
}  // namespace

void SetDlgCtrlID(QWidget* ctrl, int id) {
  if (!ctrl) return;
  ctrl->setProperty(kIdProperty, id);
  if (id == 0) return;
  std::vector<QPointer<QWidget>>& same = ControlsById()[id];
  std::erase_if(same, [](const QPointer<QWidget>& w) { return w.isNull(); });
  if (std::find(same.begin(), same.end(), ctrl) == same.end()) same.emplace_back(ctrl);
}

int GetDlgCtrlID(const QWidget* ctrl) { return ctrl ? ctrl->property(kIdProperty).toInt() : 0; }

QWidget* GetDlgItem(const QWidget* parent, int id) {
  if (!parent || id == 0) return nullptr;
  const auto it = ControlsById().find(id);
  if (it == ControlsById().end()) return nullptr;
  // Of several descendants with the id, the first in the tree's order.
  QWidget* found = nullptr;
  for (const QPointer<QWidget>& w : it->second)
    if (w && GetDlgCtrlID(w) == id && IsDescendant(w, parent) && (!found || ComesBefore(parent, w, found)))
      found = w;
  return found;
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
