#pragma once
// Dialog 173, array machining: the source program (chosen in dialog 224 from
// the program folder), the copies along X and the rows along Y with their
// distances, and "generate", which writes the array program into the
// program folder through the array generator and lists it on the file page.

#include <QFrame>
#include <functional>
#include <string>

#include "common/ui/dlgcom.h"
#include "interp/arrayprogram.h"

class QLineEdit;
class QProgressBar;
class QTableWidget;

// The chosen source program's name (no folder), kept for the process.
extern std::string g_arraySourceName;

// What the array dialogs need of the file pages.
struct ArrayFiles {
  // Gives a list the program list's columns and fills it with the program
  // files of the program folder (name, size, time of the last change).
  std::function<void(QTableWidget* list)> fillProgramList;
  // A program written into the program folder (the file page lists it).
  std::function<void(const std::string& name)> addFileToList;
};

// Dialog 224: the program files of the program folder in list 1455 with
// their sizes and times; OK (or a double click on a row) takes the first
// selected name (none: empty) into g_arraySourceName.
class CMultFile : public CDlgCom {
 public:
  CMultFile(const ArrayFiles& files, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  QTableWidget* List() const { return m_list; }

 private:
  const ArrayFiles& m_files;
  QTableWidget* m_list;
};

// Frame 1248: the sketch that explains the two distances.
class CArraySketch : public QFrame {
 public:
  explicit CArraySketch(QWidget* parent) : QFrame(parent) {}

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class CDlgArrayProcess : public CDlgCom {
 public:
  explicit CDlgArrayProcess(ArrayFiles files, QWidget* parent = nullptr);
  bool OnInitDialog() override;

  // Button 1251: the source chooser; its name goes into edit 1250 whether
  // it was left with OK or Cancel.
  void OnChooseSource();
  // Button 32919: the array program of the dialog's values.
  void OnGenerate();
  // A distance edit (1245, 1247) that is left holding no decimal number:
  // the message, and the focus back to it.
  void CheckDistance(int editId);

  QLineEdit* Edit(int id) const;
  QProgressBar* Progress() const { return m_progress; }
  const CArrayProgramGenerator& Generator() const { return m_generator; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  ArrayFiles m_files;
  CArrayProgramGenerator m_generator;
  QProgressBar* m_progress;
  bool m_checkingDistance = false;
};
