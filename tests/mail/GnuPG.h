#pragma once
// One GnuPG home (0700) per test program, made on first use and ended with the program: the user's
// own key (Ann, protected by kAnnPassPhrase), a correspondent's (Bob, kBobPassPhrase) and a third
// key exported only (Carol), made by gpg in batch mode once per build tree and copied; and a
// program named gpg that records every argument list it is given into Record before it runs the
// real gpg. The agent keeps no pass phrase between runs.

#include <QLineEdit>
#include <QString>
#include <QStringList>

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

// Answers the next pass phrase prompt by typing `text` and pressing OK; notes the prompt's caption
// in `captions` and its echo mode in `echo` when given.
void AnswerPassPhrase(ui::TScriptedDialogs& dialogs, const QString& text, QStringList* captions = nullptr,
                      QLineEdit::EchoMode* echo = nullptr);

}  // namespace kw::mail::test
