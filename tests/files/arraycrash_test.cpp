// The array program and the ENG conversion before it, killed at random
// points of the write: after the next start's clean-up no cut-off program
// stands under a real name, the output is whole or absent, and nothing of
// the operator's is gone or changed.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "interp/arrayprogram.h"
#include "platform/system/files.h"
#include "tests/interp/eng_writer.h"
#include "tests/interp/progerror_testsink.h"
#include "tests/testsupport/tempcefs.h"

namespace {

class ArrayCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    plat::CreateDirectories(GetProcessFileDir());
  }
  void TearDown() override { ResetDataRootForTest(); }
  std::string Host(const std::string& name) { return root.host(GetProcessFileDir() + name); }
  // The program folder's files and their contents.
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(Host(""))) {
      std::ifstream in(e.path(), std::ios::binary);
      files[e.path().filename()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }
  // Runs a generation in a child process, killed after `delay` (or left to
  // finish when negative); the time it ran.
  std::chrono::microseconds RunChild(const ArrayRequest& request, std::chrono::microseconds delay) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      CArrayProgramGenerator gen;
      ::_exit(gen.Generate(request) ? 0 : 1);
    }
    EXPECT_GT(pid, 0);
    if (delay.count() >= 0) {
      std::this_thread::sleep_for(delay);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (delay.count() < 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  }

  TempCeRoot root;
  CaptureSink sink;
};

std::string GCodeSource() {
  std::string text;
  for (int i = 0; i < 1500; ++i)
    text += "G1X" + std::to_string(i % 97) + ".125Y" + std::to_string(i % 89) + ".5\r\n";
  return text + "M30\r\n";
}

engw::Bytes EngSource() {
  engw::Program550 p;
  engw::Block550 k;
  for (int i = 0; i < 200; ++i) k.text += "G1X" + std::to_string(i) + ".25Y2Z-0.75\r\n";
  p.blocks.assign(20, k);
  return engw::WriteEng550(p);
}

}  // namespace

TEST_F(ArrayCrash, KilledAtRandomPointsLeavesTheOutputWholeOrAbsentAndTheOperatorsFilesAlone) {
  const struct {
    const char* what;
    const char* source;
    const char* output;
  } cases[] = {
      {"G-code source", "PART.nc", "PART-4X4.nc"},
      {"ENG source converted first", "PART.eng", "PART-4X4.nc"},
  };
  std::random_device seeds;
  for (const auto& c : cases) {
    for (const auto& e : std::filesystem::directory_iterator(Host(""))) std::filesystem::remove_all(e.path());
    if (std::string(c.source).ends_with(".eng"))
      engw::WriteHostFile(Host(c.source), EngSource());
    else
      std::ofstream(Host(c.source), std::ios::binary) << GCodeSource();
    // The operator's own file of the converter's name is never touched.
    std::ofstream(Host(CArrayProgramGenerator::kTempName), std::ios::binary) << "G0X1\r\n(mine)\r\n";
    const std::map<std::string, std::string> before = Files();
    const ArrayRequest request{c.source, "4", "4", "10", "10"};

    const auto whole = RunChild(request, std::chrono::microseconds(-1));
    std::map<std::string, std::string> done = Files();
    ASSERT_EQ(done.size(), before.size() + 1) << c.what;
    const std::string reference = done[c.output];
    ASSERT_GT(reference.size(), 100000u) << c.what;
    std::filesystem::remove(Host(c.output));

    const unsigned seed = seeds();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int64_t> at(0, whole.count());
    for (int run = 0; run < 8; ++run) {
      const auto delay = std::chrono::microseconds(at(rng));
      RunChild(request, delay);
      plat::RemoveLeftoverTempFiles("\\");
      std::map<std::string, std::string> after = Files();
      const std::string where = std::string(c.what) + ", killed after " + std::to_string(delay.count()) +
                                " us (seed " + std::to_string(seed) + ")";
      if (after.count(c.output)) {
        EXPECT_TRUE(after[c.output] == reference) << where << ": a cut-off program under the real name";
        after.erase(c.output);
        std::filesystem::remove(Host(c.output));
      }
      EXPECT_EQ(after, before) << where;
    }
  }
}

// A program that arrives under the output's name while the array program
// is written stays; the generation says the name exists.
TEST_F(ArrayCrash, AnOutputNameTakenMeanwhileIsNotReplaced) {
  std::ofstream(Host("P.nc"), std::ios::binary) << "G1X1\r\nM30\r\n";
  plat::SetBeforeRenameHook([&](const std::string& hostTarget) {
    if (hostTarget == Host("P-2X2.nc")) std::ofstream(hostTarget, std::ios::binary) << "theirs";
  });
  CArrayProgramGenerator gen;
  EXPECT_FALSE(gen.Generate(ArrayRequest{"P.nc", "2", "2", "5", "5"}));
  plat::SetBeforeRenameHook(nullptr);
  EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40593)});
  const std::map<std::string, std::string> files = Files();
  EXPECT_EQ(files.size(), 2u) << "no temporary file is left";
  EXPECT_EQ(files.at("P-2X2.nc"), "theirs");
}
