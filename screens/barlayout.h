#pragma once
// Where the bars of the main window lie on the panel's 1024 x 768 screen.
// The bars' templates are in dialog units of the panel's screen font, 1.75
// pixels a unit each way (585 x 439 units fill the screen): the title and
// clock bar, the menu bar, the main tool bar and the automatic information
// bar stack at the top; below them the tab bar runs to x = 683 (1024 while
// widened) and the operation bar fills the rest.

#include <QFont>
#include <QRect>
#include <QString>

namespace screen {

inline constexpr int kWidth = 1024;
inline constexpr int kHeight = 768;

// Dialog units of the bars' templates in pixels.
constexpr int Units(int u) { return (u * 7 + 2) / 4; }
constexpr QRect UnitRect(int x, int y, int cx, int cy) { return QRect(Units(x), Units(y), Units(cx), Units(cy)); }

// The bars, in screen pixels.
inline constexpr int kTitleBarHeight = Units(16);  // template 146
inline constexpr int kMenuBarHeight = Units(20);   // template 236
inline constexpr int kToolBarHeight = Units(19);   // template 284
inline constexpr int kInfoBarHeight = Units(85);   // template 136
inline constexpr int kInfoBarWidth = Units(525);
inline constexpr int kMenuBarTop = kTitleBarHeight;
inline constexpr int kToolBarTop = kMenuBarTop + kMenuBarHeight;
inline constexpr int kInfoBarTop = kToolBarTop + kToolBarHeight;
inline constexpr int kLowerTop = kInfoBarTop + kInfoBarHeight;
inline constexpr int kTabBarRight = 683;          // the tab bar's right edge, normal layout
inline constexpr int kTabBarHeight = Units(291);  // template 188
inline constexpr int kOperBarHeight = kHeight - kLowerTop;

inline constexpr QRect kTitleBarRect{0, 0, kWidth, kTitleBarHeight};
inline constexpr QRect kMenuBarRect{0, kMenuBarTop, kWidth, kMenuBarHeight};
inline constexpr QRect kToolBarRect{0, kToolBarTop, kWidth, kToolBarHeight};
inline constexpr QRect kInfoBarRect{0, kInfoBarTop, kInfoBarWidth, kInfoBarHeight};
inline constexpr QRect kTabBarRect{0, kLowerTop, kTabBarRight, kTabBarHeight};
inline constexpr QRect kOperBarRect{kTabBarRight, kLowerTop, kWidth - kTabBarRight, kOperBarHeight};

// The go-to bar's place in the menu bar's second frame, by language.
int GotoBarLeft(int language);
inline constexpr int kGotoBarTop = 32;

}  // namespace screen
