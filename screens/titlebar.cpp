#include "screens/titlebar.h"

#include <QFile>
#include <QLabel>
#include <QPainter>

#include "common/langstr.h"
#include "common/datapaths.h"
#include "control/globals.h"
#include "platform/system/files.h"
#include "platform/system/timing.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/ui/textfit.h"
#include "screens/barlayout.h"

namespace {

constexpr int kBackgroundBitmap = 147;
// The built-in title picture of each language (resources/bitmaps).
constexpr int kTitleBitmaps[5] = {192, 193, 194, 195, 196};
constexpr int kInfoLeft = 480;
constexpr COLORREF kClockFace = 0xFF6400;  // red 0, green 100, blue 255

QFont InfoFont() { return plat::CreateFont(19, 700, QStringLiteral("Arial")); }

}  // namespace

CDlgTitleBar::CDlgTitleBar(QWidget* parent) : QWidget(parent) {
  // Static 1359 at (503, 3, 89 x 10) units, kept inside the screen.
  QRect r = screen::UnitRect(503, 3, 89, 10);
  r.moveRight(std::min(r.right(), screen::kWidth - 5));
  m_clockStatic = new QLabel(this);
  plat::SetDlgCtrlID(m_clockStatic, 1359);
  m_clockStatic->setGeometry(r);
  m_clockStatic->setAlignment(Qt::AlignCenter);
  m_clockStatic->setAutoFillBackground(true);
  QPalette p = m_clockStatic->palette();
  p.setColor(QPalette::Window, plat::ToQColor(kClockFace));
  p.setColor(QPalette::WindowText, Qt::white);
  m_clockStatic->setPalette(p);
  m_clockStatic->setFont(plat::CreateFont(15, 700, QStringLiteral("Arial")));
  m_msg.OnMessage(WM_TIMER, [this](WPARAM, LPARAM) {
    OnTimer();
    return 0;
  });
  OnTimer();  // the clock shows from the start
}

QString CDlgTitleBar::FormatClock(const QDateTime& t) {
  const QDate d = t.date();
  const QTime h = t.time();
  return QString::asprintf("%02d:%02d:%02d   %02d-%02d-%04d", h.hour(), h.minute(), h.second(), d.day(), d.month(),
                           d.year());
}

void CDlgTitleBar::OnTimer() {
  const QDateTime now =
      m_clock ? QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_clock->NowMs())) : QDateTime::currentDateTime();
  const QString text = FormatClock(now);
  if (text != m_clockText) {
    m_clockText = text;
    m_clockStatic->setText(text);
  }
  if (m_networkTick) m_networkTick();
}

void CDlgTitleBar::SetInfoText(const QString& text) {
  m_infoText = text;
  update(QRect(m_infoRect.topLeft(), QSize(400, 28)));
  update(m_infoRect);
}

void CDlgTitleBar::InvalidateTitle(const QString&) {
  // A picture stored again in the same second with the same size looks
  // unchanged to the file's size and times: read it again whatever they say.
  m_title = {};
  // The whole title picture, wherever the maker's picture ends.
  update(QRect(0, 0, kInfoLeft, height()));
}

QImage CDlgTitleBar::TitlePicture(QPoint* at) {
  // The file is looked at on every repaint but decoded again only when it
  // has changed: decoding it each time would cost every repaint.
  const std::string path = GetTitleBitmapPath();
  plat::FileFind find;
  if (find.FindFirst(path) && !(find.Data().attributes & plat::FILE_ATTRIBUTE_DIRECTORY)) {
    const plat::FindData& d = find.Data();
    if (!m_title.read || path != m_title.path || d.writeTime != m_title.writeTime ||
        d.createTime != m_title.changeTime || d.size != m_title.size) {
      std::vector<uint8_t> bytes;
      QImage img;
      ++m_titleDecodes;
      // A picture larger than the screen is not decoded at all.
      if (plat::ReadWholeFile(path, &bytes, kMaxLogoPictureBytes))
        img = plat::DecodeScreenBitmap(bytes.data(), bytes.size());
      m_title = {true, path, d.writeTime, d.createTime, d.size, img};
    }
    if (!m_title.image.isNull()) {
      *at = QPoint(3, 4);
      return m_title.image;
    }
  } else {
    m_title = {};
  }
  *at = QPoint(3, 5);
  return plat::LoadBitmap(g_language >= 0 && g_language < 5 ? kTitleBitmaps[g_language] : kTitleBitmaps[1]);
}

void CDlgTitleBar::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  plat::StretchBitmap(dc, QRect(0, 0, screen::kWidth, height()), plat::LoadBitmap(kBackgroundBitmap));
  QPoint at;
  const QImage title = TitlePicture(&at);
  if (!title.isNull()) dc.drawImage(at, title);
  // The information text runs up to the clock; a long one gets a smaller
  // font, and a path that still does not fit loses its middle.
  const int room = m_clockStatic->x() - 6 - kInfoLeft;
  const QFont font = plat::FitFont(InfoFont(), m_infoText, QSize(room, 0));
  dc.setFont(font);
  const QFontMetrics fm(font);
  const QString shown = fm.elidedText(m_infoText, Qt::ElideMiddle, room);
  m_infoRect = QRect(kInfoLeft, 5, fm.horizontalAdvance(shown), fm.height());
  dc.setPen(QColor(255, 255, 0));
  dc.drawText(m_infoRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
