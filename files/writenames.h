#pragma once
// The names that writes are on their way to, the programs being loaded and
// the program open in the editor, under one lock: a load or an edit never
// takes a name a write is on its way to, two writes never go for the same
// name (or a folder above or below it), and the rename that ends a write
// never lands on the loaded program, a program being loaded or edited, or
// on a folder holding one.
//
// Names are compared as the file system's paths (a stick slot leads to its
// mount point) and without regard to ASCII letter case, as the sticks and
// the panel's own storage name their entries.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/files.h"

class CWriteNames {
 public:
  static CWriteNames& Instance();

  // Why a claim, a load or an edit was refused.
  enum class Refusal { None, Writing, Loading, Editing };

  // A write's hold on the path it creates or replaces (a file, or a folder
  // with all below it), from the check that the name may be taken to the
  // write's end. Not held while another write holds the path, a folder
  // above it or a path below it, nor while the path (or something below
  // it) is being loaded or is open in the editor.
  class Claim {
   public:
    explicit Claim(const std::string& path);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    bool Held() const { return m_why == Refusal::None; }
    Refusal Why() const { return m_why; }

   private:
    std::string m_key;
    Refusal m_why = Refusal::None;
  };

  // A load's hold on its program for the load's length: false (nothing
  // held) when the program, or a folder holding it, is being written.
  bool BeginLoad(const std::string& path);
  void EndLoad(const std::string& path);
  // The editor's hold on the program it has open, for as long as it has
  // it: false (nothing held) while a write holds the name.
  bool BeginEdit(const std::string& path);
  void EndEdit(const std::string& path);

  // The last word on a write onto `target`: the rename runs under the lock,
  // unless `target` is or holds the loaded program (asked of `loaded` just
  // before, outside the lock), a program being loaded or the program open
  // in the editor; then *refused says which and nothing is renamed.
  plat::CommitGate Gate(const std::string& target, std::function<std::string()> loaded, Refusal* refused);

  // The form the names are compared in (tests).
  static std::string KeyOf(const std::string& cePath);

 private:
  Refusal BeginWrite(const std::string& key);
  void EndWrite(const std::string& key);
  Refusal HeldBy(const std::string& key, bool byWrites) const;  // lock held

  std::mutex m_mutex;
  std::vector<std::string> m_writing;
  std::vector<std::string> m_loading;
  std::vector<std::string> m_editing;
};
