#pragma once
// The external PGP program: every key, encryption and signature operation of the suite runs it,
// each argument its own element of the argument list (never a shell), and reads back the files it
// leaves. GnuPG (a program named gpg...) runs in batch mode with the key rings of the settings, its
// pass phrase through a pipe (loopback pin entry), and leaves the files in the layout the suite
// reads from PGP; any other program gets PGP 2's switches and its pass phrase through the pipe that
// PGPPASSFD names. Hidden runs read /dev/null; one that does nothing (no reading, writing or
// computing) for the time limit is stopped. The files an operation
// exchanges live in a private folder (0700) whose files are wiped when the operation ends.

#include <QString>
#include <QStringList>
#include <optional>

#include "mail/GpgListing.h"
#include "platform/core/Exception.h"
#include "platform/files/TempFiles.h"

class TSettingsLines;

namespace kw::mail {

// A run of the PGP program that failed; the message says why (empty when the program gave no
// reason, as PGP 2 does).
class EPgpError : public kw::Exception {
 public:
  // What the failure says of the pass phrase given: a program that does not tell leaves it in doubt.
  enum class TPassPhrase { NotTheCause, Refused, InDoubt };
  explicit EPgpError(const QString& message, TPassPhrase passPhrase = TPassPhrase::NotTheCause)
      : Exception(message), passPhrase_(passPhrase) {}
  // True unless the program told that the pass phrase was not why it failed.
  bool PassPhraseMayBeWrong() const { return passPhrase_ != TPassPhrase::NotTheCause; }

 private:
  TPassPhrase passPhrase_;
};

// The PGP settings (lines 32 to 39 of the settings record).
struct TPgpSettings {
  QString PgpExe;   // 32: the program
  QString Pubring;  // 33: public key ring (GnuPG: its keyring; empty: GnuPG's own)
  QString Secring;  // 34: secret key ring (GnuPG: its folder is the home folder; empty: GnuPG's own)
  QString TempDir;  // 35: the folder in which each operation makes its private folder
  QString PgpId;    // 36: the user's own identity
  bool ShowDosBox = false;      // 37 "1": runs that need no typing show their window too
  bool KeepPassPhrase = false;  // 38 "1": a typed pass phrase is kept for the run
  bool HidePassPhrase = true;   // 39: masked unless "No"
  // A hidden run that does nothing for this long is stopped; one at work on a large file runs for
  // as long as it takes.
  int TimeLimitMs = 120000;

  // An empty program line stands for DefaultProgram().
  static TPgpSettings FromLines(const TSettingsLines& lines);
  // The PGP program on this system until the user chooses another: GnuPG on the search path.
  static QString DefaultProgram();
  // True when the program is GnuPG (its file name starts with "gpg").
  bool IsGnuPG() const;
};

// Overwrites the file `passes` times with random bytes and removes it; a missing file is no error.
// Throws kw::Exception when the file cannot be written or removed.
void WipeFile(const QString& path, int passes = 7);

// A private folder (0700) for the files of one operation, made inside `parent` when that names a
// folder, else inside the process's private temporary folder. Every file in it is wiped and the
// folder removed when the object goes. Throws kw::Exception when it cannot be made.
class TPgpWorkFolder {
 public:
  explicit TPgpWorkFolder(const QString& parent = {});
  ~TPgpWorkFolder();
  TPgpWorkFolder(const TPgpWorkFolder&) = delete;
  TPgpWorkFolder& operator=(const TPgpWorkFolder&) = delete;
  const QString& Path() const { return path_; }
  QString File(const QString& name) const { return path_ + QLatin1Char('/') + name; }
  // Wipes and removes the work folders in `parent` (the user's folder for them) that a run killed
  // in the middle of an operation left there. Returns how many.
  static int RemoveStale(const QString& parent);

 private:
  static inline const QString kFolderPrefix = QStringLiteral("pgp~");
  std::optional<kw::files::TWorkFolder> held_;  // locked until the folder is gone
  QString path_;
};

// Runs `args` through the program and waits for it: Visibility 1 shows it in a terminal,
// 0 hides it. Returns the exit code, or -1 when it could not be started or was stopped at the time
// limit (ms, -1: none).
int WinExecAndWait32(const QString& program, const QStringList& args, int Visibility, int timeLimitMs = -1);

// The identities of a key listing: the listing's "pub" lines give the 48 characters from position
// 31 on, after one empty entry that lets a contact have no identity.
QStringList IdentitiesFromListing(const QString& listing);

enum class TKeyRing { Public, Secret };

// How an ID names a key. Exact: by key ID, "<address>" or a whole user ID (another person's key
// must be the very one meant). Own: the user's own ID from Setup may also name a key as GnuPG does,
// by any part of a user ID without case, as long as it names only one.
enum class TIdRule { Exact, Own };

// Whether two user IDs name one contact: the same, or the same in the 48 characters a contact keeps.
bool OneContactIdentity(const QString& userId, const QString& otherUserId);

class TPgpProgram {
 public:
  explicit TPgpProgram(TPgpSettings settings);

  const TPgpSettings& Settings() const { return settings_; }
  bool ProgramExists() const;

  // The contact dialog's identity list: empty when the program or the public key ring is missing or
  // when no listing comes within 30 s; else IdentitiesFromListing of the public ring's listing.
  QStringList PublicKeyIdentities() const;

  // Each operation below throws EPgpError when its run failed (not started, stopped at the time
  // limit, or, for GnuPG, ended with an error) with the program's reason.

  // The listing of a ring ("-kv RING"; with signatures "-kvv RING"); PGP 2: empty when none came.
  QString ListKeys(TKeyRing ring, bool withSignatures) const;
  // GnuPG names every key exactly, by the fingerprint of the one key an ID names: "0x" and hex
  // (a key ID or fingerprint), "<address>", or a whole user ID (or its first 48 characters, as a
  // listing line shows it). An ID that names no key, or more than one, is an EPgpError that says so:
  // the program never chooses among keys by itself.

  // The keys of the public ring that `recipientId` names exactly and that can encrypt, in listing
  // order; none is an EPgpError. Several are for the user to choose from; "0x" and the chosen
  // key's fingerprint then names it alone. PGP 2 cannot tell: an empty list.
  QList<TGpgKey> EncryptionKeys(const QString& recipientId) const;
  // The keys of the public ring.
  QList<TGpgKey> PublicKeys() const;
  // The keys an armored key file holds, read without adding them anywhere; PGP 2 cannot tell: an
  // empty list.
  QList<TGpgKey> KeysInFile(const QString& keyFile) const;

  // "-kvc ID PUB": the key's listing with its fingerprint.
  QString KeyFingerprint(const QString& id) const;
  // "-ka FILE PUB".
  void AddKey(const QString& keyFile) const;
  // "-kxa ID KEYFILE RING": true when the armored key file exists afterwards (false when no key
  // has that ID). A secret key is exported in a terminal, where GnuPG asks for its pass phrase.
  // The own ID (the Own rule) names a key of the secret ring, as signing does: a key someone
  // mailed with that user ID is never taken for the user's own.
  bool ExtractKey(const QString& id, const QString& keyFile, TKeyRing ring, TIdRule rule = TIdRule::Exact) const;
  // "-kr +force ID PUB".
  void RemoveKey(const QString& id) const;
  // "-kg" in a terminal, where the user answers the program.
  void GenerateKey() const;
  // "-c FILE" with the pass phrase: encrypts FILE into `output` (FILE's name with ".pgp" for its
  // extension). GnuPG's output replaces an existing file only once it is whole.
  void EncryptConventional(const QString& file, const QString& output, const QString& passPhrase) const;
  // "-eatw FILE ID" or, signed with the own key, "-esatw FILE ID -u OWNID": FILE.asc holds the
  // armored text afterwards. The recipient's ID must name one key that can encrypt; signing without
  // an own ID is an error; the own ID names one secret key that can sign by the Own rule. A failure
  // whose reason may be the pass phrase says so (EPgpError::PassPhraseMayBeWrong).
  void Encrypt(const QString& file, const QString& recipientId) const;
  void EncryptAndSign(const QString& file, const QString& recipientId, const QString& ownId,
                      const QString& passPhrase) const;
  // The same for several recipients, each ID naming one key: any of them can read FILE.asc.
  void Encrypt(const QString& file, const QStringList& recipientIds) const;
  void EncryptAndSign(const QString& file, const QStringList& recipientIds, const QString& ownId,
                      const QString& passPhrase) const;
  // Decrypts `cipherFile` (FILE.pgp) into `plainFile` (FILE) and returns the program's report, of
  // which the lines beginning with "Good" or "Sign" tell the signature.
  QString Decrypt(const QString& cipherFile, const QString& plainFile, const QString& passPhrase) const;

 private:
  struct TGpgResult {
    int ExitCode = -1;
    QByteArray Status;  // the status lines
    QString Log;        // the messages (none from a run in a terminal)
    QByteArray Output;  // standard output, when captured
  };
  // Setting: hidden, or in a terminal when "Show DOS box" is on and no pass phrase goes by pipe;
  // Terminal: in a terminal, interactive (GnuPG asks there).
  enum class TWindow { Setting, Hidden, Terminal };
  // A GnuPG run with the rings and home folder of the settings.
  // No `timeLimitMs`: the settings' limit.
  TGpgResult Gpg(const QStringList& args, TWindow window, const QString& passPhrase = {}, bool captureOutput = false,
                 std::optional<int> timeLimitMs = {}) const;
  // A PGP 2 run; returns its standard output when captured.
  QByteArray Pgp2(const QStringList& args, const QString& passPhrase = {}, bool visible = false,
                  bool captureOutput = false, std::optional<int> timeLimitMs = {}) const;
  // Throws EPgpError with GnuPG's reason when the run ended with an error.
  static void Check(const TGpgResult& result);
  // GnuPG's home folder of the settings; empty: GnuPG's own.
  QString GpgHome() const;
  // Unless the user asked to remember pass phrases: the agent forgets those of the secret keys, so
  // that a cached one cannot stand in for the one typed.
  void ForgetCachedPassPhrases() const;
  // Around a run that unlocks a secret key: the agent forgets before it (throws when it cannot) and
  // after it, whatever happened.
  class TForgetting {
   public:
    explicit TForgetting(const TPgpProgram& pgp, bool unlocks = true);
    ~TForgetting();
    TForgetting(const TForgetting&) = delete;
    TForgetting& operator=(const TForgetting&) = delete;

   private:
    const TPgpProgram* pgp_;
  };
  // What a key is wanted for: any key, or one that can still encrypt or sign.
  enum class TKeyUse { Any, Encrypt, Sign };
  // The keys of `ring` (of `keyFile` when given, read without adding them).
  QList<TGpgKey> GpgKeys(TKeyRing ring, const QString& keyFile = {}) const;
  // The keys `id` names in `ring` that serve `use`, in listing order; by `rule`'s looser naming only
  // when nothing is named exactly.
  QList<TGpgKey> NamedKeys(const QString& id, TKeyRing ring, TKeyUse use, TIdRule rule) const;
  // The fingerprint of the one key `id` names in `ring`; several keys named are an EPgpError.
  QString ExactKey(const QString& id, TKeyRing ring, TKeyUse use = TKeyUse::Any, TIdRule rule = TIdRule::Exact) const;
  // As ExactKey, but nothing when no key has that ID.
  std::optional<QString> FindExactKey(const QString& id, TKeyRing ring, TKeyUse use = TKeyUse::Any,
                                      TIdRule rule = TIdRule::Exact) const;
  // The EPgpError for an ID that names no key of `ring` that serves `use`.
  EPgpError NoKey(const QString& id, TKeyRing ring, TKeyUse use) const;
  QString RingName(TKeyRing ring) const;
  // Encrypts for `recipientId`, signed by `ownId` when given.
  void EncryptFor(const QString& file, const QStringList& recipientIds, const QString* ownId, const QString& passPhrase) const;
  QString GpgListing(const QStringList& args, TGpgListingKind kind, const QString& ringName, int timeLimitMs) const;

  TPgpSettings settings_;
};

}  // namespace kw::mail
