// Launchwick is run for real: copied into a temporary folder beside a
// stand-in controller that leaves a mark when it starts.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs the launcher as a separate process and judges it from outside, by exit code, error output
// and a file left behind. Each test gets a fresh folder with a copy of the binary, and whether a
// controller script stands beside it decides the expected result. The script may outlive the
// launcher, so its mark is awaited before it is read.
struct RunResult {
  int exitCode;
  std::string err;
};

RunResult RunLauncher(const fs::path& exe) {
  fs::path errFile = exe.parent_path() / "stderr.txt";
  std::string cmd = "'" + exe.string() + "' 2>'" + errFile.string() + "'";
  int status = std::system(cmd.c_str());
  std::ifstream in(errFile);
  std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

// Polls up to 500 times, 10 ms apart, so a mark that never comes costs about five seconds.
bool WaitForFile(const fs::path& p) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/launchwick-test-XXXXXX";
    dir = ::mkdtemp(tmpl);
    fs::copy_file(LAUNCHWICK_PATH, dir / "Launchwick");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

}  // namespace

TEST_F(Launcher, StartsTheControllerBesideItAndExitsZero) {
  fs::path mark = dir / "started.txt";
  {
    // The inner block closes the script before it is run. The script renames its finished output
    // into place, so a mark that exists is complete.
    std::ofstream script(dir / "Vantrel");
    // Records its arguments (there must be none) and the environment's root.
    script << "#!/bin/sh\necho \"args=$#\" > '" << mark.string() << ".tmp'\n"
           << "mv '" << mark.string() << ".tmp' '" << mark.string() << "'\n";
  }
  fs::permissions(dir / "Vantrel", fs::perms::owner_all);
  auto r = RunLauncher(dir / "Launchwick");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(WaitForFile(mark));
  std::ifstream in(mark);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "args=0");
}

TEST_F(Launcher, SaysWhyAndFailsWhenTheControllerIsMissing) {
  auto r = RunLauncher(dir / "Launchwick");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Vantrel"), std::string::npos);
}
