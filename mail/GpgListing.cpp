/*
 * Turns gpg's machine-readable output into PGP-style text and into key structures. Colon records
 * are split on ':' and walked in order by two parsers, one writing listing lines, the other
 * filling a list of keys. Both remember where they stand in the current key, because a record such
 * as "fpr" belongs to whatever key or subkey came before it. Status lines go through a third walk
 * that pairs a signature's verdict with the time arriving in a later line. The listing's fixed
 * columns tie the parts together: a line written here can be read back for its key ID.
 */
#include "mail/GpgListing.h"

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace kw::mail {
namespace {

constexpr int kShortKeyId = 8;

// A colon record's field, empty when the record is shorter.
QByteArray Field(const QList<QByteArray>& fields, int index) { return index < fields.size() ? fields[index] : QByteArray(); }

// gpg writes a field's colons, backslashes and control bytes as "\xHH".
QString Unescape(const QByteArray& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    bool ok = false;
    // The bound demands both hex digits, so a cut-off escape at the end is kept as it stands. In
    // "a\x3ab" the backslash at 1 yields ':', i moves to 4 and the loop's step lands on 'b'.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      const int value = text.mid(i + 2, 2).toInt(&ok, 16);
      if (ok) {
        bytes.append(char(value));
        i += 3;
        continue;
      }
    }
    bytes.append(text[i]);
  }
  // Decoded only after all bytes are gathered, since one UTF-8 character may be spread over
  // several escapes.
  return QString::fromUtf8(bytes);
}

// Takes the last eight digits, so it serves long key IDs and the full fingerprint of a VALIDSIG
// line alike; a shorter ID stays whole.
QString ShortKeyId(const QByteArray& keyId) { return QString::fromLatin1(keyId.right(kShortKeyId)).toUpper(); }

QString Date(const QByteArray& epoch, const char* format) {
  bool ok = false;
  const qint64 seconds = epoch.toLongLong(&ok);
  // Ten blanks are as wide as "yyyy/MM/dd", so a key line without a readable date keeps its user
  // ID column.
  if (!ok) return QString(10, ' ');
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QLatin1String(format));
}

// "pub  1024/0DBF906D 1996/07/17 " followed by the first user ID.
QString KeyLine(const QList<QByteArray>& key) {
  // The widths add up to kIdentityColumn: 3 + 2 + 4 + 1 + 8 + 1 + 10 + 1 = 30, given an
  // eight-digit ID and a key size of at most four digits.
  return QStringLiteral("%1  %2/%3 %4 ")
      .arg(QString::fromLatin1(key[0]), Field(key, 2).isEmpty() ? QStringLiteral("    ")
                                                                  : QString::fromLatin1(Field(key, 2)).rightJustified(4))
      .arg(ShortKeyId(Field(key, 4)), Date(Field(key, 5), "yyyy/MM/dd"));
}

QString Decode(const QByteArray& text) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

}  // namespace

QString PgpListingFromColons(const QByteArray& colons, TGpgListingKind kind, const QString& ringName) {
  QStringList lines{QStringLiteral("Key ring: '%1'").arg(ringName),
                    QStringLiteral("Type bits/keyID    Date       User ID")};
  const QByteArray keyType = kind == TGpgListingKind::SecretKeys ? "sec" : "pub";
  int keys = 0;
  bool inKey = false;        // between a key record and its first subkey
  bool awaitingUid = false;  // the key line still waits for its first user ID
  bool wantFingerprint = false;
  QString fingerprint;  // shown below the key's line once its first user ID is on it
  // Clearing after the append makes further calls harmless, so it can be called at each point
  // where the fingerprint might still be waiting.
  const auto showFingerprint = [&] {
    if (!fingerprint.isEmpty()) lines.append(QStringLiteral("          Key fingerprint = ") + fingerprint);
    fingerprint.clear();
  };
  const QString indent(kIdentityColumn, ' ');
  for (QByteArray record : colons.split('\n')) {
    if (record.endsWith('\r')) record.chop(1);
    const QList<QByteArray> fields = record.split(':');
    const QByteArray& type = fields[0];
    // Runs before the new key's line is added: a key that had no user ID still gets its
    // fingerprint below its own line, not below the next key's.
    if (type == keyType || type == "sub" || type == "ssb" || type == "pub" || type == "sec") showFingerprint();
    if (type == keyType) {
      ++keys;
      inKey = true;
      awaitingUid = true;
      wantFingerprint = kind == TGpgListingKind::Fingerprints;
      lines.append(KeyLine(fields));
    } else if (type == "sub" || type == "ssb" || type == "pub" || type == "sec") {
      // From here to the next key record the "fpr", "sig" and "uid" records are skipped, which
      // keeps a subkey's fingerprint and signatures out of the listing. A primary key of the kind
      // not asked for ends the section too.
      inKey = false;
    } else if (!inKey) {
      continue;
    } else if (type == "fpr" && wantFingerprint) {
      wantFingerprint = false;
      fingerprint = FingerprintText(QString::fromLatin1(Field(fields, 9)));
    } else if (type == "uid") {
      const QString id = Unescape(Field(fields, 9));
      if (awaitingUid) {
        // Extends the key line in place. The fingerprint is held back until now because, added
        // earlier, it would be the last line and receive the user ID.
        lines.last() += id;
        showFingerprint();
      } else {
        lines.append(indent + id);
      }
      awaitingUid = false;
    } else if (type == "sig" && kind == TGpgListingKind::Signatures) {
      // "sig", seven blanks and eight digits make 18 characters, padded to 30 so that signers line
      // up with user IDs.
      lines.append(QStringLiteral("sig       %1").arg(ShortKeyId(Field(fields, 4))).leftJustified(kIdentityColumn) +
                   Unescape(Field(fields, 9)));
    }
  }
  showFingerprint();
  lines.append(keys == 1 ? QStringLiteral("1 matching key found.") : QStringLiteral("%1 matching keys found.").arg(keys));
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QList<TGpgKey> GpgKeysFromColons(const QByteArray& colons) {
  QList<TGpgKey> keys;
  bool inKey = false;  // between a key record and its first subkey
  for (QByteArray record : colons.split('\n')) {
    if (record.endsWith('\r')) record.chop(1);
    const QList<QByteArray> fields = record.split(':');
    const QByteArray& type = fields[0];
    if (type == "pub" || type == "sec") {
      TGpgKey key;
      key.KeyId = QString::fromLatin1(Field(fields, 4)).toUpper();
      const QByteArray validity = Field(fields, 1);
      // An empty field leaves a null QChar, which Usable() does not find among its letters, so
      // that key counts as usable.
      key.Validity = validity.isEmpty() ? QChar() : QChar::fromLatin1(validity[0]);
      key.Created = Field(fields, 5).toLongLong();
      key.Capabilities = QString::fromLatin1(Field(fields, 11));
      key.Secret = type == "sec";
      keys.append(key);
      inKey = true;
    } else if (type == "sub" || type == "ssb") {
      inKey = false;
      // A secret subkey marks the whole key, even when its primary record was "pub".
      if (type == "ssb" && !keys.isEmpty()) keys.last().Secret = true;
    } else if (inKey && type == "fpr" && keys.last().Fingerprint.isEmpty()) {
      // Only the first fingerprint after the key record is taken; inKey is set only once a key has
      // been appended, so last() exists.
      keys.last().Fingerprint = QString::fromLatin1(Field(fields, 9)).toUpper();
    } else if (!keys.isEmpty() && type == "uid") {
      // Unlike the listing, this takes user IDs after a subkey as well; one before any key is
      // dropped.
      keys.last().UserIds.append(Unescape(Field(fields, 9)));
    }
  }
  return keys;
}

QString FingerprintText(const QString& hex) {
  QStringList groups;
  for (qsizetype i = 0; i < hex.size(); i += 4) groups.append(hex.mid(i, 4));
  // Rounds up, so an odd group goes to the first half: 40 digits give 5 and 5 groups, 36 digits
  // give 5 and 4.
  const qsizetype half = (groups.size() + 1) / 2;
  return groups.mid(0, half).join(' ') + QStringLiteral("  ") + groups.mid(half).join(' ');
}

QString PgpReportFromStatus(const QByteArray& status) {
  QStringList lines;
  QString pending;  // the verdict of the signature whose time has not come yet
  const auto made = [](const QByteArray& epoch, const QString& keyId) {
    return QStringLiteral("Signature made %1 GMT using key ID %2").arg(Date(epoch, "yyyy/MM/dd HH:mm"), keyId);
  };
  for (QByteArray line : status.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (!line.startsWith("[GNUPG:] ")) continue;
    const QList<QByteArray> words = line.mid(9).split(' ');
    const QByteArray& keyword = words[0];
    const QString keyId = ShortKeyId(Field(words, 1));
    // Cut from the line rather than taken from words, because a user ID may hold spaces. For
    // "GOODSIG" with a 16-digit ID the text starts at 9 + 7 + 1 + 16 + 1 = 34.
    const QString user = Decode(line.mid(9 + keyword.size() + 1 + Field(words, 1).size() + 1));
    if (keyword == "GOODSIG") {
      pending = QStringLiteral("Good signature from user \"%1\".").arg(user);
    } else if (keyword == "EXPKEYSIG") {
      pending = QStringLiteral("Good signature from user \"%1\" (the key has expired).").arg(user);
    } else if (keyword == "REVKEYSIG") {
      pending = QStringLiteral("Good signature from user \"%1\" (the key has been revoked).").arg(user);
    } else if (keyword == "EXPSIG") {
      pending = QStringLiteral("Good signature from user \"%1\" (the signature has expired).").arg(user);
    } else if (keyword == "VALIDSIG" && !pending.isEmpty()) {
      // The verdict lines carry no time, so the verdict waits for VALIDSIG, whose third argument
      // is the signing time in seconds.
      lines << pending << made(Field(words, 3), ShortKeyId(Field(words, 1)));
      pending.clear();
    } else if (keyword == "BADSIG") {
      lines << QStringLiteral("Signature from user \"%1\" is BAD: the message was changed after it was signed.")
                   .arg(user);
    } else if (keyword == "ERRSIG") {
      lines << made(Field(words, 5), keyId) + (Field(words, 6) == "9"
                                                   ? QStringLiteral(": the key is not in the public key ring, "
                                                                    "the signature was not checked.")
                                                   : QStringLiteral(": the signature could not be checked."));
    }
  }
  // A verdict that no VALIDSIG followed is still reported, without its "Signature made" line.
  if (!pending.isEmpty()) lines << pending;
  return lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString KeyIdOfListingLine(const QString& line) {
  // \S* may match nothing, so a line with a blank key size still gives its ID. The \b refuses a
  // run of more than 16 digits instead of cutting it.
  static const QRegularExpression kKeyLine(QStringLiteral("^(?:pub|sec)\\s+\\S*/([0-9A-Fa-f]{8,16})\\b"));
  const QRegularExpressionMatch match = kKeyLine.match(line);
  return match.hasMatch() ? QStringLiteral("0x") + match.captured(1) : QString();
}

}  // namespace kw::mail
