#include "params/ui/dlglogoload.h"

#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <system_error>
#include <thread>

#include "common/datapaths.h"
#include "common/uisink.h"
#include "params/ui/dlgutil.h"
#include "platform/system/files.h"
#include "platform/ui/resources.h"

using paramui::Ctrl;
using paramui::Text;

std::atomic<int> g_logoKind{1};
std::atomic<bool> g_logoThread{false};

namespace {

constexpr int kMsgNoSelection = 40318;  // "没有选择文件!"
constexpr int kMsgNoThread = 40246;     // "无法建立辅助线程！"
constexpr int kMsgNotFound = 40291;     // "没有找到升级文件!"
constexpr int kMsgFailed = 40292;       // "升级失败!"
constexpr int kMsgNoPicture = 42581;    // "The file is not a picture the controller can show!"

}  // namespace

std::string GetStartBitmapPath() { return GetDataRoot() + "VarnholtStart.bmp"; }

int CopyLogoPicture(const std::string& source, const std::string& target) {
  g_logoProgress = 0;
  std::vector<uint8_t> bytes;
  if (!plat::FileExists(source)) return kMsgNotFound;
  // A title picture is small: a file far larger is no picture for the
  // controller, and read whole it would exhaust the memory.
  auto tooLarge = [&] { return plat::GetFileSize(source) > static_cast<int64_t>(kMaxLogoPictureBytes); };
  if (tooLarge()) return kMsgNoPicture;
  if (!plat::ReadWholeFile(source, &bytes, kMaxLogoPictureBytes)) return tooLarge() ? kMsgNoPicture : kMsgNotFound;
  // The title bar and the splash draw bitmaps no larger than the screen:
  // anything else would leave them without a picture.
  if (plat::DecodeScreenBitmap(bytes.data(), bytes.size()).isNull()) return kMsgNoPicture;
  g_logoProgress = 50;
  // The bytes checked are the bytes kept: a second read of the stick could
  // find another file there.
  if (!plat::WriteFileAtomic(target, bytes)) return kMsgFailed;
  g_logoProgress = 100;
  return 0;
}

CDlgLogoLoad::CDlgLogoLoad(QWidget* parent) : CDlgCom(195, parent) {
  m_list = MakeFileChoiceList(this, 1415);
  m_title = Ctrl(new QPushButton(this), 1419);
  m_start = Ctrl(new QPushButton(this), 1420);
  m_cancel = Ctrl(new QPushButton(this), IDCANCEL);
  connect(m_title, &QPushButton::clicked, this, [this] { OnLoadTitleLogo(); });
  connect(m_start, &QPushButton::clicked, this, [this] { OnLoadStartLogo(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CDlgLogoLoad::~CDlgLogoLoad() = default;

bool CDlgLogoLoad::OnInitDialog() {
  paramui::UseUiFontInVietnamese({m_list, m_title, m_start, m_cancel});
  setWindowTitle(Text(40472));
  m_list->setHorizontalHeaderLabels({Text(40473)});
  m_title->setText(Text(40530));
  m_start->setText(Text(40531));
  m_cancel->setText(Text(40675));
  const int top = CaptionHeight();
  int buttonWidth = 150;
  for (QPushButton* b : {m_title, m_start, m_cancel})
    buttonWidth = std::max(buttonWidth, QFontMetrics(b->font()).horizontalAdvance(b->text()) + 24);
  const int width = std::max(TitleBarMinWidth(), 15 + 240 + 12 + buttonWidth + 15);
  m_list->setGeometry(15, top + 12, 240, 200);
  const int x = 15 + 240 + 12;
  m_title->setGeometry(x, top + 12, buttonWidth, 30);
  m_start->setGeometry(x, top + 52, buttonWidth, 30);
  m_cancel->setGeometry(x, top + 182, buttonWidth, 30);
  setFixedSize(width, top + 226);
  // The stick is searched on a worker; the list fills when it is found.
  m_usbSearch.Start(UsbSearchKind::Full, [this](bool found) {
    if (found) FillBitmapList(GetUsbRoot());
  });
  return true;
}

void CDlgLogoLoad::FillBitmapList(const std::string& root) {
  m_list->setRowCount(0);
  plat::FileFind find;
  if (!find.FindFirst(root + "*.bmp")) return;
  do {
    if (find.Data().attributes & plat::FILE_ATTRIBUTE_DIRECTORY) continue;
    m_list->insertRow(0);
    m_list->setItem(0, 0, new QTableWidgetItem(QString::fromStdString(find.Data().name)));
  } while (find.FindNext());
}

void CDlgLogoLoad::Load(int kind) {
  const QList<QTableWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) {
    paramui::ShowNotice(kMsgNoSelection);
    return;
  }
  if (g_logoThread) return;  // a copy runs already
  m_chosen = selected.front()->text().toStdString();
  g_logoKind = kind;
  g_upgradeMode = 0;
  g_logoProgress = 0;
  m_progress.m_closeRequested = false;
  const std::string source = GetUsbRoot() + m_chosen;
  const std::string target = kind == 1 ? GetTitleBitmapPath() : GetStartBitmapPath();
  CDlgUpgradeProgress* popup = &m_progress;
  g_logoThread = true;
  bool started = true;
  try {
    std::thread([source, target, popup] {
      // Nothing thrown may leave the thread: that would end the program.
      try {
        const int message = CopyLogoPicture(source, target);
        if (message) UiSink().MessageBox(LangStr(message));
      } catch (...) {
        try {
          UiSink().MessageBox(LangStr(kMsgFailed));
        } catch (...) {
        }
      }
      // The popup closes at its next tick, however early this comes.
      popup->m_closeRequested = true;
      g_logoThread = false;
    }).detach();
  } catch (const std::system_error&) {
    g_logoThread = false;
    started = false;
  }
  if (!started) {
    paramui::ShowNotice(kMsgNoThread);
    return;
  }
  hide();
  m_progress.DoModal();
  EndDialog(IDOK);
}
