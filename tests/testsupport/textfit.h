#pragma once
// A check for the UI tests: every visible text of a window fits the room
// its control gives it, in the font the control draws it with: labels
// (with and without word wrap) inside their contents rectangle, buttons,
// radio buttons and check boxes inside the style's room for their text,
// group box titles, the dialog's title bar, and the texts that windows draw
// themselves (recorded as the window paints).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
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

// The room the style gives a button's text.
inline QSize ButtonTextRoom(const QAbstractButton* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  const QStyle::SubElement e = qobject_cast<const QRadioButton*>(b)  ? QStyle::SE_RadioButtonContents
                               : qobject_cast<const QCheckBox*>(b)   ? QStyle::SE_CheckBoxContents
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
  }
  for (auto* l : w->findChildren<QLabel*>()) {
    if (!shown(l) || l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
    const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const QSize need = MeasuredText(l->font(), l->text(), false, l->wordWrap() ? room.width() : 0);
    ExpectFits(need, room.size() - QSize(std::max(l->indent(), 0), 0), name(l), l->text());
  }
  for (auto* g : w->findChildren<QGroupBox*>()) {
    if (!shown(g) || g->title().isEmpty()) continue;
    EXPECT_LE(MeasuredText(g->font(), g->title(), true).width(), g->width() - 16)
        << name(g) << ": " << g->title().toStdString();
  }
  if (auto* dlg = dynamic_cast<CDlgCom*>(w)) {
    EXPECT_LE(dlg->TitleBarMinWidth(), dlg->width()) << where;
  }
  // The texts the windows drew themselves, except those made to end in an
  // ellipsis and those drawn without clipping.
  for (const plat::DrawnText& t : drawn) {
    if (t.text.trimmed().isEmpty() || (t.format & (DT_END_ELLIPSIS | DT_NOCLIP))) continue;
    const bool wrap = !(t.format & DT_SINGLELINE) && (t.format & DT_WORDBREAK);
    ExpectFits(MeasuredText(t.font, t.text, !(t.format & DT_NOPREFIX), wrap ? t.rect.width() : 0), t.rect.size(),
               where + " (drawn)", t.text);
  }
}

inline void ExpectTextsFit(QWidget* w, const QString& where) { ExpectTextsFit(w, where.toStdString()); }
