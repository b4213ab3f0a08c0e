/*
 * Reads the headers, tool tables and Eng520 blocks, and implements the file, error and header
 * handling of the reader base classes. The free functions read forward from the current position,
 * so the file must stand at the start of the part wanted, and ReadEng520BlockData has to follow
 * ReadEng520BlockHead directly. They return error numbers, which the class methods turn into a
 * bool while keeping the number in m_error.
 */
#include "interp/engheader.h"

#include <cmath>
#include <new>

namespace {

// Reads n tool records of the 84-byte form, keeping the first 40 bytes.
int ReadToolTable(CEngFile& file, size_t n, std::vector<EngToolInfo>* tools) {
  // Checked before the allocation, so the table never takes more memory than the file has bytes
  // left: each 84-byte record keeps 40.
  if (!file.Fits(static_cast<uint64_t>(n) * eng::kToolRecordSize)) return kEngErrRead;
  try {
    tools->assign(n, EngToolInfo{});
  } catch (const std::bad_alloc&) {
    return kEngErrMemory;
  }
  uint8_t record[eng::kToolRecordSize];
  for (auto& t : *tools) {
    if (!file.Read(record, sizeof record)) return kEngErrRead;
    std::memcpy(t.text.data(), record, eng::kToolInfoSize);
  }
  return kEngNoError;
}

// Each Z is negated but keeps its slot, so stored Z values of -5 and 20 become 5 and -20, and the
// slot for the minimum may hold the larger number.
void TakeExtent(const uint8_t* p, std::array<float, 6>* e) {
  for (int i = 0; i < 6; ++i) (*e)[i] = eng::LoadF32(p + 4 * i);
  (*e)[2] = -(*e)[2];
  (*e)[5] = -(*e)[5];
}

// The extent only sizes the view: a huge one (a writer's "nothing yet"
// value, say) is taken, but not one that is not a number.
bool FiniteExtent(const std::array<float, 6>& e) {
  for (float v : e)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

int ReadEng51xHeader(CEngFile& file, size_t gap, EngHeaderInfo* out) {
  if (!file.IsOpen()) return kEngErrOpen;
  std::vector<uint8_t> fixed(eng::Eng51xFixedSize(gap));
  if (!file.Read(fixed.data(), fixed.size())) return kEngErrRead;
  // out is filled as the reading goes on, so after an error it may hold part of a header.
  TakeExtent(fixed.data() + eng::kEng51xIdentSize, &out->extent);
  if (!FiniteExtent(out->extent)) return kEngErrData;
  // The tool count is the first half of the last four bytes. With a gap of 156 the fixed part is
  // 318 bytes and the count is at 314.
  const size_t n = eng::LoadU16(fixed.data() + fixed.size() - 4);
  if (int e = ReadToolTable(file, n, &out->tools); e != kEngNoError) return e;
  uint8_t after[eng::kEng51xAfterToolsSize];
  if (!file.Read(after, sizeof after)) return kEngErrRead;
  out->blockCount = eng::LoadU16(after);
  return kEngNoError;
}

int ReadEng520Header(CEngFile& file, EngHeaderInfo* out) {
  if (!file.IsOpen()) return kEngErrOpen;
  uint8_t ident[eng::kEng520IdentSize];
  if (!file.Read(ident, sizeof ident)) return kEngErrRead;
  // The count is a single byte, so there are at most 255 tools.
  if (int e = ReadToolTable(file, ident[eng::kEng520ToolCountAt], &out->tools); e != kEngNoError) return e;
  uint8_t after[eng::kEng520AfterToolsSize];
  if (!file.Read(after, sizeof after)) return kEngErrRead;
  out->blockCount = eng::LoadU16(after);
  // Two corners after the count and two unused fields: minimum, then maximum.
  const uint8_t* c = after + 8;
  out->extent = {eng::LoadF32(c),      eng::LoadF32(c + 4),  -eng::LoadF32(c + 8),
                 eng::LoadF32(c + 12), eng::LoadF32(c + 16), -eng::LoadF32(c + 20)};
  return FiniteExtent(out->extent) ? kEngNoError : kEngErrData;
}

bool CEngFileReader::Open(std::string_view cePath, int64_t* sizeOut) {
  // A later success does not reset m_error; it keeps the number of the last failure.
  if (!m_file.Open(cePath)) return Fail(kEngErrOpen);
  if (sizeOut) *sizeOut = m_file.Size();
  return true;
}

bool CEngFileReader::CheckProtection(const EngPassword& password) {
  // Despite its name, Failed returns true when there was no error, so true means that the gate was
  // passed.
  return Failed(m_file.CheckProtection(password));
}

bool CEngFileReader::Fail(int error) {
  m_error = error;
  return false;
}

void CEngPathReader::GetExtent(float out[6]) const {
  for (int i = 0; i < 6; ++i) out[i] = m_header.extent[i];
}

bool CEngPathReader::GetToolInfo(int index, EngToolInfo* out) const {
  if (index < 0 || static_cast<size_t>(index) >= m_header.tools.size()) return false;
  // A null out is allowed and only asks whether the tool exists.
  if (out) *out = m_header.tools[static_cast<size_t>(index)];
  return true;
}

bool CEngPathReader::CloseFile() {
  // Must be asked before Close. The extent and the block count stay readable afterwards.
  const bool wasOpen = m_file.IsOpen();
  m_file.Close();
  m_header.tools.clear();
  m_header.tools.shrink_to_fit();
  return wasOpen;
}

int ReadEng520BlockHead(CEngFile& file, Eng520BlockHead* head) {
  if (!file.IsOpen()) return kEngErrOpen;
  uint8_t h[eng::kEng520BlockHeadSize];
  if (!file.Read(h, sizeof h)) return kEngErrRead;
  head->toolIndex = eng::LoadU16(h + 2);
  head->spindle = eng::LoadI32(h + 4);
  head->feed = eng::LoadF32(h + 8);
  for (int i = 0; i < 3; ++i) head->start[i] = eng::LoadF32(h + 20 + 4 * i);
  head->dataLength = eng::LoadU32(h + 56);
  head->method = h[64];
  head->key1 = h[66];
  head->key2 = h[67];
  head->nameLength = h[68];
  return kEngNoError;
}

int CheckEng520BlockHead(const Eng520BlockHead& head) {
  // The limit is the same on both sides of zero, so Z can be tested before it is negated.
  if (!eng::AreUsableCoordinates(head.start) || !std::isfinite(head.feed)) return kEngErrData;
  return kEngNoError;
}

int ReadEng520BlockData(CEngFile& file, const Eng520BlockHead& head, std::vector<uint8_t>* data) {
  // The name (n + 1 bytes) is not used.
  if (!file.Skip(head.nameLength + 1u)) return kEngErrRead;
  // dataLength can claim up to 4 GiB, so it is compared with the rest of the file before the
  // buffer is sized.
  if (!file.Fits(head.dataLength)) return kEngErrRead;
  try {
    data->resize(head.dataLength);
  } catch (const std::bad_alloc&) {
    return kEngErrMemory;
  }
  // A block without data is valid and leaves the vector empty.
  if (head.dataLength > 0 && !file.Read(data->data(), head.dataLength)) return kEngErrRead;
  return kEngNoError;
}
