/*
 * Turns account passwords into hex text and back with a keyed, chained byte scramble. The text
 * opens with a random start value, and each later pair of digits depends on the pair before it,
 * the clear byte and the repeating key. The password functions fetch the stored key on every call,
 * set the fields of a TVardEncryption, run Execute and take Output.
 */
#include "mail/VardEncryption.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include "mail/msErrors.h"
#include "platform/registry/Registry.h"

namespace kw::mail {

namespace {

constexpr char kDefaultKey[] = "Kwo Ruz";
constexpr char kDefaultStoredKey[] = "5721";
constexpr char kSettingsKey[] = "\\Software\\Ze Ruzava 1.5\\DataMod";

// Two digits even for small values (10 gives "0A"), because Unscramble reads in steps of two.
QByteArray Hex(int value) { return QByteArray::number(value, 16).toUpper().rightJustified(2, '0'); }

int HexPair(const QByteArray& pair) {
  bool ok = false;
  const int value = pair.toInt(&ok, 16);
  // toInt accepts a sign, so "+5" would otherwise pass as a pair.
  if (!ok || pair.startsWith('-') || pair.startsWith('+'))
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(pair)));
  return value;
}

// A code of 255 after a byte of 255 scrambles like a code of 0 and could not be read back,
// so such a start value is passed over for the next one.
bool ScrambleFrom(int start, const QByteArray& clear, const QByteArray& key, QByteArray& out) {
  int b = start;
  out = Hex(b);
  for (qsizetype i = 0; i < clear.size(); ++i) {
    const int c = static_cast<unsigned char>(clear[i]);
    if (b == 255 && c == 255) return false;
    const int k = static_cast<unsigned char>(key[i % key.size()]);
    // With b 16, c 65 and a key byte of 3: 81 ^ 3 = 82, written "52". The result is the next b.
    b = ((b + c) % 255) ^ k;
    out += Hex(b);
  }
  return true;
}

QByteArray Scramble(const QByteArray& clear, const QByteArray& key) {
  const int first = static_cast<int>(QRandomGenerator::system()->bounded(256));
  QByteArray out;
  // Tries each start value at most once, wrapping from 255 to 0.
  for (int n = 0; n < 256; ++n)
    if (ScrambleFrom((first + n) % 256, clear, key, out)) return out;
  throw EConvertError(QStringLiteral("The text cannot be scrambled with this key"));
}

QByteArray Unscramble(const QByteArray& hex, const QByteArray& key) {
  int b = HexPair(hex.left(2));
  QByteArray out;
  qsizetype n = 0;
  // The first pass always runs, so a start value with nothing after it throws on the empty pair.
  for (qsizetype pos = 2; pos == 2 || pos < hex.size(); pos += 2, ++n) {
    const int p = HexPair(hex.mid(pos, 2));
    const int c = p ^ static_cast<unsigned char>(key[n % key.size()]);
    // Undoes the modulo: with b 200, a clear 100 became 45, and 45 - 200 + 255 = 100.
    out += static_cast<char>(b < c ? c - b : c - b + 255);
    b = p;
  }
  return out;
}

}  // namespace

void TVardEncryption::Execute() {
  if (Input.isEmpty()) {
    Output.clear();
    return;
  }
  // Also keeps key.size() above zero for the modulo in both directions.
  const QByteArray key = Key.isEmpty() ? QByteArray(kDefaultKey) : Key;
  Output = Action == atEncryption ? Scramble(Input, key) : Unscramble(Input, key);
}

QByteArray TVardEncryption::StoredKey() {
  registry::TRegistry settings(registry::RootKey::CurrentUser);
  if (settings.OpenKeyReadOnly(QString::fromLatin1(kSettingsKey))) {
    const QByteArray key = settings.ReadString(QStringLiteral("EncryptKey")).toLatin1();
    if (!key.isEmpty()) return key;
  }
  return kDefaultStoredKey;
}

QByteArray PasswordBytes(const QString& password) { return password.toUtf8(); }

QString ScrambledPassword(const QString& clear) {
  TVardEncryption encrypt;
  encrypt.Key = TVardEncryption::StoredKey();
  encrypt.Action = atEncryption;
  encrypt.Input = PasswordBytes(clear);
  encrypt.Execute();
  return QString::fromLatin1(encrypt.Output);
}

void Wipe(QByteArray& secret) {
  // Must precede clear(), which only lets go of the buffer.
  secret.fill('\0');
  secret.clear();
}

QByteArray UnscrambledPassword(const QString& stored) {
  TVardEncryption decrypt;
  decrypt.Key = TVardEncryption::StoredKey();
  decrypt.Action = atDecryption;
  decrypt.Input = stored.toLatin1();
  decrypt.Execute();
  // Passwords stored before were kept as Latin-1 when they fitted it: as UTF-8 they say the same.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Decoded only to set the error flag, then blanked.
  QString text = utf8(decrypt.Output);
  text.fill(QChar(0));
  if (!utf8.hasError()) return decrypt.Output;
  // A lone E9 is invalid UTF-8, so it is read as Latin-1 and becomes C3 A9.
  QByteArray sent = QString::fromLatin1(decrypt.Output).toUtf8();
  Wipe(decrypt.Output);
  return sent;
}

}  // namespace kw::mail
