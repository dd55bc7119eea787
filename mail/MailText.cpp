#include "mail/MailText.h"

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

QStringList BodyText(const TmsCustomMessage& message) {
  QStringList lines;
  for (const QByteArray& line : message.Body()) lines.append(CharsetText(line, message.BodyCharSet()));
  return lines;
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

QString ReplyAddressText(const TmsCustomMessage& message) {
  TmsMailAddress replyTo;
  ParseMailAddress(message.Headers().RawField("Reply-To"), replyTo);
  // Never decoded, as the sender's address.
  if (!replyTo.Address().isEmpty()) return text::Utf8OrAnsiToUnicode(replyTo.Address());
  QString name, address;
  SenderText(message, name, address);
  return address;
}

}  // namespace kw::mail
