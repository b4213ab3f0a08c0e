#pragma once
// A check for the UI tests: every visible text of a window fits the room
// its control gives it, in the font the control draws it with: labels
// (with and without word wrap) inside their contents rectangle, buttons,
// radio buttons and check boxes inside the style's room for their text,
// group box titles, the dialog's title bar, and the texts that windows draw
// themselves (recorded as the window paints). None of them, nor the
// cells of lists and tables or the text of an editable field, is drawn
// smaller than the panel's smallest readable text (kSmallestFitPixels).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "common/ui/dlgcom.h"
#include "platform/ui/controls.h"
#include "platform/ui/textfit.h"

// The size of a text in a font as Qt draws it ("\n" starts a line; "&"
// marks a mnemonic where `mnemonic`), wrapped at `wrap` when positive.
inline QSize MeasuredText(const QFont& font, const QString& text, bool mnemonic, int wrap = 0) {
  const QFontMetrics fm(font);
  const int flags = mnemonic ? int(Qt::TextShowMnemonic) : 0;
  if (wrap > 0) return fm.boundingRect(QRect(0, 0, wrap, 1 << 20), flags | Qt::TextWordWrap, text).size();
  return fm.size(flags, text);
}

inline void ExpectFits(const QSize& need, const QSize& room, const std::string& where, const QString& text) {
  EXPECT_LE(need.width(), room.width()) << where << ": wider than its control: " << text.toStdString();
  EXPECT_LE(need.height(), room.height()) << where << ": taller than its control: " << text.toStdString();
}

// The text's font is at least the smallest readable size.
inline void ExpectReadable(const QFont& font, const std::string& where, const QString& text) {
  EXPECT_GE(QFontInfo(font).pixelSize(), plat::kSmallestFitPixels)
      << where << ": text smaller than " << plat::kSmallestFitPixels << " px: " << text.toStdString();
}

// The cells of a list or table (the first rows: they share their fonts) and
// its headers are readable.
inline void ExpectReadableCells(const QAbstractItemView* v, const std::string& where) {
  const QAbstractItemModel* m = v->model();
  if (!m) return;
  auto fontOf = [&](const QModelIndex& i) {
    const QVariant f = m->data(i, Qt::FontRole);
    return f.canConvert<QFont>() ? f.value<QFont>() : v->font();
  };
  for (int r = 0; r < std::min(m->rowCount(), 50); ++r)
    for (int c = 0; c < m->columnCount(); ++c) {
      const QModelIndex i = m->index(r, c);
      const QString text = m->data(i).toString();
      if (!text.isEmpty()) ExpectReadable(fontOf(i), where + " (cell)", text);
    }
  auto headings = [&](const QHeaderView* h) {
    for (int s = 0; s < m->columnCount() && h->orientation() == Qt::Horizontal; ++s) {
      const QVariant f = m->headerData(s, Qt::Horizontal, Qt::FontRole);
      ExpectReadable(f.canConvert<QFont>() ? f.value<QFont>() : h->font(), where + " (heading)",
                     m->headerData(s, Qt::Horizontal).toString());
    }
  };
  if (auto* table = qobject_cast<const QTableView*>(v); table && table->horizontalHeader()->isVisible())
    headings(table->horizontalHeader());
  if (auto* tree = qobject_cast<const QTreeView*>(v); tree && !tree->isHeaderHidden()) headings(tree->header());
}

// The room the style gives a button's text.
inline QSize ButtonTextRoom(const QAbstractButton* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  const QStyle::SubElement e = qobject_cast<const QRadioButton*>(b) ? QStyle::SE_RadioButtonContents
                               : qobject_cast<const QCheckBox*>(b)  ? QStyle::SE_CheckBoxContents
                                                                    : QStyle::SE_PushButtonContents;
  return b->style()->subElementRect(e, &opt, b).size();
}

// Each visible text of the window and of its children fits. The window is
// painted first, as the screen shows it.
inline void ExpectTextsFit(QWidget* w, const std::string& where) {
  std::vector<plat::DrawnText> drawn;
  plat::SetDrawnTextObserver([&](const plat::DrawnText& t) { drawn.push_back(t); });
  w->grab();
  plat::SetDrawnTextObserver(nullptr);
  auto name = [&](const QWidget* c) { return where + " #" + std::to_string(plat::GetDlgCtrlID(c)); };
  // A control that lies outside the window shows nothing.
  auto shown = [&](const QWidget* c) {
    return c->isVisibleTo(w) && w->rect().intersects(QRect(c->mapTo(w, QPoint(0, 0)), c->size()));
  };
  for (auto* b : w->findChildren<QAbstractButton*>()) {
    if (!shown(b) || b->text().isEmpty() || plat::IsOwnerDrawnText(b)) continue;
    if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QRadioButton*>(b) && !qobject_cast<QCheckBox*>(b)) continue;
    ExpectFits(MeasuredText(b->font(), b->text(), true), ButtonTextRoom(b), name(b), b->text());
    ExpectReadable(b->font(), name(b), b->text());
  }
  for (auto* l : w->findChildren<QLabel*>()) {
    if (!shown(l) || l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
    const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const QSize need = MeasuredText(l->font(), l->text(), false, l->wordWrap() ? room.width() : 0);
    ExpectFits(need, room.size() - QSize(std::max(l->indent(), 0), 0), name(l), l->text());
    ExpectReadable(l->font(), name(l), l->text());
  }
  for (auto* g : w->findChildren<QGroupBox*>()) {
    if (!shown(g) || g->title().isEmpty()) continue;
    EXPECT_LE(MeasuredText(g->font(), g->title(), true).width(), g->width() - 16)
        << name(g) << ": " << g->title().toStdString();
    ExpectReadable(g->font(), name(g), g->title());
  }
  // Fields the operator types into or reads, lists and tables.
  for (auto* e : w->findChildren<QLineEdit*>())
    if (shown(e) && !qobject_cast<QComboBox*>(e->parentWidget())) ExpectReadable(e->font(), name(e), e->text());
  for (auto* c : w->findChildren<QComboBox*>())
    if (shown(c)) ExpectReadable(c->font(), name(c), c->currentText());
  for (auto* e : w->findChildren<QPlainTextEdit*>())
    if (shown(e)) ExpectReadable(e->font(), name(e), e->toPlainText().left(40));
  for (auto* e : w->findChildren<QTextEdit*>())
    if (shown(e)) ExpectReadable(e->font(), name(e), e->toPlainText().left(40));
  for (auto* v : w->findChildren<QAbstractItemView*>())
    if (shown(v)) ExpectReadableCells(v, name(v));
  if (auto* dlg = dynamic_cast<CDlgCom*>(w)) {
    EXPECT_LE(dlg->TitleBarMinWidth(), dlg->width()) << where;
  }
  // The texts the windows drew themselves, except those made to end in an
  // ellipsis and those drawn without clipping.
  for (const plat::DrawnText& t : drawn) {
    if (t.text.trimmed().isEmpty()) continue;
    ExpectReadable(t.font, where + " (drawn)", t.text);
    if (t.format & (DT_END_ELLIPSIS | DT_NOCLIP)) continue;
    const bool wrap = !(t.format & DT_SINGLELINE) && (t.format & DT_WORDBREAK);
    ExpectFits(MeasuredText(t.font, t.text, !(t.format & DT_NOPREFIX), wrap ? t.rect.width() : 0), t.rect.size(),
               where + " (drawn)", t.text);
  }
}

inline void ExpectTextsFit(QWidget* w, const QString& where) { ExpectTextsFit(w, where.toStdString()); }
