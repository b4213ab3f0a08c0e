// Listing and sorting a folder of 5,000 program files with Chinese and Latin
// names: the fill from the folder, then each order. The goal is well under
// 50 ms for the fill and a sort together.

#include <benchmark/benchmark.h>

#include <cstdlib>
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

}  // namespace
