// Password files, the hashed form and the change checks.

#include "params/passwords.h"

#include <sys/stat.h>

#include "platform/system/codepage.h"
#include "platform/system/registry.h"
#include "tests/params/paramtest.h"

namespace {

class PasswordTest : public ParamsTest {
 protected:
  // Hashing at full strength is slow under the sanitizers.
  void SetUp() override {
    ParamsTest::SetUp();
    // The count outlives the fixture, so TearDown resets it with 0 before the base class cleans
    // up.
    SetPasswordHashIterationsForTest(1000);
  }
  void TearDown() override {
    SetPasswordHashIterationsForTest(0);
    ParamsTest::TearDown();
  }
  // Returns the raw bytes without decoding, so the tests can look for a hash or for UTF-16LE text
  // alike.
  std::string FileText(const std::string& cePath) {
    std::string s;
    plat::ReadWholeFile(cePath, &s);
    return s;
  }
  // Stores the password in the unhashed form, as UTF-16LE text. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void WritePlain(const std::string& cePath, const std::string& utf8) {
    ASSERT_TRUE(plat::WriteFileAtomic(cePath, plat::Utf8ToUtf16LEBytes(utf8)));
  }
};

TEST_F(PasswordTest, MissingManufacturerFileIsCreatedEmptyAndTheEmptyEntryMatches) {
  ASSERT_FALSE(plat::FileExists(GetMakerPasswordPath()));
  // The check itself creates the missing file. The new file holds an empty password, so "x" does
  // not match but the empty entry does.
  EXPECT_EQ(CheckMakerPassword("x"), PasswordCheck::Mismatch);
  EXPECT_TRUE(plat::FileExists(GetMakerPasswordPath()));
  EXPECT_EQ(plat::GetFileSize(GetMakerPasswordPath()), 0);
  EXPECT_EQ(CheckMakerPassword(""), PasswordCheck::Match);
  // Without its folder the file can be neither read nor created. That must give Unavailable, so
  // that even an empty entry is not taken as a match.
  std::filesystem::remove_all(root.host(GetDefaultParamDir()));
  EXPECT_EQ(CheckMakerPassword(""), PasswordCheck::Unavailable);
}

TEST_F(PasswordTest, PlainFileOfAnOlderSystemIsAcceptedThenHashed) {
  WritePlain(GetMakerPasswordPath(), "Abc123");
  // Differs only in the case of one letter, and must leave the plain file as it was.
  EXPECT_EQ(CheckMakerPassword("abc123"), PasswordCheck::Mismatch);
  EXPECT_FALSE(IsPasswordHash(FileText(GetMakerPasswordPath()))) << "only a match rewrites the file";
  EXPECT_EQ(CheckMakerPassword("Abc123"), PasswordCheck::Match);
  const std::string stored = FileText(GetMakerPasswordPath());
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_EQ(stored.find("Abc123"), std::string::npos);
  // The same password is now checked against the hash and no longer against the plain text.
  EXPECT_EQ(CheckMakerPassword("Abc123"), PasswordCheck::Match);
  EXPECT_EQ(CheckMakerPassword("Abc12"), PasswordCheck::Mismatch);
}

TEST_F(PasswordTest, ChangeOfTheManufacturerPasswordInItsOrder) {
  WritePlain(GetMakerPasswordPath(), "old");
  // One character over the limit. It is passed as its own confirmation too, so that only the
  // length can be refused.
  const std::string tooLong(kMaxPasswordLength + 1, 'a');
  struct {
    std::string oldPw, newPw, confirm;
    PasswordChange result;
    int message;
  } cases[] = {
      {"bad", "n1", "n2", PasswordChange::WrongOld, 40213},  // old before the confirmation
      {"old", "n1", "n2", PasswordChange::ConfirmDiffers, 40227},
      {"old", tooLong, tooLong, PasswordChange::TooLong, 40228},
  };
  // The first case has both a wrong old password and a differing confirmation, and the old one is
  // reported. No refused change may touch the file, since "old" must still be accepted after the
  // loop.
  for (const auto& c : cases) {
    PasswordChange r = ChangeMakerPassword(c.oldPw, c.newPw, c.confirm);
    EXPECT_EQ(r, c.result) << c.newPw;
    EXPECT_EQ(PasswordChangeMessage(r), c.message);
  }
  EXPECT_EQ(ChangeMakerPassword("old", "机床密码", "机床密码"), PasswordChange::Changed);
  const std::string stored = FileText(GetMakerPasswordPath());
  EXPECT_TRUE(IsPasswordHash(stored));
  // The password must not be found in either encoding, neither as the UTF-16LE of the plain form
  // nor as the UTF-8 that was passed in.
  EXPECT_EQ(stored.find(plat::Utf8ToUtf16LEBytes("机床密码")), std::string::npos);
  EXPECT_EQ(stored.find("机床密码"), std::string::npos);
  EXPECT_EQ(CheckMakerPassword("机床密码"), PasswordCheck::Match);
  EXPECT_EQ(CheckMakerPassword("old"), PasswordCheck::Mismatch);
}

TEST_F(PasswordTest, FileProtectionPasswordStaysEightDigitsForTheDriver) {
  EXPECT_EQ(ChangeFilePassword("", "1234567", "1234567"), PasswordChange::NotEightDigits);
  EXPECT_EQ(ChangeFilePassword("", "1234567a", "1234567a"), PasswordChange::NotEightDigits);
  // The confirmation differs as well, but the wrong old password is reported first.
  EXPECT_EQ(ChangeFilePassword("x", "12345678", "00000000"), PasswordChange::WrongOld);
  EXPECT_EQ(ChangeFilePassword("", "12345678", "12345679"), PasswordChange::ConfirmDiffers);
  EXPECT_EQ(ChangeFilePassword("", "20240917", "20240917"), PasswordChange::Changed);
  // Unlike the manufacturer password, this one is kept as plain UTF-16LE digits and not as a hash.
  EXPECT_EQ(FileText(GetFilePasswordPath()), plat::Utf8ToUtf16LEBytes("20240917"));
  // These are digit values, not characters: '2' becomes 2. The change must also update
  // g_filePassword in memory, not just the file.
  const uint8_t want[8] = {2, 0, 2, 4, 0, 9, 1, 7};
  EXPECT_EQ(0, std::memcmp(g_filePassword, want, 8));
  uint8_t digits[8] = {};
  ASSERT_TRUE(ReadFilePasswordDigits(digits));
  EXPECT_EQ(0, std::memcmp(digits, want, 8));
  EXPECT_EQ(CheckFilePassword("20240917"), PasswordCheck::Match);
  // The first seven of the eight digits are not enough for a match.
  EXPECT_EQ(CheckFilePassword("2024091"), PasswordCheck::Mismatch);
}

// Whether a file-protection password is set, from no more than the file's
// first 100 bytes, however long the file is.
TEST_F(PasswordTest, FileProtectionPasswordIsReadToItsFirstHundredBytesOnly) {
  const std::string path = GetFilePasswordPath();
  const struct {
    const char* what;
    std::string bytes;  // "-": no file
    bool set;
  } cases[] = {
      {"missing", "-", false},
      {"empty", "", false},
      {"a terminating zero", std::string(2, '\0'), false},
      {"one byte", "1", false},
      {"eight digits", plat::Utf8ToUtf16LEBytes("12345678"), true},
      {"a megabyte", std::string(1 << 20, '7'), true},
  };
  for (const auto& c : cases) {
    // Removes the file of the case before, so that "missing" really has none.
    plat::DeleteFile(path);
    if (c.bytes != "-") {
      ASSERT_TRUE(plat::WriteFileAtomic(path, c.bytes)) << c.what;
    }
    // One byte is only half a UTF-16 unit and two zero bytes are just a terminator, so neither
    // counts as a password.
    EXPECT_EQ(HasFilePassword(), c.set) << c.what;
    std::string head;
    // Reading the head fails only when there is no file; an empty file succeeds with an empty
    // head.
    EXPECT_EQ(ReadFilePasswordHead(&head), c.bytes != "-") << c.what;
    EXPECT_EQ(head, c.bytes == "-" ? "" : c.bytes.substr(0, 100)) << c.what;
  }
  uint8_t digits[8] = {};
  int count = 0;
  // The file is still the megabyte of '7' from the last case. The count must stop at 8, the size
  // of the array.
  ASSERT_TRUE(ReadFilePasswordDigits(digits, &count));
  EXPECT_EQ(count, 8);
  EXPECT_EQ(digits[0], 7);
}

TEST_F(PasswordTest, DeveloperPasswordIsAHashedSetting) {
  plat::Registry reg(root.dir() + "/reg.txt");
  EXPECT_TRUE(CheckDeveloperPassword("vtdev", reg)) << "the delivered value";
  ASSERT_TRUE(SetDeveloperPassword("other", reg));
  EXPECT_FALSE(CheckDeveloperPassword("vtdev", reg));
  EXPECT_TRUE(CheckDeveloperPassword("other", reg));
  std::string file;
  // File functions of plat take paths inside the data root, so this is the same file that the
  // registry was given by its host path.
  ASSERT_TRUE(plat::ReadWholeFile("reg.txt", &file));
  EXPECT_EQ(file.find("other"), std::string::npos);
}

TEST_F(PasswordTest, HashFormIsSaltedAndDamageFailsClosed) {
  const std::string a = HashPassword("pw"), b = HashPassword("pw");
  EXPECT_NE(a, b) << "salted";
  EXPECT_TRUE(VerifyPasswordHash(a, "pw"));
  std::string tampered = a;
  // Changes the last character for certain: '0' becomes '1' and anything else becomes '0'. The
  // hash keeps its form and length, so it has to fail on its value.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  // The other texts are a prefix with nothing behind it, a count that is not a number, and a huge
  // count with a digest of full length.
  for (const std::string& bad : {tampered, std::string("$pbkdf2-sha256$"), std::string("$pbkdf2-sha256$x$00$00"),
                                 std::string("$pbkdf2-sha256$999999999$00$") + std::string(64, '0')})
    EXPECT_FALSE(VerifyPasswordHash(bad, "pw")) << bad;
}

// A stored count far above ours would hold the UI thread at every check:
// the hash is refused without being worked out.
TEST_F(PasswordTest, AStoredIterationCountAboveAMillionIsRefused) {
  const std::string hash = HashPassword("pw");
  // The search starts at 1 to pass the leading '$'. The count lies between a and b: after
  // "$pbkdf2-sha256" a is 14, and with the count 1000 b is 19.
  const size_t a = hash.find('$', 1), b = hash.find('$', a + 1);
  auto withCount = [&](const std::string& count) { return hash.substr(0, a + 1) + count + hash.substr(b); };
  // The fixture hashes with 1000 rounds, so this rebuilds the same hash and shows that the
  // splicing itself does no harm.
  EXPECT_TRUE(VerifyPasswordHash(withCount("1000"), "pw"));
  // The first count above the limit of one million.
  EXPECT_FALSE(VerifyPasswordHash(withCount("1000001"), "pw"));
  EXPECT_FALSE(VerifyPasswordHash(withCount("10000000"), "pw"));
}

// The secrets are the controller user's alone, and stay so through every
// rewrite (a rewrite replaces the file by a temporary one); files an older
// run left readable to all are lowered at start.
TEST_F(PasswordTest, SecretFilesAreReadableByTheirOwnerOnly) {
  ::umask(022);
  // Takes a host path because it calls stat directly, and masks with 0777 to drop the file type
  // bits.
  auto mode = [&](const std::string& host) {
    struct stat st {};
    EXPECT_EQ(::stat(host.c_str(), &st), 0) << host;
    return st.st_mode & 0777;
  };
  // This check creates the file, so the next line sees the mode of a new one.
  EXPECT_EQ(CheckMakerPassword(""), PasswordCheck::Match);
  EXPECT_EQ(mode(root.host(GetMakerPasswordPath())), 0600u) << "made";
  EXPECT_EQ(ChangeMakerPassword("", "secret", "secret"), PasswordChange::Changed);
  EXPECT_EQ(mode(root.host(GetMakerPasswordPath())), 0600u) << "rewritten";
  EXPECT_EQ(ChangeFilePassword("", "12345678", "12345678"), PasswordChange::Changed);
  EXPECT_EQ(mode(root.host(GetFilePasswordPath())), 0600u);
  plat::Registry reg(root.dir() + "/reg.txt");
  ASSERT_TRUE(SetDeveloperPassword("other", reg));
  EXPECT_EQ(mode(root.dir() + "/reg.txt"), 0600u);

  // Left 0644 by an older run: lowered at start, and before the registry is read.
  for (const std::string& p :
       {root.host(GetMakerPasswordPath()), root.host(GetFilePasswordPath()), root.dir() + "/reg.txt"})
    ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
  // Besides its cleaning up, this call is relied on here to lower the modes of both password
  // files.
  RemoveWriteLeftovers();
  EXPECT_EQ(mode(root.host(GetMakerPasswordPath())), 0600u);
  EXPECT_EQ(mode(root.host(GetFilePasswordPath())), 0600u);
  // Opening the registry again must lower the mode of its file and still find the password stored
  // before.
  plat::Registry again(root.dir() + "/reg.txt");
  EXPECT_TRUE(CheckDeveloperPassword("other", again));
  EXPECT_EQ(mode(root.dir() + "/reg.txt"), 0600u);

  // Other files keep their own mode through a rewrite.
  ASSERT_TRUE(plat::WriteFileAtomic("\\shared.ini", std::string_view("a")));
  EXPECT_EQ(mode(root.host("\\shared.ini")), 0644u);
  // 0640 is neither the 0600 of the secret files nor the 0644 of a new file, so finding it after
  // the rewrite shows that the mode was carried over.
  ASSERT_EQ(::chmod(root.host("\\shared.ini").c_str(), 0640), 0);
  ASSERT_TRUE(plat::WriteFileAtomic("\\shared.ini", std::string_view("b")));
  EXPECT_EQ(mode(root.host("\\shared.ini")), 0640u);
}

}  // namespace
