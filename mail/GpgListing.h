#pragma once
// GnuPG's machine-readable output turned into the text the suite reads from the PGP program: key
// listings in PGP's column layout (the user ID from the 31st character of a "pub" or "sec" line,
// signatures as "sig" lines, fingerprints below their key) and the signature report of a
// decryption, whose lines begin with "Good" or "Sign".

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kw::mail {

// "pub  1024/0DBF906D 1996/07/17 ": the user ID starts at index 30.
inline constexpr int kIdentityColumn = 30;

// The key ID a "pub" or "sec" line of a listing carries, as "0x0DBF906D"; empty for other lines.
QString KeyIdOfListingLine(const QString& line);

enum class TGpgListingKind {
  Keys,          // pub lines and their user IDs
  Signatures,    // as Keys, each user ID followed by its "sig" lines
  SecretKeys,    // sec lines and their user IDs
  Fingerprints,  // as Keys, each key followed by its fingerprint
};

// The listing of `colons` (gpg --with-colons --fixed-list-mode output), headed by the ring's name.
// Records it does not know are skipped; a malformed record gives what its fields allow.
QString PgpListingFromColons(const QByteArray& colons, TGpgListingKind kind, const QString& ringName);

// A primary key of a colon listing ("pub" or "sec" record).
struct TGpgKey {
  QString Fingerprint;  // upper-case hex; empty when the listing gave none
  QString KeyId;        // the long key ID, upper-case hex
  QChar Validity;       // gpg's validity letter: 'r' revoked, 'e' expired, 'i' invalid, 'd' disabled, ...
  qint64 Created = 0;   // seconds since 1970 (UTC); 0 when the listing gave none
  QStringList UserIds;  // in listing order
  bool Secret = false;  // a "sec" record, or one with an "ssb": a secret key or subkey is there too
  // gpg's capabilities: lower case what the primary key itself may do, upper case what the whole
  // key can still do with a valid, unexpired, unrevoked key or subkey; "D" when it is disabled.
  QString Capabilities;
  // A key that is neither revoked, expired, invalid nor disabled.
  bool Usable() const { return !QStringLiteral("reid").contains(Validity); }
  // Whether some part of the key can still encrypt (or sign): a sign-only key, or one whose
  // encryption subkeys all expired, cannot encrypt.
  bool CanEncrypt() const { return CanStill(QLatin1Char('E')); }
  bool CanSign() const { return CanStill(QLatin1Char('S')); }

 private:
  bool CanStill(QChar capability) const {
    return Usable() && Capabilities.contains(capability) && !Capabilities.contains(QLatin1Char('D'));
  }
};
QList<TGpgKey> GpgKeysFromColons(const QByteArray& colons);

// A fingerprint's hex digits in groups of four, the two halves apart.
QString FingerprintText(const QString& hex);

// The signature report of a decryption from gpg's status lines ("[GNUPG:] GOODSIG ..."), one line
// per line of text, CR LF ended; empty when the message carried no signature.
QString PgpReportFromStatus(const QByteArray& status);

}  // namespace kw::mail
