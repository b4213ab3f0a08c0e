/*
 * Prepares the shared state that parameter tests depend on and puts the previous message sink back
 * after each one. SetUp resets the data root before it makes the folders, then installs the sink
 * and clears the language and the modified flag. Messages and log lines collect in vectors that a
 * test can inspect.
 */
#pragma once
// A temporary data root with its folders, a recording message sink and a
// parameter store on it, for the tests of the parameter subsystem.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/uisink.h"
#include "params/sysparam.h"
#include "platform/system/cefs.h"
#include "platform/system/files.h"
#include "tests/testsupport/tempcefs.h"

class RecordingSink : public IUiSink {
 public:
  void ShowStatusMessage(const std::string& text, int, int) override { status.push_back(text); }
  void MessageBox(const std::string& text) override { boxes.push_back(text); }
  std::vector<std::string> status;
  std::vector<std::string> boxes;
};

class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    plat::EnsureFlashDisk();
    CreateDataFolders();
    // The sink is a member of the fixture, so TearDown must put the previous one back before it is
    // destroyed.
    previous = SetUiSink(&sink);
    g_language = 0;
    g_paramModified = false;
    params.SetLogHook([this](const std::string& line) { log.push_back(line); });
  }
  void TearDown() override {
    SetUiSink(previous);
    ResetDataRootForTest();
  }

  std::vector<uint8_t> ReadFile(const std::string& cePath) {
    std::vector<uint8_t> data;
    plat::ReadWholeFile(cePath, &data);
    return data;
  }
  // Copies the bytes, so off need not be aligned, but off + 4 must lie within the data.
  static uint32_t Get32(const std::vector<uint8_t>& d, size_t off) {
    uint32_t v = 0;
    std::memcpy(&v, d.data() + off, 4);
    return v;
  }
  static float GetF(const std::vector<uint8_t>& d, size_t off) { return std::bit_cast<float>(Get32(d, off)); }
  static void Put32(std::vector<uint8_t>& d, size_t off, uint32_t v) {
    // Grows the data when needed: a write at 8 into 4 bytes gives 12, with bytes 4 to 7 zero.
    if (d.size() < off + 4) d.resize(off + 4);
    std::memcpy(d.data() + off, &v, 4);
  }
  static void PutF(std::vector<uint8_t>& d, size_t off, float v) { Put32(d, off, std::bit_cast<uint32_t>(v)); }

  // Declared before params, so it is built first and destroyed after it.
  TempCeRoot root;
  RecordingSink sink;
  IUiSink* previous = nullptr;
  CSysParam params;
  std::vector<std::string> log;
};
