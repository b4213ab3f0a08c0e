/*
 * Loads a program file as editable text and writes the edited text back, in one piece or page by
 * page through a work copy. In paged mode m_starts ties the methods together: BuildPageIndex fills
 * it from the work copy, LoadPage and PageOfOffset look pages up in it, and CommitPage shifts its
 * later entries. A changed page has to pass through CommitPage or Save before LoadPage, which
 * replaces the text and clears the page mark.
 */
#include "files/programeditfile.h"

#include <algorithm>

#include "platform/system/cfile.h"
#include "platform/system/files.h"

namespace {

constexpr uint32_t kCopyBlock = 102400;

std::string FolderOf(const std::string& cePath) {
  const size_t slash = cePath.find_last_of('\\');
  return slash == std::string::npos ? std::string() : cePath.substr(0, slash + 1);
}

// Copies bytes [from, to) of an open file to the writer.
bool CopyRange(plat::CFile& in, uint64_t from, uint64_t to, plat::AtomicFileWriter& out) {
  if (to <= from) return true;
  if (in.Seek(static_cast<int64_t>(from), plat::CFile::begin) < 0) return false;
  std::string block(kCopyBlock, '\0');
  uint64_t left = to - from;
  while (left > 0) {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(left, kCopyBlock));
    const uint32_t got = in.Read(block.data(), want);
    // A short read fails the copy, so a missing tail is not passed over. 250,000 bytes go as
    // 102,400, 102,400 and 45,200.
    if (got != want || !out.Write(block.data(), got)) return false;
    left -= got;
  }
  return true;
}

// Where a page that begins at `window` (the bytes from the page's start,
// up to one past the page limit) ends, counted from its start: after the
// line that reaches the nominal page size, else after the last line feed
// that fits, else between two characters of a line too long for a page.
uint64_t PageLength(const std::string& window) {
  const size_t limit = std::min<size_t>(window.size(), CProgramEditFile::kPageLimit);
  const size_t lf = window.find('\n', CProgramEditFile::kPageSize - 1);
  // A line feed at index 20,100 gives a page of 20,101 bytes.
  if (lf != std::string::npos && lf < limit) return lf + 1;
  const size_t last = window.rfind('\n', limit - 1);
  if (last != std::string::npos) return last + 1;
  const bool doubleByte = IsDoubleByteLead(0x81);
  // The walk starts at the page's first byte because a trail byte can have a lead byte's value, so
  // only counting from a known character start shows where characters end. A pair starting at
  // index 20,478 would end at 20,480, so the page stops at 20,478 bytes.
  size_t pos = 0;
  while (pos < window.size()) {
    const auto b = static_cast<uint8_t>(window[pos]);
    const size_t step = doubleByte && b >= 0x81 && b <= 0xFE ? 2 : 1;
    if (pos + step > limit) break;
    pos += step;
  }
  // A CR LF pair stays on one page.
  if (pos > 1 && pos < window.size() && window[pos - 1] == '\r' && window[pos] == '\n') --pos;
  return pos;
}

}  // namespace

std::string CProgramEditFile::WorkCopyPath() const { return FolderOf(m_path) + "Modify.txt"; }

bool CProgramEditFile::Open(const std::string& cePath) {
  const int64_t size = plat::GetFileSize(cePath);
  if (size < 0 || plat::FolderExists(cePath)) return false;
  // Everything is built in a separate object and moved over at the end, so a failing return leaves
  // the members of this one as they were.
  CProgramEditFile next;
  next.m_path = cePath;
  if (static_cast<uint64_t>(size) <= kWholeLimit) {
    std::string bytes;
    if (!plat::ReadWholeFile(cePath, &bytes)) return false;
    next.m_eol = DetectLineEnd(bytes);
    next.m_text = DecodeProgramText(bytes, next.m_eol);
  } else {
    next.m_paged = true;
    if (!plat::CopyFile(cePath, next.WorkCopyPath(), false) || !next.BuildPageIndex()) return false;
    std::string head;
    if (!next.ReadRange(0, std::min<uint64_t>(next.m_length, kPageLimit), &head)) return false;
    next.m_eol = DetectLineEnd(head);
    if (!next.LoadPage(0)) return false;
  }
  *this = std::move(next);
  return true;
}

void CProgramEditFile::Close() { *this = CProgramEditFile(); }

bool CProgramEditFile::ReadRange(uint64_t from, uint64_t to, std::string* bytes) const {
  bytes->clear();
  if (to <= from) return true;
  plat::CFile f;
  if (!f.Open(WorkCopyPath(), plat::CFile::modeRead | plat::CFile::typeBinary)) return false;
  if (f.Seek(static_cast<int64_t>(from), plat::CFile::begin) < 0) return false;
  bytes->resize(to - from);
  const uint32_t got = f.Read(bytes->data(), static_cast<uint32_t>(to - from));
  bytes->resize(got);
  return got == to - from;
}

bool CProgramEditFile::BuildPageIndex() {
  plat::CFile f;
  if (!f.Open(WorkCopyPath(), plat::CFile::modeRead | plat::CFile::typeBinary)) return false;
  const int64_t length = f.GetLength();
  if (length < 0) return false;
  m_length = static_cast<uint64_t>(length);
  m_starts.assign(1, 0);
  // One byte past the limit lets PageLength see a line feed that directly follows the last byte
  // that fits.
  std::string window(kPageLimit + 1, '\0');
  uint64_t start = 0;
  // More than the limit left means a full window of 20,480 bytes can be read. Cuts at 20,010 and
  // 40,025 in a 50,000-byte file give the entries 0, 20,010, 40,025 and 50,000: three pages.
  while (m_length - start > kPageLimit) {
    if (f.Seek(static_cast<int64_t>(start), plat::CFile::begin) < 0) return false;
    window.resize(kPageLimit + 1);
    const uint32_t got = f.Read(window.data(), static_cast<uint32_t>(window.size()));
    if (got != window.size()) return false;
    start += PageLength(window);
    m_starts.push_back(start);
  }
  m_starts.push_back(m_length);
  return true;
}

uint32_t CProgramEditFile::PageOfOffset(uint64_t offset) const {
  if (m_starts.size() < 2) return 0;
  // The search leaves out the last entry, the length, so an offset at or past the end falls on the
  // last page. With starts 0, 20,010 and 40,025, offset 20,010 gives page 1.
  const auto it = std::upper_bound(m_starts.begin(), m_starts.end() - 1, offset);
  const auto page = static_cast<uint32_t>(it - m_starts.begin()) - 1;
  return std::min(page, LastPage());
}

bool CProgramEditFile::LoadPage(uint32_t page) {
  if (!m_paged) return false;
  page = std::min(page, LastPage());
  std::string bytes;
  if (!ReadRange(m_starts[page], m_starts[page + 1], &bytes)) return false;
  m_page = page;
  m_text = DecodeProgramText(bytes, m_eol);
  m_pageModified = false;
  return true;
}

CProgramEditFile::Result CProgramEditFile::CommitPage(const std::u16string& pageText) {
  if (!IsOpen() || !m_paged) return Result::NotOpen;
  std::string bytes;
  if (!EncodeProgramText(pageText, m_eol, &bytes)) return Result::NotEncodable;
  plat::CFile in;
  if (!in.Open(WorkCopyPath(), plat::CFile::modeRead | plat::CFile::typeBinary)) return Result::WriteFailed;
  plat::AtomicFileWriter out;
  if (!out.Open(WorkCopyPath())) return Result::WriteFailed;
  const uint64_t start = PageStart(), end = PageEnd();
  const bool written =
      CopyRange(in, 0, start, out) && out.Write(bytes.data(), bytes.size()) && CopyRange(in, end, m_length, out);
  in.Close();
  if (!written || !out.Commit()) return Result::WriteFailed;
  // Replacing 20,015 bytes by 20,000 gives -15, so the later starts and the length move back by
  // 15. Page borders are not computed anew, so an edited page may grow past kPageLimit.
  const int64_t delta = static_cast<int64_t>(bytes.size()) - static_cast<int64_t>(end - start);
  for (size_t i = m_page + 1; i < m_starts.size(); ++i) m_starts[i] = static_cast<uint64_t>(m_starts[i] + delta);
  m_length = m_starts.back();
  m_text = pageText;
  m_pageModified = false;
  return Result::Ok;
}

CProgramEditFile::Result CProgramEditFile::Save(const std::u16string& text) {
  if (!IsOpen()) return Result::NotOpen;
  if (m_paged) {
    if (m_pageModified) {
      const Result r = CommitPage(text);
      if (r != Result::Ok) return r;
    }
    // If this copy fails, the page is already committed but m_modified stays set, so a second Save
    // only has to repeat the copy.
    if (!plat::CopyFile(WorkCopyPath(), m_path, false)) return Result::WriteFailed;
  } else {
    std::string bytes;
    if (!EncodeProgramText(text, m_eol, &bytes)) return Result::NotEncodable;
    if (!plat::WriteFileAtomic(m_path, bytes)) return Result::WriteFailed;
    m_text = text;
    m_pageModified = false;
  }
  m_modified = false;
  return Result::Ok;
}
