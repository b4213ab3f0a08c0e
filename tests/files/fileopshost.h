/*
 * Lets a file operation run in a test without real pages: it asks the host for the program or USB
 * side, and that side does the copy. Questions, messages and list changes land in public members,
 * which a test sets beforehand and reads afterwards.
 */
#pragma once
// The pages and the frame as the file operations see them, for tests: the
// side copies straight through the atomic copy, and the host records the
// operator's messages and answers the questions (yes, unless told).

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/fileoperation.h"
#include "platform/system/files.h"

class FileSide final : public IFileSide {
 public:
  std::atomic<bool>& Busy() override { return busy; }
  std::atomic<bool>& Continue() override { return go; }
  bool CopyFileWithProgress(const std::string& source, const std::string& target, bool replace,
                            const plat::CommitGate& gate) override {
    ++copies;
    // The count above includes refused attempts. With failCopiesAfter at 2, copies 1 and 2 go
    // through and the third returns false before touching the target; 0 refuses the first, and a
    // negative value refuses none.
    if (failCopiesAfter >= 0 && copies > failCopiesAfter) return false;
    plat::CopyProgress progress;
    progress.commit = gate;
    return plat::CopyFile(source, target, !replace, progress);
  }
  void EndProgress() override { ++ends; }
  void AddFileToList(const std::string& name) override { added.push_back(name); }
  void RemoveFromList(const std::string& name) override { removed.push_back(name); }
  std::string CurrentFolder() override { return folder; }

  // Only these two flags are atomic. The counters and lists are plain, so read them once the paste
  // thread has ended.
  std::atomic<bool> busy{false}, go{false};
  int copies = 0, ends = 0, failCopiesAfter = -1;
  std::vector<std::string> added, removed;
  std::string folder;
};

class FileOpsHost final : public IFileOpsHost {
 public:
  std::string LoadedProgramPath() override { return loaded; }
  std::string EditedProgramPath() override { return edited; }
  RunState GetRunState() override { return runState; }
  IFileSide& Side(bool programSide) override { return programSide ? program : usb; }
  bool Ask(int number, const std::string& name) override {
    asked.push_back({number, name});
    // Looking with count first keeps operator[] from inserting a false entry for an unset number,
    // which would turn the next default yes into a no.
    return answers.count(number) ? answers[number] : true;
  }
  void Tell(const std::string& text) override { told.push_back(text); }
  void SendPageMessage(unsigned message) override { pageMessages.push_back(message); }
  void Unload() override {
    ++unloads;
    // Later LoadedProgramPath calls return an empty path; edited stays as it was.
    loaded.clear();
  }
  void ShowCapacity() override { ++capacity; }

  std::string loaded, edited;
  RunState runState = RunState::Idle;
  int unloads = 0, capacity = 0;
  FileSide program, usb;
  std::map<int, bool> answers;
  std::vector<std::pair<int, std::string>> asked;
  std::vector<std::string> told;
  std::vector<unsigned> pageMessages;
};
