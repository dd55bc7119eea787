/*
 * Checks the PGP wrapper with tables for its text functions, with a script that records how it is
 * called, and with pgpgpg on a real key. In the recorded tests, environment variables tell the
 * script where to write and which listing to print, so they must be set before a run; the tests
 * then read the recorded files back. The pgpgpg tests make a GnuPG home first and let gpg decrypt
 * what the wrapper encrypted. The last test leaves a work folder behind in a killed child process
 * and checks what the next clean-up removes. Environment variables belong to the whole process, so
 * the fixtures unset theirs after each test.
 */
#include "mail/PgpProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "platform/files/TempFiles.h"
#include "tests/support/TestSupport.h"

using kw::mail::IdentitiesFromListing;
using kw::mail::TPgpProgram;
using kw::mail::TPgpSettings;

namespace {

// Each expected list starts with an empty entry, even for an empty listing. A list with no entry
// at all is a different result, which the tests below expect when no listing could be had.
struct IdentityListingCase {
  const char* name;
  QString listing;
  QStringList identities;
};
void PrintTo(const IdentityListingCase& c, std::ostream* os) { *os << c.name; }


class ListingIdentities : public testing::TestWithParam<IdentityListingCase> {};

// The identity starts right behind these 30 characters. Without the trailing blank a line has 29,
// which is the short line in the table that yields an empty entry.
const QString kPub = QStringLiteral("pub  1024/0DBF906D 1996/07/17 ");  // 30 characters

// Lengths count UTF-16 units. Sixty letters are cut to 48, but in the row with the emoji its two
// units are the 48th and 49th, so a cut at 48 would split it and the identity ends at 47. The
// indented second user ID of a key adds no entry of its own.
INSTANTIATE_TEST_SUITE_P(
    Rows, ListingIdentities,
    testing::Values(
        IdentityListingCase{"EmptyListingGivesTheEmptyEntry", QString(), {QString()}},
        IdentityListingCase{"PubLinesGiveTheirIdentityInOrder",
                    "Key ring: 'pubring.pgp'\r\nType bits/keyID    Date       User ID\r\n" + kPub +
                        "Alice <alice@example.org>\r\n                               Alice at home\r\n" + kPub +
                        "Bob\r\n2 matching keys found.\r\n",
                    {QString(), "Alice <alice@example.org>", "Bob"}},
        IdentityListingCase{"IdentityIsCutTo48", kPub + QString(60, 'x') + "\n", {QString(), QString(48, 'x')}},
        IdentityListingCase{"CutKeepsALetterBeyondThePlaneWhole",
                            kPub + QString(47, 'x') + QStringLiteral("\U0001F600y\n"), {QString(), QString(47, 'x')}},
        IdentityListingCase{"ShortPubLineGivesAnEmptyEntry", "pub  1024/0DBF906D 1996/07/17\n", {QString(), QString()}},
        IdentityListingCase{"PubIsCaseSensitive", "PUB  1024/0DBF906D 1996/07/17  Carol\n sub x\n", {QString()}}),
    [](const testing::TestParamInfo<IdentityListingCase>& info) { return std::string(info.param.name); });

TEST_P(ListingIdentities, Rows) { EXPECT_EQ(IdentitiesFromListing(GetParam().listing), GetParam().identities); }

// `one` tells whether the two user IDs count as the same contact, given that an identity holds at
// most 48 characters of a user ID.
struct ContactIdentityCase {
  const char* name;
  QString userId, other;
  bool one;
};
void PrintTo(const ContactIdentityCase& c, std::ostream* os) { *os << c.name; }

class ContactIdentities : public testing::TestWithParam<ContactIdentityCase> {};

// Longer than the 48 characters compared, so addresses appended to it lie behind the cut and make
// no difference.
const QString kLong = QStringLiteral("Alexandra Konstantinopoulou-Papadimitriou (Work) ");  // 50 characters

// In "DifferAt48" the differing letter is the 48th and still counts. In the last row the longer ID
// is cut to 47, before the emoji, and so equals the 47 letters of the other.
INSTANTIATE_TEST_SUITE_P(
    Rows, ContactIdentities,
    testing::Values(ContactIdentityCase{"Same", "Bob <bob@example.org>", "Bob <bob@example.org>", true},
                    ContactIdentityCase{"OtherAddress", "Bob <bob@example.org>", "Bob <bob@evil.example>", false},
                    ContactIdentityCase{"CaseDiffers", "Bob <bob@example.org>", "bob <bob@example.org>", false},
                    ContactIdentityCase{"SameFirst48", kLong + "<alexandra@example.org>", kLong + "<mallory@evil.example>", true},
                    ContactIdentityCase{"DifferAt48", QString(47, 'x') + "a", QString(47, 'x') + "b", false},
                    ContactIdentityCase{"CutBeforeASplitLetter", QString(47, 'e'),
                                        QString(47, 'e') + QStringLiteral("\U0001F600 <e@example.org>"), true}),
    [](const testing::TestParamInfo<ContactIdentityCase>& info) { return std::string(info.param.name); });

TEST_P(ContactIdentities, Rows) {
  // Asked both ways round, since the answer must not depend on which of the two is the longer one
  // that gets cut.
  EXPECT_EQ(kw::mail::OneContactIdentity(GetParam().userId, GetParam().other), GetParam().one);
  EXPECT_EQ(kw::mail::OneContactIdentity(GetParam().other, GetParam().userId), GetParam().one);
}

// The recording program as PGP: it writes its arguments, input and pass phrase beside `record`.
class RecordedPgp : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    settings_.PgpExe = kw::test::SourcePath(QStringLiteral("tests/peers/pgp_record.sh"));
    settings_.Pubring = Path("pubring.pgp");
    settings_.Secring = Path("secring.pgp");
    settings_.TempDir = dir_.path() + '/';
    // The ring needs only to exist: the script doesn't read keys from it, but the wrapper runs
    // nothing for a ring that is missing, as a test below shows.
    kw::test::WriteFile(settings_.Pubring, "ring");
    qputenv("PGP_RECORD", Path("record").toUtf8());
  }
  void TearDown() override {
    // Left set, these would reach later tests: a listing from one test would be printed in the
    // next.
    qunsetenv("PGP_RECORD");
    qunsetenv("PGP_LISTING");
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QStringList Args() const {
    QStringList args = QString::fromUtf8(kw::test::ReadFile(Path("record.args"))).split('\n');
    // The arguments are recorded one to a line, and the final line break leaves an empty piece
    // after the split. "-kv\nring\n" gives three pieces, of which the last is dropped.
    args.removeLast();
    return args;
  }
  // Subfolders of the private temporary folder that listings used.
  static QStringList ListingFolders() {
    // Lists folders only by their prefix, so a test can show that none is left after a run.
    return QDir(kw::files::PrivateTempFolder()).entryList({QStringLiteral("pgp*")}, QDir::Dirs);
  }

  QTemporaryDir dir_;
  TPgpSettings settings_;
};

}  // namespace

TEST_F(RecordedPgp, IdentityListComesFromTheKeyListing) {
  kw::test::WriteFile(Path("listing"), (kPub + "Alice <alice@example.org>\r\n" + kPub + "Bob\r\n").toUtf8());
  qputenv("PGP_LISTING", Path("listing").toUtf8());
  EXPECT_EQ(TPgpProgram(settings_).PublicKeyIdentities(),
            (QStringList{QString(), "Alice <alice@example.org>", "Bob"}));
  EXPECT_EQ(Args(), (QStringList{"-kv", settings_.Pubring}));
  // The program was given no input, so a question from it would meet the end of its input.
  EXPECT_EQ(kw::test::ReadFile(Path("record.stdin")), "");
  // Nothing is left behind: no batch file, no listing, in the settings' folder or the private one.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{"listing", "pubring.pgp", "record.args", "record.stdin"}));
  EXPECT_TRUE(ListingFolders().isEmpty()) << ListingFolders().join(' ').toStdString();
}

TEST_F(RecordedPgp, IdentityListIsEmptyWithoutProgramRingOrListing) {
  TPgpSettings noRing = settings_;
  // The program is in place and only the ring is missing; the next case has it the other way
  // round.
  noRing.Pubring = Path("missing.pgp");
  EXPECT_TRUE(TPgpProgram(noRing).PublicKeyIdentities().isEmpty());
  TPgpSettings noProgram = settings_;
  noProgram.PgpExe = Path("pgp");
  EXPECT_TRUE(TPgpProgram(noProgram).PublicKeyIdentities().isEmpty());
  // Checked after both cases, so this one line covers the missing ring and the missing program.
  EXPECT_FALSE(QFileInfo::exists(Path("record.args")));  // nothing ran
  // A program that exists but cannot be started gives no listing.
  kw::test::WriteFile(Path("pgp"), "not a program");
  // The file now exists but is no executable, so the failure comes from the start itself and not
  // from a check for the file.
  EXPECT_TRUE(TPgpProgram(noProgram).PublicKeyIdentities().isEmpty());
  EXPECT_TRUE(ListingFolders().isEmpty());
}

namespace {

// `run` gets the folder with its final slash, so a row can append a file name directly. An empty
// `passPhrase` means that the run must record none.
struct CommandCase {
  const char* name;
  std::function<void(const TPgpProgram&, const QString& dir)> run;
  QStringList args;  // "D/" stands for the test folder
  QByteArray passPhrase;
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }


// The stand-in writes no output file, so these operations report a failure.
void Ignore(const std::function<void()>& operation) {
  // Only the wrapper's own error is swallowed, so an exception of another type still fails the
  // test. The arguments were recorded before the error and can be checked.
  try {
    operation();
  } catch (const kw::mail::EPgpError&) {
  }
}

class PgpCommandLines : public testing::WithParamInterface<CommandCase>, public RecordedPgp {};

// The names with quotes, a semicolon and blanks must arrive unchanged as one argument, which they
// would not if a shell took the line apart. Some commands name fewer files than the call: Decrypt
// gets "MyMsg.pgp" and "MyMsg" but passes only the second. No row shows its pass phrase among the
// arguments.
INSTANTIATE_TEST_SUITE_P(
    Rows, PgpCommandLines,
    testing::Values(
        CommandCase{"ListKeysWithSignatures", [](auto& p, auto&) { p.ListKeys(kw::mail::TKeyRing::Secret, true); },
                    {"-kvv", "D/secring.pgp"}, {}},
        CommandCase{"Fingerprint", [](auto& p, auto&) { p.KeyFingerprint("Bob \"B\" Smith"); },
                    {"-kvc", "Bob \"B\" Smith", "D/pubring.pgp"}, {}},
        CommandCase{"AddKey", [](auto& p, auto& d) { p.AddKey(d + "key file.asc"); },
                    {"-ka", "D/key file.asc", "D/pubring.pgp"}, {}},
        CommandCase{"ExtractKey", [](auto& p, auto& d) { p.ExtractKey("Bob", d + "bob.asc", kw::mail::TKeyRing::Public); },
                    {"-kxa", "Bob", "D/bob.asc", "D/pubring.pgp"}, {}},
        CommandCase{"RemoveKey", [](auto& p, auto&) { p.RemoveKey("Bob; rm -rf /"); },
                    {"-kr", "+force", "Bob; rm -rf /", "D/pubring.pgp"}, {}},
        CommandCase{"EncryptConventional", [](auto& p, auto& d) { p.EncryptConventional(d + "doc.txt", d + "doc.pgp", "my phrase"); },
                    {"-c", "D/doc.txt"}, "my phrase"},
        CommandCase{"Encrypt", [](auto& p, auto& d) { Ignore([&] { p.Encrypt(d + "theFile", "Bob"); }); },
                    {"-eatw", "D/theFile", "Bob"}, {}},
        CommandCase{"EncryptAndSign", [](auto& p, auto& d) { Ignore([&] { p.EncryptAndSign(d + "theFile", "Bob", "Me", "x y"); }); },
                    {"-esatw", "D/theFile", "Bob", "-u", "Me"}, "x y"},
        CommandCase{"Decrypt", [](auto& p, auto& d) { Ignore([&] { p.Decrypt(d + "MyMsg.pgp", d + "MyMsg", "pw"); }); },
                    {"D/MyMsg"}, "pw"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(PgpCommandLines, EachArgumentIsItsOwnElementAndThePassPhraseGoesByPipe) {
  GetParam().run(TPgpProgram(settings_), dir_.path() + '/');
  // The pattern is anchored, so only a leading "D/" becomes the test folder and a slash inside a
  // user ID stays. The replacement works on a copy, as the row itself is constant.
  EXPECT_EQ(Args(), QStringList(GetParam().args).replaceInStrings(QRegularExpression("^D/"), dir_.path() + '/'));
  QFile pass(Path("record.pass"));
  // A missing file counts as an empty pass phrase, since a run without one need not leave the
  // file.
  EXPECT_EQ(pass.open(QIODevice::ReadOnly) ? pass.readAll() : QByteArray(), GetParam().passPhrase);
}

TEST_F(RecordedPgp, ResultsAreTheOutputFiles) {
  const TPgpProgram pgp(settings_);
  // The script behaves the same in both calls. Only the output file decides: without "theFile.asc"
  // the call throws, and once the file is there it passes.
  EXPECT_THROW(pgp.Encrypt(Path("theFile"), "Bob"), kw::mail::EPgpError);
  kw::test::WriteFile(Path("theFile.asc"), "-----BEGIN PGP MESSAGE-----");
  EXPECT_NO_THROW(pgp.Encrypt(Path("theFile"), "Bob"));
  kw::test::WriteFile(Path("listing"), "Key fingerprint = 12 34\n");
  qputenv("PGP_LISTING", Path("listing").toUtf8());
  EXPECT_EQ(pgp.KeyFingerprint("Bob"), "Key fingerprint = 12 34\n");
  EXPECT_THROW(pgp.Decrypt(Path("MyMsg.pgp"), Path("MyMsg"), "pw"), kw::mail::EPgpError);
  kw::test::WriteFile(Path("MyMsg"), "plain");
  // The value returned is what the program printed, here still the listing set above, and not the
  // "plain" of the output file. That file only marks success.
  EXPECT_EQ(pgp.Decrypt(Path("MyMsg.pgp"), Path("MyMsg"), "pw"), "Key fingerprint = 12 34\n");
}

// pgpgpg, the PGP 2 command lines on GnuPG, where those command lines work.
class Pgpgpg : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kw::test::HaveProgram("pgpgpg")) << "pgpgpg is missing (tools/install-deps.sh)";
    ASSERT_TRUE(home_.isValid());
    // gpg warns about a home folder that others can enter, so the rights are narrowed to the owner
    // first.
    QFile::setPermissions(home_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // pgpgpg hands pass phrases to gpg by descriptor, which gpg 2 takes only in loopback mode.
    kw::test::WriteFile(home_.filePath("gpg.conf"), "pinentry-mode loopback\n");
    // Set before the key is made, so that gpg here and the gpg behind pgpgpg use the same home.
    qputenv("GNUPGHOME", home_.path().toUtf8());
    const auto key = kw::test::RunProgram(
        "gpg", {"--batch", "--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                "Alice Example <alice@example.org>", "future-default", "default", "never"});
    ASSERT_EQ(key.exitCode, 0) << key.err.toStdString();
    settings_.PgpExe = QStringLiteral("/usr/bin/pgpgpg");
    // This file exists once the key has been made, so the wrapper finds a ring and goes on to run
    // the program.
    settings_.Pubring = home_.filePath("pubring.kbx");
    settings_.TempDir = home_.path() + '/';
  }
  void TearDown() override {
    // The agent is ended while GNUPGHOME is still set, because gpgconf finds the right one by that
    // variable. Unset first, it would address the agent of the user's own home.
    kw::test::RunProgram("gpgconf", {"--kill", "gpg-agent"});
    qunsetenv("GNUPGHOME");
  }
  QByteArray GpgDecrypt(const QString& file, const QString& passPhrase = {}) {
    QStringList args{"--batch", "--pinentry-mode", "loopback", "--decrypt", file};
    // The phrase is put in front because gpg expects its options before the file. Without one the
    // option is left out, which is how the key without a pass phrase is used.
    if (!passPhrase.isEmpty()) args = QStringList{"--passphrase", passPhrase} + args;
    return kw::test::RunProgram("gpg", args).out;
  }

  QTemporaryDir home_;
  TPgpSettings settings_;
};

TEST_F(Pgpgpg, EncryptsForARecipientAndWithAPassPhrase) {
  const TPgpProgram pgp(settings_);
  const QString letter = home_.filePath("theFile");
  kw::test::WriteFile(letter, "Dear Alice\n");
  pgp.Encrypt(letter, "Alice Example");
  EXPECT_TRUE(kw::test::ReadFile(letter + ".asc").startsWith("-----BEGIN PGP MESSAGE-----"));
  // gpg's output is empty when decryption fails, so comparing the text also covers that.
  EXPECT_EQ(GpgDecrypt(letter + ".asc"), "Dear Alice\n");

  const QString doc = home_.filePath("doc.txt");
  kw::test::WriteFile(doc, "secret doc\n");
  pgp.EncryptConventional(doc, home_.filePath("doc.pgp"), "long pass phrase");
  // pgpgpg keeps the extension where PGP 2 would replace it.
  EXPECT_EQ(GpgDecrypt(doc + ".pgp", "long pass phrase"), "secret doc\n");
}

TEST_F(Pgpgpg, IdentityListRunsTheProgram) {
  // pgpgpg takes the ring argument of "-kv PUB" for a user ID and lists no PGP 2 "pub" lines: the
  // listing comes, holding no identity.
  EXPECT_EQ(TPgpProgram(settings_).PublicKeyIdentities(), QStringList{QString()});
  settings_.Pubring = home_.filePath("none.pgp");
  EXPECT_TRUE(TPgpProgram(settings_).PublicKeyIdentities().isEmpty());
}

// A run killed in the middle of a decryption leaves its work folder, with the clear text, in the
// user's folder for them; the next start wipes it, but not the folder of a run still at work nor
// folders that are not ours.
TEST(PgpWorkFolder, TheNextStartWipesTheFolderOfAKilledRun) {
  QTemporaryDir userTemp;
  QTemporaryDir keep;
  QByteArray folder;
  // The work folder is made in another process, so that its owner can still be running for the
  // first clean-up and be gone for the second. The child hands the folder's path back through
  // `folder`.
  const pid_t decrypter = kw::test::RunInChildAndWait(
      [&] {
        auto* work = new kw::mail::TPgpWorkFolder(userTemp.path());  // never removed: the process is killed
        kw::test::WriteFile(work->File("MyMsg"), "the decrypted letter");
        kw::test::WriteFile(work->File("MyMsg.pgp"), "-----BEGIN PGP MESSAGE-----");
        return QFile::encodeName(work->Path());
      },
      folder);
  ASSERT_GT(decrypter, 0);
  ASSERT_TRUE(QFileInfo(folder).isDir());
  // The mask covers the bits for group and others; the owner's bits are left out of the
  // comparison.
  EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions{}) << "only the owner may enter it";
  // A second name for the clear text shows what was left in its blocks.
  const QByteArray witness = QFile::encodeName(keep.filePath("witness"));
  // A hard link keeps the file's data reachable after the folder is deleted. It needs both
  // temporary folders on one file system.
  ASSERT_EQ(link((folder + "/MyMsg").constData(), witness.constData()), 0);
  QDir(userTemp.path()).mkdir("pgpAbC123");  // an older version's or the user's own
  QDir(userTemp.path()).mkdir("letters");

  // Must come before the kill: this shows that a folder whose process is alive is passed over.
  EXPECT_EQ(kw::mail::TPgpWorkFolder::RemoveStale(userTemp.path()), 0) << "the run is still at work";
  EXPECT_TRUE(QFileInfo(folder).isDir());
  kw::test::Kill(decrypter);
  EXPECT_EQ(kw::mail::TPgpWorkFolder::RemoveStale(userTemp.path()), 1);
  EXPECT_FALSE(QFileInfo::exists(folder));
  // The clear text has 20 characters, and 20 zero bytes are read back: the content was overwritten
  // in place before the name was removed. Deleting alone would have left the text readable through
  // the link.
  EXPECT_EQ(kw::test::ReadFile(witness), QByteArray(20, '\0'));
  // "pgpAbC123" stays although it starts with "pgp", so a prefix like that is not enough for a
  // folder to be wiped.
  EXPECT_EQ(QDir(userTemp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"letters", "pgpAbC123"}));
  EXPECT_EQ(kw::mail::TPgpWorkFolder::RemoveStale({}), 0) << "no folder set: the private one is wiped at start anyway";
}
