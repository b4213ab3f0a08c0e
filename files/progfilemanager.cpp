#include "files/progfilemanager.h"

#include <cstring>

#include "common/datapaths.h"
#include "interp/engformat.h"
#include "platform/system/cfile.h"
#include "platform/system/files.h"

CProgFileManager::CProgFileManager() : m_tools{}, m_currentFolder(GetProcessFileDir()) {}

void CProgFileManager::SetToolEntry(int index, const ToolIndexEntry& entry) {
  if (index < 0 || index >= kMaxToolEntries) return;
  m_tools[index] = entry;
  m_tools[index].text[sizeof(entry.text) - 1] = '\0';
}

const ToolIndexEntry& CProgFileManager::ToolEntry(int index) const {
  static const ToolIndexEntry kEmpty{};
  return index >= 0 && index < kMaxToolEntries ? m_tools[index] : kEmpty;
}

bool CProgFileManager::GetEngSubType(int* type, const std::string& cePath) {
  using namespace eng;
  plat::CFile file;
  if (!file.Open(cePath, plat::CFile::modeRead)) return false;
  uint8_t head[kProtectHeaderSize + kVariantProbeSize] = {};
  uint32_t n = file.Read(head, sizeof head);
  const uint8_t* probe = head;
  size_t size = n;
  if (n >= kProtectMagicSize && std::memcmp(head, kProtectMagic, kProtectMagicSize) == 0) {
    if (n < kProtectHeaderSize) return false;
    probe += kProtectHeaderSize;
    size -= kProtectHeaderSize;
  }
  EngVariant v = TellVariant(probe, size);
  if (v == kEngUnknown) return false;
  *type = v;
  return true;
}

void CProgFileManager::LoadImportedProgram(const std::string& cePath) {
  if (m_loadHook) m_loadHook(cePath);
}

double CProgFileManager::FreeMegabytes() {
  uint64_t free = 0;
  if (!plat::GetDiskFreeSpace(GetDataRoot(), &free)) return 0;
  return static_cast<double>(free) / (1024.0 * 1024.0);
}
