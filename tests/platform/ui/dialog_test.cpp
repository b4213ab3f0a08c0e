/*
 * Drives dialogs through synthetic keys, mouse events and messages, and checks how they end, take
 * colours, drag, restore focus and find controls. CDlgSample serves as the modal and free-standing
 * dialog: its constructor builds the controls and OnInitDialog fills the edit, leaving traces in
 * public fields that a test can read after the dialog has ended. CDlgPageSample is created inside
 * a host window instead, where keys must not close it. The last test compares lookup by id with a
 * plain scan while the widget tree changes.
 */
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "platform/ui/controls.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/uitest.h"

namespace {

class CDlgSample : public plat::CDialog {
 public:
  CDlgSample() {
    setWindowTitle(QStringLiteral("Sample"));
    // The size from DlgUnits covers the area below the caption, so the caption's height is added.
    resize(DlgUnits(0, 0, 150, 60).size() + QSize(0, CaptionHeight()));
    auto* label = new QLabel(QStringLiteral("Name"), this);
    plat::SetDlgCtrlID(label, 1001);
    label->setGeometry(DlgUnits(8, 8, 40, 10));
    m_edit = new QLineEdit(this);
    plat::SetDlgCtrlID(m_edit, 1002);
    m_edit->setGeometry(DlgUnits(50, 6, 90, 14));
  }
  bool OnInitDialog() override {
    ++m_inits;
    m_visibleAtInit = isVisible();
    // Setting the text by id works here because the constructor has already made and numbered the
    // controls.
    plat::SetDlgItemText(this, 1002, QStringLiteral("initial"));
    return true;
  }
  QBrush OnCtlColor(QWidget*, int type) override {
    // Edits get yellow and every other type blue, the dialog's face included, so a test can tell
    // from a colour which type was asked for.
    return type == CTLCOLOR_EDIT ? QBrush(QColor(255, 255, 200)) : QBrush(QColor(230, 240, 250));
  }
  QLineEdit* m_edit;
  int m_inits = 0;
  // Starts as true so that the check for false also fails if OnInitDialog never runs.
  bool m_visibleAtInit = true;
};

TEST(Dialog, DoModalEndsWithTheOperatorsAnswer) {
  struct Case {
    const char* how;
    std::function<void(CDlgSample&)> act;
    int result;
  } cases[] = {
      {"Enter", [](CDlgSample& d) { QTest::keyClick(d.m_edit, Qt::Key_Return); }, IDOK},
      {"Escape", [](CDlgSample& d) { QTest::keyClick(d.m_edit, Qt::Key_Escape); }, IDCANCEL},
      {"close box",
       [](CDlgSample& d) {
         // The point is in the dialog's own coordinates, and taking the rectangle's centre keeps
         // the test independent of where the box is laid out.
         const QPoint p = d.CaptionCloseRect().center();
         QTest::mousePress(&d, Qt::LeftButton, {}, p);
         QTest::mouseRelease(&d, Qt::LeftButton, {}, p);
       },
       IDCANCEL},
      {"WM_CLOSE", [](CDlgSample& d) { d.GetSafeHwnd().SendMessage(WM_CLOSE); }, IDCANCEL},
      {"EndDialog", [](CDlgSample& d) { d.EndDialog(7); }, 7},
  };
  for (const Case& c : cases) {
    // A fresh dialog for each case keeps m_inits at exactly 1 and lets no earlier answer leak in.
    CDlgSample dlg;
    const int result = RunModal<CDlgSample>(dlg, [&](CDlgSample& d) {
      // The picture must be taken before the action, which ends the dialog.
      if (std::string(c.how) == "Enter") SaveScreen(&d, QStringLiteral("platform_dialog"));
      c.act(d);
    });
    EXPECT_EQ(result, c.result) << c.how;
    EXPECT_EQ(dlg.m_inits, 1) << c.how;
    EXPECT_FALSE(dlg.m_visibleAtInit) << c.how;
    EXPECT_EQ(dlg.m_edit->text(), QStringLiteral("initial"));
  }
}

TEST(Dialog, ControlsTakeTheDialogsColoursAndAreFoundById) {
  CDlgSample dlg;
  dlg.Create();
  dlg.show();
  EXPECT_EQ(dlg.m_edit->palette().color(QPalette::Base), QColor(255, 255, 200));
  auto* label = plat::GetDlgItemAs<QLabel>(&dlg, 1001);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(230, 240, 250));
  // Three pixels above the bottom edge, halfway across, lies below both controls, so the pixel
  // shows the bare face.
  EXPECT_EQ(RenderWindow(&dlg).pixelColor(dlg.width() / 2, dlg.height() - 3), QColor(230, 240, 250)) << "the face";
  EXPECT_EQ(plat::GetDlgItem(&dlg, 4711), nullptr);
  EXPECT_FALSE(plat::SetDlgItemText(&dlg, 4711, QStringLiteral("x")));
  EXPECT_TRUE(plat::SetDlgItemText(&dlg, 1001, QStringLiteral("Длина")));
  EXPECT_EQ(plat::GetDlgItemText(&dlg, 1001), QStringLiteral("Длина"));
  EXPECT_EQ(plat::CtlColorTypeOf(dlg.m_edit), CTLCOLOR_EDIT);
  dlg.m_edit->setReadOnly(true);
  EXPECT_EQ(plat::CtlColorTypeOf(dlg.m_edit), CTLCOLOR_STATIC) << "a read-only edit is coloured as a static";
  // Template units: x 1.5 pixels, y 1.625 pixels, below the caption.
  EXPECT_EQ(dlg.DlgUnits(40, 6, 155, 36), QRect(60, 10 + 25, 233, 59));
}

TEST(Dialog, TheCaptionDragsTheWindow) {
  CDlgSample dlg;
  dlg.show();
  // A known starting place makes the result exact: (100, 100) moved by (30, 20) is (130, 120).
  dlg.move(100, 100);
  const QPoint start(40, 10);
  QTest::mousePress(&dlg, Qt::LeftButton, {}, start);
  QTest::mouseMove(&dlg, start + QPoint(30, 20));
  QTest::mouseRelease(&dlg, Qt::LeftButton, {}, start + QPoint(30, 20));
  EXPECT_EQ(dlg.pos(), QPoint(130, 120));
  // A press below the caption does not drag.
  QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(40, 60));
  // Had this press dragged, the move by (40, 30) would have shifted the window.
  QTest::mouseMove(&dlg, QPoint(80, 90));
  QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(80, 90));
  EXPECT_EQ(dlg.pos(), QPoint(130, 120));
}

// A page or bar: a child window made with Create(parent).
class CDlgPageSample : public plat::CDialog {
 public:
  CDlgPageSample() {
    auto* col = new QVBoxLayout(this);
    m_edit = new QLineEdit(this);
    m_button = new QPushButton(QStringLiteral("Go"), this);
    col->addWidget(m_edit);
    col->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { ++m_clicks; });
  }
  void OnOK() override {
    ++m_oks;
    // Passing the call on keeps the base behaviour, so a wrongly delivered OK would still act as
    // it does in any page.
    CDialog::OnOK();
  }
  QLineEdit* m_edit;
  QPushButton* m_button;
  int m_oks = 0;
  int m_clicks = 0;
};

TEST(Dialog, APageOrBarNeverEndsOnAKey) {
  QWidget host;
  host.resize(300, 200);
  CDlgPageSample page;
  page.Create(&host);
  page.setGeometry(0, 0, 300, 200);
  // The page's own meaning of Enter, in the field that has the focus.
  int entered = 0;
  QObject::connect(page.m_edit, &QLineEdit::returnPressed, [&] { ++entered; });
  host.show();
  ASSERT_TRUE(page.isVisible());
  struct Case {
    const char* what;
    QWidget* target;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    // A running total over the cases, so their order matters: the two Enters in the field bring it
    // to 2 and the rest leave it there.
    int entered;  // returnPressed of the field afterwards
  } cases[] = {
      {"Enter in the field", page.m_edit, Qt::Key_Return, {}, 1},
      {"keypad Enter in the field", page.m_edit, Qt::Key_Enter, Qt::KeypadModifier, 2},
      {"Enter on the focused button", page.m_button, Qt::Key_Return, {}, 2},
      {"Escape", page.m_edit, Qt::Key_Escape, {}, 2},
      {"Enter on the page itself", &page, Qt::Key_Return, {}, 2},
  };
  for (const Case& c : cases) {
    c.target->setFocus();
    QTest::keyClick(c.target, c.key, c.mods);
    EXPECT_TRUE(page.isVisible()) << c.what;
    EXPECT_EQ(page.m_oks, 0) << c.what;
    EXPECT_EQ(page.m_clicks, 0) << c.what << ": Enter presses no button of a page";
    EXPECT_EQ(entered, c.entered) << c.what;
  }
  SaveScreen(&host, QStringLiteral("platform_page_after_enter"));
  QTest::keyClick(page.m_button, Qt::Key_Space);
  // This also proves that the click counter is connected, which gives the zeros above their
  // meaning.
  EXPECT_EQ(page.m_clicks, 1) << "Space still presses the focused button";
}

TEST(Dialog, TheKeyboardFocusComesBackWhenAModalDialogCloses) {
  for (bool parented : {false, true}) {
    SCOPED_TRACE(parented ? "dialog with a parent" : "dialog without a parent");
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    col->addWidget(first);
    col->addWidget(second);
    window.show();
    window.activateWindow();
    // The second field is used because focus falling back to the first one would otherwise look
    // like a correct return.
    second->setFocus();
    // Activation may arrive late from the window system, so the test waits until the focus is
    // really there before opening the dialog.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::focusWidget() == second; }, 2000));
    CDlgSample dlg;
    // The flags are passed along because setParent with a parent alone would turn the dialog into
    // an embedded child. Being declared after the window, the dialog is also destroyed before its
    // parent.
    if (parented) dlg.setParent(&window, dlg.windowFlags());
    RunModal<CDlgSample>(dlg, [](CDlgSample& d) { QTest::keyClick(d.m_edit, Qt::Key_Return); });
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_EQ(QApplication::focusWidget(), second);
  }
}

// A control is found by its id as a search of the descendants in the
// tree's order finds it (the first match wins), whatever happened to the
// tree since the ids were given: controls moved to another parent, raised
// (which reorders their siblings), re-numbered, deleted, or given the same
// id as another control.
TEST(Dialog, AControlIsTheFirstDescendantWithItsIdAsTheTreeStands) {
  QWidget top;
  auto* a = new QWidget(&top);
  auto* b = new QWidget(&top);
  auto* a1 = plat::Ctrl(new QLabel(a), 10);
  auto* a2 = plat::Ctrl(new QLabel(a), 20);
  auto* b1 = plat::Ctrl(new QLabel(b), 10);
  auto* b2 = plat::Ctrl(new QLineEdit(b), 30);
  plat::Ctrl(new QWidget(b2), 20);  // deeper than a2
  QWidget other;                    // another window with the same ids
  plat::Ctrl(new QLabel(&other), 10);
  // What a scan of the descendants finds.
  const auto scan = [](const QWidget* parent, int id) -> QWidget* {
    // The scan leaves out the parent itself and lists a widget before its own children, which is
    // why b2 wins over a1 once both have id 10.
    for (QWidget* w : parent->findChildren<QWidget*>())
      if (plat::GetDlgCtrlID(w) == id) return w;
    return nullptr;
  };
  // The steps build on one another. Searching top for id 10 gives a1, then b1 twice, a1, b2,
  // nothing three times, and finally b1. Deleting b2 takes a1 with it, so no later step may touch
  // either.
  const std::function<void()> steps[] = {
      [] {},
      [&] { a->raise(); },  // b's controls now come first
      [&] { a1->setParent(b2); },
      [&] { plat::SetDlgCtrlID(b1, 40); },
      [&] { plat::SetDlgCtrlID(b2, 10); },  // b2 before its child a1
      [&] { delete b2; },                   // with a1 and the deep control
      [&] { a->setParent(&other); },
      [&] { plat::SetDlgCtrlID(a2, 10); },
      [&] { plat::SetDlgCtrlID(b1, 10); },
  };
  int step = 0;
  for (const auto& change : steps) {
    change();
    // All four parents are asked after each step, since a change under one must also show in the
    // others; id 50 is never given, so it covers the miss.
    for (const QWidget* parent : {static_cast<const QWidget*>(&top), static_cast<const QWidget*>(a),
                                  static_cast<const QWidget*>(b), static_cast<const QWidget*>(&other)})
      for (int id : {10, 20, 30, 40, 50})
        EXPECT_EQ(plat::GetDlgItem(parent, id), scan(parent, id)) << "step " << step << " id " << id;
    ++step;
  }
  // Id 0 finds nothing, although a and b were never given an id.
  EXPECT_EQ(plat::GetDlgItem(&top, 0), nullptr);
  EXPECT_EQ(plat::GetDlgItem(nullptr, 10), nullptr);
}

}  // namespace
