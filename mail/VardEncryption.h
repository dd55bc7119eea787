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

}  // namespace kw::mail
