/*
 * Gives the mail tests working GnuPG homes with known keys. A key folder is made once under a file
 * lock, and SharedGnuPG copies it into a temporary folder on first use; a gtest environment holds
 * that copy and stops its agent at the end. OtherKeys makes further keys, each in a home of its
 * own, and exports their public part for a program under test to add. The helpers' own gpg runs go
 * through RunGpg, which bypasses the recording program, so Record shows only runs made through the
 * program named in Settings.
 */
#include "tests/mail/GnuPG.h"

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace kw::mail::test {
namespace {

// With caching on, a phrase given in one run could let a later run succeed with a wrong phrase or
// none.
constexpr char kAgentConf[] = "default-cache-ttl 0\nmax-cache-ttl 0\n";

// gpg on `home` in batch mode; its output and error output.
kw::test::ProgramResult RunGpg(const QString& home, const QStringList& args, const QByteArray& input = {}) {
  // The absolute path keeps the recording gpg out of these runs. Loopback lets gpg take the phrase
  // from its arguments or input instead of opening a pinentry window.
  return kw::test::RunProgram(QStringLiteral("/usr/bin/gpg"),
                              QStringList{QStringLiteral("--homedir"), home, QStringLiteral("--batch"),
                                          QStringLiteral("--pinentry-mode"), QStringLiteral("loopback")} +
                                  args,
                              input);
}

void MakePrivateFolder(const QString& path) {
  QDir().mkpath(path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Makes the keys into `home`: Ann's and Bob's in the ring, Carol's exported to carol.asc only.
void MakeKeys(const QString& home) {
  MakePrivateFolder(home);
  kw::test::WriteFile(home + QStringLiteral("/gpg-agent.conf"), kAgentConf);
  // Carol's empty phrase leaves her secret key unprotected; it is deleted below.
  for (const auto& [id, phrase] : {std::pair{kAnnId, kAnnPassPhrase}, std::pair{kBobId, kBobPassPhrase},
                                   std::pair{kCarolId, QString()}}) {
    const auto made = RunGpg(home, {QStringLiteral("--passphrase"), phrase, QStringLiteral("--quick-gen-key"), id,
                                    QStringLiteral("future-default"), QStringLiteral("default"), QStringLiteral("never")});
    if (made.exitCode != 0) ADD_FAILURE() << "gpg could not make a key: " << made.err.toStdString();
  }
  // The export has to come before the deletion, after which the ring no longer holds Carol.
  kw::test::WriteFile(home + QStringLiteral("/carol.asc"),
                      RunGpg(home, {QStringLiteral("--armor"), QStringLiteral("--export"), kCarolId}).out);
  // The first fpr record belongs to the primary key, later ones to subkeys; index 9 is the
  // fingerprint. In batch mode gpg deletes a secret key only when it is named by fingerprint.
  QString fingerprint;
  for (const QByteArray& line :
       RunGpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--fingerprint"), kCarolId}).out.split('\n'))
    if (line.startsWith("fpr:") && fingerprint.isEmpty()) fingerprint = QString::fromLatin1(line.split(':').value(9));
  RunGpg(home, {QStringLiteral("--yes"), QStringLiteral("--delete-secret-and-public-keys"), fingerprint});
  // Key generation started an agent for this path, which the caller is about to rename.
  kw::test::RunProgram(QStringLiteral("gpgconf"),
                       {QStringLiteral("--homedir"), home, QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
}

// The keys are made once per build tree (under a lock, as tests run in parallel processes) and
// copied into each test program's home; making them takes seconds.
QString KeyTemplate() {
  const QString folder = QStringLiteral(KW_BINARY_DIR "/gnupg-test-keys");
  const QString done = folder + QStringLiteral("/carol.asc");
  const QByteArray lockPath = QByteArray(KW_BINARY_DIR) + "/gnupg-test-keys.lock";
  const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Blocks until another process making the keys is done; that process's carol.asc then makes this
  // one skip the work.
  if (lock >= 0) ::flock(lock, LOCK_EX);
  if (!QFile::exists(done)) {
    QDir(folder).removeRecursively();
    // Building beside the final folder and renaming last means an interrupted run leaves only the
    // .new folder, which the next run clears. So carol.asc in the final folder shows that the
    // making ran to its end.
    const QString making = folder + QStringLiteral(".new");
    QDir(making).removeRecursively();
    MakeKeys(making);
    // Agent sockets are not regular files, so entryList needs QDir::System to list them.
    for (const QString& socket : QDir(making).entryList({QStringLiteral("S.*")}, QDir::System)) QFile::remove(making + '/' + socket);
    QDir().rename(making, folder);
  }
  // Closing the descriptor also releases the lock.
  if (lock >= 0) ::close(lock);
  return folder;
}

// Folders are created as files in them turn up, so empty ones are not copied. With `from` as
// /b/keys, the file /b/keys/sub/x gives /sub/x, which is appended to `to`.
void CopyFolder(const QString& from, const QString& to) {
  MakePrivateFolder(to);
  QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = to + source.mid(from.size());
    MakePrivateFolder(QFileInfo(target).path());
    QFile::copy(source, target);
  }
}

class GnuPGEnvironment : public testing::Environment {
 public:
  // Does nothing if no test asked for the home. The agent is stopped while its home still exists,
  // then the folder goes.
  void TearDown() override {
    if (!home_) return;
    kw::test::RunProgram(QStringLiteral("gpgconf"), {QStringLiteral("--homedir"), home_->Home, QStringLiteral("--kill"),
                                                     QStringLiteral("gpg-agent")});
    folder_.reset();
  }
  GnuPGHome& Make() {
    if (home_) return *home_;
    folder_ = std::make_unique<QTemporaryDir>();
    home_ = std::make_unique<GnuPGHome>();
    home_->Home = folder_->filePath(QStringLiteral("gnupg"));
    CopyFolder(KeyTemplate(), home_->Home);
    home_->Pubring = home_->Home + QStringLiteral("/pubring.kbx");
    home_->CarolKey = home_->Home + QStringLiteral("/carol.asc");
    QDir().mkpath(folder_->filePath(QStringLiteral("bin")));
    home_->Program = folder_->filePath(QStringLiteral("bin/gpg"));
    // The link must be named gpg and sits in a bin folder of its own, outside the GnuPG home.
    QFile::link(kw::test::SourcePath(QStringLiteral("tests/peers/gpg_record.sh")), home_->Program);
    home_->Record = folder_->filePath(QStringLiteral("argv"));
    // An empty record lets ArgvFreeOf read the file even before the first recorded run.
    kw::test::WriteFile(home_->Record, {});
    // Child processes inherit this variable, so it must be set before the recording program runs.
    qputenv("GPG_RECORD", home_->Record.toUtf8());
    return *home_;
  }

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<GnuPGHome> home_;
};

// The static registers the environment once, on first call; gtest owns it from then on, so nothing
// here deletes it.
GnuPGEnvironment* Environment() {
  static auto* environment =
      static_cast<GnuPGEnvironment*>(testing::AddGlobalTestEnvironment(new GnuPGEnvironment));
  return environment;
}

}  // namespace

TPgpSettings GnuPGHome::Settings(const QString& tempDir) const {
  TPgpSettings settings;
  settings.PgpExe = Program;
  settings.Pubring = Pubring;
  settings.Secring = Home + QStringLiteral("/secring.gpg");
  settings.TempDir = tempDir;
  settings.PgpId = kAnnId;
  return settings;
}

// With `exitCode` given, the error output is appended to the result; without it, a failure shows
// neither code nor message.
QByteArray GnuPGHome::Gpg(const QStringList& args, const QByteArray& input, int* exitCode) const {
  const auto result = RunGpg(Home, args, input);
  if (exitCode) *exitCode = result.exitCode;
  return result.out + (exitCode ? result.err : QByteArray());
}

// An empty `extra` must be skipped, because every byte array contains the empty one and the check
// would always fail. Record is emptied only in Make, so runs from earlier tests count too.
bool GnuPGHome::ArgvFreeOf(const QString& extra) const {
  const QByteArray argv = kw::test::ReadFile(Record);
  for (const QString& phrase : {kAnnPassPhrase, kBobPassPhrase, extra})
    if (!phrase.isEmpty() && argv.contains(phrase.toUtf8())) return false;
  return true;
}

// The handler runs later, when a dialog opens, so `text` is copied, while `captions` and `echo`
// must outlive that moment. The dialog needs children named Edit and BtnOK.
void AnswerPassPhrase(ui::TScriptedDialogs& dialogs, const QString& text, QStringList* captions,
                      QLineEdit::EchoMode* echo) {
  dialogs.OnModal([text, captions, echo](QDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("Edit"));
    if (captions) *captions << dialog.windowTitle();
    if (echo) *echo = edit->echoMode();
    QTest::keyClicks(edit, text);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    return dialog.result();
  });
}

// Runs before dir_ is destroyed, so each agent is stopped while its home is still there.
OtherKeys::~OtherKeys() {
  for (const QString& home : homes_)
    kw::test::RunProgram(QStringLiteral("gpgconf"),
                         {QStringLiteral("--homedir"), home, QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
}

QString OtherKeys::Add(const TPgpProgram& pgp, const QString& userId, const QStringList& how, const QString& at) {
  // Homes are named by count: 0, then 1, and so on.
  const QString home = dir_.filePath(QString::number(homes_.size()));
  MakePrivateFolder(home);
  homes_.append(home);
  // The empty phrase leaves the key unprotected, so later runs on this home, such as Opens, need
  // no phrase.
  QStringList args{QStringLiteral("--passphrase"), QString()};
  if (!at.isEmpty()) args << QStringLiteral("--faked-system-time") << at;
  const auto made = Gpg(home, args + QStringList{QStringLiteral("--quick-gen-key"), userId} + how);
  EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
  AddAgain(pgp, home);
  return home;
}

// The faked clock dates the subkey from `at`: 20200101T000000 with 1y gives one that has expired
// by 2021, while the primary key keeps its own expiry.
void OtherKeys::AddExpiringEncryptionKey(const TPgpProgram& pgp, const QString& home, const QString& at) {
  const auto added = Gpg(home, {QStringLiteral("--passphrase"), QString(), QStringLiteral("--faked-system-time"), at,
                                QStringLiteral("--quick-add-key"), Fingerprint(home), QStringLiteral("cv25519"),
                                QStringLiteral("encr"), QStringLiteral("1y")});
  EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
  AddAgain(pgp, home);
}

void OtherKeys::Revoke(const TPgpProgram& pgp, const QString& home) {
  // gpg keeps a revocation certificate of each key it makes, its armor lines marked by a colon.
  QByteArray certificate = kw::test::ReadFile(home + QStringLiteral("/openpgp-revocs.d/") + Fingerprint(home) + ".rev");
  // The colon stops gpg from recognising the armor; ":-----BEGIN" becomes "-----BEGIN" and the
  // import can read it. Importing into the key's own home first puts the revocation into the
  // export that AddAgain makes.
  certificate.replace("\n:-----", "\n-----");
  const QString file = home + QStringLiteral("/revocation.asc");
  kw::test::WriteFile(file, certificate);
  const auto revoked = Gpg(home, {QStringLiteral("--import"), file});
  EXPECT_EQ(revoked.exitCode, 0) << revoked.err.toStdString();
  AddAgain(pgp, home);
}

// Export without a name writes every public key in the home, here a single one with its current
// subkeys and revocation, and overwrites the earlier key.asc.
void OtherKeys::AddAgain(const TPgpProgram& pgp, const QString& home) const {
  const QString keyFile = home + QStringLiteral("/key.asc");
  kw::test::WriteFile(keyFile, Gpg(home, {QStringLiteral("--armor"), QStringLiteral("--export")}).out);
  pgp.AddKey(keyFile);
}

// Takes the last eight digits of the long key ID: 0123456789ABCDEF gives 0x89ABCDEF. Empty when
// the home lists no key.
QString OtherKeys::ShortId(const QString& home) const {
  for (const QByteArray& line : Gpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--list-keys")}).out.split('\n'))
    if (line.startsWith("pub:")) return QStringLiteral("0x") + QString::fromLatin1(line.split(':').value(4).right(8));
  return {};
}

// Returns the primary key's fingerprint, since its fpr record comes before those of subkeys; empty
// when there is none.
QString OtherKeys::Fingerprint(const QString& home) const {
  for (const QByteArray& line : Gpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--fingerprint")}).out.split('\n'))
    if (line.startsWith("fpr:")) return QString::fromLatin1(line.split(':').value(9));
  return {};
}

// Judges by exit code alone and drops the decrypted text, so any gpg failure counts as not opened.
bool OtherKeys::Opens(const QString& home, const QString& cipherFile) const {
  return Gpg(home, {QStringLiteral("--decrypt"), cipherFile}).exitCode == 0;
}

kw::test::ProgramResult OtherKeys::Gpg(const QString& home, const QStringList& args) { return RunGpg(home, args); }

const GnuPGHome& SharedGnuPG() {
  // The failure is not fatal: the test is marked failed, yet the home is still set up and
  // returned.
  if (!kw::test::HaveProgram(QStringLiteral("gpg"))) ADD_FAILURE() << "gpg is missing (tools/install-deps.sh)";
  return Environment()->Make();
}

}  // namespace kw::mail::test
