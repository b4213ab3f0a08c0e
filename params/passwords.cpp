/*
 * Checks and changes three passwords, each with its own storage: the maker password in a file as a
 * salted PBKDF2 hash (or older plain text), the file password in a file as UTF-16LE digits, and
 * the developer password as a hash in the registry. HashPassword() and VerifyPasswordHash() share
 * one text format that carries the iteration count and salt with the hash. The checks report a
 * result and leave the access flags untouched.
 */
#include "params/passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <vector>

#include "common/datapaths.h"
#include "platform/system/cfile.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"

bool g_developerAccess = false;
bool g_filePasswordMode = false;
bool g_manufacturerAccess = false;
// Digit values, not characters: '7' is kept as 7.
uint8_t g_filePassword[8] = {};

namespace {

constexpr const char* kHashPrefix = "$pbkdf2-sha256$";
constexpr int kIterations = 100000;
// Applies to new hashes only. A check takes the count from the stored text, so changing this
// leaves existing hashes usable.
int g_iterations = kIterations;
// A stored count beyond this is no hash of ours (one ten times ours already
// holds the UI thread for a second or so at every check).
constexpr int kMaxIterations = 1000000;
constexpr int kSaltBytes = 16;
// VerifyPasswordHash() refuses any other length, so a change here would invalidate every stored
// hash, the delivered one included.
constexpr int kHashBytes = 32;
constexpr const char* kDeveloperKey = "Vantrel\\Passwords";
constexpr const char* kDeveloperValue = "Developer";
// The delivered developer password, as its hash.
constexpr const char* kDeliveredDeveloperHash =
    "$pbkdf2-sha256$100000$4c630a3f2b6860f9fcc6bb4007891679$"
    "d78fdbb6798a0809ef03e4d534bb7b971d82ebae1a0e489d36f92437d5b0c3bf";

std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Takes lower-case digits only, as Hex() writes them. On failure *out may hold the bytes decoded
// so far. Empty text succeeds with an empty result, hence the separate check of the salt in
// VerifyPasswordHash().
bool Unhex(const std::string& s, std::vector<uint8_t>* out) {
  if (s.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

bool Derive(const std::string& password, const uint8_t* salt, size_t saltLen, int iterations, uint8_t* out,
            size_t outLen) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltLen),
                           iterations, EVP_sha256(), static_cast<int>(outLen), out) == 1;
}

// The content of a password file; a missing file is created empty.
bool ReadOrCreate(const std::string& cePath, std::string* content) {
  if (plat::ReadWholeFile(cePath, content)) return true;
  content->clear();
  // A file that exists but cannot be read fails here instead of being replaced by an empty one.
  return !plat::FileExists(cePath) && plat::WriteFileAtomic(cePath, "", 0, plat::FileAccess::Private);
}

// Plain UTF-16LE text as older systems stored it (at most 49 characters
// count; an odd last byte is no character).
std::string PlainText(const std::string& bytes) {
  std::string even = bytes.substr(0, bytes.size() & ~size_t{1});
  std::u16string text = plat::Utf8ToUtf16(plat::Utf16LEBytesToUtf8(even));
  if (text.size() > static_cast<size_t>(kMaxPasswordLength)) text.resize(kMaxPasswordLength);
  return plat::Utf16ToUtf8(text);
}

// The prefix tells the two stored forms apart. Sizes are compared first because CRYPTO_memcmp
// takes one length for both buffers.
bool MatchesStored(const std::string& stored, const std::string& typed) {
  if (IsPasswordHash(stored)) return VerifyPasswordHash(stored, typed);
  const std::string plain = PlainText(stored);
  return plain.size() == typed.size() && CRYPTO_memcmp(plain.data(), typed.data(), plain.size()) == 0;
}

bool IsEightDigits(const std::string& s) {
  if (s.size() != static_cast<size_t>(kFilePasswordLength)) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Returns an empty string if the random source or the derivation fails; callers must test for that
// before storing. Each call draws a new salt, so the same password gives a different text every
// time and cannot be checked by comparing hashes as text.
std::string HashPassword(const std::string& password) {
  uint8_t salt[kSaltBytes];
  uint8_t hash[kHashBytes];
  if (RAND_bytes(salt, sizeof salt) != 1 || !Derive(password, salt, sizeof salt, g_iterations, hash, sizeof hash))
    return {};
  return std::string(kHashPrefix) + std::to_string(g_iterations) + "$" + Hex(salt, sizeof salt) + "$" +
         Hex(hash, sizeof hash);
}

void SetPasswordHashIterationsForTest(int iterations) { g_iterations = iterations > 0 ? iterations : kIterations; }

bool IsPasswordHash(const std::string& stored) { return stored.rfind(kHashPrefix, 0) == 0; }

// Splits "count$salt$hash" after the prefix and derives the typed password with the stored count
// and salt. Malformed text counts as a mismatch.
bool VerifyPasswordHash(const std::string& stored, const std::string& typed) {
  if (!IsPasswordHash(stored)) return false;
  std::string rest = stored.substr(std::string(kHashPrefix).size());
  size_t a = rest.find('$');
  size_t b = a == std::string::npos ? a : rest.find('$', a + 1);
  if (b == std::string::npos) return false;
  std::string iterText = rest.substr(0, a);
  if (iterText.empty() || iterText.size() > 8 || iterText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // At most eight digits get here, so the largest value is 99999999, which fits an int, and
  // std::stoi cannot throw.
  int iterations = std::stoi(iterText);
  std::vector<uint8_t> salt, want;
  if (iterations < 1 || iterations > kMaxIterations || !Unhex(rest.substr(a + 1, b - a - 1), &salt) ||
      !Unhex(rest.substr(b + 1), &want) || salt.empty() || want.size() != kHashBytes)
    return false;
  uint8_t got[kHashBytes];
  if (!Derive(typed, salt.data(), salt.size(), iterations, got, sizeof got)) return false;
  return CRYPTO_memcmp(got, want.data(), kHashBytes) == 0;
}

PasswordCheck CheckMakerPassword(const std::string& typed) {
  const std::string path = GetMakerPasswordPath();
  std::string stored;
  if (!ReadOrCreate(path, &stored)) return PasswordCheck::Unavailable;
  if (!MatchesStored(stored, typed)) return PasswordCheck::Mismatch;
  // A password an older system stored in the clear is kept hashed from now on.
  if (!stored.empty() && !IsPasswordHash(stored)) {
    // If hashing or writing fails, the old text stays and the next successful check tries again;
    // the match itself still stands.
    std::string hash = HashPassword(typed);
    if (!hash.empty()) plat::WriteFileAtomic(path, hash, plat::FileAccess::Private);
  }
  return PasswordCheck::Match;
}

// The file keeps the digits themselves because ReadFilePasswordDigits() takes them from it, which
// a hash would not allow.
PasswordCheck CheckFilePassword(const std::string& typed) {
  std::string stored;
  if (!ReadOrCreate(GetFilePasswordPath(), &stored)) return PasswordCheck::Unavailable;
  return PlainText(stored) == typed ? PasswordCheck::Match : PasswordCheck::Mismatch;
}

// The delivered hash applies only while the registry has no value. A value that is not in hash
// format matches nothing.
bool CheckDeveloperPassword(const std::string& typed, plat::Registry& registry) {
  std::string stored = registry.GetString(kDeveloperKey, kDeveloperValue).value_or(kDeliveredDeveloperHash);
  return VerifyPasswordHash(stored, typed);
}

bool CheckDeveloperPassword(const std::string& typed) {
  return CheckDeveloperPassword(typed, plat::Registry::Instance());
}

// If hashing fails, the && leaves the registry value as it was.
bool SetDeveloperPassword(const std::string& password, plat::Registry& registry) {
  std::string hash = HashPassword(password);
  return !hash.empty() && registry.SetString(kDeveloperKey, kDeveloperValue, hash);
}

int PasswordChangeMessage(PasswordChange result) {
  switch (result) {
    case PasswordChange::NotEightDigits: return 40998;
    case PasswordChange::WrongOld: return 40213;
    case PasswordChange::ConfirmDiffers: return 40227;
    case PasswordChange::TooLong: return 40228;
    case PasswordChange::Changed:
    case PasswordChange::Unavailable: break;
  }
  return 0;
}

// The first failing check decides the result: old password, then confirmation, then length. Length
// counts code points, not UTF-8 bytes.
PasswordChange ChangeMakerPassword(const std::string& oldPassword, const std::string& newPassword,
                                   const std::string& confirm) {
  const std::string path = GetMakerPasswordPath();
  std::string stored;
  if (!ReadOrCreate(path, &stored)) return PasswordChange::Unavailable;
  if (!MatchesStored(stored, oldPassword)) return PasswordChange::WrongOld;
  if (newPassword != confirm) return PasswordChange::ConfirmDiffers;
  if (plat::CodePointCount(newPassword) > static_cast<size_t>(kMaxPasswordLength)) return PasswordChange::TooLong;
  std::string hash = HashPassword(newPassword);
  if (hash.empty() || !plat::WriteFileAtomic(path, hash, plat::FileAccess::Private))
    return PasswordChange::Unavailable;
  return PasswordChange::Changed;
}

// The digit check comes before any file access, so a refused entry does not even create the file.
PasswordChange ChangeFilePassword(const std::string& oldPassword, const std::string& newPassword,
                                  const std::string& confirm) {
  // The driver takes digit values: anything but eight digits is refused.
  if (!IsEightDigits(newPassword)) return PasswordChange::NotEightDigits;
  const std::string path = GetFilePasswordPath();
  std::string stored;
  if (!ReadOrCreate(path, &stored)) return PasswordChange::Unavailable;
  if (PlainText(stored) != oldPassword) return PasswordChange::WrongOld;
  if (newPassword != confirm) return PasswordChange::ConfirmDiffers;
  if (!plat::WriteFileAtomic(path, plat::Utf8ToUtf16LEBytes(newPassword), plat::FileAccess::Private))
    return PasswordChange::Unavailable;
  // Runs only after the write succeeded, so memory never gets ahead of the file.
  for (int i = 0; i < kFilePasswordLength; ++i) g_filePassword[i] = static_cast<uint8_t>(newPassword[i] - '0');
  return PasswordChange::Changed;
}

// Unlike ReadOrCreate(), this leaves a missing file missing. It reads at most
// kFilePasswordReadLimit bytes and sets *bytes on success only.
bool ReadFilePasswordHead(std::string* bytes) {
  plat::CFile file;
  if (!file.Open(GetFilePasswordPath(), plat::CFile::modeRead)) return false;
  char buffer[kFilePasswordReadLimit];
  const uint32_t n = file.Read(buffer, sizeof buffer);
  if (file.ReadFailed()) return false;
  bytes->assign(buffer, n);
  return true;
}

bool HasFilePassword() {
  std::string bytes;
  if (!ReadFilePasswordHead(&bytes)) return false;
  // A text: its first UTF-16LE character is no terminating zero.
  return bytes.size() >= 2 && (bytes[0] != 0 || bytes[1] != 0);
}

// Uses the low byte of each two-byte character: 37 00 is '7' and gives 7. Positions past the end
// become 0, and *count, which may be null, tells how many were present: a 7-byte file gives 3, as
// its last byte has no partner.
bool ReadFilePasswordDigits(uint8_t digits[8], int* count) {
  std::string bytes;
  if (!ReadFilePasswordHead(&bytes)) return false;
  int n = 0;
  for (int i = 0; i < kFilePasswordLength; ++i) {
    size_t at = 2 * static_cast<size_t>(i);
    bool present = at + 1 < bytes.size();
    digits[i] = present ? static_cast<uint8_t>(static_cast<uint8_t>(bytes[at]) - 0x30) : 0;
    if (present) ++n;
  }
  if (count) *count = n;
  return true;
}
