#pragma once
// The small dialogs of the two file pages: the new name of a program file
// (CDlgRenameFile, dialog 159) and of an entry on the U disk
// (CDlgRenameUsbFile, dialog 161), and the properties of the selected U-disk
// entry with the stick's capacity (CUsbFilePorperty, dialog 191). The
// rename dialogs only collect the name; the file managers check and apply it.

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/ui/dlgcom.h"

class QLabel;
class QLineEdit;
class QPushButton;

// What both rename dialogs are: a prompt, the edit for the new base name
// with the kept extension beside it, OK and Cancel.
class CDlgRename : public CDlgCom {
 public:
  bool OnInitDialog() override;
  void OnOK() override;

  // After OK: the typed name, without extension. (The program-file dialog
  // also shows it in the edit when it opens.)
  QString m_strNewName;
  // Set by the caller before the dialog runs: the name of the entry being
  // renamed, shown in the title so that the operator knows which one of
  // several selected rows the new name is for.
  QString m_strRowName;

 protected:
  // The template of one of the two dialogs: its number, its controls' ids,
  // the string ids of its caption and prompt, its height in units and the
  // longest name the edit takes (0: no limit of its own).
  struct Template {
    int dialog, label, edit, ext, caption, prompt, heightUnits, maxLength;
  };
  CDlgRename(const Template& t, QWidget* parent);

  QString m_extension;  // shown beside the edit

 private:
  Template m_template;
  QLabel* m_label;
  QLineEdit* m_edit;
  QLabel* m_ext;
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

class CDlgRenameFile : public CDlgRename {
 public:
  explicit CDlgRenameFile(QWidget* parent = nullptr);
  bool OnInitDialog() override;

  // Set by the caller before the dialog runs: the extension it shows.
  QString m_strExtension;
};

class CDlgRenameUsbFile : public CDlgRename {
 public:
  CDlgRenameUsbFile(const QString& extension, QWidget* parent = nullptr);
};

class IFileList;

// The extension a rename keeps: the program extension (".nc", ".ISO", ...)
// as the name writes it; none for folders and other names.
std::string KeptRenameExtension(const std::string& name);
enum class RenameOutcome {
  kRenamed,
  kNameRefused,  // a bad name or one already in the folder: the operator may type another
  kNotRenamed,   // the disk refused the rename
};
// Renames the entry `oldName` of `folder` (ending in "\") to base +
// extension: refuses a bad name (its message; the form of the program's
// temporaries is one, with "Error"), a name already in the folder
// (40244) and says, with its reason, when the disk refuses the rename (the
// entry gone meanwhile included). On success the row that shows the entry
// shows the name as stored, when the list still shows `folder`
// (`shownFolder` is the folder it shows now).
RenameOutcome RenameListEntry(IFileList* list, const std::string& oldName, const std::string& folder,
                              const std::string& shownFolder, const std::string& base, const std::string& extension,
                              QWidget* parent);
// Asks for the new name of the entry `name` of `folder` with the rename
// dialog of the program files (CDlgRenameFile) or of the U disk
// (CDlgRenameUsbFile), keeping the entry's extension, and renames that
// entry. The dialog waits for the operator while the list may be filled
// again (a stick search ending, a paste adding its row): the entry is named
// and its folder copied before, and `shownFolder` tells which folder the
// list shows when the rename is made. A name refused as bad or as existing
// asks again for the same entry; Cancel or a rename the disk refuses gives
// up this entry. True when renamed.
enum class RenameDialog { kProgramFile, kUsbFile };
bool AskAndRenameEntry(IFileList* list, const std::string& folder, const std::string& name,
                       const std::string& shownFolder, RenameDialog dialog, QWidget* parent);

// The texts the properties dialog shows, read from the disk (no window).
struct UsbEntryProperties {
  std::string name, path, type, size, created, modified, accessed;
  std::string capacity = "0M", free = "0M", used = "0M";
};
// Capacity, free and used space of a stick in MB ("%.2f" and "M").
struct UsbDiskSizes {
  std::string capacity = "0M", free = "0M", used = "0M";
};
UsbDiskSizes FormatUsbDiskSizes(uint64_t totalBytes, uint64_t freeBytes);

// The properties of the entry `name` in the U-disk folder `folder`
// (ending in "\") in a language, and the capacity of the stick at `usbRoot`.
// A folder's size adds up the files of its tree (links are not followed);
// without `folderSize` a folder's size is left empty (the walk takes time).
// Sizes are in KiB, times eight hours ahead of the stored time.
UsbEntryProperties ReadUsbEntryProperties(const std::string& folder, const std::string& name,
                                          const std::string& usbRoot, int language, bool folderSize = true);
// "%8lu" KiB and "KB", as the properties show a size.
std::string PropertySizeText(uint64_t bytes);
class CUsbFilePorperty : public CDlgCom {
 public:
  // The entry is `name` in `folder`; an empty name shows empty boxes. A
  // folder's size is measured on a worker and shown when it is known; the
  // walk stops when the dialog closes.
  CUsbFilePorperty(const std::string& folder, const std::string& name, QWidget* parent = nullptr);
  ~CUsbFilePorperty() override;
  bool OnInitDialog() override;
  const UsbEntryProperties& Properties() const { return m_props; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void MeasureFolder();

  std::string m_folder, m_name;
  UsbEntryProperties m_props;
  QLineEdit* m_sizeBox = nullptr;
  std::shared_ptr<std::atomic<bool>> m_walkGoOn;
};
