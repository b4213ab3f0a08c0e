#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/controls.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/uitest.h"

namespace {

class CDlgSample : public plat::CDialog {
 public:
  CDlgSample() {
    setWindowTitle(QStringLiteral("Sample"));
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
    plat::SetDlgItemText(this, 1002, QStringLiteral("initial"));
    return true;
  }
  QBrush OnCtlColor(QWidget*, int type) override {
    return type == CTLCOLOR_EDIT ? QBrush(QColor(255, 255, 200)) : QBrush(QColor(230, 240, 250));
  }
  QLineEdit* m_edit;
  int m_inits = 0;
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
         const QPoint p = d.CaptionCloseRect().center();
         QTest::mousePress(&d, Qt::LeftButton, {}, p);
         QTest::mouseRelease(&d, Qt::LeftButton, {}, p);
       },
       IDCANCEL},
      {"WM_CLOSE", [](CDlgSample& d) { d.GetSafeHwnd().SendMessage(WM_CLOSE); }, IDCANCEL},
      {"EndDialog", [](CDlgSample& d) { d.EndDialog(7); }, 7},
  };
  for (const Case& c : cases) {
    CDlgSample dlg;
    const int result = RunModal<CDlgSample>(dlg, [&](CDlgSample& d) {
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
  dlg.move(100, 100);
  const QPoint start(40, 10);
  QTest::mousePress(&dlg, Qt::LeftButton, {}, start);
  QTest::mouseMove(&dlg, start + QPoint(30, 20));
  QTest::mouseRelease(&dlg, Qt::LeftButton, {}, start + QPoint(30, 20));
  EXPECT_EQ(dlg.pos(), QPoint(130, 120));
  // A press below the caption does not drag.
  QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(40, 60));
  QTest::mouseMove(&dlg, QPoint(80, 90));
  QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(80, 90));
  EXPECT_EQ(dlg.pos(), QPoint(130, 120));
}

}  // namespace
