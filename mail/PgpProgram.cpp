#include "mail/PgpProgram.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <utility>

#include "platform/db/SettingsLines.h"
#include "platform/files/TempFiles.h"

namespace kw::mail {
namespace {

constexpr int kListingTimeLimitMs = 30000;
// The identity follows the key size, key id and date columns of a "pub" line.
constexpr int kIdentityColumn = 30;
constexpr int kIdentityLength = 48;
const char kPassFdVariable[] = "PGPPASSFD";

}  // namespace

TPgpSettings TPgpSettings::FromLines(const TSettingsLines& lines) {
  TPgpSettings settings;
  settings.PgpExe = lines.Line(32);
  settings.Pubring = lines.Line(33);
  settings.Secring = lines.Line(34);
  settings.TempDir = lines.Line(35);
  settings.PgpId = lines.Line(36);
  settings.ShowDosBox = lines.Line(37) == QLatin1String("1");
  return settings;
}

int WinExecAndWait32(const QString& program, const QStringList& args, int Visibility, int timeLimitMs) {
  kw::shell::TRunRequest request;
  request.Program = program;
  request.Arguments = args;
  request.Show = Visibility != 0 ? kw::shell::TShowMode::Visible : kw::shell::TShowMode::Hidden;
  request.TimeLimitMs = timeLimitMs;
  const kw::shell::TRunResult result = kw::shell::RunAndWait(request);
  return result.Started ? result.ExitCode : -1;
}

QStringList IdentitiesFromListing(const QString& listing) {
  QStringList identities{QString()};
  for (QString line : listing.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.startsWith(QLatin1String("pub"))) identities.append(line.mid(kIdentityColumn, kIdentityLength));
  }
  return identities;
}

TPgpProgram::TPgpProgram(TPgpSettings settings) : settings_(std::move(settings)) {}

bool TPgpProgram::ProgramExists() const {
  return !settings_.PgpExe.isEmpty() && QFileInfo(settings_.PgpExe).isFile();
}

kw::shell::TRunResult TPgpProgram::Run(const QStringList& args, const QString& outputFile, const QString& passPhrase,
                                       bool visible, int timeLimitMs) const {
  kw::shell::TRunRequest request;
  request.Program = settings_.PgpExe;
  request.Arguments = args;
  request.OutputFile = outputFile;
  request.Show = visible || settings_.ShowDosBox ? kw::shell::TShowMode::Visible : kw::shell::TShowMode::Hidden;
  // A window where the user may be typing has no time limit.
  request.TimeLimitMs = request.Show == kw::shell::TShowMode::Visible ? -1 : timeLimitMs;
  if (!passPhrase.isEmpty()) {
    request.Secret = passPhrase.toUtf8();
    request.SecretFdVariable = QString::fromLatin1(kPassFdVariable);
  }
  return kw::shell::RunAndWait(request);
}

std::optional<QString> TPgpProgram::Listing(const QStringList& args, int timeLimitMs) const {
  QTemporaryDir folder(kw::files::PrivateTempFolder() + QStringLiteral("/pgpXXXXXX"));
  if (!folder.isValid()) throw std::runtime_error("cannot create a temporary folder for the PGP listing");
  const QString output = folder.filePath(QStringLiteral("theFile"));
  const kw::shell::TRunResult result = Run(args, output, {}, false, timeLimitMs);
  if (!result.Started || result.TimedOut) return std::nullopt;
  QFile file(output);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll());
}

QStringList TPgpProgram::PublicKeyIdentities() const {
  if (!ProgramExists() || !QFileInfo(settings_.Pubring).isFile()) return {};
  const std::optional<QString> listing =
      Listing({QStringLiteral("-kv"), settings_.Pubring}, kListingTimeLimitMs);
  return listing ? IdentitiesFromListing(*listing) : QStringList();
}

QString TPgpProgram::ListKeys(const QString& ring, bool withSignatures) const {
  return Listing({withSignatures ? QStringLiteral("-kvv") : QStringLiteral("-kv"), ring}, kTimeLimitMs)
      .value_or(QString());
}

QString TPgpProgram::KeyFingerprint(const QString& id) const {
  return Listing({QStringLiteral("-kvc"), id, settings_.Pubring}, kTimeLimitMs).value_or(QString());
}

void TPgpProgram::AddKey(const QString& keyFile) const { Run({QStringLiteral("-ka"), keyFile, settings_.Pubring}); }

bool TPgpProgram::ExtractKey(const QString& id, const QString& keyFile, const QString& ring) const {
  Run({QStringLiteral("-kxa"), id, keyFile, ring});
  return QFileInfo::exists(keyFile);
}

void TPgpProgram::RemoveKey(const QString& id) const {
  Run({QStringLiteral("-kr"), QStringLiteral("+force"), id, settings_.Pubring});
}

void TPgpProgram::GenerateKey() const { Run({QStringLiteral("-kg")}, {}, {}, true); }

void TPgpProgram::EncryptConventional(const QString& file, const QString& passPhrase) const {
  Run({QStringLiteral("-c"), file}, {}, passPhrase);
}

bool TPgpProgram::Encrypt(const QString& file, const QString& recipientId) const {
  Run({QStringLiteral("-eatw"), file, recipientId});
  return QFileInfo::exists(file + QStringLiteral(".asc"));
}

bool TPgpProgram::EncryptAndSign(const QString& file, const QString& recipientId, const QString& ownId,
                                 const QString& passPhrase) const {
  Run({QStringLiteral("-esatw"), file, recipientId, QStringLiteral("-u"), ownId}, {}, passPhrase);
  return QFileInfo::exists(file + QStringLiteral(".asc"));
}

bool TPgpProgram::Decrypt(const QString& file, const QString& passPhrase, const QString& reportFile) const {
  Run({file}, reportFile, passPhrase);
  return QFileInfo::exists(file);
}

}  // namespace kw::mail
