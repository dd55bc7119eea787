#include "mail/MailText.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#include "platform/text/Charsets.h"
#include "platform/text/CodePages.h"

namespace kw::mail {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

QString CharsetText(const QByteArray& bytes, const QByteArray& charset) {
  bool known = false;
  const QString text = text::DecodeCharset(bytes, charset, &known);
  return known ? text : text::AnsiToUnicode(bytes);
}

QString HeaderText(const QByteArray& rawValue) {
  QString result;
  THeaderWords words(rawValue);
  qsizetype position = 0;
  bool lastWasWord = false;
  while (position < rawValue.size()) {
    qsizetype start = rawValue.indexOf("=?", position);
    qsizetype end = -1;
    // A "=?" that begins no encoded word is text as it stands.
    while (start >= 0 && (end = words.End(start)) < 0) start = rawValue.indexOf("=?", start + 2);
    if (start < 0) {
      result += text::Utf8OrAnsiToUnicode(rawValue.mid(position));
      break;
    }
    const QByteArray between = rawValue.mid(position, start - position);
    const bool onlyBlanks = std::all_of(between.begin(), between.end(), IsBlank);
    if (!(lastWasWord && onlyBlanks)) result += text::Utf8OrAnsiToUnicode(between);
    const QByteArray word = rawValue.mid(start, end - start);
    QByteArray charset = rawValue.mid(start + 2, rawValue.indexOf('?', start + 2) - start - 2);
    if (const qsizetype star = charset.indexOf('*'); star >= 0) charset.truncate(star);  // RFC 2231 language
    result += CharsetText(DecodeHeaderWords(word), charset);
    lastWasWord = true;
    position = end;
  }
  return result;
}

QString FieldText(const TmsHeaders& headers, const QByteArray& name) { return HeaderText(headers.RawField(name)); }

QStringList BodyText(const TmsCustomMessage& message, qsizetype maxLines) {
  const TStrings& body = message.Body();
  const qsizetype count = maxLines < 0 ? body.size() : std::min(maxLines, body.size());
  if (count == 0) return {};
  // Decoded at once: a charset converter made per line costs more than the line.
  qsizetype size = 0;
  for (qsizetype i = 0; i < count; ++i) size += body[i].size() + 1;
  QByteArray joined;
  joined.reserve(size);
  for (qsizetype i = 0; i < count; ++i) {
    if (i > 0) joined += '\n';
    joined += body[i];
  }
  return CharsetText(joined, message.BodyCharSet()).split(QLatin1Char('\n'));
}

namespace {

// The end of the whole letters within the first `room` units of `line`: a letter of two units, or
// one with its accents as marks of their own, stays whole.
qsizetype WholeLettersEnd(const QString& line, qsizetype room) {
  if (room <= 0) return 0;
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, line);
  letters.setPosition(room);
  return letters.isAtBoundary() ? room : std::max<qsizetype>(letters.toPreviousBoundary(), 0);
}

}  // namespace

QString MessageViewText(const TmsMessage& message, bool fullHeaders) {
  QStringList lines;
  if (fullHeaders) {
    for (const QByteArray& line : message.Headers()) lines.append(HeaderText(line));
  } else {
    QString name, address;
    SenderText(message, name, address);
    lines.append(QStringLiteral("From:  \t\t") + address);
    lines.append(message.Recipients().Count() == 0 ? QStringLiteral("To:  \t\tNo Recipient Listed")
                                                   : QStringLiteral("To:  \t\t") + HeaderText(message.Recipients().Items(0).Address()));
    lines.append(QStringLiteral("Date:  \t\t") + FieldText(message.Headers(), "Date"));
    lines.append(QStringLiteral("Subject:\t\t") + FieldText(message.Headers(), "Subject"));
  }
  lines.append(QString());
  // The view takes what an editor shows in about the time of 2 MB of text: each line is a
  // paragraph of its own, and a message may be a million empty lines.
  const QStringList body = BodyText(message, kMaxViewLines);
  qsizetype characters = 0;
  bool cut = body.size() < message.Body().size();
  for (const QString& line : body) {
    const qsizetype room = kMaxViewCharacters - characters;
    if (line.size() > room) {
      lines.append(line.left(WholeLettersEnd(line, room)));
      cut = true;
      break;
    }
    characters += line.size() + 2;
    lines.append(line);
  }
  if (cut)
    lines << QString()
          << QStringLiteral("[This message is too long to be shown whole: the text after the first %1 lines or %2 "
                            "characters is left out here. The whole message is kept in its mail file.]")
                 .arg(kMaxViewLines)
                 .arg(kMaxViewCharacters);
  if (message.PartsLeftOut)
    lines << QString()
          << QStringLiteral("[This message has more parts than can be shown: the parts after the first %1 are left out "
                            "here. The whole message is kept in its mail file.]")
                 .arg(kMaxMessageParts);
  return lines.join(QStringLiteral("\r\n"));
}

void SenderText(const TmsCustomMessage& message, QString& name, QString& address) {
  TmsMailAddress raw;
  ParseMailAddress(message.Headers().RawField("From"), raw);
  name = HeaderText(raw.Name());
  // Never decoded: an encoded word is no address (RFC 2047), and one decoded could bring a ">" and
  // parameters into the commands a reply sends.
  address = text::Utf8OrAnsiToUnicode(raw.Address());
  if (address.isEmpty()) address = text::AnsiToUnicode(message.Sender().Address());
}

QString MailboxText(const QString& text) {
  // A group names no one to write to; its members, if it lists them, are its addresses.
  TmsMailAddress mailbox;
  ParseMailAddress(WithoutGroupSyntax(text.toUtf8()), mailbox);
  return QString::fromUtf8(mailbox.Address());
}

QString SenderMailbox(const TmsCustomMessage& message) {
  // Never decoded, as in SenderText.
  TmsMailAddress mailbox;
  ParseMailAddress(WithoutGroupSyntax(message.Headers().RawField("From")), mailbox);
  if (!mailbox.Address().isEmpty()) return text::Utf8OrAnsiToUnicode(mailbox.Address());
  return message.Headers().RawField("From").isEmpty() ? MailboxText(text::AnsiToUnicode(message.Sender().Address())) : QString();
}

QString ReplyAddressText(const TmsCustomMessage& message) {
  // Every address of the list, never decoded (as the sender's); a group's name and an empty group
  // give none, and with none the reply goes to the sender.
  QStringList addresses;
  for (const QByteArray& item : message.Headers().RawFieldItems("Reply-To:")) {
    TmsMailAddress replyTo;
    ParseMailAddress(item, replyTo);
    if (!replyTo.Address().isEmpty()) addresses.append(text::Utf8OrAnsiToUnicode(replyTo.Address()));
  }
  if (!addresses.isEmpty()) return addresses.join(QStringLiteral(", "));
  return SenderMailbox(message);
}

}  // namespace kw::mail
