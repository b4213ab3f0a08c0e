// libFuzzer target: any bytes as one of the files of Axitune (the first
// byte picks: "Define.cfg", "system.ini" or a parameter backup "*.dat"),
// read by the tool's public readers. What they hand on must be usable:
// indexes within their choices, backup values within 0..65535 and as many
// as the table has; a configuration answers every question.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/cefs.h"
#include "servotool/definecfg.h"
#include "servotool/servofiles.h"
#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"
#include "tests/servotool/cfgfixture.h"

namespace {

// The low two bits of the first byte pick the file (3 counts as Define.cfg);
// the other six give a backup the number of values the table expects.
enum File : uint8_t { kDefineCfg, kSettings, kBackup };

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Asks a loaded configuration for its texts, in range and just beyond.
void Query(const CDefineCfg& cfg) {
  size_t chars = 0;
  auto rows = [](int count) { return count < 40 ? count + 1 : 40; };
  for (int r = -1; r < rows(cfg.GetParamCount()); ++r)
    for (int f = -1; f <= CDefineCfg::kParamFields; ++f) chars += cfg.GetParamField(r, f).size();
  for (int r = -1; r < rows(cfg.GetServoStateCount()); ++r)
    for (int f = -1; f <= CDefineCfg::kServoStateFields; ++f) chars += cfg.GetServoStateField(r, f).size();
  for (int r = -1; r < rows(cfg.GetAlarmCount()); ++r)
    for (int f = -1; f <= CDefineCfg::kAlarmFields; ++f) chars += cfg.GetAlarmField(r, f).size();
  for (int r = -1; r < rows(cfg.GetIoInputCount()); ++r) chars += cfg.GetIoInputField(r, 0).size();
  for (int r = -1; r < rows(cfg.GetIoOutputCount()); ++r) chars += cfg.GetIoOutputField(r, 1).size();
  for (int i = -1; i < rows(cfg.GetShowScreenCount()); ++i) chars += cfg.GetShowScreen(i).size();
  for (int n = -1; n < 5; ++n) chars += cfg.GetRemark(n).size() + cfg.GetFunctionDescription(n).size();
  if (cfg.GetDamage()) chars += cfg.DamageMessage().size();
  Check(chars < (size_t{1} << 40));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> file(data + 1, data + size);
  switch (data[0] & 3) {
    default: {  // kDefineCfg
      CDefineCfg cfg;
      cfg.Parse(file);
      Check(cfg.GetParamCount() <= CDefineCfg::kMaxParamRows);
      Query(cfg);
      break;
    }
    case kSettings: {
      if (!fuzzfile::Write("\\system.ini", file.data(), file.size())) return 0;
      const std::string host = plat::HostPath("\\system.ini");
      if (auto s = LoadServoSettings(host)) {
        Check(s->baudIndex >= 0 && s->baudIndex < ServoSettings::kBaudChoices);
        Check(s->stationIndex >= 0 && s->stationIndex < ServoSettings::kStationChoices);
        Check(s->portPath.size() <= ServoSettings::kMaxPathBytes);
        // What was read is saved and read back the same.
        Check(SaveServoSettings(host, *s));
        auto again = LoadServoSettings(host);
        Check(again && again->portIndex == s->portIndex && again->baudIndex == s->baudIndex &&
              again->stationIndex == s->stationIndex && again->portPath == s->portPath);
      }
      break;
    }
    case kBackup: {
      if (!fuzzfile::Write("\\params.dat", file.data(), file.size())) return 0;
      const int expected = static_cast<int>(data[0] >> 2);  // 0..63 values
      if (auto values = ReadParamBackup(plat::HostPath("\\params.dat"), expected)) {
        Check(static_cast<int>(values->size()) == expected);
        for (int32_t v : *values) Check(v >= 0 && v <= 65535);
      }
      break;
    }
  }
  return 0;
}

// The configuration shipped with the tool and a generated one, the settings
// with and without a device path, backups of the sizes the selector asks
// for.
std::vector<FuzzCase> FuzzSeeds() {
  using fuzzcase::Selected;
  std::vector<FuzzCase> seeds;
  std::ifstream shipped(VANTREL_SHIPPED_DEFINE_CFG, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
  seeds.push_back(Selected("shipped Define.cfg", kDefineCfg, CfgBytes(text, true)));
  seeds.push_back(Selected("generated Define.cfg", kDefineCfg, CfgBytes(GenericCfgText(12))));
  seeds.push_back(Selected("damaged row", kDefineCfg, CfgBytes("[<2>]\n#[W][0][1][P0-1]\n#END\n")));

  if (fuzzfile::Ready()) {
    const std::string host = plat::HostPath("\\seed.ini");
    for (const char* path : {"", "/dev/serial/by-id/usb-adapter-if00-port0"}) {
      ServoSettings s;
      s.portIndex = 2;
      s.baudIndex = 3;
      s.stationIndex = 7;
      s.portPath = path;
      std::vector<uint8_t> bytes;
      if (SaveServoSettings(host, s) && ReadHostFile(host, &bytes, 1 << 16))
        seeds.push_back(Selected(std::string("system.ini ") + path, kSettings, bytes));
    }
  }
  for (int n : {0, 1, 12, 63}) {
    std::vector<uint16_t> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) values[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 1021);
    seeds.push_back(Selected("backup of " + std::to_string(n), static_cast<uint8_t>(kBackup | (n << 2)),
                             BuildParamBackup(values)));
  }
  return seeds;
}
