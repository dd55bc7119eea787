#pragma once
// The external PGP program: every key, encryption and signature operation of the suite runs it with
// PGP 2 switches, each argument its own element of the argument list, and judges the result by the
// output files it leaves. Listings it prints go into a private folder (0700) that is removed when
// the operation ends; a pass phrase reaches the program through a pipe named by PGPPASSFD, never on
// its command line.

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/shell/Shell.h"

class TSettingsLines;

namespace kw::mail {

// The PGP settings (lines 32 to 37 of the settings record).
struct TPgpSettings {
  QString PgpExe;   // 32: the program
  QString Pubring;  // 33: public key ring
  QString Secring;  // 34: secret key ring
  QString TempDir;  // 35: folder for the files the operations exchange, ending in "/"
  QString PgpId;    // 36: the user's own identity
  bool ShowDosBox = false;  // 37: "1": runs that need no typing show their window too

  static TPgpSettings FromLines(const TSettingsLines& lines);
};

// Runs `args` through the program as the Parts' runner does: Visibility 1 shows it in a terminal,
// 0 hides it. Returns the exit code, or -1 when it could not be started or was stopped at the time
// limit (ms, -1: none).
int WinExecAndWait32(const QString& program, const QStringList& args, int Visibility, int timeLimitMs = -1);

// The identities of a key listing: the listing's "pub" lines give the 48 characters from position
// 31 on, after one empty entry that lets a contact have no identity.
QStringList IdentitiesFromListing(const QString& listing);

class TPgpProgram {
 public:
  explicit TPgpProgram(TPgpSettings settings);

  const TPgpSettings& Settings() const { return settings_; }
  bool ProgramExists() const;

  // The contact dialog's identity list: empty when the program or the public key ring is missing or
  // when no listing comes within 30 s; else IdentitiesFromListing of "-kv PUB".
  QStringList PublicKeyIdentities() const;
  // "-kv RING" or, with signatures, "-kvv RING": the listing, empty when none came.
  QString ListKeys(const QString& ring, bool withSignatures) const;
  // "-kvc ID PUB": the fingerprint listing, empty when none came.
  QString KeyFingerprint(const QString& id) const;
  // "-ka FILE PUB".
  void AddKey(const QString& keyFile) const;
  // "-kxa ID KEYFILE RING": true when the key file exists afterwards.
  bool ExtractKey(const QString& id, const QString& keyFile, const QString& ring) const;
  // "-kr +force ID PUB".
  void RemoveKey(const QString& id) const;
  // "-kg" in a terminal, where the user answers the program.
  void GenerateKey() const;
  // "-c FILE" with the pass phrase: the program writes FILE's name with ".pgp" for its extension.
  void EncryptConventional(const QString& file, const QString& passPhrase) const;
  // "-eatw FILE ID" or, with a pass phrase, "-esatw FILE ID -u OWNID": true when FILE.asc exists.
  bool Encrypt(const QString& file, const QString& recipientId) const;
  bool EncryptAndSign(const QString& file, const QString& recipientId, const QString& ownId,
                      const QString& passPhrase) const;
  // "FILE" with the pass phrase and its report into `reportFile`; the cipher text is FILE.asc (or
  // .pgp) and the program writes the plain text to FILE: true when FILE exists afterwards.
  bool Decrypt(const QString& file, const QString& passPhrase, const QString& reportFile) const;

 private:
  // Runs with the settings' show mode, or always visible; the output into `outputFile`.
  kw::shell::TRunResult Run(const QStringList& args, const QString& outputFile = {}, const QString& passPhrase = {},
                            bool visible = false, int timeLimitMs = kTimeLimitMs) const;
  // Runs a listing into a private folder and returns its text; nothing when the program could not
  // be started or was stopped at the time limit.
  std::optional<QString> Listing(const QStringList& args, int timeLimitMs) const;

  static constexpr int kTimeLimitMs = 120000;
  TPgpSettings settings_;
};

}  // namespace kw::mail
