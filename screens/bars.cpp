#include "screens/bars.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "control/framemenu.h"
#include "control/globals.h"
#include "common/langstr.h"
#include "common/ui/statusline.h"
#include "driver/drv.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"

std::atomic<bool> g_hGotoThread{false};
std::atomic<bool> g_handwheelGuide{false};
std::atomic<bool> g_engToolChosen{false};
std::atomic<int> g_engTool{0};

namespace {

QString Text(int id) { return QString::fromStdString(LangStr(id)); }

template <class W>
W* Ctrl(W* w, int id) {
  plat::SetDlgCtrlID(w, id);
  return w;
}

QLabel* Value(QWidget* parent, int id) {
  auto* l = Ctrl(new QLabel("0.000", parent), id);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(70);
  return l;
}

}  // namespace

CAutoInfoBar::CAutoInfoBar(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setSpacing(2);
  // Work and machine coordinates of X, Y and Z.
  struct Row {
    const char* axis;
    int work, machine, mark;
  } rows[] = {{"X", 1005, 1006, 1457}, {"Y", 1010, 1007, 1458}, {"Z", 1011, 1008, 1459}};
  int r = 0;
  for (const auto& row : rows) {
    auto* name = new QLabel(row.axis, this);
    if (r == 2) plat::SetDlgCtrlID(name, 1003);
    grid->addWidget(name, r, 0);
    grid->addWidget(Ctrl(new QLabel("●", this), row.mark), r, 1);
    grid->addWidget(Value(this, row.work), r, 2);
    grid->addWidget(Value(this, row.machine), r, 3);
    ++r;
  }
  struct Pair {
    const char* name;
    int id;
  } values[] = {{"F", 1016}, {"F0", 1014}, {"S", 1024}, {"S0", 1022}, {"N", 1019}, {"T", 1043},
                {"G", 1033}, {"#", 1044}, {"%", 1534}, {"t", 1037}, {"t0", 1036}};
  int i = 0;
  for (const auto& v : values) {
    grid->addWidget(new QLabel(v.name, this), r + i / 2, (i % 2) * 2);
    grid->addWidget(Value(this, v.id), r + i / 2, (i % 2) * 2 + 1);
    ++i;
  }
  r += (i + 1) / 2;
  m_g00 = Ctrl(new QCheckBox("G00", this), 1398);
  grid->addWidget(m_g00, r, 0, 1, 2);
  m_spindle = Ctrl(new QPushButton(Text(40820), this), 1029);
  m_spindle->setCheckable(true);
  grid->addWidget(m_spindle, r, 2, 1, 2);
  ++r;
  grid->addWidget(Ctrl(new QPushButton("0/1", this), 32926), r, 0, 1, 2);
  grid->addWidget(Ctrl(new QPushButton("⟳", this), 32928), r, 2, 1, 2);
  ++r;
  m_feedSlider = Ctrl(new QSlider(Qt::Horizontal, this), 1012);
  m_feedSlider->setRange(0, 120);
  m_feedSlider->setValue(100);
  grid->addWidget(m_feedSlider, r, 0, 1, 3);
  grid->addWidget(Ctrl(new QLabel("100%", this), 1018), r, 3);
  connect(m_feedSlider, &QSlider::valueChanged, this, [this](int v) { SetFeedOverride(v); });
}

void CAutoInfoBar::EnableCycleButtons(bool enable) {
  for (int id : {32926, 32928})
    if (QWidget* w = plat::GetDlgItem(this, id)) w->setEnabled(enable);
}

void CAutoInfoBar::SetFeedOverride(int percent) {
  percent = std::clamp(percent, 0, 120);
  if (m_feedSlider->value() != percent) m_feedSlider->setValue(percent);
  plat::SetDlgItemText(this, 1018, QString("%1%").arg(percent));
  DrvSetFeedOverride(static_cast<uint16_t>(percent));
}

int CAutoInfoBar::FeedOverride() const { return m_feedSlider->value(); }

void CAutoInfoBar::SetG00FixedSpeedCheck(bool on) { m_g00->setChecked(on); }

void CAutoInfoBar::ShowHomedMarks(bool x, bool y, bool z) {
  plat::GetDlgItem(this, 1457)->setVisible(x);
  plat::GetDlgItem(this, 1458)->setVisible(y);
  plat::GetDlgItem(this, 1459)->setVisible(z);
}

void CAutoInfoBar::SetSpindleButton(const QString& text, bool pressed) {
  m_spindle->setText(text);
  m_spindle->setChecked(pressed);
}

// Least stand-ins: the operator screens set the origins and offsets.
void CAutoInfoBar::OnSetToolOffsetX() {}
void CAutoInfoBar::OnSetToolOffsetY() {}
void CAutoInfoBar::OnSetAllToolsZ() {}

CMainToolBar::CMainToolBar(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  // Origin, measure, simulate, reset, start, pause, resume, stop.
  struct B {
    int id;
    const char* glyph;
  } buttons[] = {{1552, "⌂"}, {1553, "⤓"}, {1554, "◎"}, {1555, "↺"},
                 {1556, "▶"}, {1557, "❚❚"}, {1558, "↪"}, {1559, "■"}};
  for (const auto& b : buttons) {
    auto* w = Ctrl(new QPushButton(b.glyph, this), b.id);
    w->setFixedSize(40, 36);
    row->addWidget(w);
  }
  auto* fields = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  m_icon = new QLabel("ⓘ", this);
  m_message = new QLabel(this);
  top->addWidget(m_icon);
  top->addWidget(m_message, 1);
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 10000);
  m_progress->setTextVisible(false);
  m_progress->hide();
  top->addWidget(m_progress, 1);
  auto* bottom = new QHBoxLayout;
  m_mode = new QLabel(this);
  m_state = new QLabel(this);
  bottom->addWidget(m_mode);
  bottom->addWidget(m_state);
  bottom->addStretch();
  fields->addLayout(top);
  fields->addLayout(bottom);
  row->addLayout(fields, 1);
}

QPushButton* CMainToolBar::Button(int id) const { return plat::GetDlgItemAs<QPushButton>(this, id); }

void CMainToolBar::SetButtonLooks(bool origin, bool measure, bool simulate, bool start, bool pause, bool resume,
                                  bool stop) {
  const std::pair<int, bool> looks[] = {{1552, origin}, {1553, measure}, {1554, simulate}, {1556, start},
                                        {1557, pause},  {1558, resume},  {1559, stop}};
  for (auto [id, on] : looks)
    if (auto* b = Button(id)) b->setEnabled(on);
}

void CMainToolBar::SetMessageKind(int kind) {
  QPalette p = m_message->palette();
  QColor c = StatusMessageColor(kind);
  if (c.isValid()) p.setColor(QPalette::WindowText, c);
  m_message->setPalette(p);
}

CDlgTitleBar::CDlgTitleBar(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 0, 6, 0);
  m_info = new QLabel(this);
  m_clock = new QLabel(this);
  row->addWidget(new QLabel("Vantrel", this));
  row->addWidget(m_info, 1);
  row->addWidget(m_clock);
  m_msg.OnMessage(WM_TIMER, [this](WPARAM, LPARAM) {
    UpdateClock();
    return 0;
  });
  UpdateClock();
}

void CDlgTitleBar::SetInfoText(const QString& text) { m_info->setText(text); }
QString CDlgTitleBar::InfoText() const { return m_info->text(); }

void CDlgTitleBar::UpdateClock() {
  QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
  if (m_clock->text() != now) m_clock->setText(now);
}

CTabHostBar::CTabHostBar(QWidget* parent, int tabId) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  m_tabs = Ctrl(new QTabBar(this), tabId);
  m_tabs->setExpanding(false);
  m_area = new QWidget(this);
  auto* grid = new QGridLayout(m_area);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->setColumnStretch(1, 1);
  col->addWidget(m_tabs);
  col->addWidget(m_area, 1);
}

void CTabHostBar::AddPage(QWidget* page) {
  static_cast<QGridLayout*>(m_area->layout())->addWidget(page, 0, 0, 1, 2);
}

void CTabHostBar::AddSideBar(QWidget* bar, QWidget* pageBeside) {
  auto* grid = static_cast<QGridLayout*>(m_area->layout());
  bar->setFixedWidth(30);
  grid->addWidget(bar, 0, 0);
  grid->addWidget(pageBeside, 0, 1);
}

CDlgTabBar::CDlgTabBar(QWidget* parent) : CTabHostBar(parent, 1448) {
  m_expand = Ctrl(new QPushButton(">>", this), 1371);
  m_expand->setFixedSize(28, 22);
  // At the right end of the tab row.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  auto* col = static_cast<QVBoxLayout*>(layout());
  col->removeWidget(Tabs());
  row->addWidget(Tabs(), 1);
  row->addWidget(m_expand);
  col->insertLayout(0, row);
  connect(m_expand, &QPushButton::clicked, this,
          [this] { m_expand->setText(m_expand->text() == ">>" ? "<<" : ">>"); });
}

bool CDlgTabBar::IsExpanded() const { return m_expand->text() == "<<"; }

void CDlgTabBar::RestoreNormalLayout() { m_expand->setText(">>"); }

CDlgMenuBar::CDlgMenuBar(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(2);
  const auto pages = FrameMenuPages(g_language);
  for (int i = 0; i < static_cast<int>(pages.size()) && i < 6; ++i) {
    m_pages[i] = new QPushButton(QString::fromStdString(LangStr(pages[i].textId)), this);
    m_pages[i]->setFlat(true);
    m_pages[i]->setFocusPolicy(Qt::NoFocus);
    connect(m_pages[i], &QPushButton::clicked, this, [this, i] { OpenMenuPage(i); });
    row->addWidget(m_pages[i]);
  }
  row->addStretch();
}

void CDlgMenuBar::SetCommandTarget(const plat::MsgTargetRef& target, std::function<bool(int)> isEnabled) {
  m_target = target;
  m_isEnabled = std::move(isEnabled);
}

namespace {

// The pop-up of one page or sub-menu of the frame menu.
plat::CMenu* BuildMenu(const FrameMenuPopup& popup, const std::function<bool(int)>& isEnabled) {
  auto* menu = new plat::CMenu;
  for (const FrameMenuEntry& e : popup.entries) {
    const QString text = QString::fromStdString(FrameMenuText(e, g_language));
    switch (e.kind) {
      case FrameMenuEntry::Separator: menu->AppendMenu(MF_SEPARATOR); break;
      case FrameMenuEntry::SubMenu:
        menu->AppendMenu(MF_POPUP, 0, QString::fromStdString(LangStr(e.textId)),
                         BuildMenu(FrameMenuSubMenus()[e.id], isEnabled));
        break;
      case FrameMenuEntry::Command: {
        const bool enabled = !isEnabled || isEnabled(e.id);
        menu->AppendMenu(MF_STRING | (enabled ? 0u : MF_GRAYED), static_cast<UINT>(e.id), text);
        break;
      }
    }
  }
  return menu;
}

}  // namespace

void CDlgMenuBar::OpenMenuPage(int page) {
  const auto pages = FrameMenuPages(g_language);
  if (page < 0 || page >= static_cast<int>(pages.size()) || m_menu) return;
  std::unique_ptr<plat::CMenu> menu(BuildMenu(pages[page], m_isEnabled));
  const QPoint at = m_pages[page] ? m_pages[page]->mapToGlobal(QPoint(0, m_pages[page]->height())) : mapToGlobal(QPoint());
  m_menu = menu.get();
  m_menuOpen = true;
  menu->TrackPopupMenu(0, at.x(), at.y(), m_target);
  m_menu = nullptr;
  m_menuOpen = false;
}

void CDlgMenuBar::CloseMenu() {
  if (m_menu) m_menu->close();
  m_menuOpen = false;
}

void CDlgMenuBar::LoadToolSelection() {
  int sel = g_toolSelection;
  for (int t = 1; t <= 4; ++t) m_toolSelected[t - 1] = false;
  // 1..4 one tool; 12, 123, 1234 several tools.
  for (char c : std::to_string(sel))
    if (c >= '1' && c <= '4') m_toolSelected[c - '1'] = true;
}

void CDlgMenuBar::SetToolSelected(int tool, bool mark) {
  if (tool >= 1 && tool <= 4) m_toolSelected[tool - 1] = mark;
}

CDlgGotoPos::CDlgGotoPos(QWidget* parent) : CDialog(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  for (auto [axis, id] : {std::pair{"X", 1424}, {"Y", 1425}, {"Z", 1426}}) {
    row->addWidget(new QLabel(axis, this));
    auto* e = Ctrl(new QLineEdit(this), id);
    e->setFixedWidth(60);
    row->addWidget(e);
  }
}
