// Listing and sorting a folder of 5,000 program files with Chinese and Latin
// names: the fill from the folder, then each order. The goal is well under
// 50 ms for the fill and a sort together.
//
// A paste of those 5,000 files (and of a folder holding them) through the
// paste worker, each into a new folder: the journal of temporaries and its
// flushes are part of it. And the start-up clean-up of a journal holding
// 100,000 stale entries (their temporaries long gone).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/fileoperation.h"
#include "files/filesort.h"
#include "platform/system/cefs.h"
#include "platform/system/files.h"

namespace {

constexpr int kFiles = 5000;
const char* const kFolder = "\\硬盘2\\ProcessFile\\";

// A temporary root with the folder, made once for the program.
struct BenchFolder {
  BenchFolder() {
    char tmpl[] = "/tmp/vantrel-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    plat::SetCeRoot(dir);
    plat::CreateDirectories(kFolder);
    static const char* const kChinese[] = {"雕刻", "程序", "加工", "文件", "中板", "阿字", "欧式", "新建"};
    static const char* const kExt[] = {".nc", ".iso", ".eng", ".tap", ".plt", ".hpgl", ".u00", ".cnc"};
    for (int i = 0; i < kFiles; ++i) {
      std::string name = i % 3 == 0   ? std::string(kChinese[i % 8]) + std::to_string(i)
                         : i % 3 == 1 ? std::string(1, static_cast<char>('A' + i % 26)) + "part" + std::to_string(i)
                                      : std::to_string(i) + "job";
      name += kExt[i % 8];
      std::ofstream(plat::HostPath(kFolder + name)) << "G0X1\n";
    }
    for (int i = 0; i < 20; ++i) plat::CreateDirectory(kFolder + std::string("目录") + std::to_string(i));
  }
  ~BenchFolder() { std::filesystem::remove_all(dir); }
  std::string dir;
};

BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

void Fill(CFileOperation& ops, CMemoryFileList& list) {
  g_fileListFilled = 0;
  ops.FillFileList(kFolder, &list);
}

void BM_ListFolder(benchmark::State& state) {
  Folder();
  CFileOperation ops;
  CMemoryFileList list;
  for (auto _ : state) {
    Fill(ops, list);
    benchmark::DoNotOptimize(list.RowCount());
  }
  state.SetItemsProcessed(state.iterations() * list.RowCount());
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond);

// Listing, then sorting: 0 by name, 1 by type, 2 by time.
void BM_ListAndSort(benchmark::State& state) {
  Folder();
  BuildPinyinInitialTable();
  CFileOperation ops;
  CMemoryFileList list;
  for (auto _ : state) {
    Fill(ops, list);
    switch (state.range(0)) {
      case 0: ops.SortByName(kFolder, &list); break;
      case 1: ops.SortByType(kFolder, &list); break;
      default: ops.SortByTime(kFolder, &list); break;
    }
    benchmark::DoNotOptimize(list.RowCount());
  }
  state.SetLabel(state.range(0) == 0 ? "by name" : state.range(0) == 1 ? "by type" : "by time");
}
BENCHMARK(BM_ListAndSort)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// What the paste worker needs of the pages: copies without a display.
class BenchSide final : public IFileSide {
 public:
  std::atomic<bool>& Busy() override { return m_busy; }
  std::atomic<bool>& Continue() override { return m_continue; }
  bool CopyFileWithProgress(const std::string& source, const std::string& target, bool replace,
                            const plat::CommitGate& gate) override {
    plat::CopyProgress progress;
    progress.commit = gate;
    return plat::CopyFile(source, target, !replace, progress);
  }
  void EndProgress() override {}
  void AddFileToList(const std::string&) override {}
  void RemoveFromList(const std::string&) override {}
  std::string CurrentFolder() override { return std::string(); }

 private:
  std::atomic<bool> m_busy{false}, m_continue{true};
};

class BenchHost final : public IFileOpsHost {
 public:
  std::string LoadedProgramPath() override { return std::string(); }
  std::string EditedProgramPath() override { return std::string(); }
  RunState GetRunState() override { return RunState::Idle; }
  IFileSide& Side(bool) override { return m_side; }
  bool Ask(int, const std::string&) override { return true; }
  void Tell(const std::string& text) override { told += text; }
  void SendPageMessage(unsigned) override {}
  void Unload() override {}
  void ShowCapacity() override {}
  std::string told;

 private:
  BenchSide m_side;
};

// 0: the 5,000 files selected; 1: the folder holding them (one row).
void BM_Paste5000(benchmark::State& state) {
  const std::string root = Folder().dir;
  BenchHost host;
  CFileOperation ops;
  ops.SetHost(&host);
  CMemoryFileList source;
  std::string from = kFolder;
  if (state.range(0) == 0) {
    g_fileListFilled = 0;
    ops.FillFileList(kFolder, &source);
    std::vector<FileRow> files;
    for (int r = 0; r < source.RowCount(); ++r)
      if (source.Row(r).name.rfind("目录", 0) != 0) files.push_back(source.Row(r));
    source.SetRows(files);
  } else {
    from = "\\硬盘2\\";
    source.SetRows({{"ProcessFile", GetFileType("ProcessFile")}});
  }
  std::vector<int> all(static_cast<size_t>(source.RowCount()));
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  source.Select(all);
  ops.CopyToClipboard(&source, from, true);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string target = "\\paste" + std::to_string(++n) + "\\";
    plat::CreateDirectory(target);
    state.ResumeTiming();
    ops.Paste(target, true);  // the worker's slot is set before it returns
    while (g_pasteThread.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.PauseTiming();
    std::filesystem::remove_all(plat::HostPath(target));
    state.ResumeTiming();
  }
  if (!host.told.empty()) state.SkipWithError(host.told.c_str());
  state.SetLabel(state.range(0) == 0 ? "5,000 files" : "a folder of 5,000 files");
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}
// One paste a process: a disk's flushes vary from run to run, so the paste is
// timed as whole processes over several runs (filter on "Paste5000/0" or "/1").
BENCHMARK(BM_Paste5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The start-up clean-up over 100,000 entries whose temporaries are gone.
void BM_StartWithStaleEntries(benchmark::State& state) {
  Folder();
  const std::string journal = plat::CeRoot() + "/.vantrel-temporaries";
  const std::string folder = plat::HostPath(kFolder);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::create_directories(journal);
    for (unsigned i = 0; i < 100000; ++i) {
      char word[16];
      std::snprintf(word, sizeof word, "%08x", i);
      std::ofstream(journal + "/" + word) << folder << "/gone" << i << ".nc.~vt" << word;
    }
    state.ResumeTiming();
    plat::RemoveLeftoverTempFiles("\\");
  }
  state.SetLabel("100,000 stale entries");
}
BENCHMARK(BM_StartWithStaleEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
