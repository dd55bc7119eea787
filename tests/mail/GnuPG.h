#pragma once
// One GnuPG home (0700) per test program, made on first use and ended with the program: the user's
// own key (Ann, protected by kAnnPassPhrase), a correspondent's (Bob, kBobPassPhrase) and a third
// key exported only (Carol), made by gpg in batch mode once per build tree and copied; and a
// program named gpg that records every argument list it is given into Record before it runs the
// real gpg. The agent keeps no pass phrase between runs.

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/TestSupport.h"

#include "mail/PgpProgram.h"
#include "platform/ui/ScriptedDialogs.h"

namespace kw::mail::test {

inline const QString kAnnId = QStringLiteral("Ann Smith <ann@example.org>");
inline const QString kBobId = QStringLiteral("Bob Jones <bob@example.org>");
inline const QString kCarolId = QStringLiteral("Carol White <carol@example.org>");
inline const QString kAnnPassPhrase = QStringLiteral("ann's \"long\" pass phrase");
inline const QString kBobPassPhrase = QStringLiteral("bob; echo pwned");

struct GnuPGHome {
  QString Home;     // GNUPGHOME
  QString Pubring;  // the public keyring in it
  QString Program;  // the recording gpg
  QString Record;   // the argument lists it was given
  QString CarolKey; // a third key, public only, armored; in no ring

  // Settings for the recording gpg on this home, the work folders inside `tempDir`.
  TPgpSettings Settings(const QString& tempDir = {}) const;
  // The real gpg on this home (no recording).
  QByteArray Gpg(const QStringList& args, const QByteArray& input = {}, int* exitCode = nullptr) const;
  // True when no recorded argument list holds a pass phrase of the test keys or `extra`.
  bool ArgvFreeOf(const QString& extra = {}) const;
};

const GnuPGHome& SharedGnuPG();

// Keys made in homes of their own, each with its secret key there only, and added to a ring.
class OtherKeys {
 public:
  OtherKeys() = default;
  ~OtherKeys();
  OtherKeys(const OtherKeys&) = delete;
  OtherKeys& operator=(const OtherKeys&) = delete;
  // Makes a key of `userId` and adds it to `pgp`'s ring; returns its home. `how`: gpg's algorithm,
  // usage and expiry; `at`: the time it is made ("20200101T000000"), when not now.
  QString Add(const TPgpProgram& pgp, const QString& userId,
              const QStringList& how = {QStringLiteral("future-default"), QStringLiteral("default"), QStringLiteral("never")},
              const QString& at = {});
  // Gives the key in `home` an encryption subkey made at `at` that expires a year later, and adds
  // the key again.
  void AddExpiringEncryptionKey(const TPgpProgram& pgp, const QString& home, const QString& at);
  // Revokes the key in `home` and adds the revocation to `pgp`'s ring.
  void Revoke(const TPgpProgram& pgp, const QString& home);
  // The key ID of the key in `home`, as a listing line shows it; its fingerprint.
  QString ShortId(const QString& home) const;
  QString Fingerprint(const QString& home) const;
  // Whether the secret key in `home` opens `cipherFile`.
  bool Opens(const QString& home, const QString& cipherFile) const;
  static kw::test::ProgramResult Gpg(const QString& home, const QStringList& args);

 private:
  void AddAgain(const TPgpProgram& pgp, const QString& home) const;

  QTemporaryDir dir_;
  QStringList homes_;
};

// Answers the next pass phrase prompt by typing `text` and pressing OK; notes the prompt's caption
// in `captions` and its echo mode in `echo` when given.
void AnswerPassPhrase(ui::TScriptedDialogs& dialogs, const QString& text, QStringList* captions = nullptr,
                      QLineEdit::EchoMode* echo = nullptr);

}  // namespace kw::mail::test
