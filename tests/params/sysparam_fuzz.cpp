// libFuzzer target: any bytes as "SysPara.par" or as a parameter backup (the
// first byte picks: the parameter file, a backup of the tagged stream, one
// of the fixed layout, or a restore that tells the two apart), read by the
// parameter store. Whatever is taken in, no float value of the store may be
// left not a number or infinite: they go to the driver and the screens.
// Two more selectors take the bytes as a password file: "Password.ini",
// whose password must still match after it has been kept hashed, and
// "PasswordU.ini", whose digits go to the driver.

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/datapaths.h"
#include "common/uisink.h"
#include "params/paramtable.h"
#include "params/passwords.h"
#include "params/sysparam.h"
#include "platform/system/cefs.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"
#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"

namespace {

enum Reader : uint8_t { kSysPara, kTagged, kFixed, kRestore, kMakerPassword, kFilePassword, kReaders };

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
    // A hash written when an old plain password is matched costs a round.
    SetPasswordHashIterationsForTest(1);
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

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void ReadPasswordFile(Reader reader, const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A stored hash names its own round count; a large one only makes the
  // run slow, not the check different.
  if (IsPasswordHash(text) && text.find('$', 15) > 20) return;
  if (reader == kMakerPassword) {
    if (!fuzzfile::Write(GetMakerPasswordPath(), data, size)) return;
    // Typed texts: none, a number, and the file's own text when it is
    // plain UTF-16LE (what an older system stored).
    std::vector<std::string> typed = {"", "1234"};
    if (size % 2 == 0 && size <= 2 * kMaxPasswordLength) {
      std::string plain;
      for (size_t i = 0; i + 1 < size; i += 2)
        if (data[i] >= 0x20 && data[i] < 0x7F && data[i + 1] == 0) plain += char(data[i]);
      if (plain.size() * 2 == size) typed.push_back(plain);
    }
    for (const std::string& t : typed)
      if (CheckMakerPassword(t) == PasswordCheck::Match) Check(CheckMakerPassword(t) == PasswordCheck::Match);
    return;
  }
  if (!fuzzfile::Write(GetFilePasswordPath(), data, size)) return;
  uint8_t digits[8];
  int count = -1;
  if (ReadFilePasswordDigits(digits, &count)) Check(count >= 0 && count <= kFilePasswordLength);
  HasFilePassword();
  CheckFilePassword("12345678");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || !DataRootReady()) return 0;
  const Reader reader = static_cast<Reader>(data[0] % kReaders);
  if (reader == kMakerPassword || reader == kFilePassword) {
    ReadPasswordFile(reader, data + 1, size - 1);
    return 0;
  }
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
  auto ToBytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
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
  seeds.push_back(Selected("Password.ini, plain", kMakerPassword, ToBytes(plat::Utf8ToUtf16LEBytes("ab12"))));
  seeds.push_back(Selected("Password.ini, empty", kMakerPassword, {}));
  seeds.push_back(Selected("Password.ini, hashed", kMakerPassword, ToBytes(HashPassword("secret"))));
  seeds.push_back(Selected("PasswordU.ini", kFilePassword, ToBytes(plat::Utf8ToUtf16LEBytes("12345678"))));
  seeds.push_back(Selected("PasswordU.ini, short", kFilePassword, ToBytes(plat::Utf8ToUtf16LEBytes("907"))));
  return seeds;
}
