#pragma once
// The password scrambler of the mail accounts: a text as hex digits, keyed, with a random start
// value. It keeps a password from being read at a glance; it is no cipher.

#include <QByteArray>

namespace kw::mail {

enum TActionType { atEncryption, atDecryption };

class TVardEncryption {
 public:
  QByteArray Input;
  QByteArray Output;
  // Any length; an empty key uses the built-in default key.
  QByteArray Key;
  TActionType Action = atEncryption;

  // Output := Input scrambled or unscrambled with Key (empty for an empty Input). Unscrambling a
  // text that is no scrambled password throws EConvertError.
  void Execute();

  // The key of the suite's account passwords: the setting "EncryptKey" under the suite's registry
  // key, else the built-in value. It must not change while scrambled passwords are stored.
  static QByteArray StoredKey();
};

// The bytes of a typed password, as it is scrambled and sent to the server: UTF-8.
QByteArray PasswordBytes(const QString& password);
// An account password as stored: `clear` scrambled with the stored key, as text.
QString ScrambledPassword(const QString& clear);
// A stored account password unscrambled, as the bytes to send (UTF-8; one stored as Latin-1
// earlier is converted); throws EConvertError when `stored` is no scrambled password.
QByteArray UnscrambledPassword(const QString& stored);
// Overwrites a password in memory before it goes.
void Wipe(QByteArray& secret);

}  // namespace kw::mail
