#include "tests/mail/GnuPG.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/TestSupport.h"

namespace kw::mail::test {
namespace {

class GnuPGEnvironment : public testing::Environment {
 public:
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
    QDir().mkpath(home_->Home);
    QFile::setPermissions(home_->Home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    kw::test::WriteFile(home_->Home + "/gpg-agent.conf", "default-cache-ttl 0\nmax-cache-ttl 0\n");
    home_->Pubring = home_->Home + QStringLiteral("/pubring.kbx");
    QDir().mkpath(folder_->filePath(QStringLiteral("bin")));
    home_->Program = folder_->filePath(QStringLiteral("bin/gpg"));
    QFile::link(kw::test::SourcePath(QStringLiteral("tests/peers/gpg_record.sh")), home_->Program);
    home_->Record = folder_->filePath(QStringLiteral("argv"));
    qputenv("GPG_RECORD", home_->Record.toUtf8());
    for (const auto& [id, phrase] : {std::pair{kAnnId, kAnnPassPhrase}, std::pair{kBobId, kBobPassPhrase}}) {
      int code = -1;
      const QByteArray out = home_->Gpg({QStringLiteral("--passphrase"), phrase, QStringLiteral("--quick-gen-key"), id,
                                         QStringLiteral("future-default"), QStringLiteral("default"),
                                         QStringLiteral("never")},
                                        {}, &code);
      if (code != 0) ADD_FAILURE() << "gpg could not make a key: " << out.toStdString();
    }
    // Carol's key leaves the ring once exported.
    home_->Gpg({QStringLiteral("--passphrase"), QString(), QStringLiteral("--quick-gen-key"), kCarolId,
                QStringLiteral("future-default"), QStringLiteral("default"), QStringLiteral("never")});
    home_->CarolKey = folder_->filePath(QStringLiteral("carol.asc"));
    kw::test::WriteFile(home_->CarolKey, home_->Gpg({QStringLiteral("--armor"), QStringLiteral("--export"), kCarolId}));
    QString fingerprint;
    for (const QByteArray& line : home_->Gpg({QStringLiteral("--with-colons"), QStringLiteral("--fingerprint"), kCarolId})
                                      .split('\n'))
      if (line.startsWith("fpr:") && fingerprint.isEmpty()) fingerprint = QString::fromLatin1(line.split(':').value(9));
    home_->Gpg({QStringLiteral("--yes"), QStringLiteral("--delete-secret-and-public-keys"), fingerprint});
    return *home_;
  }

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<GnuPGHome> home_;
};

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

QByteArray GnuPGHome::Gpg(const QStringList& args, const QByteArray& input, int* exitCode) const {
  const auto result = kw::test::RunProgram(
      QStringLiteral("/usr/bin/gpg"),
      QStringList{QStringLiteral("--homedir"), Home, QStringLiteral("--batch"), QStringLiteral("--pinentry-mode"),
                  QStringLiteral("loopback")} +
          args,
      input);
  if (exitCode) *exitCode = result.exitCode;
  return result.out + (exitCode ? result.err : QByteArray());
}

bool GnuPGHome::ArgvFreeOf(const QString& extra) const {
  const QByteArray argv = kw::test::ReadFile(Record);
  for (const QString& phrase : {kAnnPassPhrase, kBobPassPhrase, extra})
    if (!phrase.isEmpty() && argv.contains(phrase.toUtf8())) return false;
  return true;
}

const GnuPGHome& SharedGnuPG() {
  if (!kw::test::HaveProgram(QStringLiteral("gpg"))) ADD_FAILURE() << "gpg is missing (tools/install-deps.sh)";
  return Environment()->Make();
}

}  // namespace kw::mail::test
