#pragma once
// The parameter page: the drive's parameter table with the drive's values
// and those of a loaded backup file, edits within each parameter's range,
// backup, load, import, factory values and the store command.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "servotool/numbergrid.h"
#include "servotool/scalingdialog.h"
#include "servotool/servoapp.h"

class QPlainTextEdit;
class QPushButton;

class CDlg2 : public CqzDialog {
 public:
  CDlg2(CServoToolApp& app, QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void InitParamGrid();
  void FillParamGrid();
  void ShowDescription();
  void OnBackupFile();
  void OnLoadFile();
  void OnImportFileData();
  void OnRestoreFactory();
  void OnStoreInDrive();
  void OnCellEdited(int row, int col, QString& text);

  // The file dialogs and the question before the factory values; tests
  // answer them. The chooser returns an empty path when cancelled.
  void SetPathChooser(std::function<QString(bool save)> chooser) { m_choosePath = std::move(chooser); }
  void SetConfirm(std::function<bool(const QString&)> confirm) { m_confirm = std::move(confirm); }

  CMyGridCtrl* ParamGrid() const { return m_grid; }
  QPlainTextEdit* Description() const { return m_description; }
  QPushButton* Button(int id) const;
  bool FileLoaded() const { return m_fileLoaded; }
  const std::string& FilePath() const { return m_filePath; }

  enum : int {
    IDC_BACKUP = 1202,
    IDC_LOAD = 1203,
    IDC_IMPORT = 1204,
    IDC_FACTORY = 1205,
    IDC_STORE = 1206,
  };

 protected:
  void SetupLayout() override;
  void OnSize(int cx, int cy) override;

 private:
  // Index of parameter p's value in the drive values; -1 when none.
  int DriveIndex(int p) const;
  QString DriveValueText(int p) const;
  bool OutsideRange(int p, uint16_t registerValue) const;
  bool SignedRow(int p) const;
  QString ChoosePath(bool save);
  bool Confirm(const QString& question);
  // Re-reads after a success, refills the grid and says how it went, with
  // the read-only rows the drive refused.
  // `detail` follows the first line of the message.
  void AfterTableWrite(bool ok, int doneText, int failedText, const std::vector<int>& skipped,
                       const std::string& detail = {});

  CServoToolApp& m_app;
  CMyGridCtrl* m_grid = nullptr;
  bool m_gridBuilt = false;
  bool m_listModeSet = false;
  std::vector<int32_t> m_fileValues;
  bool m_fileLoaded = false;
  std::string m_filePath;  // of the file the column holds
  QPlainTextEdit* m_description = nullptr;
  std::function<QString(bool)> m_choosePath;
  std::function<bool(const QString&)> m_confirm;
};
