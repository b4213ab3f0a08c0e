// The rows of the shortcut-key help in the five languages: the keys as the
// hot keys and pages take them, each with what it does. Only keys that act
// are listed (no fixed tool setting on Shift+F7, no program information on
// Ctrl+I).

#include "screens/helpscreens.h"

#include <string>

#include "common/langstr.h"
#include "control/globals.h"

namespace {

// One row in display order: the key ("{or}" and "{pad}" are put in the
// language's words) and the description in the five languages. A row
// without a key is a heading; a row without either is a gap.
struct KeyRow {
  // Null marks a gap, while an empty string marks a heading. The difference matters because
  // GetKeyText returns early on null but goes on to fetch the text for an empty key.
  const char* key;
  // The index is g_language: 0 Simplified Chinese, 1 English, 2 Vietnamese, 3 Traditional Chinese,
  // 4 Russian. A row that isn't a gap needs all five texts, since a missing one would be null and
  // leave that language with the key alone.
  const char* text[5];
};

// Rows stand in reading order from top to bottom, and GetKeyText turns the index round. The count
// must equal kRows: more rows won't compile, while fewer would leave null rows at the end, which
// come out as gaps at the bottom of the list. The texts are read as UTF-8, so the file must keep
// that encoding.
constexpr KeyRow kKeyRows[CQuickKeyForm::kRows] = {
    {"F7", {"回工件原点", "Return to Workpiece Origin", "Về gốc phôi", "回工件原點", "Возврат в нуль детали"}},
    {"F8",
     {"进入（退出）仿真", "Enter (Exit) Simulation", "Vào (thoát) mô phỏng", "進入（退出）仿真",
      "Начать (завершить) симуляцию"}},
    {"F9", {"开始", "Start", "Bắt đầu", "開始", "Пуск"}},
    {"F10", {"暂停", "Pause", "Tạm dừng", "暫停", "Пауза"}},
    {"F11", {"停止", "Stop", "Dừng", "停止", "Стоп"}},
    {"Shift+F9",
     {"断点继续", "Resume from Breakpoint", "Tiếp tục từ điểm dừng", "斷點繼續", "Продолжить с точки останова"}},
    {"Ctrl+F9", {"高级开始", "Advanced Start", "Bắt đầu nâng cao", "高級開始", "Расширенный пуск"}},
    {"Shift+F6",
     {"设置当前点XYZ为工件原点", "Set Current Point XYZ as Workpiece Origin", "Đặt điểm hiện tại XYZ làm gốc phôi",
      "設置當前點XYZ為工件原點", "Текущая точка XYZ — нуль детали"}},
    {"Shift+X",
     {"设置当前点X为工件原点", "Set Current Point X as Workpiece Origin", "Đặt điểm hiện tại X làm gốc phôi",
      "設置當前點X為工件原點", "Текущая точка X — нуль детали"}},
    {"Shift+Y",
     {"设置当前点Y为工件原点", "Set Current Point Y as Workpiece Origin", "Đặt điểm hiện tại Y làm gốc phôi",
      "設置當前點Y為工件原點", "Текущая точка Y — нуль детали"}},
    {"Shift+Z",
     {"设置当前点Z为工件原点", "Set Current Point Z as Workpiece Origin", "Đặt điểm hiện tại Z làm gốc phôi",
      "設置當前點Z為工件原點", "Текущая точка Z — нуль детали"}},
    {"Ctrl+Shift+F9",
     {"执行加工指令", "Execute Machining Command", "Thực thi lệnh gia công", "執行加工指令",
      "Выполнить команду обработки"}},
    {nullptr, {}},
    {"H{or}h", {"手轮", "Hand Wheel", "Tay quay", "手輪", "Маховик"}},
    {"J{or}j", {"连续", "Continuous", "Liên tục", "連續", "Непрерывно"}},
    {nullptr, {}},
    {"Ctrl+Home", {"回机械原点", "Back to Machine Origin", "Về gốc máy", "回機械原點", "Возврат в нуль станка"}},
    {"Ctrl+D", {"回固定点", "Back to Fixed Point", "Về điểm cố định", "回固定點", "Возврат в фиксированную точку"}},
    {nullptr, {}},
    {"Alt+F1", {"显示自动窗口", "Show Auto Window", "Hiện cửa sổ tự động", "顯示自動窗口", "Окно «Авто»"}},
    {"Alt+F2", {"显示手动窗口", "Show Manual Window", "Hiện cửa sổ thủ công", "顯示手動窗口", "Окно «Ручной»"}},
    {"Alt+F3",
     {"显示对刀窗口", "Show Tool Setting Window", "Hiện cửa sổ đo dao", "顯示對刀窗口",
      "Окно привязки инструмента"}},
    {"Alt+F4",
     {"显示U盘文件窗口", "Show U Disk File Window", "Hiện cửa sổ tệp USB", "顯示U盤文件窗口", "Окно файлов USB"}},
    {nullptr, {}},
    {"Alt+1",
     {"显示加工轨迹窗口", "Show Toolpath Window", "Hiện cửa sổ đường chạy dao", "顯示加工軌跡窗口",
      "Окно траектории"}},
    {"Alt+2",
     {"显示程序管理窗口", "Show Program Manage Window", "Hiện cửa sổ quản lý chương trình", "顯示程序管理窗口",
      "Окно управления программами"}},
    {"Alt+3",
     {"显示程序编辑窗口", "Show Program Edit Window", "Hiện cửa sổ sửa chương trình", "顯示程序編輯窗口",
      "Окно редактора программ"}},
    {"Alt+4",
     {"显示系统日志窗口", "Show System Log Window", "Hiện cửa sổ nhật ký", "顯示系統日誌窗口", "Окно журнала"}},
    {"Alt+5",
     {"显示I/O状态窗口", "Show I/O Status Window", "Hiện cửa sổ trạng thái I/O", "顯示I/O狀態窗口",
      "Окно входов и выходов"}},
    {nullptr, {}},
    {"Ctrl+Z", {"撤消", "Undo", "Hoàn tác", "撤消", "Отменить"}},
    {"Ctrl+X", {"剪切", "Cut", "Cắt", "剪切", "Вырезать"}},
    {"Ctrl+C", {"复制", "Copy", "Sao chép", "複製", "Копировать"}},
    {"Ctrl+V", {"粘贴", "Paste", "Dán", "粘貼", "Вставить"}},
    {"Ctrl+S", {"保存", "Save", "Lưu", "保存", "Сохранить"}},
    {nullptr, {}},
    {"ScrollLock",
     {"激活手动窗口", "Activate Manual Window", "Kích hoạt cửa sổ thủ công", "激活手動窗口",
      "Активировать ручное окно"}},
    {"4{pad}",
     {"X-方向手动（包括点动、增量）", "Manual X- (Jog, Step)", "Thủ công X- (chạy, bước)",
      "X-方向手動（包括點動、增量）", "Вручную X- (толчок, шаг)"}},
    {"6{pad}",
     {"X+方向手动（包括点动、增量）", "Manual X+ (Jog, Step)", "Thủ công X+ (chạy, bước)",
      "X+方向手動（包括點動、增量）", "Вручную X+ (толчок, шаг)"}},
    {"2{pad}",
     {"Y-方向手动（包括点动、增量）", "Manual Y- (Jog, Step)", "Thủ công Y- (chạy, bước)",
      "Y-方向手動（包括點動、增量）", "Вручную Y- (толчок, шаг)"}},
    {"8{pad}",
     {"Y+方向手动（包括点动、增量）", "Manual Y+ (Jog, Step)", "Thủ công Y+ (chạy, bước)",
      "Y+方向手動（包括點動、增量）", "Вручную Y+ (толчок, шаг)"}},
    {"1{pad}",
     {"Z-方向手动（包括点动、增量）", "Manual Z- (Jog, Step)", "Thủ công Z- (chạy, bước)",
      "Z-方向手動（包括點動、增量）", "Вручную Z- (толчок, шаг)"}},
    {"9{pad}",
     {"Z+方向手动（包括点动、增量）", "Manual Z+ (Jog, Step)", "Thủ công Z+ (chạy, bước)",
      "Z+方向手動（包括點動、增量）", "Вручную Z+ (толчок, шаг)"}},
    {nullptr, {}},
    {"Home", {"居中", "Center", "Căn giữa", "居中", "По центру"}},
    {"End",
     {"显示当前加工点", "Show Current Machining Point", "Hiện điểm gia công hiện tại", "顯示當前加工點",
      "Показать текущую точку обработки"}},
    {"+{pad}", {"放大", "Zoom In", "Phóng to", "放大", "Увеличить"}},
    {"-{pad}", {"缩小", "Zoom Out", "Thu nhỏ", "縮小", "Уменьшить"}},
    {nullptr, {}},
    {"Alt+o{or}Alt+O", {"自动（菜单）", "Auto (Menu)", "Tự động (menu)", "自動（菜單）", "Авто (меню)"}},
    {"Alt+a{or}Alt+A", {"手动（菜单）", "Manual (Menu)", "Thủ công (menu)", "手動（菜單）", "Ручной (меню)"}},
    {"Alt+m{or}Alt+M",
     {"参数管理（菜单）", "Parameter Manage (Menu)", "Quản lý tham số (menu)", "參數管理（菜單）",
      "Параметры (меню)"}},
    {"Alt+w{or}Alt+W", {"窗口（菜单）", "Windows (Menu)", "Cửa sổ (menu)", "窗口（菜單）", "Окна (меню)"}},
    {"Alt+s{or}Alt+S",
     {"进给速度（菜单）", "Feed Speed (Menu)", "Tốc độ chạy dao (menu)", "進給速度（菜單）", "Подача (меню)"}},
    {"Alt+h{or}Alt+H", {"辅助（菜单）", "Help (Menu)", "Trợ giúp (menu)", "輔助（菜單）", "Справка (меню)"}},
    {nullptr, {}},
    {"",
     {"在U盘文件窗口中", "In the U Disk File Window", "Trong cửa sổ tệp USB", "在U盤文件窗口中",
      "В окне файлов USB"}},
    {"ENTER", {"返回", "Back", "Quay lại", "返回", "Назад"}},
    {"R{or}r", {"重命名", "Rename", "Đổi tên", "重命名", "Переименовать"}},
    {"D{or}d", {"删除", "Delete", "Xóa", "刪除", "Удалить"}},
    {"L{or}l", {"导入文件", "Import File", "Nhập tệp", "導入文件", "Импорт файла"}},
    {"I{or}i",
     {"导入文件并加载", "Import and Load File", "Nhập và nạp tệp", "導入文件並加載", "Импорт и загрузка файла"}},
    {"Tab", {"切换控件窗口", "Switch Control", "Chuyển điều khiển", "切換控件窗口", "Переключить элемент"}},
    {"Shift+Tab",
     {"切换输入坐标和坐标显示窗口", "Switch Coordinate Input and Display", "Chuyển nhập và hiển thị tọa độ",
      "切換輸入坐標和坐標顯示窗口", "Ввод / показ координат"}},
};

// Changes the string in place and replaces each occurrence of the marker. The marker must not be
// empty, because an empty one is found at every position and the loop would go on adding text
// without end.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement is never searched again. In
  // "Alt+o{or}Alt+O" the marker is found at 5; with " or " put in, the search resumes at 9.
  // Positions count bytes, which is enough here because an ASCII marker can't match inside a
  // multibyte UTF-8 character.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

// Gives one line of the help as description, tab, key, in the current language. A gap and an index
// out of range both give an empty string, so a caller can't tell them apart by the result.
QString CQuickKeyForm::GetKeyText(int row) {
  // Both indexes are tested before any table is read: row selects from kKeyRows, and the language
  // selects from arrays of exactly five entries.
  if (row < 0 || row >= kRows || g_language < 0 || g_language > 4) return QString();
  // Row 0 is the last one shown: the list is filled from the top.
  const KeyRow& r = kKeyRows[kRows - 1 - row];
  // This test must come before the std::string is built from the key, since constructing one from
  // a null pointer is undefined.
  if (!r.key) return QString();
  // The blanks belong to the words because the table writes its markers without any: "H{or}h"
  // becomes "H or h" in English but "H或h" in Chinese, which needs no blanks.
  static const char* const kOr[5] = {"或", " or ", " hoặc ", "或", " или "};
  // Again the blank before the bracket is part of the text, so "4{pad}" reads "4 (Keypad)" in
  // English, while the Chinese forms use full-width brackets and no blank.
  static const char* const kPad[5] = {"（小键盘）", " (Keypad)", " (bàn phím số)", "（小鍵盤）", " (цифр. блок)"};
  // The table is constant, so the markers are replaced in a copy and the next call, perhaps in
  // another language, finds them intact.
  std::string key = r.key;
  ReplaceAll(key, "{or}", kOr[g_language]);
  ReplaceAll(key, "{pad}", kPad[g_language]);
  const QString text = QString::fromUtf8(r.text[g_language]);
  // A heading comes back without a tab, so it has no key part to split off. For "H{or}h" in
  // English the result is "Hand Wheel", a tab, then "H or h".
  return key.empty() ? text : text + QLatin1Char('\t') + QString::fromStdString(key);
}
