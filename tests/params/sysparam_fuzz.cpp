// libFuzzer target: any bytes as "SysPara.par" or as a parameter backup (the
// first byte picks: the parameter file, a backup of the tagged stream, one
// of the fixed layout, or a restore that tells the two apart), read by the
// parameter store. Whatever is taken in, no float value of the store may be
// left not a number or infinite: they go to the driver and the screens.

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/datapaths.h"
#include "common/uisink.h"
#include "params/paramtable.h"
#include "params/sysparam.h"
#include "platform/system/cefs.h"
#include "platform/system/files.h"
#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"

namespace {

enum Reader : uint8_t { kSysPara, kTagged, kFixed, kRestore, kReaders };

class QuietSink final : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string&) override {}
};

// The data root with its folders, once.
bool DataRootReady() {
  static const bool ready = [] {
    static QuietSink sink;
    SetUiSink(&sink);
    if (!fuzzfile::Ready()) return false;
    plat::EnsureFlashDisk();
    CreateDataFolders();
    return true;
  }();
  return ready;
}

void CheckFloatsFinite(const CSysParam& p) {
  for (const params::RecordDef& rec : params::Records())
    for (int w = 0; w < rec.WordCount(); ++w)
      if (rec.IsFloatWord(w) && !std::isfinite(std::bit_cast<float>(p.Values().Word(rec.firstSlot + w))))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || !DataRootReady()) return 0;
  const Reader reader = static_cast<Reader>(data[0] % kReaders);
  const std::string path = reader == kSysPara ? GetSysParaPath() : GetUserParamDir() + "fuzz.ini";
  if (!fuzzfile::Write(path, data + 1, size - 1)) return 0;
  CSysParam p;
  p.SetLogHook([](const std::string&) {});
  p.SetDefaults();
  switch (reader) {
    case kSysPara: p.LoadFromFile(); break;
    case kTagged: p.ReadTaggedBackup(path); break;
    case kFixed: p.ReadFixedBackup(path); break;
    default: p.RestoreParams(GetUserParamDir(), "fuzz.ini"); break;
  }
  CheckFloatsFinite(p);
  return 0;
}

// The parameter file and both backup layouts as the program writes them,
// and each with a value that is not a number.
std::vector<FuzzCase> FuzzSeeds() {
  using fuzzcase::Selected;
  std::vector<FuzzCase> seeds;
  if (!DataRootReady()) return seeds;
  CSysParam p;
  p.SetLogHook([](const std::string&) {});
  p.SetDefaults();
  std::vector<uint8_t> sysPara, tagged;
  if (p.SaveToFile()) plat::ReadWholeFile(GetSysParaPath(), &sysPara);
  const std::string backup = GetUserParamDir() + "seed.ini";
  if (p.WriteBackup(backup)) plat::ReadWholeFile(backup, &tagged);
  std::vector<uint8_t> fixed;
  auto put32 = [&fixed](uint32_t v) {
    for (int i = 0; i < 4; ++i) fixed.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint32_t h : {2010u, 6u, 15u, 0u, 0u}) put32(h);
  for (const params::FixedItem& item : params::FixedLayout()) {
    if (item.number == 0) {
      fixed.insert(fixed.end(), static_cast<size_t>(item.skipBytes), 0);
      continue;
    }
    const params::RecordDef* rec = params::FindRecord(item.number);
    for (int w = 0; w < rec->WordCount(); ++w) put32(p.Values().Word(rec->firstSlot + w));
  }
  const std::pair<const char*, const std::vector<uint8_t>*> files[] = {
      {"SysPara.par", &sysPara}, {"tagged backup", &tagged}, {"fixed backup", &fixed}};
  for (const auto& [name, bytes] : files) {
    const Reader reader = bytes == &sysPara ? kSysPara : bytes == &tagged ? kTagged : kFixed;
    seeds.push_back(Selected(name, reader, *bytes));
    if (reader != kSysPara) seeds.push_back(Selected(std::string(name) + " restored", kRestore, *bytes));
    std::vector<uint8_t> nan = *bytes;
    for (size_t at = 24; at + 4 <= nan.size(); at += 52) {
      const uint32_t bits = 0x7FC00001u;
      for (int i = 0; i < 4; ++i) nan[at + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    seeds.push_back(Selected(std::string(name) + " with NaN", reader, nan));
  }
  return seeds;
}
