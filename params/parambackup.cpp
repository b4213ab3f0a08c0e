// Parameter backups (the tagged stream), the restores of the tagged stream
// and of the older fixed layout, and the entry points of the dialogs.

#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/texthelpers.h"
#include "params/sysparam.h"
#include "platform/system/cefs.h"
#include "platform/system/cfile.h"
#include "platform/system/files.h"

using params::RecordDef;
using params::ValueType;

namespace {

constexpr const char* kAutoBackupName = "userbk.ini";

// Message ids the dialogs show.
constexpr int kMsgNameEmpty = 40216;
constexpr int kMsgNameExists = 40217;
constexpr int kMsgBackupDone = 40819;
constexpr int kMsgWriteFailed = 40999;
constexpr int kMsgRestored = 40816;
constexpr int kMsgTaggedRefused = 41078;
constexpr int kMsgFixedRefused = 40557;

// The value a record gets when its file ends where its values should be.
void SetFallback(ParamValues& v, const RecordDef& rec, int index) {
  switch (rec.number) {
    case 12507: v.SetFloat(12507, v.GetFloat(12500) + 50.0f); return;
    case 13000:
    case 13002:
    case 91000:
    case 21000:
    case 81521: v.SetWord(rec.firstSlot + index, 0); return;
    case 31007:
    case 31009:
    case 31011:
      if (index == 2) {
        v.SetFloat(rec.number, 0.0f, 2);
        return;
      }
      break;
    default: break;
  }
  v.SetValueDefault(rec, index);
}

// Reads the values of one record straight from the file. Only whole
// 4-byte values are taken; a value the file ends in keeps its default, and
// a record of which nothing could be read gets its fallback values.
// Returns false when nothing was read. A float value that is not a number
// or infinite marks the backup as damaged (`nonFinite`): it would reach the
// driver and the screens.
bool ReadRecordValues(plat::CFile& file, ParamValues& v, const RecordDef& rec, bool* nonFinite) {
  std::vector<uint8_t> buf(rec.ValueBytes());
  uint32_t got = file.Read(buf.data(), static_cast<uint32_t>(buf.size()));
  if (got == 0) {
    for (int i = 0; i < rec.count; ++i) SetFallback(v, rec, i);
    return false;
  }
  for (uint32_t w = 0; w < got / 4; ++w) {
    uint32_t word;
    std::memcpy(&word, buf.data() + 4 * w, 4);
    if (rec.IsFloatWord(static_cast<int>(w)) && !std::isfinite(std::bit_cast<float>(word))) *nonFinite = true;
    v.SetWord(rec.firstSlot + static_cast<int>(w), word);
  }
  return true;
}

bool AllBelow(const ParamValues& v, int number, float limit) {
  for (int i = 0; i < 3; ++i)
    if (!(v.GetFloat(number, i) < limit)) return false;
  return true;
}

// Whether two CE paths name the same file (links and spelling included).
bool SameFile(const std::string& ceA, const std::string& ceB) {
  std::string a = plat::HostPath(ceA), b = plat::HostPath(ceB);
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

ParamFileResult Result(ParamFileResult::Status s, int id, std::string text = {}) {
  ParamFileResult r;
  r.status = s;
  r.messageId = id;
  r.text = std::move(text);
  return r;
}

// A backup name is a plain file name: no folder, no "..", nothing the file
// system refuses. Returns the refusal (empty when the name is fine).
std::optional<ParamFileResult> CheckPlainName(const std::string& name) {
  if (name.empty()) return Result(ParamFileResult::Refused, kMsgNameEmpty);
  int code = CheckFileName(name);
  if (code != 0) return Result(ParamFileResult::Refused, 0, GetFileNameErrorText(code));
  return std::nullopt;
}

}  // namespace

std::string ParamFileResult::Message() const { return messageId ? LangStr(messageId) : text; }

bool CSysParam::WriteBackup(const std::string& cePath) const {
  std::vector<uint8_t> out;
  out.reserve(params::kTaggedBackupSize);
  for (int32_t number : params::BackupOrder()) {
    const RecordDef* rec = params::FindRecord(number);
    const size_t at = out.size();
    out.resize(at + 4 + rec->ValueBytes());
    m_values.PutRecord(*rec, out.data() + at);
  }
  return plat::WriteFileAtomic(cePath, out);
}

bool CSysParam::ReadTaggedBackup(const std::string& cePath) {
  // The set in force before a restore is kept as "userbk.ini"; restoring
  // that file itself must not overwrite it first.
  const std::string autoBackup = GetUserParamDir() + kAutoBackupName;
  if (!SameFile(cePath, autoBackup)) WriteBackup(autoBackup);

  plat::CFile file;
  if (!file.Open(cePath, plat::CFile::modeRead)) return false;
  ParamValues read;
  read.CopyFrom(m_values);
  read.SetDefaults();
  const int64_t length = file.GetLength();
  bool reject = false;
  while (file.GetPosition() < length) {
    uint32_t number = 0;
    // A fragment of fewer than 4 bytes at the end is no number.
    if (file.Read(&number, 4) < 4) break;
    if (number > params::kLargestParamNumber) {
      reject = true;
      break;
    }
    const RecordDef* rec = params::FindRecord(static_cast<int>(number));
    if (!rec) continue;  // unknown: skipped by itself
    if (!ReadRecordValues(file, read, *rec, &reject)) continue;
    if (number == 12503 && read.GetFloat(12503) < 7.0f) reject = true;
    if (number == 21500 && AllBelow(read, 21500, 0.000001f)) reject = true;
    if (number == 31500 && !(read.GetFloat(31500) > 0.0f)) reject = true;
  }
  file.Close();
  if (reject) return false;
  m_values.CopyFrom(read);
  return true;
}

bool CSysParam::ReadFixedBackup(const std::string& cePath) {
  plat::CFile file;
  if (!file.Open(cePath, plat::CFile::modeRead)) return false;
  ParamValues read;
  read.CopyFrom(m_values);
  read.SetDefaults();
  file.Seek(params::kFixedHeaderSize, plat::CFile::begin);
  bool reject = false;
  for (const params::FixedItem& item : params::FixedLayout()) {
    if (item.number == 0) {
      std::vector<uint8_t> skip(item.skipBytes);
      file.Read(skip.data(), static_cast<uint32_t>(skip.size()));
      continue;
    }
    const RecordDef* rec = params::FindRecord(item.number);
    ReadRecordValues(file, read, *rec, &reject);
    if (item.number == 21500 && AllBelow(read, 21500, 0.000001f)) reject = true;
  }
  file.Close();
  if (reject) return false;
  m_values.CopyFrom(read);
  return true;
}

bool CSysParam::IsFixedLayout(const std::string& cePath) {
  int32_t head[5] = {};
  plat::CFile file;
  if (!file.Open(cePath, plat::CFile::modeRead)) return false;
  file.Read(head, sizeof head);
  return head[0] >= 1970 && head[0] <= 3000 && head[1] >= 1 && head[1] <= 12 && head[2] >= 1 && head[2] <= 31;
}

ParamFileResult CSysParam::BackupParams(const std::string& ceFolder, const std::string& name, bool overwrite) {
  if (auto refused = CheckPlainName(name)) return *refused;
  const std::string fileName = name + ".ini";
  if (!overwrite && FolderHasFile(ceFolder, fileName)) return Result(ParamFileResult::NeedsConfirm, kMsgNameExists);
  if (!WriteBackup(plat::CeJoin(ceFolder, fileName))) return Result(ParamFileResult::Refused, kMsgWriteFailed);
  return Result(ParamFileResult::Done, kMsgBackupDone);
}

ParamFileResult CSysParam::RestoreParams(const std::string& ceFolder, const std::string& name) {
  if (name.empty() || CheckFileName(name) != 0) return Result(ParamFileResult::Refused, kMsgTaggedRefused);
  const std::string path = plat::CeJoin(ceFolder, name);
  const bool fixed = IsFixedLayout(path);
  const int refusal = fixed ? kMsgFixedRefused : kMsgTaggedRefused;
  const bool ok = fixed ? ReadFixedBackup(path) : ReadTaggedBackup(path);
  if (!ok) return Result(ParamFileResult::Refused, refusal);
  SaveToFile();
  return Result(ParamFileResult::Done, kMsgRestored);
}

std::vector<BackupFileInfo> CSysParam::ListBackupFiles(const std::string& ceFolder, const std::string& pattern) {
  std::vector<BackupFileInfo> files;
  plat::FileFind find;
  if (!find.FindFirst(plat::CeJoin(ceFolder, pattern))) return files;
  do {
    const plat::FindData& d = find.Data();
    if (d.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) continue;
    files.insert(files.begin(), BackupFileInfo{d.name, FormatFileTime(d.writeTime)});
  } while (find.FindNext());
  return files;
}

bool CSysParam::DeleteUserBackup(const std::string& name) {
  if (name.empty() || CheckFileName(name) != 0) return false;
  return plat::DeleteFile(GetUserParamDir() + name);
}
