/*
 * Prepares the date, id and address text of outgoing mail and decides which addresses are accepted
 * as mailboxes. The mailbox check splits an address at its last "@" and hands each half to small
 * grammar checks, which work on bytes and refuse everything outside ASCII. An address with a
 * non-ASCII domain therefore passes only after AceAddress has converted it. Message ids reuse the
 * same domain check. Stamping reads the sender from the message, so the sender has to be set
 * first.
 */
#include "mail/MailOutgoing.h"

#include <QLocale>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cstring>

namespace kw::mail {
namespace {

constexpr qsizetype kMaxLocalPart = 64;
constexpr qsizetype kMaxDomain = 255;
constexpr qsizetype kMaxLabel = 63;

bool IsAlphaDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// strchr also finds the terminating zero of its list, so without the test for 0 a NUL byte would
// count as atext.
bool IsAtext(char c) { return IsAlphaDigit(c) || (c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c)); }

// Dot-string: atoms of atext joined by single dots.
bool IsDotString(const QByteArray& text) {
  if (text.isEmpty() || text.startsWith('.') || text.endsWith('.') || text.contains("..")) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || IsAtext(c); });
}

// Quoted-string: printable ASCII between double quotes; a backslash quotes the next character.
bool IsQuotedString(const QByteArray& text) {
  if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"')) return false;
  const auto printable = [](char c) { return c >= ' ' && c <= '~'; };
  for (qsizetype i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\') {
      // The quoted character must lie before the closing quote: in "\" the backslash would use up
      // that quote, so the text is refused.
      if (++i + 1 >= text.size() || !printable(text[i])) return false;
    } else if (!printable(text[i]) || text[i] == '"') {
      return false;
    }
  }
  return true;
}

// Sub-domains: a letter or digit first and last, letters, digits and hyphens between.
bool IsDomainName(const QByteArray& domain) {
  if (domain.isEmpty() || domain.size() > kMaxDomain) return false;
  for (const QByteArray& label : domain.split('.')) {
    // Leading, trailing and doubled dots give an empty label here, so "example.org." fails. The
    // empty test must come first, as front() and back() need a character.
    if (label.isEmpty() || label.size() > kMaxLabel || !IsAlphaDigit(label.front()) || !IsAlphaDigit(label.back()))
      return false;
    if (!std::all_of(label.begin(), label.end(), [](char c) { return IsAlphaDigit(c) || c == '-'; })) return false;
  }
  return true;
}

bool IsIPv4(const QByteArray& text) {
  const QList<QByteArray> parts = text.split('.');
  if (parts.size() != 4) return false;
  return std::all_of(parts.begin(), parts.end(), [](const QByteArray& part) {
    // toInt alone would take a sign, as in "+1". An empty part passes all_of, hence the separate
    // isEmpty test.
    const bool digits = std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    return !part.isEmpty() && part.size() <= 3 && digits && part.toInt() <= 255;
  });
}

// "[192.0.2.1]" or "[tag:content]" (IPv6 and the general form).
bool IsAddressLiteral(const QByteArray& text) {
  if (text.size() < 3 || !text.startsWith('[') || !text.endsWith(']')) return false;
  const QByteArray inner = text.mid(1, text.size() - 2);
  if (IsIPv4(inner)) return true;
  const qsizetype colon = inner.indexOf(':');
  // The tag must be a single label. Only the first colon splits, so "IPv6:2001:db8::1" gives the
  // content "2001:db8::1".
  if (colon <= 0 || colon + 1 >= inner.size() || !IsDomainName(inner.left(colon)) || inner.left(colon).contains('.'))
    return false;
  const QByteArray content = inner.mid(colon + 1);
  // dcontent: printable ASCII but the brackets and the backslash.
  return std::all_of(content.begin(), content.end(),
                     [](char c) { return c >= '!' && c <= '~' && c != '[' && c != '\\' && c != ']'; });
}

}  // namespace

QByteArray FieldBytes(const QString& text) { return Short(text.toUtf8()); }

QByteArray MailDateText(const QDateTime& when) {
  const int offset = when.offsetFromUtc() / 60;
  // The sign is split off before dividing, so that neither part turns negative: -210 minutes
  // becomes "-0330".
  const int minutes = offset < 0 ? -offset : offset;
  return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + ' ' +
         (offset < 0 ? '-' : '+') + QByteArray::number(minutes / 60).rightJustified(2, '0') +
         QByteArray::number(minutes % 60).rightJustified(2, '0');
}

QByteArray NewMessageId(const QByteArray& senderAddress) {
  const QByteArray domain = senderAddress.mid(senderAddress.lastIndexOf('@') + 1);
  // Without an "@", lastIndexOf gives -1 and `domain` is the whole text, so the "@" is tested too.
  const bool plain = senderAddress.contains('@') && IsDomainName(domain);
  return '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + (plain ? domain : "localhost") + '>';
}

void StampOutgoing(TmsMessage& message, const QDateTime& when) {
  message.SetCharSet(csUTF8);
  // Both old fields go before the new lines are appended, else the message would carry them twice.
  message.Headers().RemoveField("Date");
  message.Headers().RemoveField("Message-ID");
  message.Headers().append("Date: " + MailDateText(when));
  message.Headers().append("Message-ID: " + NewMessageId(message.Sender().Address()));
}

QString AceAddress(const QString& address) {
  const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
  if (at < 0) return address;
  const QString domain = address.mid(at + 1);
  // An address literal is no host name to convert.
  if (domain.startsWith(QLatin1Char('['))) return address;
  const QByteArray ace = QUrl::toAce(domain);
  return ace.isEmpty() ? address : address.left(at + 1) + QString::fromLatin1(ace);
}

bool IsMailbox(const QString& address) {
  const QByteArray bytes = address.toUtf8();
  // The last "@" separates, since a quoted local part may hold one: "a@b"@example.org.
  const qsizetype at = bytes.lastIndexOf('@');
  if (at <= 0) return false;
  const QByteArray local = bytes.left(at);
  const QByteArray domain = bytes.mid(at + 1);
  if (local.size() > kMaxLocalPart || !(IsDotString(local) || IsQuotedString(local))) return false;
  return IsDomainName(domain) || IsAddressLiteral(domain);
}

}  // namespace kw::mail
