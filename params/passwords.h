#pragma once
// The three passwords and the checks behind the password dialogs.
//
// - Manufacturer password, "Password.ini": kept as a salted PBKDF2 hash. A
//   file an older system wrote holds the password as plain UTF-16LE text;
//   it is still accepted and is replaced by the hash at its first match.
//   An empty file means no password (an empty entry matches); a missing
//   file is created empty.
// - File-protection password, "PasswordU.ini": eight UTF-16LE digits. The
//   motion driver receives the digits themselves at every start, so this
//   file keeps them as they are.
// - Developer password: a setting (registry "Vantrel\Passwords",
//   "Developer") in the same hashed form; without the setting the
//   delivered value applies.

#include <cstdint>
#include <string>

namespace plat {
class Registry;
}

// Mode flags that the callers of the password dialogs set.
extern bool g_developerAccess;     // the dialog asks for the developer password
extern bool g_filePasswordMode;    // prompt and change work on "PasswordU.ini"
extern bool g_manufacturerAccess;  // the parameter window asked for its manufacturer level
// The file-protection password as digit values 0..9, as the driver takes it.
extern uint8_t g_filePassword[8];

inline constexpr int kMaxPasswordLength = 49;
inline constexpr int kFilePasswordLength = 8;

enum class PasswordCheck { Match, Mismatch, Unavailable };

// Unavailable: the file can be neither read nor created (the dialog then
// does nothing).
PasswordCheck CheckMakerPassword(const std::string& typed);
PasswordCheck CheckFilePassword(const std::string& typed);
bool CheckDeveloperPassword(const std::string& typed, plat::Registry& registry);
bool CheckDeveloperPassword(const std::string& typed);
bool SetDeveloperPassword(const std::string& password, plat::Registry& registry);

enum class PasswordChange { Changed, NotEightDigits, WrongOld, ConfirmDiffers, TooLong, Unavailable };
// The string id the change dialog shows for a refusal (0 for Changed and
// Unavailable, which show nothing).
int PasswordChangeMessage(PasswordChange result);

// The change dialog's checks, in its order, then the write. A changed
// file-protection password is also put into g_filePassword; sending it to
// the driver is the caller's.
PasswordChange ChangeMakerPassword(const std::string& oldPassword, const std::string& newPassword,
                                   const std::string& confirm);
PasswordChange ChangeFilePassword(const std::string& oldPassword, const std::string& newPassword,
                                  const std::string& confirm);

// "PasswordU.ini" is read no further than this: a longer file is cut.
inline constexpr uint32_t kFilePasswordReadLimit = 100;
// Its first bytes (at most kFilePasswordReadLimit); false when it cannot be read.
bool ReadFilePasswordHead(std::string* bytes);
// True when "PasswordU.ini" holds a password (a text that is not empty).
bool HasFilePassword();

// Reads "PasswordU.ini" into digit values (0 for characters it lacks);
// `count` (optional) receives how many characters the file has (at most 8).
// False when the file cannot be read.
bool ReadFilePasswordDigits(uint8_t digits[8], int* count = nullptr);

// "$pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
std::string HashPassword(const std::string& password);
bool VerifyPasswordHash(const std::string& stored, const std::string& typed);
bool IsPasswordHash(const std::string& stored);
// Tests: fewer rounds for the hashes written from now on (0 restores the
// normal count). Checks always use the count stored with a hash.
void SetPasswordHashIterationsForTest(int iterations);
