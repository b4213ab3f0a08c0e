#pragma once
// String-table texts that several of the file pages show.

inline constexpr int kMsgNoThread = 40246;       // "无法建立辅助线程！"
inline constexpr int kMsgNoSelection = 40318;    // "没有选择文件!"
inline constexpr int kMsgImportAndLoad = 40578;  // "正在导入文件并装载文件!"
