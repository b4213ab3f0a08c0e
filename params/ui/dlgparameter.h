#pragma once
// The parameter window (dialog 149): nine category buttons and three access
// levels on the left, the parameter list, its description and a find field
// on the right. Enter or a double click on a row opens the value dialog for
// it, only while the machine is idle; Enter in the find field finds. When
// the window is destroyed after an accepted change it saves "SysPara.par"
// once; when a change needs a restart, closing it asks the frame for the
// restart.
//
//   FrameParamHost host(*frame);
//   CDlgParameter dlg(host, frame);
//   dlg.DoModal();

#include <string>
#include <vector>

#include "common/ui/dlgcom.h"
#include "params/sysparam.h"

class CCCList;
class CHoverButton;
class IParamHost;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Posted to the window by a value dialog as it closes.
inline constexpr UINT WM_PARAM_EDIT_DONE = WM_USER + 151;

class CDlgParameter : public CDlgCom {
 public:
  static constexpr int kCategories = 9;

  CDlgParameter(IParamHost& host, QWidget* parent = nullptr);
  ~CDlgParameter() override;

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  // The base's colours; the first request after the window opened gives the
  // list the keyboard focus.
  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;

  // Fills the list with a category (1..9, 9 the overview) at the level of
  // the checked radio, asking for that level's password first when needed.
  void ShowCategory(int category);
  // Opens the value dialog for the selected row (idle machine only).
  void EditParam();
  // The category whose button is shown pressed, or -1.
  int GetCurrentCategory() const;
  void SetManufacturerUnlocked(bool unlocked) { m_bMakerUnlocked = unlocked; }
  // Selects the first row whose number matches the text ("N12500", "n12500"
  // or "12500").
  void FindParam(const QString& text);

  // The rows shown, as the store filled them (values as edited since).
  const std::vector<ParamListRow>& Rows() const { return m_rows; }
  QString CellText(int row, int column) const;
  // A value dialog writes the accepted text into the row.
  void SetValueText(int row, const QString& text);
  int ShownLevel() const { return m_nShownLevel; }
  int SelectedRow() const;
  QString Description() const;
  CCCList* List() const { return m_list; }
  IParamHost& Host() const { return m_host; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void OnCategoryButton(int category);
  void OnLevelRadio(int level);
  void FillList(int category, int levelOffset);
  void CheckLevelRadio(int level);
  int CheckedLevel() const;
  void DescribeRow(int row);
  void SelectAndShowRow(int row);
  void OnEditDone();
  void OnDoubleClick(int row);
  void EndWindow(int result);
  void LayOut();

  IParamHost& m_host;
  int m_nNextRow = 0;
  bool m_bFirstColor = false;
  bool m_bMakerUnlocked = false;
  bool m_bDeveloperUnlocked = false;
  int m_nEditRow = 0;
  int m_nShownLevel = 0;
  int m_nCurrentCategory = 0;
  bool m_bEnded = false;
  CHoverButton* m_categoryButtons[kCategories];
  std::vector<ParamListRow> m_rows;
  CCCList* m_list;
  QPlainTextEdit* m_description;
  QLabel* m_categoryLabel;
  QLabel* m_levelLabel;
  QRadioButton* m_levelRadios[3];
  QLabel* m_findLabel;
  QLineEdit* m_findEdit;
  QPushButton* m_findButton;
  QPushButton* m_exit;
};
