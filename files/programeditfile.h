#pragma once
// The file behind the program editor page. A program of at most 40,960
// bytes is edited whole. A larger one is copied to the work copy
// "Modify.txt" in its own folder and edited one page at a time: a page is
// about 20,000 bytes of whole lines; each edited page is written back into
// the work copy before another is shown, and saving copies the work copy
// over the file.
//
// The pages tile the work copy exactly: they are fixed when the file is
// opened, each ends after a line feed where one lies in reach, and a line
// too long for a page is cut between two characters (never inside a
// double-byte character). Writing never loses text: the work copy and the
// file are replaced only once a complete new one has been written (a
// temporary file beside them, renamed over them), and a failed write leaves
// the old file and the modified marks as they were.

#include <cstdint>
#include <string>
#include <vector>

#include "files/programtext.h"

class CProgramEditFile {
 public:
  static constexpr uint64_t kWholeLimit = 40960;  // larger files are edited in pages
  static constexpr uint64_t kPageSize = 20000;    // a page begins about this far after the one before
  static constexpr uint64_t kPageLimit = 20479;   // the most bytes a page holds as it is loaded

  enum class Result { Ok, NotOpen, WriteFailed, NotEncodable };

  // Opens a file (whole or paged); false, with the open file kept as it
  // was, when it cannot be read or its work copy cannot be made.
  bool Open(const std::string& cePath);
  // Forgets the file; the work copy stays on disk.
  void Close();

  bool IsOpen() const { return !m_path.empty(); }
  bool Paged() const { return m_paged; }
  const std::string& Path() const { return m_path; }
  std::string WorkCopyPath() const;
  LineEnd Eol() const { return m_eol; }

  // The text shown: the whole file, or the page shown.
  const std::u16string& Text() const { return m_text; }

  // Paged mode.
  uint32_t PageNumber() const { return m_page; }
  uint32_t LastPage() const { return m_starts.empty() ? 0 : static_cast<uint32_t>(m_starts.size() - 2); }
  uint64_t FileLength() const { return m_length; }
  uint64_t PageStart() const { return m_starts.empty() ? 0 : m_starts[m_page]; }
  uint64_t PageEnd() const { return m_starts.empty() ? 0 : m_starts[m_page + 1]; }
  // The page that holds a byte offset of the work copy.
  uint32_t PageOfOffset(uint64_t offset) const;
  // Shows a page (numbers past the last page show the last); the caller
  // commits an edited page first. False when the work copy cannot be read.
  bool LoadPage(uint32_t page);

  // Marks: any change sets both; a save clears `modified`, a commit `page
  // modified`, each only when its writing succeeded.
  void MarkChanged() {
    m_modified = true;
    m_pageModified = true;
  }
  bool Modified() const { return m_modified; }
  bool PageModified() const { return m_pageModified; }

  // Writes the page text into the work copy in place of the page shown.
  Result CommitPage(const std::u16string& pageText);
  // Commits an edited page (paged) and writes the file; `text` is the text
  // of the edit (the whole file or the page shown).
  Result Save(const std::u16string& text);

 private:
  bool BuildPageIndex();
  bool ReadRange(uint64_t from, uint64_t to, std::string* bytes) const;

  std::string m_path;
  bool m_paged = false;
  LineEnd m_eol = LineEnd::CrLf;
  std::u16string m_text;
  bool m_modified = false;
  bool m_pageModified = false;
  // Paged: where each page begins, and the work copy's length last.
  std::vector<uint64_t> m_starts;
  uint32_t m_page = 0;
  uint64_t m_length = 0;
};
