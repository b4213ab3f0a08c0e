/*
 * Holds the operating guide as UTF-8 text inside the program and puts a copy on the flash disk
 * when none is there. InstallBriefManual takes the text from BriefManualText, widens its line
 * ends, converts it to the ANSI code page and hands the bytes to an atomic writer. The target
 * folder comes from GetDataRoot, so the data root has to be reachable by then.
 */
#include "common/briefmanual.h"

#include "common/datapaths.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"

namespace {

// Chinese first; English after it. The code page of the panel (GBK) holds
// neither Russian nor Vietnamese, so those readers use the English part.
constexpr const char* kManual = R"manual(简明操作说明
==========

一、开机与回原点
  1. 开机后显示回机械原点窗口：按"全部轴(A)"（A 键）回全部轴原点，
     "关闭(C)"关闭窗口。以后按 Ctrl+Home 回机械原点。
  2. 回原点前请确认刀具和夹具不会碰撞。

二、手动移动
  小键盘 4/6 移动 X-/X+，2/8 移动 Y-/Y+，1/9 移动 Z-/Z+。
  H 切换到手轮，J 切换到连续点动；手动窗口中可选步进距离。
  Alt+F2 显示手动窗口。

三、装载程序
  1. 把程序复制到 U 盘或"硬盘2\ProcessFile"文件夹。
  2. Alt+2 打开程序管理窗口，选中程序，按"装载"或回车。
  3. U 盘文件窗口（Alt+F4）中 L 导入文件，I 导入并装载。

四、设定工件原点
  把刀尖移到工件原点：Shift+X、Shift+Y、Shift+Z 分别设定 X、Y、Z 原点，
  Shift+F6 同时设定 XYZ。

五、仿真与加工
  F8 进入（退出）仿真，只画轨迹，机床不动；仿真结束后再按 F8 退出仿真。
  F9 开始加工，F10 暂停，F11 停止；F7 回工件原点，Ctrl+D 回固定点。
  Ctrl+F9 高级开始（指定行号范围加工）。

六、断点继续
  加工中按 F11 停止后，停止的行号被记为断点；按 Shift+F9 从断点继续加工。
  重新装载程序后断点清除。

七、其它
  Alt+1..Alt+5 切换加工轨迹、程序管理、程序编辑、系统日志、I/O 状态窗口。
  Alt+H 打开辅助菜单（语言、快捷键、本说明）。
  急停按下时一切运动停止；松开急停后需重新回原点。


Brief operating guide
=====================

1. Start-up and homing
   At start-up the homing window opens: "全部轴(A)" (key A) homes every
   axis, "关闭(C)" closes the window. Later, Ctrl+Home homes the machine.
   Make sure the tool and the clamps are clear.

2. Moving by hand
   Keypad 4/6 move X-/X+, 2/8 move Y-/Y+, 1/9 move Z-/Z+.
   H selects the hand wheel, J continuous jog; the manual window offers
   the step sizes. Alt+F2 shows the manual window.

3. Loading a program
   1. Copy the program onto a USB stick or into "硬盘2\ProcessFile".
   2. Alt+2 opens the program manager; select the program and press Load
      or Enter.
   3. In the USB file window (Alt+F4) L imports a file, I imports and
      loads it.

4. Setting the work origin
   Bring the tool tip to the work origin: Shift+X, Shift+Y and Shift+Z set
   the X, Y and Z origin, Shift+F6 all three.

5. Simulating and running
   F8 enters (leaves) the simulation: the path is drawn, the machine does
   not move; after a finished simulation press F8 again to leave it.
   F9 starts, F10 pauses, F11 stops; F7 returns to the work origin,
   Ctrl+D to the fixed point. Ctrl+F9 runs a range of lines.

6. Resuming from a breakpoint
   A run stopped with F11 keeps the line it reached as its breakpoint;
   Shift+F9 resumes from there. Loading a program clears the breakpoint.

7. Other keys
   Alt+1..Alt+5 show the toolpath, program manager, editor, system log
   and I/O windows. Alt+H opens the Help menu (language, shortcut keys,
   this guide). The emergency stop halts every motion; home the machine
   again after releasing it.
)manual";

}  // namespace

// The string is built at the first call and lives until the program ends, so a caller may keep the
// reference. C++ runs that construction once even when several threads arrive together.
const std::string& BriefManualText() {
  static const std::string text(kManual);
  return text;
}

// False means either that a manual was already there or that writing failed; the caller cannot
// tell the two apart.
bool InstallBriefManual() {
  const std::string path = GetDataRoot() + "BriefOptManual.txt";
  if (plat::FileExists(path)) return false;
  std::string crlf;
  // Working byte by byte is sound in UTF-8, where the value of LF does not occur inside a
  // multi-byte character. "a\nb" becomes "a\r\nb".
  for (char c : BriefManualText()) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const std::string ansi = plat::Utf8ToAnsi(crlf);
  plat::AtomicFileWriter writer;
  // The length is that of the converted text: a Chinese character here takes three bytes in UTF-8
  // but two in GBK. A failed step leaves before the commit.
  if (!writer.Open(path) || !writer.Write(ansi.data(), ansi.size())) return false;
  return writer.CommitNew();
}
