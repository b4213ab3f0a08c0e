#pragma once
// The names that copies are writing, and the programs being loaded, under
// one lock: a load never takes a name a copy is on its way to, and the
// rename that ends a copy never lands on the loaded program, on a program
// being loaded, or on a folder holding one.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/files.h"

class CWriteNames {
 public:
  static CWriteNames& Instance();

  // A copy's hold on the path it writes (a file, or a folder with all
  // below it), for the copy's whole length. Not held when the path, or
  // something below it, was being loaded.
  class Claim {
   public:
    explicit Claim(const std::string& path);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    bool Held() const { return m_held; }

   private:
    std::string m_path;
    bool m_held = false;
  };

  // A load's hold on its program for the load's length: false (nothing
  // held) when the program, or a folder holding it, is being written.
  bool BeginLoad(const std::string& path);
  void EndLoad(const std::string& path);

  // The last word on a copy onto `target`: the rename runs under the lock,
  // unless `target` is or holds the loaded program (asked of `loaded` just
  // before, outside the lock) or a program being loaded; then *refused is
  // set and nothing is renamed.
  plat::CommitGate Gate(const std::string& target, std::function<std::string()> loaded, bool* refused);

 private:
  bool BeginWrite(const std::string& path);
  void EndWrite(const std::string& path);
  bool AnyLoadIn(const std::string& path) const;  // lock held

  std::mutex m_mutex;
  std::vector<std::string> m_writing;
  std::vector<std::string> m_loading;
};
