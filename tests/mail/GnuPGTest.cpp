// The PGP operations on GnuPG: the listings in PGP's layout, keys exported, imported and removed,
// encryption read back by gpg, decryption with its signature report; no pass phrase in any argument
// list and no file left in the work folders.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "mail/GpgListing.h"
#include "mail/PgpProgram.h"
#include "platform/files/TempFiles.h"
#include "tests/mail/GnuPG.h"
#include "tests/support/TestSupport.h"

namespace kw::mail::test {
namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;
using testing::HasSubstr;

class GnuPGTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    settings_ = gpg_.Settings(temp_.path());
  }
  void TearDown() override {
    EXPECT_TRUE(gpg_.ArgvFreeOf()) << "a pass phrase was on a command line";
    // The work folders and everything in them are gone.
    // (GnuPG keeps a backup of each keyring it changes.)
    QStringList left = QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.removeIf([](const QString& name) { return name.endsWith('~'); });
    EXPECT_EQ(left.join(' ').toStdString(), expectedFiles_.join(' ').toStdString());
  }
  QString Path(const QString& name) {
    expectedFiles_.append(name);
    expectedFiles_.sort();
    return temp_.filePath(name);
  }
  // A copy of the shared keyring that a test may change.
  void OwnRing() {
    settings_.Pubring = Path(QStringLiteral("pubring.kbx"));
    QFile::copy(gpg_.Pubring, settings_.Pubring);
  }
  QString Fingerprint(const QString& id) const {
    const QByteArray colons = gpg_.Gpg({QStringLiteral("--with-colons"), QStringLiteral("--fingerprint"), id});
    return QRegularExpression(QStringLiteral("^fpr:+([0-9A-F]{40}):"), QRegularExpression::MultilineOption)
        .match(QString::fromLatin1(colons))
        .captured(1);
  }

  // The key's own creation day (UTC): the shared ring may have been made the day before.
  QString CreationDate(const QString& id) const {
    const QByteArray colons = gpg_.Gpg({QStringLiteral("--with-colons"), QStringLiteral("--list-keys"), id});
    const QString seconds = QRegularExpression(QStringLiteral("^pub:[^:]*:[^:]*:[^:]*:[^:]*:([0-9]+):"),
                                               QRegularExpression::MultilineOption)
                                .match(QString::fromLatin1(colons))
                                .captured(1);
    return QDateTime::fromSecsSinceEpoch(seconds.toLongLong(), Qt::UTC).toString(QStringLiteral("yyyy/MM/dd"));
  }

  const GnuPGHome& gpg_ = SharedGnuPG();
  QTemporaryDir temp_;
  TPgpSettings settings_;
  QStringList expectedFiles_;
};

TEST_F(GnuPGTest, ListingsHaveThePgpLayout) {
  const TPgpProgram pgp(settings_);
  const QString keys = pgp.ListKeys(TKeyRing::Public, false);
  const QStringList lines = keys.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5) << keys.toStdString();
  EXPECT_EQ(lines[0], "Key ring: '" + settings_.Pubring + "'");
  EXPECT_EQ(lines[1], QStringLiteral("Type bits/keyID    Date       User ID"));
  EXPECT_EQ(lines[2], QStringLiteral("pub   255/%1 %2 ").arg(Fingerprint(kAnnId).right(8), CreationDate(kAnnId)) + kAnnId);
  EXPECT_EQ(lines[3].mid(30), kBobId);
  EXPECT_EQ(lines[4], QStringLiteral("2 matching keys found."));
  EXPECT_EQ(IdentitiesFromListing(keys), (QStringList{QString(), kAnnId, kBobId}));
  EXPECT_EQ(pgp.PublicKeyIdentities(), (QStringList{QString(), kAnnId, kBobId}));

  const QStringList signatures = pgp.ListKeys(TKeyRing::Public, true).split(QStringLiteral("\r\n"));
  // Each key's user ID carries its self-signature.
  EXPECT_EQ(signatures.filter(QRegularExpression(QStringLiteral("^sig {7}[0-9A-F]{8} {12}\\S"))).size(), 2);
  EXPECT_EQ(signatures[3].toStdString(),
            (QStringLiteral("sig       %1            ").arg(Fingerprint(kAnnId).right(8)) + kAnnId).toStdString());

  const QStringList secret = pgp.ListKeys(TKeyRing::Secret, true).split(QStringLiteral("\r\n"));
  EXPECT_EQ(secret.filter(QRegularExpression(QStringLiteral("^sec "))).size(), 2);
  EXPECT_EQ(secret[0], "Key ring: '" + settings_.Secring + "'");

  const QString fingerprint = pgp.KeyFingerprint(QStringLiteral("<bob@example.org>"));
  QString expected = Fingerprint(kBobId);
  for (int i = 36; i > 0; i -= 4) expected.insert(i, i == 20 ? QStringLiteral("  ") : QStringLiteral(" "));
  EXPECT_THAT(fingerprint.toStdString(),
              HasSubstr(kBobId.toStdString() + "\r\n          Key fingerprint = " + expected.toStdString() + "\r\n"));
  EXPECT_THAT(fingerprint.toStdString(), HasSubstr("1 matching key found."));
  EXPECT_THROW(pgp.KeyFingerprint(QStringLiteral("nobody@nowhere")), EPgpError);
}

TEST_F(GnuPGTest, KeysAreExportedRemovedAndAddedAgain) {
  OwnRing();
  const TPgpProgram pgp(settings_);
  const QString keyFile = Path(QStringLiteral("bob.asc"));
  ASSERT_TRUE(pgp.ExtractKey(kBobId, keyFile, TKeyRing::Public));
  EXPECT_TRUE(ReadFile(keyFile).startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));
  EXPECT_FALSE(pgp.ExtractKey(QStringLiteral("Nobody"), Path(QStringLiteral("none.asc")), TKeyRing::Public));
  EXPECT_FALSE(QFile::exists(temp_.filePath(QStringLiteral("none.asc"))));
  expectedFiles_.removeOne(QStringLiteral("none.asc"));

  pgp.AddKey(gpg_.CarolKey);
  EXPECT_EQ(pgp.PublicKeyIdentities(), (QStringList{QString(), kAnnId, kBobId, kCarolId}));
  pgp.RemoveKey(kCarolId);
  EXPECT_EQ(pgp.PublicKeyIdentities(), (QStringList{QString(), kAnnId, kBobId}));
  // Bob's key has its secret key here: GnuPG refuses, and says why.
  try {
    pgp.RemoveKey(kBobId);
    ADD_FAILURE() << "removing a key with a secret key succeeded";
  } catch (const EPgpError& error) {
    EXPECT_EQ(error.Message().toStdString(), "there is a secret key for public key \"" + Fingerprint(kBobId).toStdString() +
                                                 "!\"!\r\nuse option \"--delete-secret-keys\" to delete it first.");
  }
  // The exported key goes into a ring that lacks it.
  const QString other = Path(QStringLiteral("other.kbx"));
  TPgpSettings otherSettings = settings_;
  otherSettings.Pubring = other;
  TPgpProgram(otherSettings).AddKey(keyFile);
  EXPECT_EQ(TPgpProgram(otherSettings).PublicKeyIdentities(), (QStringList{QString(), kBobId}));
  WriteFile(Path(QStringLiteral("junk.asc")), "no key here\n");
  EXPECT_THROW(pgp.AddKey(temp_.filePath(QStringLiteral("junk.asc"))), EPgpError);
}

TEST_F(GnuPGTest, EncryptsAndSignsForGpg) {
  const TPgpProgram pgp(settings_);
  const QString letter = Path(QStringLiteral("theFile"));
  WriteFile(letter, "Dear Bob,\r\nthe plans follow.\r\n");
  pgp.EncryptAndSign(letter, kBobId, kAnnId, kAnnPassPhrase);
  const QString armored = Path(QStringLiteral("theFile.asc"));
  EXPECT_TRUE(ReadFile(armored).startsWith("-----BEGIN PGP MESSAGE-----"));
  int code = -1;
  const QByteArray read = gpg_.Gpg({QStringLiteral("--passphrase"), kBobPassPhrase, QStringLiteral("--status-fd"),
                                    QStringLiteral("2"), QStringLiteral("--decrypt"), armored},
                                   {}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(read.startsWith("Dear Bob,\nthe plans follow.\n")) << read.toStdString();
  EXPECT_THAT(read.toStdString(), HasSubstr("[GNUPG:] GOODSIG"));

  // A wrong pass phrase, an unknown recipient: no output, and GnuPG's reason.
  QFile::remove(armored);
  EXPECT_THROW(pgp.EncryptAndSign(letter, kBobId, kAnnId, QStringLiteral("wrong")), EPgpError);
  EXPECT_FALSE(QFile::exists(armored));
  try {
    pgp.Encrypt(letter, kCarolId);
    ADD_FAILURE() << "encrypted for nobody";
  } catch (const EPgpError& error) {
    EXPECT_THAT(error.Message().toStdString(), HasSubstr(kCarolId.toStdString()));
  }
  // Signing needs the own user ID naming one key: without it, or with a part of two keys' user IDs,
  // nothing is made, rather than a mail signed by whichever key comes first or not signed at all.
  EXPECT_THROW(pgp.EncryptAndSign(letter, kBobId, QString(), kAnnPassPhrase), EPgpError);
  EXPECT_THROW(pgp.EncryptAndSign(letter, kBobId, QStringLiteral("example.org"), kAnnPassPhrase), EPgpError);
  EXPECT_FALSE(QFile::exists(armored));
  expectedFiles_.removeOne(QStringLiteral("theFile.asc"));
  EXPECT_TRUE(gpg_.ArgvFreeOf(QStringLiteral("wrong")));
}

TEST_F(GnuPGTest, DecryptsWithTheSignatureReport) {
  const QString cipher = Path(QStringLiteral("MyMsg.pgp"));
  WriteFile(cipher, gpg_.Gpg({QStringLiteral("--passphrase"), kBobPassPhrase, QStringLiteral("--local-user"), kBobId,
                              QStringLiteral("--recipient"), kAnnId, QStringLiteral("--trust-model"),
                              QStringLiteral("always"), QStringLiteral("--armor"), QStringLiteral("--sign"),
                              QStringLiteral("--encrypt")},
                             "Meet at noon.\n"));
  const TPgpProgram pgp(settings_);
  const QString plain = temp_.filePath(QStringLiteral("MyMsg"));
  const QStringList report = pgp.Decrypt(cipher, plain, kAnnPassPhrase).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  expectedFiles_.append(QStringLiteral("MyMsg"));
  expectedFiles_.sort();
  EXPECT_EQ(ReadFile(plain), "Meet at noon.\n");
  ASSERT_EQ(report.size(), 2);
  EXPECT_EQ(report[0], "Good signature from user \"" + kBobId + "\".");
  EXPECT_THAT(report[1].toStdString(), testing::MatchesRegex("Signature made [0-9/]+ [0-9:]+ GMT using key ID [0-9A-F]{8}"));

  // A wrong pass phrase: no plain text is left.
  EXPECT_THROW(pgp.Decrypt(cipher, plain, QStringLiteral("not it")), EPgpError);
  EXPECT_FALSE(QFile::exists(plain));
  expectedFiles_.removeOne(QStringLiteral("MyMsg"));
  EXPECT_TRUE(gpg_.ArgvFreeOf(QStringLiteral("not it")));
}

// A user ID inside another one, and two keys of one user ID: every key is named exactly, and an ID
// that names several keys is refused: they are the user's to choose from, by fingerprint.
TEST_F(GnuPGTest, EveryKeyIsNamedExactly) {
  OwnRing();
  const TPgpProgram pgp(settings_);
  OtherKeys keys;
  const QString dan = QStringLiteral("Dan <dan@example.org>");
  const QString jordanHome = keys.Add(pgp, QStringLiteral("Jordan <dan@example.org>"));
  const QString danHome = keys.Add(pgp, dan);
  const QString letter = Path(QStringLiteral("theFile"));
  const QString armored = Path(QStringLiteral("theFile.asc"));
  WriteFile(letter, "For Dan only\n");
  pgp.Encrypt(letter, dan);
  EXPECT_TRUE(keys.Opens(danHome, armored));
  EXPECT_FALSE(keys.Opens(jordanHome, armored));
  // An address names both keys: the user chooses.
  EXPECT_EQ(pgp.EncryptionKeys(QStringLiteral("<dan@example.org>")).size(), 2);
  EXPECT_THROW(pgp.Encrypt(letter, QStringLiteral("<dan@example.org>")), EPgpError);

  // A second key of the very user ID (renewed, or made by anyone who mails it): neither is taken.
  const QString renewedHome = keys.Add(pgp, dan);
  const QList<TGpgKey> candidates = pgp.EncryptionKeys(dan);
  ASSERT_EQ(candidates.size(), 2);
  EXPECT_EQ(candidates[0].Fingerprint, keys.Fingerprint(danHome));
  EXPECT_EQ(candidates[1].Fingerprint, keys.Fingerprint(renewedHome));
  QFile::remove(armored);
  try {
    pgp.Encrypt(letter, dan);
    ADD_FAILURE() << "encrypted for one of two keys";
  } catch (const EPgpError& error) {
    EXPECT_THAT(error.Message().toStdString(), HasSubstr("names 2 keys"));
  }
  EXPECT_FALSE(QFile::exists(armored));
  // The key chosen, by its fingerprint: that key alone, the older one as well as the newer.
  pgp.Encrypt(letter, QStringLiteral("0x") + candidates[0].Fingerprint);
  EXPECT_TRUE(keys.Opens(danHome, armored));
  EXPECT_FALSE(keys.Opens(renewedHome, armored));
  // The key of the line picked, by its key ID: that key alone.
  const QString danId = keys.ShortId(danHome);
  const QStringList fingerprint = pgp.KeyFingerprint(danId).split(QStringLiteral("\r\n"));
  EXPECT_EQ(fingerprint.first(), "Key ring: '" + settings_.Pubring + "'");
  EXPECT_TRUE(fingerprint.contains(QStringLiteral("1 matching key found.")));
  const QString keyFile = Path(QStringLiteral("dan.asc"));
  ASSERT_TRUE(pgp.ExtractKey(danId, keyFile, TKeyRing::Public));
  TPgpSettings fresh = settings_;
  fresh.Pubring = Path(QStringLiteral("fresh.kbx"));
  TPgpProgram(fresh).AddKey(keyFile);
  const QString listed = TPgpProgram(fresh).ListKeys(TKeyRing::Public, false);
  EXPECT_THAT(listed.toStdString(), HasSubstr("1 matching key found."));
  EXPECT_THAT(listed.toStdString(), HasSubstr(danId.mid(2).toStdString()));
  pgp.RemoveKey(keys.ShortId(renewedHome));
  pgp.Encrypt(letter, dan);
  EXPECT_TRUE(keys.Opens(danHome, armored));
}

// Keys that cannot encrypt are no candidates: sign-only, expired, revoked, or whose encryption
// subkey expired. A contact with one usable key among them just works; with none, nothing is made.
TEST_F(GnuPGTest, OnlyKeysThatCanEncryptAreCandidates) {
  OwnRing();
  const TPgpProgram pgp(settings_);
  OtherKeys keys;
  const QString alice = QStringLiteral("Alice <alice@example.org>");
  const QString letter = Path(QStringLiteral("theFile"));
  const QString armored = Path(QStringLiteral("theFile.asc"));
  WriteFile(letter, "Dear Alice\n");
  const QString past = QStringLiteral("20200101T000000");
  keys.Add(pgp, alice, {QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never")});
  keys.Add(pgp, alice, {QStringLiteral("future-default"), QStringLiteral("default"), QStringLiteral("1y")}, past);
  const QString subkeyExpired =
      keys.Add(pgp, alice, {QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never")},
               QStringLiteral("20190101T000000"));
  keys.AddExpiringEncryptionKey(pgp, subkeyExpired, past);
  keys.Revoke(pgp, keys.Add(pgp, alice));
  try {
    pgp.EncryptionKeys(alice);
    ADD_FAILURE() << "a key that cannot encrypt is a candidate";
  } catch (const EPgpError& error) {
    EXPECT_EQ(error.Message(), "No key that can encrypt in the public key ring has the user ID \"" + alice + "\"");
  }
  EXPECT_THROW(pgp.Encrypt(letter, alice), EPgpError);
  EXPECT_FALSE(QFile::exists(armored));
  // The newest key cannot encrypt; the one that can is used.
  const QString usable = keys.Add(pgp, alice, {QStringLiteral("future-default"), QStringLiteral("default"), QStringLiteral("never")},
                                  QStringLiteral("20210101T000000"));
  keys.Add(pgp, alice, {QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never")});
  const QList<TGpgKey> candidates = pgp.EncryptionKeys(alice);
  ASSERT_EQ(candidates.size(), 1);
  EXPECT_EQ(candidates[0].Fingerprint, keys.Fingerprint(usable));
  pgp.Encrypt(letter, alice);
  EXPECT_TRUE(keys.Opens(usable, armored));
}

// A contact keeps a user ID cut to 48 characters: two people whose user IDs share those are two
// candidates, shown whole, never one renewed key.
TEST_F(GnuPGTest, UserIdsSharingTheirFirst48CharactersAreTwoCandidates) {
  OwnRing();
  const TPgpProgram pgp(settings_);
  OtherKeys keys;
  const QString alexandra = QStringLiteral("Alexandra Konstantinopoulou-Papadimitriou (Work) <alexandra@example.org>");
  const QString mallory = QStringLiteral("Alexandra Konstantinopoulou-Papadimitriou (Work) <mallory@evil.example>");
  keys.Add(pgp, alexandra);
  const QString cut = IdentitiesFromListing(pgp.ListKeys(TKeyRing::Public, false)).filter(QStringLiteral("Alexandra")).value(0);
  ASSERT_EQ(cut.size(), 48);
  EXPECT_EQ(pgp.EncryptionKeys(cut).size(), 1);
  keys.Add(pgp, mallory);
  const QList<TGpgKey> candidates = pgp.EncryptionKeys(cut);
  ASSERT_EQ(candidates.size(), 2);
  EXPECT_EQ(candidates[0].UserIds, QStringList{alexandra});
  EXPECT_EQ(candidates[1].UserIds, QStringList{mallory});
  const QString letter = Path(QStringLiteral("theFile"));
  WriteFile(letter, "Dear Alexandra\n");
  EXPECT_THROW(pgp.Encrypt(letter, cut), EPgpError);
  EXPECT_FALSE(QFile::exists(letter + QStringLiteral(".asc")));
}

// The own ID from Setup names the secret key as GnuPG would: any part of a user ID, without case,
// as long as it names one key; another person's key stays named exactly.
TEST_F(GnuPGTest, TheOwnIdNamesTheSecretKeyAsTyped) {
  OwnRing();
  const TPgpProgram pgp(settings_);
  const QString letter = Path(QStringLiteral("theFile"));
  WriteFile(letter, "Dear Bob,\r\n");
  for (const QString& own : {QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QStringLiteral("ann smith"), kAnnId}) {
    SCOPED_TRACE(own.toStdString());
    pgp.EncryptAndSign(letter, kBobId, own, kAnnPassPhrase);
    QFile::remove(letter + QStringLiteral(".asc"));
    const QString key = Path(QStringLiteral("myKey.asc"));
    EXPECT_TRUE(pgp.ExtractKey(own, key, TKeyRing::Public, TIdRule::Own));
    EXPECT_EQ(ReadFile(key), gpg_.Gpg({QStringLiteral("--armor"), QStringLiteral("--export"), Fingerprint(kAnnId)}));
    QFile::remove(key);
    expectedFiles_.removeOne(QStringLiteral("myKey.asc"));
  }
  // A part that fits two secret keys asks for a key ID.
  try {
    pgp.EncryptAndSign(letter, kBobId, QStringLiteral("example.org"), kAnnPassPhrase);
    ADD_FAILURE() << "signed with one of two keys";
  } catch (const EPgpError& error) {
    EXPECT_THAT(error.Message().toStdString(), HasSubstr("names 2 keys"));
    EXPECT_FALSE(error.PassPhraseMayBeWrong());
  }
  // A recipient is not named by a part.
  EXPECT_THROW(pgp.Encrypt(letter, QStringLiteral("bob@example.org")), EPgpError);
  EXPECT_FALSE(QFile::exists(letter + QStringLiteral(".asc")));
}

// A key made elsewhere whose user ID is just what Setup holds as the own ID (the address alone)
// is never inserted as the user's own key: the own key is one the secret ring holds.
TEST_F(GnuPGTest, AMailedKeyWithTheOwnIdAsItsUserIdIsNeverTheOwnKey) {
  OwnRing();
  const TPgpProgram pgp(settings_);
  OtherKeys keys;
  keys.Add(pgp, QStringLiteral("ann@example.org"));
  const QString key = Path(QStringLiteral("myKey.asc"));
  ASSERT_TRUE(pgp.ExtractKey(QStringLiteral("ann@example.org"), key, TKeyRing::Public, TIdRule::Own));
  EXPECT_EQ(ReadFile(key), gpg_.Gpg({QStringLiteral("--armor"), QStringLiteral("--export"), Fingerprint(kAnnId)}));
}

// A listing line shows 48 characters of a user ID, one fewer when the 48th would split a letter:
// that line still names its key.
TEST_F(GnuPGTest, AListedIdentityCutBeforeASplitLetterNamesItsKey) {
  OwnRing();
  const TPgpProgram pgp(settings_);
  OtherKeys keys;
  const QString userId = QString(47, QLatin1Char('e')) + QStringLiteral("\U0001F600 <emoji@example.org>");
  const QString home = keys.Add(pgp, userId);
  const QStringList listed = IdentitiesFromListing(pgp.ListKeys(TKeyRing::Public, false));
  ASSERT_TRUE(listed.contains(QString(47, QLatin1Char('e'))));
  const QString letter = Path(QStringLiteral("theFile"));
  const QString armored = Path(QStringLiteral("theFile.asc"));
  WriteFile(letter, "Hi\n");
  pgp.Encrypt(letter, QString(47, QLatin1Char('e')));
  EXPECT_TRUE(keys.Opens(home, armored));
}

// An agent that caches pass phrases, as GnuPG's does by default, for the length of one test.
class CachingAgent {
 public:
  explicit CachingAgent(const GnuPGHome& gpg) : conf_(gpg.Home + QStringLiteral("/gpg-agent.conf")), home_(gpg.Home) {
    saved_ = ReadFile(conf_);
    Use("default-cache-ttl 600\nmax-cache-ttl 600\n");
  }
  ~CachingAgent() { Use(saved_); }

 private:
  void Use(const QByteArray& conf) {
    WriteFile(conf_, conf);
    const auto reloaded = kw::test::RunProgram(QStringLiteral("gpgconf"), {QStringLiteral("--homedir"), home_,
                                                                           QStringLiteral("--reload"), QStringLiteral("gpg-agent")});
    EXPECT_EQ(reloaded.exitCode, 0) << reloaded.err.toStdString();
  }
  QString conf_, home_;
  QByteArray saved_;
};

// Unless the user asked to remember it, a pass phrase the agent cached never stands in for the
// one typed: a wrong one is refused right after the right one.
TEST_F(GnuPGTest, ACachedPassPhraseNeverStandsInForTheOneTyped) {
  const CachingAgent agent(gpg_);
  settings_.KeepPassPhrase = false;
  const TPgpProgram pgp(settings_);
  const QString cipher = Path(QStringLiteral("MyMsg.pgp"));
  WriteFile(cipher, gpg_.Gpg({QStringLiteral("--recipient"), kAnnId, QStringLiteral("--trust-model"),
                              QStringLiteral("always"), QStringLiteral("--armor"), QStringLiteral("--encrypt")},
                             "Meet at noon.\n"));
  const QString plain = temp_.filePath(QStringLiteral("MyMsg"));
  pgp.Decrypt(cipher, plain, kAnnPassPhrase);
  EXPECT_EQ(ReadFile(plain), "Meet at noon.\n");
  QFile::remove(plain);
  try {
    pgp.Decrypt(cipher, plain, QStringLiteral("wrong"));
    ADD_FAILURE() << "decrypted with a wrong pass phrase";
  } catch (const EPgpError& error) {
    EXPECT_TRUE(error.PassPhraseMayBeWrong());
  }
  EXPECT_FALSE(QFile::exists(plain));

  const QString letter = Path(QStringLiteral("theFile"));
  WriteFile(letter, "Dear Bob,\r\n");
  pgp.EncryptAndSign(letter, kBobId, kAnnId, kAnnPassPhrase);
  QFile::remove(letter + QStringLiteral(".asc"));
  try {
    pgp.EncryptAndSign(letter, kBobId, kAnnId, QStringLiteral("wrong"));
    ADD_FAILURE() << "signed with a wrong pass phrase";
  } catch (const EPgpError& error) {
    EXPECT_TRUE(error.PassPhraseMayBeWrong());
  }
  EXPECT_FALSE(QFile::exists(letter + QStringLiteral(".asc")));
  EXPECT_TRUE(gpg_.ArgvFreeOf(QStringLiteral("wrong")));
}

TEST_F(GnuPGTest, ConventionalEncryptionTakesThePassPhraseByPipe) {
  const TPgpProgram pgp(settings_);
  const QString doc = Path(QStringLiteral("report.txt"));
  WriteFile(doc, "quarterly figures\n");
  const QString output = Path(QStringLiteral("report.pgp"));
  WriteFile(output, "an older copy");
  const QString phrase = QStringLiteral("conventional \"phrase\" $(x)");
  pgp.EncryptConventional(doc, output, phrase);
  EXPECT_EQ(gpg_.Gpg({QStringLiteral("--passphrase"), phrase, QStringLiteral("--decrypt"), output}),
            "quarterly figures\n");
  EXPECT_TRUE(gpg_.ArgvFreeOf(phrase));
}

// A file read from a named pipe that a thread of the test writes: as slowly as the test likes.
class PipedFile {
 public:
  explicit PipedFile(const QString& path) : path_(QFile::encodeName(path)) {
    EXPECT_EQ(::mkfifo(path_.constData(), 0600), 0);
  }
  // Writes into the pipe once the program opens it: `next` gives each block to write (empty: the
  // end of the file).
  void Feed(std::function<QByteArray()> next) {
    feeder_ = std::thread([this, next = std::move(next)] {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);  // a reader that went makes write fail, no more
      const int fd = ::open(path_.constData(), O_WRONLY);
      if (fd < 0) return;
      for (QByteArray block = next(); !block.isEmpty(); block = next())
        if (::write(fd, block.constData(), block.size()) != block.size()) break;
      ::close(fd);
    });
  }
  // Lets a feeder still waiting for a reader go, and waits for it.
  ~PipedFile() {
    const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    if (feeder_.joinable()) feeder_.join();
  }

 private:
  QByteArray path_;
  std::thread feeder_;
};

// A hidden run is stopped only after doing nothing for the limit (lowered here, yet far above any
// pause a loaded machine makes): one fed a block every tenth of a second for more than twice the
// limit runs on, and its output replaces the older one only once whole.
TEST_F(GnuPGTest, ConventionalEncryptionAtWorkOutlastsTheLimitAndReplacesOnlyWhenWhole) {
  settings_.TimeLimitMs = 3000;
  const TPgpProgram pgp(settings_);
  const QString output = Path(QStringLiteral("video.pgp"));
  WriteFile(output, "the older copy");
  QByteArray block(1 << 16, Qt::Uninitialized);  // random: the packer packs nothing
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
  QCryptographicHash fedHash(QCryptographicHash::Sha256);
  // The pauses between blocks make the run last at least this long, however fast the machine.
  constexpr int kBlocks = 70;
  constexpr auto kPause = std::chrono::milliseconds(100);
  static_assert(kBlocks * kPause.count() > 2 * 3000);
  bool olderKept = true;
  {
    PipedFile video(temp_.filePath(QStringLiteral("video")));  // a pipe: no entry of the folder listing
    video.Feed([&, fed = 0]() mutable -> QByteArray {
      if (fed++ == kBlocks) return {};
      if (fed > 1) std::this_thread::sleep_for(kPause);
      olderKept = olderKept && ReadFile(output) == "the older copy";
      fedHash.addData(block);
      return block;
    });
    pgp.EncryptConventional(temp_.filePath(QStringLiteral("video")), output, QStringLiteral("film"));
  }
  EXPECT_TRUE(olderKept) << "the output was replaced before it was whole";
  QProcess decrypt;
  decrypt.start(QStringLiteral("/usr/bin/gpg"), {QStringLiteral("--homedir"), gpg_.Home, QStringLiteral("--batch"),
                                        QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
                                        QStringLiteral("--passphrase"), QStringLiteral("film"), QStringLiteral("--decrypt"), output});
  QCryptographicHash decryptedHash(QCryptographicHash::Sha256);
  while (decrypt.waitForReadyRead(-1) || decrypt.bytesAvailable() > 0) decryptedHash.addData(decrypt.readAll());
  decrypt.waitForFinished(-1);
  EXPECT_EQ(decrypt.exitCode(), 0);
  EXPECT_EQ(decryptedHash.result().toHex(), fedHash.result().toHex());
}

// A run that does nothing for the limit is stopped, and the older output stays as it was.
TEST_F(GnuPGTest, ConventionalEncryptionThatStandsStillIsStoppedAndKeepsTheOlderOutput) {
  settings_.TimeLimitMs = 300;
  const TPgpProgram pgp(settings_);
  const QString output = Path(QStringLiteral("video.pgp"));
  WriteFile(output, "the older copy");
  std::promise<void> stopped;
  std::shared_future<void> stoppedEvent = stopped.get_future().share();
  PipedFile video(temp_.filePath(QStringLiteral("video")));  // a pipe: no entry of the folder listing
  video.Feed([stoppedEvent, first = true]() mutable -> QByteArray {
    if (!first) return {};
    first = false;
    stoppedEvent.wait();  // writes nothing until the run has ended
    return {};
  });
  try {
    pgp.EncryptConventional(temp_.filePath(QStringLiteral("video")), output, QStringLiteral("film"));
    ADD_FAILURE() << "a run that did nothing was not stopped";
  } catch (const EPgpError& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("The PGP program did nothing for 0.3 seconds and was stopped"));
  }
  stopped.set_value();
  EXPECT_EQ(ReadFile(output), "the older copy");
}

TEST_F(GnuPGTest, KeyGenerationRunsInATerminal) {
  QTemporaryDir folder;
  const QString terminalRecord = folder.filePath(QStringLiteral("terminal"));
  qputenv("KW_TERMINAL", kw::test::SourcePath(QStringLiteral("tests/peers/terminal_record.sh")).toUtf8());
  qputenv("TERMINAL_RECORD", terminalRecord.toUtf8());
  QFile::resize(gpg_.Record, 0);
  TPgpProgram(settings_).GenerateKey();
  qunsetenv("KW_TERMINAL");
  qunsetenv("TERMINAL_RECORD");
  EXPECT_EQ(ReadFile(terminalRecord), "ran\n");
  const QStringList argv = QString::fromUtf8(ReadFile(gpg_.Record)).split('\n');
  EXPECT_TRUE(argv.contains(QStringLiteral("--full-generate-key")));
  EXPECT_FALSE(argv.contains(QStringLiteral("--batch")));
  EXPECT_EQ(argv.mid(0, 6), (QStringList{QStringLiteral("--homedir"), gpg_.Home, QStringLiteral("--no-default-keyring"),
                                         QStringLiteral("--keyring"), settings_.Pubring, QStringLiteral("--status-file")}));
}

struct ReportCase {
  const char* name;
  QByteArray status;
  QString report;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class SignatureReport : public testing::TestWithParam<ReportCase> {};

INSTANTIATE_TEST_SUITE_P(
    Rows, SignatureReport,
    testing::Values(
        ReportCase{"NoSignature", "[GNUPG:] DECRYPTION_OKAY\n[GNUPG:] PLAINTEXT 62 0 \n", QString()},
        ReportCase{"Good",
                   "[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 1122334455667788 Bob %25 Jones <b@x>\n"
                   "[GNUPG:] VALIDSIG AAAA1111 2026-12-14 1797249600 0 4 0 22 10 00 AAAA1111\n",
                   "Good signature from user \"Bob % Jones <b@x>\".\r\n"
                   "Signature made 2026/12/14 12:00 GMT using key ID AAAA1111\r\n"},
        ReportCase{"Bad", "[GNUPG:] BADSIG 1122334455667788 Bob\n",
                   "Signature from user \"Bob\" is BAD: the message was changed after it was signed.\r\n"},
        ReportCase{"UnknownKey", "[GNUPG:] ERRSIG 1122334455667788 22 10 00 1797249600 9 -\n[GNUPG:] NO_PUBKEY x\n",
                   "Signature made 2026/12/14 12:00 GMT using key ID 55667788: the key is not in the public key "
                   "ring, the signature was not checked.\r\n"},
        ReportCase{"ExpiredKey", "[GNUPG:] EXPKEYSIG 1122334455667788 Bob\n",
                   "Good signature from user \"Bob\" (the key has expired).\r\n"},
        ReportCase{"ShortLines", "[GNUPG:] GOODSIG\n[GNUPG:] VALIDSIG\n[GNUPG:] ERRSIG\n[GNUPG:]\n",
                   "Good signature from user \"\".\r\nSignature made            GMT using key ID \r\n"
                   "Signature made            GMT using key ID : the signature could not be checked.\r\n"}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST_P(SignatureReport, Rows) { EXPECT_EQ(PgpReportFromStatus(GetParam().status), GetParam().report); }

TEST(GpgListing, MalformedRecordsGiveWhatTheirFieldsAllow) {
  const QString listing = PgpListingFromColons(
      "pub\nuid:u::::::::Esc\\x3aaped \\xzz\nsig\nsub:u:255\nuid:::::::::after subkey\n:\n\n", TGpgListingKind::Signatures,
      QStringLiteral("ring"));
  EXPECT_EQ(listing.toStdString(), std::string("Key ring: 'ring'\r\nType bits/keyID    Date       User ID\r\n"
                                    "pub      /            Esc:aped \\xzz\r\nsig                           \r\n"
                                    "1 matching key found.\r\n"));
}

}  // namespace
}  // namespace kw::mail::test

namespace kw::mail::test {
namespace {

TEST(PgpWorkFolder, IsPrivateAndWipedWithEverythingInIt) {
  QTemporaryDir parent;
  QString path, file;
  {
    const TPgpWorkFolder work(parent.path());
    path = work.Path();
    EXPECT_EQ(QFileInfo(path).path(), parent.path());
    EXPECT_EQ(QFile::permissions(path) & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    file = work.File(QStringLiteral("theFile"));
    WriteFile(file, "the plain text");
  }
  EXPECT_FALSE(QFileInfo::exists(path));
  // Without a folder of its own the process's private one holds it.
  EXPECT_TRUE(TPgpWorkFolder(parent.filePath(QStringLiteral("missing"))).Path().startsWith(
      kw::files::PrivateTempFolder()));
  // A wiped file is gone; a missing one is no error.
  WriteFile(file = parent.filePath(QStringLiteral("ten")), "0123456789");
  WipeFile(file);
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_NO_THROW(WipeFile(file));
}

}  // namespace
}  // namespace kw::mail::test
