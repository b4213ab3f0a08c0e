#pragma once
// Dialog bar 146, the title and clock bar across the top of the screen: the
// background, the maker's title picture at the left, the information text
// (the loaded program and like notices) and the clock with the date, which
// the frame's 100 ms timer on this bar keeps going.

#include <QDateTime>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/msgtarget.h"

class QLabel;
namespace plat {
class Clock;
}

class CDlgTitleBar : public QWidget {
 public:
  explicit CDlgTitleBar(QWidget* parent);

  // Stores the information text and repaints its area.
  void SetInfoText(const QString& text);
  QString InfoText() const { return m_infoText; }
  // Repaints the title picture, reading its file again (after a new one
  // was stored).
  void InvalidateTitle(const QString& unused = QString());
  // How often the stored title picture has been decoded.
  int TitleDecodes() const { return m_titleDecodes; }

  // The bar's window: the frame starts timer 1 on it with 100 ms.
  plat::MsgTarget& Msg() { return m_msg; }
  // One tick of the timer: the clock, then the network supervision.
  void OnTimer();
  // The time source of the clock: milliseconds since the epoch, shown in
  // local time; null for the system's time.
  void SetClock(const plat::Clock* clock) { m_clock = clock; }
  // What the timer also drives: the network supervision, run after the
  // clock on every tick.
  void SetNetworkTick(std::function<void()> tick) { m_networkTick = std::move(tick); }

  // Static 1359.
  QLabel* ClockStatic() const { return m_clockStatic; }
  QString ClockText() const { return m_clockText; }
  // "%02d:%02d:%02d   %02d-%02d-%04d": time, three blanks, day-month-year.
  static QString FormatClock(const QDateTime& t);
  // Where the information text was last drawn.
  QRect InfoRect() const { return m_infoRect; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  // The maker's title picture when one is stored and decodes, else the
  // built-in title of the language; `at` is where it is drawn.
  QImage TitlePicture(QPoint* at);

  // The stored title picture as last read, with what its file looked like.
  struct StoredTitle {
    bool read = false;
    std::string path;
    int64_t writeTime = -1, changeTime = -1;
    uint64_t size = 0;
    QImage image;
  };
  StoredTitle m_title;
  int m_titleDecodes = 0;
  QLabel* m_clockStatic;
  QRect m_infoRect;
  QString m_infoText;
  QString m_clockText;
  const plat::Clock* m_clock = nullptr;
  std::function<void()> m_networkTick;
  plat::MsgTarget m_msg;
};
