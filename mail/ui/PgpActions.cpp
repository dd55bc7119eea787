#include "mail/ui/PgpActions.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "controls/PasswordInputQuery.h"
#include "mail/MailText.h"
#include "mail/ui/PgpKeyChoiceFrm.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/SettingsLines.h"
#include "platform/text/CodePages.h"
#include "platform/text/WholeCharacters.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "words/kwRich.h"

namespace kw::mail {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
// At most this many keys and user IDs of a key block are shown for the user to judge.
constexpr int kMaxKeyLinesShown = 40;
// A user ID in the question is cut to this many characters, so that no key block can make the
// question taller than the screen.
constexpr int kMaxUserIdShown = 72;

// A user ID as the question shows it: spelled out, cut to a line with its whole length told.
QString QuestionUserId(const QString& userId) {
  const QString shown = ShownUserId(userId);
  if (shown.size() <= kMaxUserIdShown) return shown;
  return kw::text::LeftWhole(shown, kMaxUserIdShown) + QStringLiteral("... (%1 characters)").arg(userId.size());
}

// Mail text as the program wrote it: UTF-8 when it is that, else the ANSI code page.
QString MailText(const QByteArray& bytes) {
  QString text = kw::text::Utf8OrAnsiToUnicode(bytes);
  text.replace(kCrLf, QStringLiteral("\n"));
  if (text.endsWith('\n')) text.chop(1);
  return text.split('\n').join(kCrLf);
}

// The block from `begin` to the end of its closing line, selected in `view`: the first one of the
// text, whatever follows it. Nothing after `missingBlock` or `missingEnd`.
std::optional<QString> SelectBlock(words::TkwRichEdit& view, const QString& begin, const QString& end, int endLength,
                                   const QString& missingBlock, const QString& missingEnd) {
  const QString text = view.Text();
  const qsizetype from = text.indexOf(begin);
  if (from < 0) {
    kw::ui::ShowMessage(missingBlock);
    return std::nullopt;
  }
  // The closing line is looked for after the opening one: an END line before it closes nothing.
  const qsizetype to = text.indexOf(end, from);
  if (to < 0) {
    kw::ui::ShowMessage(missingEnd);
    return std::nullopt;
  }
  const qsizetype length = std::min(to + endLength, text.size()) - from;
  view.SetSelStart(static_cast<int>(from));
  view.SetSelLength(static_cast<int>(length));
  return text.mid(from, length);
}

// The most of a decrypted file read: a small armored message may unpack to gigabytes, and the
// view shows no more than kMaxViewCharacters, which UTF-8 spells in at most three bytes each.
constexpr qint64 kMaxDecryptedBytes = 3 * kMaxViewCharacters;

// The start of `file` that the view can show, at most kMaxViewLines lines; `cut` when there is more.
QByteArray ViewableHead(QFile& file, bool& cut) {
  QByteArray bytes = file.read(kMaxDecryptedBytes + 1);
  cut = bytes.size() > kMaxDecryptedBytes;
  if (cut) bytes.truncate(kMaxDecryptedBytes);
  qsizetype end = -1;
  for (qsizetype lines = 0; lines < kMaxViewLines; ++lines)
    if ((end = bytes.indexOf('\n', end + 1)) < 0) break;
  if (end >= 0) {
    cut = cut || end + 1 < bytes.size();
    bytes.truncate(end > 0 && bytes[end - 1] == '\r' ? end - 1 : end);
  } else if (cut) {
    kw::text::ChopPartialUtf8(bytes);
  }
  return bytes;
}

void WriteText(const QString& path, const QString& text) {
  QFile file(path);
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
    throw kw::Exception(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
}

}  // namespace

bool ConfirmKeysToAdd(const TPgpProgram& pgp, const QString& keyFile) {
  QList<TGpgKey> mailed = pgp.KeysInFile(keyFile);
  // GnuPG lists a key each time the block holds it; it is one key to add.
  QSet<QString> seen;
  mailed.removeIf([&seen](const TGpgKey& key) {
    if (seen.contains(key.Fingerprint)) return true;
    seen.insert(key.Fingerprint);
    return false;
  });
  if (mailed.isEmpty())
    return kw::ui::MessageDlg(QStringLiteral("Add this PGP key to the public key ring?\r\n\r\n"
                                             "The PGP program cannot show its fingerprint before it is added."),
                              kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbNo) == kw::ui::mrYes;
  // GnuPG would put a secret key of the block in the secret ring, where it could sign as the user.
  if (std::ranges::any_of(mailed, &TGpgKey::Secret)) {
    kw::ui::ShowMessage(QStringLiteral("The key block holds a secret key, which never belongs in the public key ring; "
                                       "nothing was added."));
    return false;
  }
  qsizetype lines = mailed.size();
  for (const TGpgKey& key : mailed) lines += key.UserIds.size();
  if (lines > kMaxKeyLinesShown) {
    kw::ui::ShowMessage(QStringLiteral("The key block holds %1 keys with %2 user IDs, too many to show before adding "
                                       "them; nothing was added.")
                            .arg(mailed.size())
                            .arg(lines - mailed.size()));
    return false;
  }
  const QList<TGpgKey> ring = pgp.PublicKeys();
  QStringList text;
  QStringList warnings;
  for (const TGpgKey& key : mailed) {
    text << QString() << QStringLiteral("Key ID: 0x") + key.KeyId
         << QStringLiteral("Fingerprint: ") + FingerprintText(key.Fingerprint)
         << QStringLiteral("Created: ") + KeyCreationDate(key);
    // A key its owner withdrew, or one past its date, is no key to write to.
    if (key.Validity == QLatin1Char('r'))
      text << QStringLiteral("Revoked: its owner has withdrawn this key; it must not be used.");
    else if (key.Validity == QLatin1Char('e'))
      text << QStringLiteral("Expired: this key is past its date and can no longer be used.");
    for (const QString& userId : key.UserIds) {
      text << QStringLiteral("User ID: ") + QuestionUserId(userId);
      for (const TGpgKey& held : ring) {
        if (held.Fingerprint == key.Fingerprint) continue;
        const bool clash = std::ranges::any_of(held.UserIds, [&](const QString& heldId) { return OneContactIdentity(userId, heldId); });
        if (clash)
          warnings << QStringLiteral("Warning: the public key ring already holds another key for the user ID \"%1\": "
                                     "key ID 0x%2, fingerprint %3. Mail to that user ID will ask which key to use; "
                                     "add this key only when its fingerprint is the one its owner gave you.")
                          .arg(QuestionUserId(userId), held.KeyId, FingerprintText(held.Fingerprint));
      }
    }
  }
  warnings.removeDuplicates();
  // The warnings come first, where no number of keys can push them out of sight.
  QStringList head{mailed.size() == 1 ? QStringLiteral("Add this PGP key to the public key ring?")
                                      : QStringLiteral("Add these %1 PGP keys to the public key ring?")
                                            .arg(mailed.size())};
  for (const QString& warning : warnings) head << QString() << warning;
  text = head + text;
  return kw::ui::MessageDlg(text.join(kCrLf),
                            warnings.isEmpty() ? kw::ui::TMsgDlgType::mtConfirmation : kw::ui::TMsgDlgType::mtWarning,
                            kw::ui::mbYes | kw::ui::mbNo) == kw::ui::mrYes;
}

std::optional<TPgpProgram> PgpProgramOrMessage() {
  TPgpProgram program(SettingsMemo ? TPgpSettings::FromLines(*SettingsMemo) : TPgpSettings());
  if (program.ProgramExists()) return program;
  kw::ui::ShowMessage(QStringLiteral("Can not find the PGP .exe file\r\n\"") + program.Settings().PgpExe +
                      QLatin1Char('"'));
  return std::nullopt;
}

bool AskPassPhrase(const TPgpSettings& settings, const QString& caption, QString& passPhrase) {
  if (!PgpPassPhrase().isEmpty()) {
    passPhrase = PgpPassPhrase();
    return true;
  }
  QString typed;
  if (!PasswordInputQuery(caption, QStringLiteral("Enter password:  "), typed,
                          settings.HidePassPhrase ? QChar('*') : QChar()))
    return false;
  passPhrase = typed;
  return true;
}

void PassPhraseAccepted(const TPgpSettings& settings, const QString& passPhrase) {
  if (settings.KeepPassPhrase) PgpPassPhrase() = passPhrase;
}

void PassPhraseFailed(const EPgpError& error) {
  if (error.PassPhraseMayBeWrong()) PgpPassPhrase().clear();
}

void ShowPgpError(const QString& message, const EPgpError& error) {
  const QString reason = error.Message();
  kw::ui::ShowMessage(reason.isEmpty() ? message : message + kCrLf + kCrLf + reason);
}

void DecryptMessageView(words::TkwRichEdit& view) {
  const std::optional<TPgpProgram> pgp = PgpProgramOrMessage();
  if (!pgp) return;
  const std::optional<QString> block =
      SelectBlock(view, QStringLiteral("-----BEGIN PGP MESSAGE"), QStringLiteral("-----END PGP MESSAGE"), 25,
                  QStringLiteral("No PGP MESSAGE in this email"),
                  QStringLiteral("The END descriptor is missing\r\nfrom the PGP message block"));
  if (!block) return;
  // The message the decryption is for; PGP's run lets events in, which must not put its text into
  // another message's view.
  const QString asked = view.Text();
  QString passPhrase;
  if (!AskPassPhrase(pgp->Settings(), QStringLiteral("Decrypt PGP message"), passPhrase)) return;
  const TPgpWorkFolder work(pgp->Settings().TempDir);
  const QString plain = work.File(QStringLiteral("MyMsg"));
  WriteText(work.File(QStringLiteral("MyMsg.pgp")), *block);
  QString report;
  try {
    report = pgp->Decrypt(work.File(QStringLiteral("MyMsg.pgp")), plain, passPhrase);
  } catch (const EPgpError& error) {
    PassPhraseFailed(error);
    view.SetSelLength(0);
    ShowPgpError(QStringLiteral("Could not decrypt this email message"), error);
    return;
  }
  PassPhraseAccepted(pgp->Settings(), passPhrase);
  if (view.Text() != asked) {
    kw::ui::ShowMessage(QStringLiteral("The message shown changed while PGP decrypted; show it again and decrypt it."));
    return;
  }
  QFile file(plain);
  if (!file.open(QIODevice::ReadOnly)) throw kw::Exception(QStringLiteral("Cannot read ") + plain);
  bool cut = false;
  const QString text = MailText(ViewableHead(file, cut));
  QStringList signature{QString(), QString()};
  for (QString line : report.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.startsWith(QLatin1String("Good")) || line.startsWith(QLatin1String("Sign"))) signature.append(line);
  }
  // Bounded and noted as the view shows a message.
  view.SetText(ViewTextOfLines(text.split(kCrLf), cut, signature));
}

void AddKeyFromMessageView(words::TkwRichEdit& view) {
  const std::optional<TPgpProgram> pgp = PgpProgramOrMessage();
  if (!pgp) return;
  const std::optional<QString> block =
      SelectBlock(view, QStringLiteral("-----BEGIN PGP PUBLIC KEY"), QStringLiteral("-----END PGP PUBLIC KEY"), 34,
                  QStringLiteral("No PGP key block in this email"),
                  QStringLiteral("The END descriptor is missing\r\nfrom the PGP public key block"));
  if (!block) return;
  const TPgpWorkFolder work(pgp->Settings().TempDir);
  const QString keyFile = work.File(QStringLiteral("KeyToAdd.pgp"));
  WriteText(keyFile, *block);
  view.SetSelLength(0);
  try {
    if (!ConfirmKeysToAdd(*pgp, keyFile)) return;
    pgp->AddKey(keyFile);
  } catch (const EPgpError& error) {
    ShowPgpError(QStringLiteral("The PGP key of this email could not be added to the public key ring"), error);
  }
}

void InsertOwnPublicKey(words::TkwRichEdit& document) {
  const std::optional<TPgpProgram> pgp = PgpProgramOrMessage();
  if (!pgp) return;
  // gpg's wait lets events in: the document takes no typing until the key is in, and no timed
  // action starts meanwhile.
  const kw::ui::TInputHold hold;
  const TPgpSettings& settings = pgp->Settings();
  const TPgpWorkFolder work(settings.TempDir);
  const QString keyFile = work.File(QStringLiteral("myKey.asc"));
  bool made = false;
  QString reason;
  try {
    made = pgp->ExtractKey(settings.PgpId, keyFile, TKeyRing::Public, TIdRule::Own);
  } catch (const EPgpError& error) {
    reason = error.Message();
  }
  // What was typed while gpg ran meets the hold, never the document after it.
  kw::ui::TInputHold::Drain();
  if (!made) {
    const QString message = QStringLiteral("The public key ring\r\n\"") + settings.Pubring +
                            QStringLiteral("\"\r\ndoes not have a key for your user ID\r\n\"") + settings.PgpId +
                            QLatin1Char('"');
    kw::ui::ShowMessage(reason.isEmpty() ? message : message + kCrLf + kCrLf + reason);
    return;
  }
  QFile file(keyFile);
  if (!file.open(QIODevice::ReadOnly)) throw kw::Exception(QStringLiteral("Cannot read ") + keyFile);
  // One edit, as the lines one by one would give: each line would set the document's watchers to
  // work on it all anew.
  document.Lines().Add(MailText(file.readAll()));
}

}  // namespace kw::mail
