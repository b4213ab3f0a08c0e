#include "files/dlgrename.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <memory>
#include <system_error>
#include <thread>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/texthelpers.h"
#include "common/ui/afxmsgbox.h"
#include "files/filelist.h"
#include "files/fileoperation.h"
#include "files/sizewalk.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"

using plat::Ctrl;

namespace {

constexpr int kMsgDuplicate = 40244;     // "文件重名，请重新输入！"
constexpr int kMsgRenameFailed = 42580;  // "Rename Failed: "
// The widest a rename dialog grows to show the entry's name in its title,
// pixels: well inside the panel's 1024-pixel screen.
constexpr int kWidestRenameDialog = 760;

using lang::Text;

// OK (the default button) and Cancel of a dialog, each running its handler.
void MakeOkCancel(CDlgCom* dlg, QPushButton** ok, QPushButton** cancel) {
  *ok = Ctrl(new QPushButton(dlg), IDOK);
  *cancel = Ctrl(new QPushButton(dlg), IDCANCEL);
  (*ok)->setDefault(true);
  QObject::connect(*ok, &QPushButton::clicked, dlg, [dlg] { dlg->OnOK(); });
  QObject::connect(*cancel, &QPushButton::clicked, dlg, [dlg] { dlg->OnCancel(); });
}

// The row that shows `name`; -1 when none does.
int FindListRow(const IFileList* list, const std::string& name) {
  for (int row = 0; row < list->RowCount(); ++row)
    if (list->Row(row).name == name) return row;
  return -1;
}

std::string Megabytes(uint64_t bytes) { return FixedText(static_cast<double>(bytes) / 1048576.0, 2) + "M"; }

}  // namespace

std::string KeptRenameExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || GetFileType(name) == 0) return {};
  return name.substr(dot);
}

RenameOutcome RenameListEntry(IFileList* list, const std::string& oldName, const std::string& folder,
                              const std::string& shownFolder, const std::string& base, const std::string& extension,
                              QWidget* parent) {
  if (const int code = CheckFileName(base); code != 0) {
    ShowMsgBox(QString::fromStdString(GetFileNameErrorText(code)), parent);
    return RenameOutcome::kNameRefused;
  }
  const std::string newName = base + extension;
  if (plat::HasTemporaryNameForm(newName)) {
    // Refused as a name that is not allowed.
    ShowMsgBox(QString::fromStdString(GetFileNameErrorText(-1)), parent);
    return RenameOutcome::kNameRefused;
  }
  // The new name is held from its check to the rename: a copy or a
  // reception on its way to it would otherwise land on the renamed entry.
  const CWriteNames::Claim claim(folder + newName);
  if (claim.Why() == CWriteNames::Refusal::Writing) {
    ShowMsgBox(QString::fromStdString(WriteRefusedText(claim.Why(), newName)), parent);
    return RenameOutcome::kNotRenamed;
  }
  if (FolderHasFile(folder, newName)) {
    ShowMsgBox(Text(kMsgDuplicate), parent);
    return RenameOutcome::kNameRefused;
  }
  if (!claim.Held()) {
    ShowMsgBox(QString::fromStdString(WriteRefusedText(claim.Why(), newName)), parent);
    return RenameOutcome::kNotRenamed;
  }
  plat::ClearLastFileError();
  if (!plat::MoveFile(folder + oldName, folder + newName)) {
    // Refused (a write-protected or pulled stick, a read-only folder, the
    // entry gone meanwhile): the row stays.
    const std::string reason = FileFailureReason(plat::LastFileError());
    ShowMsgBox(QString::fromStdString(LangStr(kMsgRenameFailed) + oldName + reason), parent);
    return RenameOutcome::kNotRenamed;
  }
  // The list may show another folder by now, or the same one read again.
  if (shownFolder != folder) return RenameOutcome::kRenamed;
  const int row = FindListRow(list, oldName);
  if (row < 0) return RenameOutcome::kRenamed;
  plat::FileFind find;
  const bool found = find.FindFirst(folder + newName);
  const std::string stored = found ? find.Data().name : newName;
  const bool isFolder = found && (find.Data().attributes & plat::FILE_ATTRIBUTE_DIRECTORY);
  list->ReplaceRow(row, {stored, isFolder ? 0 : GetFileType(stored)});
  return RenameOutcome::kRenamed;
}

bool AskAndRenameEntry(IFileList* list, const std::string& folder, const std::string& name,
                       const std::string& shownFolder, RenameDialog dialog, QWidget* parent) {
  const std::string ext = KeptRenameExtension(name);
  // The messages ask to type the name again: the next dialog is for the
  // same entry, not for the next one.
  for (;;) {
    std::unique_ptr<CDlgRename> dlg;
    if (dialog == RenameDialog::kUsbFile) {
      dlg = std::make_unique<CDlgRenameUsbFile>(QString::fromStdString(ext), parent);
    } else {
      auto file = std::make_unique<CDlgRenameFile>(parent);
      file->m_strExtension = QString::fromStdString(ext);
      dlg = std::move(file);
    }
    dlg->m_strRowName = QString::fromStdString(name);
    if (dlg->DoModal() != IDOK) return false;
    const std::string typed = dlg->m_strNewName.toStdString();
    dlg.reset();
    switch (RenameListEntry(list, name, folder, shownFolder, typed, ext, parent)) {
      case RenameOutcome::kRenamed: return true;
      case RenameOutcome::kNotRenamed: return false;
      case RenameOutcome::kNameRefused: break;
    }
  }
}

// ---- the rename dialogs ----

CDlgRename::CDlgRename(const Template& t, QWidget* parent) : CDlgCom(t.dialog, parent), m_template(t) {
  m_label = Ctrl(new QLabel(this), t.label);
  m_edit = Ctrl(new QLineEdit(this), t.edit);
  m_ext = Ctrl(new QLabel(this), t.ext);
  if (t.maxLength > 0) m_edit->setMaxLength(t.maxLength);
  MakeOkCancel(this, &m_ok, &m_cancel);
}

bool CDlgRename::OnInitDialog() {
  // The title names the entry: the dialog widens for it as far as the
  // screen allows, and a name longer still loses its middle, so that its
  // start and its extension stay readable.
  const QSize base = DlgUnits(0, 0, 187, m_template.heightUnits).size();
  const int widest = std::max(base.width(), kWidestRenameDialog);
  QString title = Text(m_template.caption);
  if (!m_strRowName.isEmpty()) {
    const QString head = title + (g_language == 0 || g_language == 3 ? QStringLiteral("：") : QStringLiteral(": "));
    setWindowTitle(head);
    const int room = widest - TitleBarMinWidth();
    title = head + QFontMetrics(g_uiFont).elidedText(m_strRowName, Qt::ElideMiddle, std::max(room, 0));
  }
  setWindowTitle(title);
  const int extra = std::clamp(TitleBarMinWidth() - base.width(), 0, widest - base.width());
  m_label->setText(Text(m_template.prompt));
  m_ext->setText(m_extension);
  // The label, the edit with the extension beside it, OK and Cancel, in a
  // dialog 187 units wide; a wider one gives the room to the edit.
  setFixedSize(base + QSize(extra, CaptionHeight()));
  m_label->setGeometry(DlgUnits(7, 3, 173, 10).adjusted(0, 0, extra, 0));
  m_edit->setGeometry(DlgUnits(7, 15, 128, 12).adjusted(0, 0, extra, 0));
  m_ext->setGeometry(DlgUnits(138, 16, 45, 10).translated(extra, 0));
  m_ok->setGeometry(DlgUnits(38, 31, 50, 13).translated(extra / 2, 0));
  m_cancel->setGeometry(DlgUnits(99, 31, 50, 13).translated(extra / 2, 0));
  if (g_language == 2)
    for (QWidget* w : std::initializer_list<QWidget*>{m_label, m_ok, m_cancel}) w->setFont(g_uiFont);
  m_ok->setText(Text(40674));
  m_cancel->setText(Text(40675));
  m_edit->setText(m_strNewName);
  m_edit->setFocus();
  return true;
}

void CDlgRename::OnOK() {
  m_strNewName = m_edit->text();
  EndDialog(IDOK);
}

CDlgRenameFile::CDlgRenameFile(QWidget* parent)
    : CDlgRename({159, 1123, 1124, 1125, 40517, 40686, 46, 50}, parent) {}

bool CDlgRenameFile::OnInitDialog() {
  m_extension = m_strExtension;
  return CDlgRename::OnInitDialog();
}

CDlgRenameUsbFile::CDlgRenameUsbFile(const QString& extension, QWidget* parent)
    : CDlgRename({161, 1126, 1127, 1128, 40518, 40687, 47, 0}, parent) {
  m_extension = extension;
}

// ---- CUsbFilePorperty ----

std::string PropertySizeText(uint64_t bytes) { return FormatSizeKb(bytes) + "KB"; }

UsbDiskSizes FormatUsbDiskSizes(uint64_t totalBytes, uint64_t freeBytes) {
  return {Megabytes(totalBytes), Megabytes(freeBytes),
          Megabytes(totalBytes >= freeBytes ? totalBytes - freeBytes : 0)};
}

UsbEntryProperties ReadUsbEntryProperties(const std::string& folder, const std::string& name,
                                          const std::string& usbRoot, int language, bool folderSize) {
  UsbEntryProperties p;
  uint64_t free = 0, total = 0;
  if (!usbRoot.empty() && plat::GetDiskFreeSpace(usbRoot, &free, &total)) {
    const UsbDiskSizes sizes = FormatUsbDiskSizes(total, free);
    p.capacity = sizes.capacity;
    p.free = sizes.free;
    p.used = sizes.used;
  }
  if (name.empty()) return p;
  p.name = name;
  p.path = folder + name;
  plat::FileFind find;
  if (!find.FindFirst(p.path)) return p;
  const plat::FindData& d = find.Data();
  if (d.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) {
    p.type = language == 0 ? "文件夹" : "directory";
    // A link to a folder is shown, not walked.
    if (d.attributes & plat::FILE_ATTRIBUTE_REPARSE_POINT)
      p.size = PropertySizeText(0);
    else if (folderSize)
      p.size = PropertySizeText(CFileOperation::FolderTreeSize(p.path));
  } else {
    const size_t dot = name.rfind('.');
    p.type = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    p.size = PropertySizeText(d.size);
  }
  p.created = FormatFileTime(d.createTime);
  p.modified = FormatFileTime(d.writeTime);
  p.accessed = FormatFileTime(d.accessTime);
  return p;
}

CUsbFilePorperty::CUsbFilePorperty(const std::string& folder, const std::string& name, QWidget* parent)
    : CDlgCom(191, parent), m_folder(folder), m_name(name) {}

CUsbFilePorperty::~CUsbFilePorperty() {
  Msg().Close();  // a size found later is dropped
  if (m_walkGoOn) *m_walkGoOn = false;
}

bool CUsbFilePorperty::OnInitDialog() {
  setWindowTitle(Text(40588));
  m_props = ReadUsbEntryProperties(m_folder, m_name, GetUsbRoot(), g_language, false);
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(15);
  font.setBold(g_language == 2);
  struct Row {
    int labelId, labelText, valueId;
    const std::string* value;
    int top;  // client pixels
  } rows[] = {
      {1372, 40580, 1370, &m_props.name, 14},      {1373, 40581, 1371, &m_props.type, 38},
      {1374, 40582, 1376, &m_props.path, 70},      {1375, 40583, 1383, &m_props.size, 94},
      {1380, 40585, 1387, &m_props.created, 126},  {1381, 40586, 1390, &m_props.modified, 150},
      {1382, 40587, 1392, &m_props.accessed, 174}, {1378, 40589, 1386, &m_props.capacity, 206},
      {1394, 40590, 1400, &m_props.free, 230},     {1384, 40591, 1397, &m_props.used, 254},
  };
  // The labels' column as wide as its longest text; the dialog grows past
  // its template only when the values would have less than a date's width.
  int labelWidth = 100;
  const QFontMetrics metrics(font);
  for (const Row& r : rows) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(Text(r.labelText)) + 8);
  const int valueMin = metrics.horizontalAdvance(QStringLiteral("0000-00-00   00:00")) + 12;
  const QSize templateSize = DlgUnits(0, 0, 179, 194).size();
  setFixedSize(std::max(templateSize.width(), 24 + labelWidth + valueMin), templateSize.height() + CaptionHeight());
  const int top = CaptionHeight();
  const int valueLeft = 12 + labelWidth, valueWidth = width() - valueLeft - 12;
  for (const Row& r : rows) {
    auto* label = Ctrl(new QLabel(Text(r.labelText), this), r.labelId);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(12, top + r.top, labelWidth - 4, 22);
    auto* value = Ctrl(new QLineEdit(QString::fromStdString(*r.value), this), r.valueId);
    value->setReadOnly(true);
    value->setFont(font);
    value->setCursorPosition(0);
    value->setGeometry(valueLeft, top + r.top, valueWidth, 22);
    label->show();
    value->show();
    if (r.value == &m_props.size) m_sizeBox = value;
  }
  MeasureFolder();
  QPushButton *ok = nullptr, *cancel = nullptr;
  MakeOkCancel(this, &ok, &cancel);
  ok->setText(Text(40807));
  cancel->setText(Text(40808));
  for (QPushButton* b : {ok, cancel}) {
    b->setFont(font);
    b->show();
  }
  ok->setGeometry(width() / 2 - 100, height() - 34, 90, 26);
  cancel->setGeometry(width() / 2 + 10, height() - 34, 90, 26);
  return true;
}

void CUsbFilePorperty::MeasureFolder() {
  if (m_name.empty() || !m_props.size.empty()) return;  // no entry, a file or a link
  plat::FileFind find;
  if (!find.FindFirst(m_props.path) || !(find.Data().attributes & plat::FILE_ATTRIBUTE_DIRECTORY)) return;
  m_walkGoOn = std::make_shared<std::atomic<bool>>(true);
  const plat::MsgTargetRef self = GetSafeHwnd();
  try {
    std::thread([self, goOn = m_walkGoOn, folder = m_folder, name = m_name, this] {
      const std::string size = PropertySizeText(EntriesSize(folder, {name}, goOn.get()));
      if (!*goOn) return;
      self.Post([this, size] {
        m_props.size = size;
        if (m_sizeBox) {
          m_sizeBox->setText(QString::fromStdString(size));
          m_sizeBox->setCursorPosition(0);
        }
      });
    }).detach();
  } catch (const std::system_error&) {
    // No worker: the size stays empty.
  }
}

void CUsbFilePorperty::paintEvent(QPaintEvent* e) {
  CDlgCom::paintEvent(e);
  QPainter dc(this);
  const int top = CaptionHeight();
  dc.setPen(QPen(Qt::black, 1));
  dc.drawRect(QRect(QPoint(5, top + 8), QPoint(width() - 6, top + 282)));
  dc.setPen(QPen(QColor(0xBE, 0xBE, 0xBE), 2));
  for (int y : {64, 120, 200}) dc.drawLine(9, top + y, width() - 10, top + y);
}
