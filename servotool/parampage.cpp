#include "servotool/parampage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/system/cefs.h"
#include "servotool/monitorpage.h"
#include "servotool/pagelogic.h"

namespace {

using namespace servotext;

enum : int {
  IDC_GROUP = 1200,
  IDC_GRID = 1201,
  IDC_DESC_LABEL = 1207,
  IDC_DESCRIPTION = 1208,
  IDC_PROGRESS = 1209,
};

constexpr int kDesignWidth = 424;
constexpr int kDesignHeight = 292;
constexpr std::array<QzAnchor, 10> kAnchors = {{
    {IDC_GROUP, 3, 3, 418, 286, 6, 100},
    {IDC_GRID, 8, 14, 330, 190, 6, 100},
    {CDlg2::IDC_BACKUP, 344, 14, 72, 18, 6, 100},
    {CDlg2::IDC_LOAD, 344, 38, 72, 18, 6, 100},
    {CDlg2::IDC_IMPORT, 344, 62, 72, 18, 6, 100},
    {CDlg2::IDC_FACTORY, 344, 86, 72, 18, 6, 100},
    {CDlg2::IDC_STORE, 344, 110, 72, 18, 6, 100},
    {IDC_DESC_LABEL, 8, 208, 80, 10, 6, 100},
    {IDC_DESCRIPTION, 8, 220, 330, 64, 6, 100},
    {IDC_PROGRESS, 344, 270, 72, 12, 6, 100},
}};

constexpr unsigned kHeaderFormat = CGridCtrl::DT_CENTER | CGridCtrl::DT_WORDBREAK;
constexpr unsigned kCellFormat =
    CGridCtrl::DT_CENTER | CGridCtrl::DT_VCENTER | CGridCtrl::DT_SINGLELINE | CGridCtrl::DT_END_ELLIPSIS;
constexpr COLORREF kReadOnlyBackground = 0xC0C0C0;
// Drive values that may no longer be the drive's.
constexpr COLORREF kStaleText = 0x808080;
// A value outside its row's range (a drive set otherwise, or its backup).
constexpr COLORREF kOutOfRangeText = 0x0000D0;  // red

}  // namespace

CDlg2::CDlg2(CServoToolApp& app, QWidget* parent) : CqzDialog(parent), m_app(app) {
  setWindowFlags(Qt::Widget);
  SetDlgItem(IDC_GROUP, new QGroupBox(QStringLiteral("驱动参数管理"), this));
  m_grid = new CMyGridCtrl(this);
  m_grid->SetCellEditHandler([this](int row, int col, QString& text) { OnCellEdited(row, col, text); });
  m_grid->SetSelChangedHandler([this] { ShowDescription(); });
  m_grid->SetSignedRowQuery([this](int row) { return row >= 1 && SignedRow(row - 1); });
  SetDlgItem(IDC_GRID, m_grid);
  const std::pair<int, const char*> buttons[] = {
      {IDC_BACKUP, "备份文件"},    {IDC_LOAD, "加载文件"},        {IDC_IMPORT, "导入文件数据"},
      {IDC_FACTORY, "恢复出厂值"}, {IDC_STORE, "固化驱动器参数"},
  };
  for (auto [id, text] : buttons) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setAutoDefault(false);
    SetDlgItem(id, b);
  }
  QObject::connect(Button(IDC_BACKUP), &QPushButton::clicked, this, [this] { OnBackupFile(); });
  QObject::connect(Button(IDC_LOAD), &QPushButton::clicked, this, [this] { OnLoadFile(); });
  QObject::connect(Button(IDC_IMPORT), &QPushButton::clicked, this, [this] { OnImportFileData(); });
  QObject::connect(Button(IDC_FACTORY), &QPushButton::clicked, this, [this] { OnRestoreFactory(); });
  QObject::connect(Button(IDC_STORE), &QPushButton::clicked, this, [this] { OnStoreInDrive(); });
  SetDlgItem(IDC_DESC_LABEL, new QLabel(QStringLiteral("参 数 说 明:"), this));
  m_description = new QPlainTextEdit(this);
  m_description->setReadOnly(true);
  m_description->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_description->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetDlgItem(IDC_DESCRIPTION, m_description);
  auto* progress = new QProgressBar(this);
  progress->setTextVisible(false);
  SetDlgItem(IDC_PROGRESS, progress);
}

QPushButton* CDlg2::Button(int id) const { return static_cast<QPushButton*>(GetDlgItem(id)); }

void CDlg2::SetupLayout() {
  SetDesignSize(kDesignWidth, kDesignHeight);
  SetFullScreen(false);
  SetAnchorTable(kAnchors.data(), static_cast<int>(kAnchors.size()));
}

bool CDlg2::OnInitDialog() {
  CqzDialog::OnInitDialog();
  InitParamGrid();
  ShowDescription();
  return true;
}

void CDlg2::OnSize(int cx, int cy) {
  CqzDialog::OnSize(cx, cy);
  if (m_gridBuilt) InitParamGrid();
}

int CDlg2::DriveIndex(int p) const {
  // The index comes from the configuration: one outside the values read
  // shows "not available" instead of reading past them.
  const int64_t i = DecimalValue64(m_app.m_config.GetParamField(p, 2));
  if (i < 0 || i >= static_cast<int64_t>(m_app.m_driveValues.size())) return -1;
  return static_cast<int>(i);
}

QString CDlg2::DriveValueText(int p) const {
  const int i = DriveIndex(p);
  // A register never read has no value to show, not even 0.
  if (!m_app.m_connected || i < 0 || m_app.DriveValueState(i) == CServoToolApp::ValueState::Never)
    return UiText(m_app.Text(kNotAvailable));
  return QString::number(ShownValue(m_app.m_driveValues[static_cast<size_t>(i)], SignedRow(p)));
}

bool CDlg2::OutsideRange(int p, uint16_t registerValue) const {
  const CDefineCfg& cfg = m_app.m_config;
  const int64_t v = ShownValue(registerValue, SignedRow(p));
  return v < DecimalValue64(cfg.GetParamField(p, 6)) || v > DecimalValue64(cfg.GetParamField(p, 7));
}

bool CDlg2::SignedRow(int p) const { return IsSignedRow(m_app.m_config.GetParamField(p, 6)); }

void CDlg2::InitParamGrid() {
  const CDefineCfg& cfg = m_app.m_config;
  const int n = cfg.GetParamCount();
  m_grid->SetUpTable(n + 1, 4, 5);
  if (!m_listModeSet) {
    m_grid->SetListMode(true);
    m_grid->SetSingleRowSelection(true);
    m_listModeSet = true;
  }
  for (int c = 0; c < 4; ++c) {
    m_grid->SetItemFormat(0, c, kHeaderFormat);
    m_grid->SetItemText(0, c, UiText(m_app.Text(kParamHeader + c)));
  }
  for (int r = 1; r <= n; ++r) {
    for (int c = 0; c < 4; ++c) {
      m_grid->SetItemFormat(r, c, kCellFormat);
      m_grid->SetItemBkColour(r, c);
    }
    m_grid->SetItemText(r, 0, UiText(cfg.GetParamField(r - 1, 3)));
    m_grid->SetItemText(r, 1, UiText(cfg.GetParamField(r - 1, 4)));
    m_grid->SetItemText(r, 2, DriveValueText(r - 1));
    m_grid->SetItemText(r, 3, QStringLiteral("0"));
  }
  m_gridBuilt = true;
  // A fresh cell is editable; the fill sets which ones may be, and the file
  // column's values.
  FillParamGrid();
}

void CDlg2::FillParamGrid() {
  if (!m_gridBuilt) return;
  const CDefineCfg& cfg = m_app.m_config;
  const int n = cfg.GetParamCount();
  const bool connected = m_app.m_connected != 0;
  for (int r = 1; r <= n; ++r) {
    const int p = r - 1;
    const int i = DriveIndex(p);
    const CServoToolApp::ValueState state = i < 0 ? CServoToolApp::ValueState::Never : m_app.DriveValueState(i);
    const bool readOnlyRow = cfg.GetParamField(r - 1, 0) == "R";
    for (int c = 0; c < 4; ++c) {
      const bool editable = !readOnlyRow && (c == 2 || c == 3) && connected;
      m_grid->SetItemState(r, c, editable ? 0 : CGridCtrl::GVIS_READONLY);
      m_grid->SetItemBkColour(r, c, readOnlyRow ? kReadOnlyBackground : CGridCtrl::CLR_DEFAULT);
    }
    // Grey: the last value known, which the drive may no longer hold.
    COLORREF drive = CGridCtrl::CLR_DEFAULT;
    if (connected && state == CServoToolApp::ValueState::Stale)
      drive = kStaleText;
    else if (connected && state == CServoToolApp::ValueState::Known &&
             OutsideRange(p, m_app.m_driveValues[static_cast<size_t>(i)]))
      drive = kOutOfRangeText;
    m_grid->SetItemFgColour(r, 2, drive);
    const bool fileValue = m_fileLoaded && p < static_cast<int>(m_fileValues.size());
    const uint16_t file = fileValue ? static_cast<uint16_t>(m_fileValues[static_cast<size_t>(p)]) : 0;
    m_grid->SetItemFgColour(r, 3, fileValue && OutsideRange(p, file) ? kOutOfRangeText : CGridCtrl::CLR_DEFAULT);
    m_grid->SetItemText(r, 0, UiText(cfg.GetParamField(p, 3)));
    m_grid->SetItemText(r, 1, UiText(cfg.GetParamField(p, 4)));
    m_grid->SetItemText(r, 2, DriveValueText(p));
    m_grid->SetItemText(r, 3, fileValue ? QString::number(ShownValue(file, SignedRow(p))) : QStringLiteral("0"));
  }
  for (int c = 0; c < 4; ++c) m_grid->SetItemText(0, c, UiText(m_app.Text(kParamHeader + c)));
  m_grid->Refresh();
}

void CDlg2::ShowDescription() {
  const int r = m_grid->GetFocusCell().row;
  if (r >= 1)
    m_description->setPlainText(UiText(BuildParamDescription(m_app.m_config, r - 1)));
  else
    m_description->clear();
}

void CDlg2::OnCellEdited(int row, int col, QString& text) {
  if (row < 1) return;
  const int p = row - 1;
  // Nothing typed but perhaps a sign: the edit is dropped, as Escape drops
  // it, rather than taken as 0 or the row's minimum.
  if (!IsEditedNumber(text.toStdString())) {
    text = m_grid->GetItemText(row, col);
    return;
  }
  const CDefineCfg& cfg = m_app.m_config;
  const int32_t v = EditedValue(text.toStdString(), cfg.GetParamField(p, 6), cfg.GetParamField(p, 7));
  text = QString::number(v);
  if (col == 2) {
    if (m_app.WriteParam(p, static_cast<uint16_t>(v)) == 1) {
      // Cleared for the write that worked; a re-read that fails sets it again.
      m_app.m_commError = 0;
      m_app.ReadAllParams();
      FillParamGrid();
    } else {
      m_app.ReportWriteFailure(p);
      FillParamGrid();
      // The typed value is not the drive's: the cell keeps the last value
      // read (grey, as the fill left the column).
      text = DriveValueText(p);
    }
  } else if (col == 3) {
    // The file keeps the register's unsigned value.
    if (m_fileLoaded && p < static_cast<int>(m_fileValues.size()))
      m_fileValues[static_cast<size_t>(p)] = static_cast<uint16_t>(v);
    else
      text = QStringLiteral("0");
  }
}

QString CDlg2::ChoosePath(bool save) {
  if (m_choosePath) return m_choosePath(save);
  // A folder that is not there would be taken as the file's name.
  QString folder = QString::fromStdString(plat::HostPath(m_app.m_dataFolder));
  if (!QFileInfo(folder).isDir()) folder.clear();
  QFileDialog dlg(this, QString(), folder, QStringLiteral("(*.dat)"));
  dlg.setDefaultSuffix(QStringLiteral("dat"));
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

bool CDlg2::Confirm(const QString& question) {
  if (m_confirm) return m_confirm(question);
  return QMessageBox::question(this, UiText(m_app.Text(kTitle)), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void CDlg2::OnBackupFile() {
  // Zeros before any read, or a mix after a read that stopped half-way,
  // would later overwrite the whole drive when imported.
  if (!m_app.TableComplete()) {
    m_app.ShowMessageText(m_app.TextOr(kBackupRefused, m_app.Text(kTransferFailed)));
    return;
  }
  const QString path = ChoosePath(true);
  if (path.isEmpty()) return;
  // A reply doubled or held back since the read would have shifted what
  // the table holds; the check turns such values grey.
  if (!m_app.ConfirmTable()) {
    m_app.ShowMessageText(m_app.TextOr(kBackupRefused, m_app.Text(kTransferFailed)));
    return;
  }
  errno = 0;
  if (WriteParamBackup(path.toStdString(), m_app.m_driveValues)) return;
  const int err = errno;
  m_app.ShowMessageText(m_app.TextOr(kBackupNotWritten, Button(IDC_BACKUP)->text().toStdString()) + "\n" +
                        path.toStdString() + (err ? std::string(": ") + std::strerror(err) : std::string()));
}

void CDlg2::OnLoadFile() {
  const QString path = ChoosePath(false);
  std::string fault;
  if (!path.isEmpty()) {
    auto values = ReadParamBackup(path.toStdString(), m_app.m_config.GetParamCount(), &fault);
    if (values) fault = BackupValuesFault(m_app.m_config, *values);
    if (values && fault.empty()) {
      m_fileValues = std::move(*values);
      m_fileLoaded = true;
      m_filePath = path.toStdString();
    }
  }
  // A file refused leaves the column as it was.
  FillParamGrid();
  if (fault.empty()) return;
  std::string text = m_app.TextOr(kBackupNotLoaded, Button(IDC_LOAD)->text().toStdString()) + "\n" +
                     path.toStdString() + "\n" + fault;
  // The import would write what the column still holds: say which file.
  if (m_fileLoaded) text += "\n" + m_app.TextOr(kFileColumnHolds, m_app.Text(kParamHeader + 3)) + "\n" + m_filePath;
  m_app.ShowMessageText(text);
}

void CDlg2::AfterTableWrite(bool ok, int doneText, int failedText, const std::vector<int>& skipped,
                            const std::string& detail) {
  std::string text = m_app.Text(ok ? doneText : failedText) + detail;
  if (!skipped.empty()) {
    // Which read-only rows the drive refused, by their codes.
    text += "\n" + m_app.TextOr(kReadOnlySkipped, m_app.Text(kParamHeader)) + "\n";
    for (size_t i = 0; i < skipped.size(); ++i)
      text += (i ? ", " : "") + m_app.m_config.GetParamField(skipped[i], 3);
  }
  if (ok) {
    m_app.m_commError = 0;
    m_app.ReadAllParams();  // sets it again when it fails
  } else {
    m_app.m_commError = 1;
  }
  FillParamGrid();
  m_app.ShowMessageText(text);
}

void CDlg2::OnImportFileData() {
  if (!m_fileLoaded) {
    m_app.ShowMessage(kNoFileLoaded);
    return;
  }
  const std::string file = "\n" + m_filePath;
  // Nothing is written unless every value may be.
  const std::string fault = BackupValuesFault(m_app.m_config, m_fileValues);
  if (!fault.empty()) {
    m_app.ShowMessageText(m_app.Text(kImportFailed) + file + "\n" + fault);
    return;
  }
  // Every parameter of the drive is overwritten, from the file named.
  const std::string question = m_app.TextOr(kImportQuestion, Button(IDC_IMPORT)->text().toStdString() + "？");
  if (!Confirm(UiText(question + file))) return;
  std::vector<uint16_t> values(m_fileValues.size());
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(m_fileValues[i]);
  std::vector<int> skipped;
  const bool ok = m_app.WriteAllParams(values, &skipped);
  AfterTableWrite(ok, kImportDone, kImportFailed, skipped, file);
}

void CDlg2::OnRestoreFactory() {
  const CDefineCfg& cfg = m_app.m_config;
  const int n = cfg.GetParamCount();
  std::vector<uint16_t> values(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // A value the row does not allow is a fault of the table: writing its
    // low 16 bits would set something nobody chose.
    std::optional<uint16_t> v = FactoryRegisterValue(cfg, i);
    if (!v) {
      m_app.ShowMessageText(m_app.TextOr(kFactoryOutOfRange, m_app.Text(kFactoryFailed)) + "\n" +
                            ValueOutsideRowText(cfg, i, cfg.GetParamField(i, 8)));
      return;
    }
    values[static_cast<size_t>(i)] = *v;
  }
  // Every parameter of the drive is overwritten: ask first.
  const std::string fallback = Button(IDC_FACTORY)->text().toStdString() + "？";
  if (!Confirm(UiText(m_app.TextOr(kFactoryQuestion, fallback)))) return;
  std::vector<int> skipped;
  const bool ok = m_app.WriteAllParams(values, &skipped);
  AfterTableWrite(ok, kFactoryDone, kFactoryFailed, skipped);
}

void CDlg2::OnStoreInDrive() {
  const bool ok = m_app.StoreInDrive();
  AfterTableWrite(ok, kStoreDone, kStoreFailed, {});
}
