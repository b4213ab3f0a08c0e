// Keys an operator presses in the fields of the screens: a Ctrl command in
// the program editor stays with the editor whatever page the mode tab
// shows.

#include <QLineEdit>
#include <QTest>

#include "app/pageswitch.h"
#include "files/dlgfind.h"
#include "files/dlgprogramedit.h"
#include "screens/dlgmanual.h"
#include "tests/app/runfixture.h"

namespace {

class OperatorKeys : public RunFrame {
 protected:
  void Open() {
    Start();
    frame->activateWindow();
    ProcessEventsUntil([&] { return frame->isActiveWindow(); }, 1000);
  }
  // Keys as the keyboard delivers them: to the widget with the focus.
  static void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
    ProcessEventsUntil([] { return false; }, 10);
  }
};

}  // namespace

// Ctrl+H in the editor opens its replace dialog while the mode tab shows the
// manual page; the manual page does not take the focus, so the capitals
// typed next set no origin. Off a text field the manual page's keys act as
// before.
TEST_F(OperatorKeys, CtrlHInTheEditorReachesItsReplaceWithTheManualPageShown) {
  Open();
  const std::string path = "\\硬盘2\\ProcessFile\\edit.nc";
  ASSERT_TRUE(plat::WriteFileAtomic(path, std::string("G0 X1 Y1\nG1 X2 F600\nM30\n")));
  SelectModePage(1, frame.get());
  SelectWindowPage(2, frame.get());
  CDlgProgramEdit* page = frame->m_dlgProgramEdit;
  ASSERT_TRUE(page->EditFile(path));
  CProgramEdit* edit = page->Edit();
  ASSERT_EQ(frame->m_wndOperBar->Tabs()->GetCurSel(), 1);
  auto focusEditor = [&] {
    frame->activateWindow();
    edit->setFocus();
    return ProcessEventsUntil([&] { return QApplication::focusWidget() == edit; }, 1000);
  };
  ASSERT_TRUE(focusEditor());

  Key(Qt::Key_H, Qt::ControlModifier);
  ASSERT_TRUE(edit->ReplaceDialog() && edit->ReplaceDialog()->isVisible());
  SaveScreen(frame.get(), "operatorkeys_editor_replace");
  // The frame keeps the editor as its focus: the manual page took nothing.
  ASSERT_EQ(frame->focusWidget(), edit);
  edit->ReplaceDialog()->hide();

  // Back in the editor the capitals are text, not the origin keys.
  ASSERT_TRUE(focusEditor());
  edit->moveCursor(QTextCursor::Start);
  for (char c : {'X', 'Y', 'Z'}) QTest::keyClick(QApplication::focusWidget(), c, Qt::ShiftModifier);
  EXPECT_TRUE(edit->toPlainText().startsWith(QStringLiteral("XYZ")));
  EXPECT_FALSE(plat::FileExists(GetCoordinatePath())) << "no origin was set";
  EXPECT_EQ(QApplication::focusWidget(), edit);

  // Off a text field the manual page's H key acts as before, with Ctrl too.
  QWidget* button = plat::GetDlgItem(frame->m_wndAutoInfoBar, 1005);
  button->setFocus();
  ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::focusWidget() == button; }, 1000));
  Key(Qt::Key_H, Qt::ControlModifier);
  EXPECT_TRUE(frame->m_dlgManual->isAncestorOf(frame->focusWidget()) || frame->focusWidget() == frame->m_dlgManual);
  page->CloseFile();
}
