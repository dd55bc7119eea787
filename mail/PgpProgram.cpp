/*
 * Drives a command-line PGP program, GnuPG or PGP 2, and turns its output, status lines and files
 * into key lists, listings, reports or exceptions. GnuPG runs go through Gpg and PGP 2 runs
 * through Pgp2; both use a work folder that is wiped when the run ends. For GnuPG, an ID that must
 * name one key is first resolved to a fingerprint, and the outcome is read mainly from the status
 * lines, less from the exit code. Signing and decrypting are bracketed by TForgetting, which
 * clears the agent's cached pass phrases before and after unless the settings keep them.
 */
#include "mail/PgpProgram.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <system_error>
#include <utility>

#include "mail/GpgListing.h"
#include "platform/db/SettingsLines.h"
#include "platform/files/AtomicReplace.h"
#include "platform/files/TempFiles.h"
#include "platform/shell/Shell.h"
#include "platform/text/WholeCharacters.h"

namespace kw::mail {
namespace {

constexpr int kListingTimeLimitMs = 30000;
// IdentitiesFromListing cuts at this width and IsListingStart matches at it. The two must agree,
// or an identity picked from a listing would no longer name its key.
constexpr int kIdentityLength = 48;
// At most this many of GnuPG's last messages make the reason of a failure.
constexpr int kReasonLines = 6;
// PGP 2 reads the pass phrase from the file descriptor whose number this environment variable
// holds.
const char kPassFdVariable[] = "PGPPASSFD";

// A missing file and an empty one give the same result. Gpg relies on that, since a run in a
// terminal writes no log file.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text between the last "<" and ">" of a user ID; empty when it has none.
QString AddressOf(const QString& userId) {
  // The last brackets are taken because a display name may hold some of its own: "A <x> <a@b>"
  // gives "a@b".
  const qsizetype open = userId.lastIndexOf(QLatin1Char('<'));
  const qsizetype close = userId.lastIndexOf(QLatin1Char('>'));
  return open >= 0 && close > open ? userId.mid(open + 1, close - open - 1) : QString();
}

// Whether a user ID matches an identity as a listing line shows it: its first 48 characters, cut
// after a whole letter (so one fewer when the 48th would split a letter).
bool IsListingStart(const QString& id, const QString& userId) {
  // The caller has already compared for equality, so only a user ID longer than `id` is of
  // interest here. The lower limit keeps a short beginning of a name from naming a key.
  return id.size() >= kIdentityLength - 1 && id.size() < userId.size() &&
         kw::text::LeftWhole(userId, kIdentityLength) == id;
}

// Whether `id` names `key`: "0x" and hex digits name it by the end of its key ID or fingerprint;
// "<address>" by the address of one of its user IDs (addresses compare as mail servers do,
// without case); anything else by a whole user ID, or by the start a listing line shows of a
// longer one. The user's own ID may also name a key as GnuPG's own lookup does: by any part of a
// user ID, without case.
bool Names(const QString& id, const TGpgKey& key, TIdRule rule) {
  // Eight digits are a short key ID and forty a whole version 4 fingerprint. With fewer or more
  // digits the text is compared as a user ID instead.
  static const QRegularExpression kKeyId(QStringLiteral("^0[xX]([0-9A-Fa-f]{8,40})$"));
  if (const QRegularExpressionMatch match = kKeyId.match(id); match.hasMatch()) {
    // Capitals, because endsWith compares with case and GnuPG prints its hex digits so.
    const QString hex = match.captured(1).toUpper();
    return (!key.Fingerprint.isEmpty() && key.Fingerprint.endsWith(hex)) || (!key.KeyId.isEmpty() && key.KeyId.endsWith(hex));
  }
  // At least one character must stand between the brackets. Otherwise "<>" would equal the empty
  // address of a user ID that has none.
  const bool address = id.size() > 2 && id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>'));
  return std::ranges::any_of(key.UserIds, [&](const QString& userId) {
    if (address) return AddressOf(userId).compare(id.mid(1, id.size() - 2), Qt::CaseInsensitive) == 0;
    if (userId == id || IsListingStart(id, userId)) return true;
    return rule == TIdRule::Own && userId.contains(id, Qt::CaseInsensitive);
  });
}

// Gives a form that Names accepts, so the IDs listed in FindExactKey's message can be entered as
// they are.
QString ShortKeyId(const TGpgKey& key) { return QStringLiteral("0x") + key.KeyId.right(16); }

// GnuPG's messages without their "gpg: " or log file prefix, the last few.
QString Reason(const QString& log) {
  static const QRegularExpression kLogPrefix(
      QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d gpg\\[\\d+\\] |gpg: )"));
  QStringList lines;
  for (QString line : log.split('\n', Qt::SkipEmptyParts)) {
    if (line.endsWith('\r')) line.chop(1);
    line.remove(kLogPrefix);
    lines.append(line);
  }
  // Ten lines start at index 4 and leave the last six; three lines start at 0 and stay whole. An
  // empty log gives an empty reason.
  return lines.mid(std::max<qsizetype>(0, lines.size() - kReasonLines)).join(QStringLiteral("\r\n"));
}

// The keyword must be followed by a blank or a line end, so that "PLAINTEXT" is not found in a
// "PLAINTEXT_LENGTH" line.
bool StatusHas(const QByteArray& status, const char* keyword) {
  return status.contains(QByteArray("[GNUPG:] ") + keyword + ' ') || status.contains(QByteArray("[GNUPG:] ") + keyword + '\n');
}

// GnuPG's error codes for a wrong and for a missing pass phrase.
constexpr int kBadPassphrase = 11;
constexpr int kNoPassphrase = 177;

// Whether GnuPG's status lines tell that the pass phrase failed: its own keywords, or an ERROR or
// FAILURE line whose code (the low 16 bits) is a pass phrase's.
EPgpError::TPassPhrase PassPhraseVerdict(const QByteArray& status) {
  if (StatusHas(status, "BAD_PASSPHRASE") || StatusHas(status, "MISSING_PASSPHRASE")) return EPgpError::TPassPhrase::Refused;
  for (const QByteArray& line : status.split('\n')) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    // The line reads "[GNUPG:] ERROR where code", so the code is the fourth word and shorter lines
    // are passed over.
    if (words.size() < 4 || words[0] != "[GNUPG:]" || (words[1] != "ERROR" && words[1] != "FAILURE")) continue;
    // The high bits name the part of GnuPG that reported the error. 67108875 is 0x0400000B, whose
    // low 16 bits give 11, a bad pass phrase. A word that is no number gives 0 and matches neither
    // code.
    const int code = static_cast<int>(words[3].toLongLong() & 0xFFFF);
    if (code == kBadPassphrase || code == kNoPassphrase) return EPgpError::TPassPhrase::Refused;
  }
  return EPgpError::TPassPhrase::NotTheCause;
}

// Called when a run did not start or ran out of time, so a result that is not timed out means not
// started. Dividing by 1000.0 keeps fractions: 1500 ms reads as 1.5 seconds.
[[noreturn]] void ThrowNotRun(const QString& program, const kw::shell::TRunResult& result, int timeLimitMs) {
  if (result.TimedOut)
    throw EPgpError(QStringLiteral("The PGP program did nothing for %1 seconds and was stopped").arg(timeLimitMs / 1000.0));
  throw EPgpError(QStringLiteral("The PGP program \"%1\" could not be started").arg(program));
}

}  // namespace

// Each setting has a fixed line number in the settings, so these numbers must stay as they are for
// saved settings to be read back. An empty program line falls back to the gpg found on the path.
TPgpSettings TPgpSettings::FromLines(const TSettingsLines& lines) {
  TPgpSettings settings;
  settings.PgpExe = lines.Line(32).isEmpty() ? DefaultProgram() : lines.Line(32);
  settings.Pubring = lines.Line(33);
  settings.Secring = lines.Line(34);
  settings.TempDir = lines.Line(35);
  settings.PgpId = lines.Line(36);
  settings.ShowDosBox = lines.Line(37) == QLatin1String("1");
  settings.KeepPassPhrase = lines.Line(38) == QLatin1String("1");
  // The test is turned round against the two above: anything but "No", an empty line too, hides
  // the pass phrase.
  settings.HidePassPhrase = lines.Line(39) != QLatin1String("No");
  return settings;
}

// Empty when no gpg is on the path, which ProgramExists then reports as no program.
QString TPgpSettings::DefaultProgram() { return QStandardPaths::findExecutable(QStringLiteral("gpg")); }

// Decided by the file name alone, without a run: "gpg", "gpg2" and "GPG.exe" count as GnuPG. Any
// other name is driven with PGP 2's options, so a renamed GnuPG would get the wrong arguments.
bool TPgpSettings::IsGnuPG() const {
  return QFileInfo(PgpExe).fileName().startsWith(QLatin1String("gpg"), Qt::CaseInsensitive);
}

// Overwrites the file's whole length `passes` times, then removes it. A missing file is no error,
// which Decrypt relies on when GnuPG wrote no plain text; a file that cannot be overwritten or
// removed throws.
void WipeFile(const QString& path, int passes) {
  QFile file(path);
  if (!file.exists()) return;
  const qint64 size = file.size();
  // Opened for reading as well because WriteOnly alone would truncate the file, and the passes
  // must write over the bytes that are there.
  if (!file.open(QIODevice::ReadWrite)) throw kw::Exception(QStringLiteral("Cannot wipe ") + path + ": " + file.errorString());
  QByteArray noise(size, Qt::Uninitialized);
  for (int pass = 0; pass < passes; ++pass) {
    // New random bytes for each pass, from 10 to 129: bounded(120) gives 0 to 119.
    for (char& byte : noise) byte = char(10 + QRandomGenerator::system()->bounded(120));
    if (!file.seek(0) || file.write(noise) != size || !file.flush())
      throw kw::Exception(QStringLiteral("Cannot wipe ") + path + ": " + file.errorString());
  }
  file.close();
  if (!file.remove()) throw kw::Exception(QStringLiteral("Cannot remove ") + path + ": " + file.errorString());
}

TPgpWorkFolder::TPgpWorkFolder(const QString& parent) {
  // A configured folder that is empty, gone or not a folder is not an error; the private temporary
  // folder takes its place.
  const QString base = !parent.isEmpty() && QFileInfo(parent).isDir() ? QDir(parent).absolutePath()
                                                                       : kw::files::PrivateTempFolder();
  try {
    path_ = held_.emplace(kw::files::MakeWorkFolder(base, kFolderPrefix)).Path();
  } catch (const std::system_error& error) {
    throw kw::Exception(QStringLiteral("Cannot make a temporary folder in %1: %2")
                            .arg(base, QString::fromStdString(error.code().message()).toLower()));
  }
}

// Looks for the prefix the constructor uses, so the two must change together. An empty `parent`
// removes nothing and gives 0.
int TPgpWorkFolder::RemoveStale(const QString& parent) {
  return parent.isEmpty() ? 0 : kw::files::RemoveStaleWorkFolders(parent, kFolderPrefix);
}

// The files of a run may hold message text, so each is wiped, hidden ones too, before the folder
// goes. A destructor must not throw, hence the plain removal when a wipe fails.
TPgpWorkFolder::~TPgpWorkFolder() {
  QDir dir(path_);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    try {
      WipeFile(dir.filePath(name));
    } catch (const kw::Exception&) {
      QFile::remove(dir.filePath(name));
    }
  }
  dir.removeRecursively();
}

// Any nonzero Visibility shows the window. A program that did not start gives -1 instead of an
// exception.
int WinExecAndWait32(const QString& program, const QStringList& args, int Visibility, int timeLimitMs) {
  kw::shell::TRunRequest request;
  request.Program = program;
  request.Arguments = args;
  request.Show = Visibility != 0 ? kw::shell::TShowMode::Visible : kw::shell::TShowMode::Hidden;
  request.TimeLimitMs = timeLimitMs;
  const kw::shell::TRunResult result = kw::shell::RunAndWait(request);
  return result.Started ? result.ExitCode : -1;
}

// Two user IDs that differ only after the 48th character count as one, because a listing line
// shows no more of them than that.
bool OneContactIdentity(const QString& userId, const QString& otherUserId) {
  return kw::text::LeftWhole(userId, kIdentityLength) == kw::text::LeftWhole(otherUserId, kIdentityLength);
}

QStringList IdentitiesFromListing(const QString& listing) {
  // The list starts with an empty identity, so even a listing without keys gives one entry.
  // PublicKeyIdentities gives an empty list when it could not read a ring.
  QStringList identities{QString()};
  for (QString line : listing.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.startsWith(QLatin1String("pub")))
      identities.append(kw::text::LeftWhole(QStringView(line).mid(kIdentityColumn), kIdentityLength));
  }
  return identities;
}

TPgpProgram::TPgpProgram(TPgpSettings settings) : settings_(std::move(settings)) {}

// A name without a folder is looked up in the current folder, not on the path.
bool TPgpProgram::ProgramExists() const {
  return !settings_.PgpExe.isEmpty() && QFileInfo(settings_.PgpExe).isFile();
}

// Puts the common options before `args`, runs GnuPG once and reads its files back before `work` is
// destroyed and wipes them. A program that did not start or ran out of time throws here; a nonzero
// exit code is left for the caller to judge.
TPgpProgram::TGpgResult TPgpProgram::Gpg(const QStringList& args, TWindow window, const QString& passPhrase,
                                         bool captureOutput, std::optional<int> timeLimit) const {
  const int timeLimitMs = timeLimit.value_or(settings_.TimeLimitMs);
  const TPgpWorkFolder work(settings_.TempDir);
  QStringList all;
  if (const QString home = GpgHome(); !home.isEmpty()) all << QStringLiteral("--homedir") << home;
  // With a key ring set, GnuPG's default ring is shut out, so a key found there cannot be mistaken
  // for one in the chosen ring.
  if (!settings_.Pubring.isEmpty())
    all << QStringLiteral("--no-default-keyring") << QStringLiteral("--keyring") << settings_.Pubring;
  // Status lines go to a file of their own, which keeps them apart from captured output and
  // available when the run has a terminal.
  all << QStringLiteral("--status-file") << work.File(QStringLiteral("status"));
  // Pass phrases are asked by GnuPG itself in a terminal, else come through the pipe; never a
  // pin entry window of the agent's.
  all << QStringLiteral("--pinentry-mode") << QStringLiteral("loopback");
  // A pass phrase travels through a pipe, which only a run of our own inherits.
  const bool terminal = window == TWindow::Terminal ||
                        (window == TWindow::Setting && settings_.ShowDosBox && passPhrase.isEmpty());
  // Only a Terminal run may ask the user questions. A Setting run gets --batch even when the
  // settings show it in a window.
  if (window != TWindow::Terminal) all << QStringLiteral("--batch") << QStringLiteral("--no-tty");
  // In a terminal the messages belong on the screen, so such a run has no log file and its `Log`
  // stays empty.
  if (!terminal) all << QStringLiteral("--logger-file") << work.File(QStringLiteral("log"));
  if (!passPhrase.isEmpty()) all << QStringLiteral("--passphrase-fd") << QString::fromLatin1(kw::shell::kSecretFdArgument);
  // The caller's arguments come last because GnuPG takes options only before the file names.
  all += args;

  kw::shell::TRunRequest request;
  request.Program = settings_.PgpExe;
  request.Arguments = all;
  request.Show = terminal ? kw::shell::TShowMode::Visible : kw::shell::TShowMode::Hidden;
  // A terminal may be waiting for the user to type, so it gets no time limit.
  request.TimeLimitMs = terminal ? -1 : timeLimitMs;
  request.Secret = passPhrase.toUtf8();
  if (captureOutput) request.OutputFile = work.File(QStringLiteral("output"));
  const kw::shell::TRunResult run = kw::shell::RunAndWait(request);
  // This must come before the files are read: a run that never started leaves them missing, which
  // ReadAll would pass off as empty.
  if (!run.Started || run.TimedOut) ThrowNotRun(settings_.PgpExe, run, timeLimitMs);
  TGpgResult result;
  result.ExitCode = run.ExitCode;
  result.Status = ReadAll(work.File(QStringLiteral("status")));
  result.Log = QString::fromUtf8(ReadAll(work.File(QStringLiteral("log"))));
  if (captureOutput) result.Output = ReadAll(request.OutputFile);
  return result;
}

// The setting may name GnuPG's home folder or a file in it; for a file, or a path that does not
// exist, the folder above is taken. An empty result leaves GnuPG with its own home.
QString TPgpProgram::GpgHome() const {
  if (settings_.Secring.isEmpty()) return {};
  const QFileInfo secring(settings_.Secring);
  return secring.isDir() ? secring.absoluteFilePath() : secring.absolutePath();
}

// The agent caches pass phrases by keygrip, so this lists the secret keys with their keygrips and
// sends one clearing command for each. The whole ring is cleared, whichever key was used. Failing
// to reach the agent throws, as the pass phrase might still be cached.
void TPgpProgram::ForgetCachedPassPhrases() const {
  if (settings_.KeepPassPhrase) return;
  const TGpgResult listed = Gpg({QStringLiteral("--with-colons"), QStringLiteral("--with-keygrip"),
                                 QStringLiteral("--list-secret-keys")},
                                TWindow::Hidden, {}, true, kListingTimeLimitMs);
  QStringList commands;
  // Main keys and subkeys have a "grp" record each, with the keygrip in its tenth field, index 9.
  for (const QByteArray& record : listed.Output.split('\n'))
    if (record.startsWith("grp:"))
      commands << QStringLiteral("CLEAR_PASSPHRASE --mode=normal ") + QString::fromLatin1(record.split(':').value(9));
  // Without secret keys there is nothing to clear, and a missing agent client does not matter.
  if (commands.isEmpty()) return;
  // The agent's client beside the program, else the one on the path.
  QString client = QFileInfo(settings_.PgpExe).absolutePath() + QStringLiteral("/gpg-connect-agent");
  if (!QFileInfo(client).isExecutable()) client = QStandardPaths::findExecutable(QStringLiteral("gpg-connect-agent"));
  if (client.isEmpty())
    throw EPgpError(QStringLiteral("gpg-connect-agent is missing: GnuPG's agent cannot be told to forget the pass phrase"));
  kw::shell::TRunRequest request;
  request.Program = client;
  if (const QString home = GpgHome(); !home.isEmpty()) request.Arguments << QStringLiteral("--homedir") << home;
  // --no-autostart keeps the client from starting an agent just to clear it. Each command is an
  // argument of its own, and /bye ends the session.
  request.Arguments << QStringLiteral("--no-autostart") << commands << QStringLiteral("/bye");
  request.TimeLimitMs = kListingTimeLimitMs;
  const kw::shell::TRunResult run = kw::shell::RunAndWait(request);
  if (!run.Started || run.TimedOut || run.ExitCode != 0)
    throw EPgpError(QStringLiteral("GnuPG's agent could not be told to forget the pass phrase"));
}

// Clearing first makes GnuPG test the pass phrase that was given; with one still cached, a wrong
// one could go unnoticed. If clearing fails, the exception stops the operation before it starts.
// With `unlocks` false both ends do nothing. The object keeps a pointer, so `pgp` must outlive it.
TPgpProgram::TForgetting::TForgetting(const TPgpProgram& pgp, bool unlocks) : pgp_(unlocks ? &pgp : nullptr) {
  if (pgp_) pgp_->ForgetCachedPassPhrases();
}

TPgpProgram::TForgetting::~TForgetting() {
  if (!pgp_) return;
  try {
    pgp_->ForgetCachedPassPhrases();
  } catch (const std::exception&) {
    // The next run that unlocks the key makes the agent forget first.
  }
}

// Goes by the exit code alone, so callers first look for better evidence, such as a status keyword
// or listed keys.
void TPgpProgram::Check(const TGpgResult& result) {
  if (result.ExitCode != 0) throw EPgpError(Reason(result.Log));
}

// With `keyFile` set, the keys in that file are listed without importing them and `ring` has no
// effect.
QList<TGpgKey> TPgpProgram::GpgKeys(TKeyRing ring, const QString& keyFile) const {
  QStringList args{QStringLiteral("--with-colons"), QStringLiteral("--fixed-list-mode")};
  if (!keyFile.isEmpty()) args << QStringLiteral("--show-keys") << keyFile;
  else args << (ring == TKeyRing::Secret ? QStringLiteral("--list-secret-keys") : QStringLiteral("--list-keys"));
  const TGpgResult listed = Gpg(args, TWindow::Hidden, {}, true, kListingTimeLimitMs);
  QList<TGpgKey> keys = GpgKeysFromColons(listed.Output);
  // The exit code counts only when nothing was listed, since GnuPG can complain and still list
  // keys. An empty ring with exit code 0 gives an empty list.
  if (keys.isEmpty()) Check(listed);
  // A key without a fingerprint cannot be named alone.
  keys.removeIf([](const TGpgKey& key) { return key.Fingerprint.isEmpty(); });
  return keys;
}

// Reads the ring anew at each call and keeps the keys that both carry the name and can do what
// `use` asks. An empty `id` must stop here, because under the own-ID rule an empty text is part of
// every user ID.
QList<TGpgKey> TPgpProgram::NamedKeys(const QString& id, TKeyRing ring, TKeyUse use, TIdRule rule) const {
  if (id.isEmpty()) return {};
  const QList<TGpgKey> all = GpgKeys(ring);
  const auto serves = [use](const TGpgKey& key) {
    switch (use) {
      case TKeyUse::Encrypt: return key.CanEncrypt();
      case TKeyUse::Sign: return key.CanSign();
      case TKeyUse::Any: break;
    }
    return true;
  };
  const auto named = [&](TIdRule by) {
    QList<TGpgKey> keys = all;
    keys.removeIf([&](const TGpgKey& key) { return !Names(id, key, by) || !serves(key); });
    return keys;
  };
  // An exact name wins; the looser rule of the own ID only when nothing is named exactly.
  QList<TGpgKey> keys = named(TIdRule::Exact);
  // The use is part of the first test too: an exactly named key that cannot sign does not keep the
  // looser rule from finding one that can.
  if (keys.isEmpty() && rule == TIdRule::Own) keys = named(TIdRule::Own);
  return keys;
}

// No key gives nullopt and several keys throw, as picking one silently could encrypt to or sign
// with the wrong key. The result is a fingerprint, which GnuPG cannot take for another key.
std::optional<QString> TPgpProgram::FindExactKey(const QString& id, TKeyRing ring, TKeyUse use, TIdRule rule) const {
  const QList<TGpgKey> keys = NamedKeys(id, ring, use, rule);
  if (keys.isEmpty()) return std::nullopt;
  if (keys.size() == 1) return keys.first().Fingerprint;
  QStringList ids;
  for (const TGpgKey& key : keys) ids.append(ShortKeyId(key));
  throw EPgpError(QStringLiteral("\"%1\" names %2 keys (%3): pick one by its key ID")
                      .arg(id)
                      .arg(keys.size())
                      .arg(ids.join(QStringLiteral(", "))));
}

// Builds the error and leaves the throwing to the caller. The text names the use and the ring,
// because a key may exist and yet be unable to encrypt or sign.
EPgpError TPgpProgram::NoKey(const QString& id, TKeyRing ring, TKeyUse use) const {
  if (id.isEmpty()) return EPgpError(QStringLiteral("No PGP user ID was given"));
  const QString what = use == TKeyUse::Encrypt ? QStringLiteral("that can encrypt ")
                       : use == TKeyUse::Sign  ? QStringLiteral("that can sign ")
                                               : QString();
  // The three values go in with one call, so a "%2" inside the user ID stays as it was typed.
  return EPgpError(QStringLiteral("No key %1in the %2 key ring has the user ID \"%3\"")
                       .arg(what, ring == TKeyRing::Secret ? QStringLiteral("secret") : QStringLiteral("public"), id));
}

QString TPgpProgram::ExactKey(const QString& id, TKeyRing ring, TKeyUse use, TIdRule rule) const {
  if (std::optional<QString> key = FindExactKey(id, ring, use, rule)) return *key;
  throw NoKey(id, ring, use);
}

// Unlike FindExactKey this returns several matches, so that a caller can offer the choice. An
// empty list means the program is not GnuPG; with GnuPG, no match throws.
QList<TGpgKey> TPgpProgram::EncryptionKeys(const QString& recipientId) const {
  if (!settings_.IsGnuPG()) return {};
  QList<TGpgKey> keys = NamedKeys(recipientId, TKeyRing::Public, TKeyUse::Encrypt, TIdRule::Exact);
  if (keys.isEmpty()) throw NoKey(recipientId, TKeyRing::Public, TKeyUse::Encrypt);
  return keys;
}

QList<TGpgKey> TPgpProgram::PublicKeys() const { return settings_.IsGnuPG() ? GpgKeys(TKeyRing::Public) : QList<TGpgKey>(); }

QList<TGpgKey> TPgpProgram::KeysInFile(const QString& keyFile) const {
  return settings_.IsGnuPG() ? GpgKeys(TKeyRing::Public, keyFile) : QList<TGpgKey>();
}

// The PGP 2 counterpart of Gpg. The exit code is not passed on, so callers judge by the files the
// program wrote or by the captured output, which is empty unless `captureOutput` is set.
QByteArray TPgpProgram::Pgp2(const QStringList& args, const QString& passPhrase, bool visible, bool captureOutput,
                             std::optional<int> timeLimit) const {
  const int timeLimitMs = timeLimit.value_or(settings_.TimeLimitMs);
  const TPgpWorkFolder work(settings_.TempDir);
  kw::shell::TRunRequest request;
  request.Program = settings_.PgpExe;
  request.Arguments = args;
  if (captureOutput) request.OutputFile = work.File(QStringLiteral("output"));
  request.Show = visible || settings_.ShowDosBox ? kw::shell::TShowMode::Visible : kw::shell::TShowMode::Hidden;
  // A window where the user may be typing has no time limit.
  request.TimeLimitMs = request.Show == kw::shell::TShowMode::Visible ? -1 : timeLimitMs;
  if (!passPhrase.isEmpty()) {
    request.Secret = passPhrase.toUtf8();
    request.SecretFdVariable = QString::fromLatin1(kPassFdVariable);
  }
  const kw::shell::TRunResult run = kw::shell::RunAndWait(request);
  if (!run.Started || run.TimedOut) ThrowNotRun(settings_.PgpExe, run, timeLimitMs);
  return captureOutput ? ReadAll(request.OutputFile) : QByteArray();
}

// Turns GnuPG's colon records into the listing text that IdentitiesFromListing and the windows
// take. `args` holds the listing command and what it applies to.
QString TPgpProgram::GpgListing(const QStringList& args, TGpgListingKind kind, const QString& ringName,
                                int timeLimitMs) const {
  QStringList all{QStringLiteral("--with-colons"), QStringLiteral("--fixed-list-mode")};
  const TGpgResult result = Gpg(all + args, TWindow::Setting, {}, true, timeLimitMs);
  // A ring without the owner's key makes GnuPG complain of its trust database, yet list.
  const bool anyKey = std::ranges::any_of(result.Output.split('\n'), [](const QByteArray& record) {
    return record.startsWith("pub:") || record.startsWith("sec:");
  });
  // One key record is enough to take the listing as good; the exit code decides only when there is
  // none.
  if (!anyKey) Check(result);
  return PgpListingFromColons(result.Output, kind, ringName);
}

QStringList TPgpProgram::PublicKeyIdentities() const {
  if (!ProgramExists()) return {};
  // GnuPG without a configured ring uses its own, so no file is asked for. PGP 2 is given the
  // ring's path, so an empty or wrong path ends here.
  if (!settings_.IsGnuPG() || !settings_.Pubring.isEmpty())
    if (!QFileInfo(settings_.Pubring).isFile()) return {};
  // An EPgpError, a timeout among them, becomes an empty list; exceptions of other kinds reach the
  // caller.
  try {
    if (settings_.IsGnuPG())
      return IdentitiesFromListing(GpgListing({QStringLiteral("--list-keys")}, TGpgListingKind::Keys,
                                              settings_.Pubring, kListingTimeLimitMs));
    return IdentitiesFromListing(QString::fromUtf8(
        Pgp2({QStringLiteral("-kv"), settings_.Pubring}, {}, false, true, kListingTimeLimitMs)));
  } catch (const EPgpError&) {
    return {};
  }
}

// For a secret ring GnuPG's listing ignores `withSignatures`, while PGP 2 follows it for both
// rings.
QString TPgpProgram::ListKeys(TKeyRing ring, bool withSignatures) const {
  const QString& path = ring == TKeyRing::Secret ? settings_.Secring : settings_.Pubring;
  if (settings_.IsGnuPG()) {
    const QString name = RingName(ring);
    if (ring == TKeyRing::Secret)
      return GpgListing({QStringLiteral("--list-secret-keys")}, TGpgListingKind::SecretKeys, name, settings_.TimeLimitMs);
    return withSignatures
               ? GpgListing({QStringLiteral("--list-sigs")}, TGpgListingKind::Signatures, name, settings_.TimeLimitMs)
               : GpgListing({QStringLiteral("--list-keys")}, TGpgListingKind::Keys, name, settings_.TimeLimitMs);
  }
  return QString::fromUtf8(
      Pgp2({withSignatures ? QStringLiteral("-kvv") : QStringLiteral("-kv"), path}, {}, false, true, settings_.TimeLimitMs));
}

QString TPgpProgram::RingName(TKeyRing ring) const {
  const QString& path = ring == TKeyRing::Secret ? settings_.Secring : settings_.Pubring;
  return path.isEmpty() ? QStringLiteral("GnuPG's own") : path;
}

// With GnuPG the ID is resolved first, so an ID that names no key or several throws instead of
// showing fingerprints of keys that were not meant.
QString TPgpProgram::KeyFingerprint(const QString& id) const {
  if (settings_.IsGnuPG())
    return GpgListing({QStringLiteral("--fingerprint"), QStringLiteral("--list-keys"), ExactKey(id, TKeyRing::Public)},
                      TGpgListingKind::Fingerprints, RingName(TKeyRing::Public), settings_.TimeLimitMs);
  return QString::fromUtf8(Pgp2({QStringLiteral("-kvc"), id, settings_.Pubring}, {}, false, true, settings_.TimeLimitMs));
}

void TPgpProgram::AddKey(const QString& keyFile) const {
  if (settings_.IsGnuPG()) {
    const TGpgResult result = Gpg({QStringLiteral("--import"), keyFile}, TWindow::Setting);
    // One IMPORT_OK is success whatever the exit code, and GnuPG also reports it for a key already
    // in the ring. Without it the call throws even at exit code 0, which the next line covers.
    if (!StatusHas(result.Status, "IMPORT_OK")) Check(result);
    if (!StatusHas(result.Status, "IMPORT_OK")) throw EPgpError(Reason(result.Log));
    return;
  }
  Pgp2({QStringLiteral("-ka"), keyFile, settings_.Pubring});
}

// Returns whether the key file exists afterwards. An ID that names no key gives false, but with
// GnuPG one that names several throws.
bool TPgpProgram::ExtractKey(const QString& id, const QString& keyFile, TKeyRing ring, TIdRule rule) const {
  if (id.isEmpty()) return false;
  if (!settings_.IsGnuPG()) {
    Pgp2({QStringLiteral("-kxa"), id, keyFile, ring == TKeyRing::Secret ? settings_.Secring : settings_.Pubring});
    return QFileInfo::exists(keyFile);
  }
  // The own ID is looked up in the secret ring even when the public key is exported. Its looser
  // rule could otherwise match other people's keys; the fingerprint found is the same for both
  // halves.
  const std::optional<QString> key = FindExactKey(id, rule == TIdRule::Own ? TKeyRing::Secret : ring, TKeyUse::Any, rule);
  if (!key) return false;
  const QStringList args{QStringLiteral("--armor"), QStringLiteral("--yes"), QStringLiteral("--output"), keyFile,
                         ring == TKeyRing::Secret ? QStringLiteral("--export-secret-keys") : QStringLiteral("--export"),
                         *key};
  // GnuPG unlocks a secret key to export it: it asks for the pass phrase in a terminal.
  const TGpgResult result = Gpg(args, ring == TKeyRing::Secret ? TWindow::Terminal : TWindow::Setting);
  // Nothing found is no error to GnuPG, which may leave an empty file.
  if (QFileInfo(keyFile).size() == 0) QFile::remove(keyFile);
  // A public export that left no file throws if GnuPG failed. A secret one only returns false, as
  // when the user gives up at the pass phrase.
  if (ring == TKeyRing::Public && !QFileInfo::exists(keyFile) && !StatusHas(result.Status, "EXPORTED")) Check(result);
  return QFileInfo::exists(keyFile);
}

void TPgpProgram::RemoveKey(const QString& id) const {
  if (!settings_.IsGnuPG()) {
    Pgp2({QStringLiteral("-kr"), QStringLiteral("+force"), id, settings_.Pubring});
    return;
  }
  // The "!" makes GnuPG take exactly the key with this fingerprint; for a primary key that deletes
  // the entire public key.
  const QString key = ExactKey(id, TKeyRing::Public) + QLatin1Char('!');
  // In batch mode GnuPG cannot ask for confirmation, so --yes has to give it beforehand.
  Check(Gpg({QStringLiteral("--yes"), QStringLiteral("--delete-keys"), key}, TWindow::Setting));
}

// The user answers the program's questions in a window, and no outcome is returned. A caller has
// to list the ring to see whether a key was made.
void TPgpProgram::GenerateKey() const {
  if (settings_.IsGnuPG()) {
    Gpg({QStringLiteral("--full-generate-key")}, TWindow::Terminal);
    return;
  }
  Pgp2({QStringLiteral("-kg")}, {}, true);
}

// GnuPG writes to a work path that takes the place of `output` only after success, so a failed run
// leaves an earlier output as it was. PGP 2 is not given `output`.
void TPgpProgram::EncryptConventional(const QString& file, const QString& output, const QString& passPhrase) const {
  if (!settings_.IsGnuPG()) {
    Pgp2({QStringLiteral("-c"), file}, passPhrase);
    return;
  }
  // Optional, so that it can be constructed inside the try block and still live until Commit.
  std::optional<kw::files::TFileReplacement> replacement;
  try {
    replacement.emplace(output);
  } catch (const kw::files::EFileWriteError& error) {
    throw EPgpError(QString::fromUtf8(error.what()));
  }
  // --no-symkey-cache keeps this pass phrase out of the agent's cache, so no TForgetting is needed
  // here.
  const TGpgResult result = Gpg({QStringLiteral("--symmetric"), QStringLiteral("--no-symkey-cache"),
                                 QStringLiteral("--yes"), QStringLiteral("--output"), replacement->WorkPath(), file},
                                TWindow::Hidden, passPhrase);
  if (!StatusHas(result.Status, "END_ENCRYPTION")) throw EPgpError(Reason(result.Log));
  try {
    replacement->Commit();
  } catch (const kw::files::EFileWriteError& error) {
    throw EPgpError(QString::fromUtf8(error.what()));
  }
}

void TPgpProgram::Encrypt(const QString& file, const QString& recipientId) const {
  Encrypt(file, QStringList{recipientId});
}

void TPgpProgram::Encrypt(const QString& file, const QStringList& recipientIds) const {
  EncryptFor(file, recipientIds, nullptr, {});
}

void TPgpProgram::EncryptAndSign(const QString& file, const QString& recipientId, const QString& ownId,
                                    const QString& passPhrase) const {
  EncryptAndSign(file, QStringList{recipientId}, ownId, passPhrase);
}

void TPgpProgram::EncryptAndSign(const QString& file, const QStringList& recipientIds, const QString& ownId,
                                    const QString& passPhrase) const {
  // Signing with no own user ID would pick whichever secret key comes first, or none.
  if (ownId.isEmpty()) throw EPgpError(QStringLiteral("Your own PGP user ID is not set in Setup"));
  EncryptFor(file, recipientIds, &ownId, passPhrase);
}

// The common path of encrypting with and without a signature; a null `ownId` means none. The
// result is FILE.asc. With GnuPG each ID is resolved before the encrypting run, so one recipient
// without a usable key stops the message for the others too.
void TPgpProgram::EncryptFor(const QString& file, const QStringList& recipientIds, const QString* ownId,
                                const QString& passPhrase) const {
  const QString output = file + QStringLiteral(".asc");
  if (!settings_.IsGnuPG()) {
    if (ownId)
      Pgp2(QStringList{QStringLiteral("-esatw"), file} + recipientIds + QStringList{QStringLiteral("-u"), *ownId}, passPhrase);
    else
      Pgp2(QStringList{QStringLiteral("-eatw"), file} + recipientIds);
    // PGP 2 gives no status lines, so a missing output is the only sign of failure and a wrong
    // pass phrase can be neither confirmed nor ruled out.
    if (!QFileInfo::exists(output)) throw EPgpError(QString(), EPgpError::TPassPhrase::InDoubt);
    return;
  }
  // Each recipient's key is the one key the ID names, by its fingerprint: the contact's (or the
  // user's choice among several), so it is used whatever the trust database says of it.
  QStringList args{QStringLiteral("--trust-model"), QStringLiteral("always"), QStringLiteral("--armor"),
                   QStringLiteral("--textmode"), QStringLiteral("--yes"), QStringLiteral("--output"), output};
  for (const QString& id : recipientIds)
    args << QStringLiteral("--recipient") << ExactKey(id, TKeyRing::Public, TKeyUse::Encrypt);
  args << QStringLiteral("--encrypt");
  if (ownId)
    args << QStringLiteral("--sign") << QStringLiteral("--local-user")
         << ExactKey(*ownId, TKeyRing::Secret, TKeyUse::Sign, TIdRule::Own);
  args << file;
  // Declared after the keys are resolved and before the run, it clears the cache on both sides of
  // the run, also when the check below throws. Encrypting alone unlocks no key and skips it.
  const TForgetting forgetting(*this, ownId != nullptr);
  const TGpgResult result = Gpg(args, ownId ? TWindow::Hidden : TWindow::Setting, passPhrase);
  // Both signs are needed, the status line and the file. A partial output is removed so that it
  // cannot be taken for a finished message.
  if (!StatusHas(result.Status, "END_ENCRYPTION") || !QFileInfo::exists(output)) {
    QFile::remove(output);
    throw EPgpError(Reason(result.Log), PassPhraseVerdict(result.Status));
  }
}

QString TPgpProgram::Decrypt(const QString& cipherFile, const QString& plainFile, const QString& passPhrase) const {
  if (!settings_.IsGnuPG()) {
    // PGP 2 finds FILE.pgp, writes FILE and reports on its output.
    const QByteArray report = Pgp2({plainFile}, passPhrase, false, true);
    if (!QFileInfo::exists(plainFile)) throw EPgpError(QString(), EPgpError::TPassPhrase::InDoubt);
    return QString::fromUtf8(report);
  }
  const TForgetting forgetting(*this);
  const TGpgResult result =
      Gpg({QStringLiteral("--yes"), QStringLiteral("--output"), plainFile, QStringLiteral("--decrypt"), cipherFile},
          TWindow::Hidden, passPhrase);
  // A bad or unknown signature is reported, not a failure; a message that was not decrypted whole is.
  const bool encrypted = StatusHas(result.Status, "BEGIN_DECRYPTION");
  // A message that was only signed has no BEGIN_DECRYPTION, so DECRYPTION_OKAY is not asked of it.
  // An encrypted one whose integrity check fails may already have written plain text, but its
  // DECRYPTION_FAILED makes `done` false.
  const bool done = QFileInfo::exists(plainFile) && StatusHas(result.Status, "PLAINTEXT") &&
                    !StatusHas(result.Status, "DECRYPTION_FAILED") &&
                    (!encrypted || StatusHas(result.Status, "DECRYPTION_OKAY"));
  if (!done) {
    // Wiped, not just removed, as it may hold part of the decrypted text. If the wipe throws, its
    // exception takes the place of the one below.
    WipeFile(plainFile);
    throw EPgpError(Reason(result.Log), PassPhraseVerdict(result.Status));
  }
  return PgpReportFromStatus(result.Status);
}

}  // namespace kw::mail
