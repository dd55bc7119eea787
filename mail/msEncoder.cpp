#include "mail/msEncoder.h"

#include <QIODevice>
#include <QRandomGenerator>
#include <algorithm>
#include <optional>

#include "mail/msCoders.h"
#include "mail/msErrors.h"

namespace kw::mail {

namespace {

constexpr qsizetype kLongLine = 256;
constexpr qsizetype kBase64Chunk = 57;
constexpr qsizetype kUUChunk = 45;
constexpr qsizetype kFlushSize = 1 << 16;

QByteArray LowerBaseName(const TmsAttItem& item) { return BaseName(item.FileName()).toLower(); }

QByteArray Quoted(const QByteArray& text) { return '"' + text + '"'; }

// A display name with a "." or another address special goes out as a quoted-string: unquoted,
// "Smith, John" or "Sales: Europe" reads as more addresses or a group. A name already quoted
// stays as it is.
QByteArray DisplayName(const QByteArray& name) {
  if (IsQuotedString(name)) return name;
  const bool special = std::any_of(name.begin(), name.end(), [](char c) { return QByteArray("().,:;<>@[]\\\"").contains(c); });
  return special ? QuotedString(name) : name;
}

bool HasEightBit(const QByteArray& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

// Whether a name holds bytes a parameter cannot carry as they are: 8-bit bytes and controls (a
// line break in a file name would start a header line of its own).
bool NeedsEncoding(const QByteArray& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 127 || u < ' ';
  });
}

// Parameters are 7-bit text: a name with other letters or controls goes as encoded words in
// name=, which most mailers read, and as RFC 2231 UTF-8 in filename=, on lines of their own. Each function
// gives the parameter with the "; " that puts it after the field's value.
QByteArray NameParam(const QByteArray& name) {
  if (!NeedsEncoding(name)) return "; name=" + QuotedString(name);
  return ";\r\n name=" + Quoted(EncodeUtf8HeaderWords(BytesToPath(name).toUtf8()).replace(' ', "\r\n "));
}

QByteArray FileNameParam(const QByteArray& name) {
  if (!NeedsEncoding(name)) return "; filename=" + QuotedString(name);
  const QByteArray encoded = BytesToPath(name).toUtf8().toPercentEncoding();
  // Numbered pieces keep every line short however long the name; a %XX stays within one piece.
  constexpr qsizetype kPiece = 60;
  if (encoded.size() <= kPiece) return ";\r\n filename*=utf-8''" + encoded;
  QByteArray pieces;
  for (qsizetype start = 0, n = 0; start < encoded.size(); ++n) {
    qsizetype end = std::min(start + kPiece, encoded.size());
    if (end < encoded.size()) end -= encoded[end - 1] == '%' ? 1 : encoded[end - 2] == '%' ? 2 : 0;
    pieces += ";\r\n filename*" + QByteArray::number(n) + "*=" + (n == 0 ? "utf-8''" : "") + encoded.mid(start, end - start);
    start = end;
  }
  return pieces;
}

QByteArray PadLabel(QByteArray label) {
  if (!label.endsWith(':')) label += ':';
  return label.leftJustified(10, ' ');
}

}  // namespace

QByteArray NewBoundary() {
  PumpMessages();
  QByteArray boundary;
  for (int i = 0; i < 8; ++i) boundary += static_cast<char>('0' + QRandomGenerator::global()->bounded(9));
  return boundary;
}

TmsCustomEncoder::TmsCustomEncoder(TmsMessage& message, QIODevice& stream) : message_(message), stream_(stream) {
  for (const auto& line : message_.Body())
    if (line.size() >= kLongLine) longLines_ = true;
}

void TmsCustomEncoder::Execute() {
  stream_.seek(0);
  WriteHeaders();
  WriteBody();
  Flush();
}

void TmsCustomEncoder::Line(const QByteArray& text) {
  pending_ += text;
  pending_ += "\r\n";
  if (pending_.size() >= kFlushSize) Flush();
}

void TmsCustomEncoder::Flush() {
  if (pending_.isEmpty()) return;
  if (stream_.write(pending_) != pending_.size())
    throw kw::Exception(QStringLiteral("Cannot write the message: %1").arg(stream_.errorString()));
  pending_.clear();
}

QByteArray TmsMessageEncoder::HeaderText(const QByteArray& text) const {
  // A line break in a subject or a name would start a header line of its own.
  const QByteArray value = Unbroken(text);
  if (message_.CharSet() == csUTF8) return EncodeUtf8HeaderWords(value);
  const bool encode = message_.CharSet() == csISO2022jp && message_.Encoding() == meMIME;
  return encode ? EncodeHeaderWord(value) : value;
}

QByteArray TmsMessageEncoder::HeaderName(const QByteArray& name) const { return DisplayName(HeaderText(name)); }

void TmsMessageEncoder::WriteHeaders() {
  const TmsMailAddress& sender = message_.Sender();
  Line(PadLabel("From") + HeaderName(sender.Name()) + " <" + Unbroken(sender.Address()) + '>');
  WriteAddressField("To", message_.Recipients());
  WriteAddressField("CC", message_.CC());
  if (message_.ReturnReceipt) Line("Return-Receipt-To: <" + Unbroken(sender.Address()) + '>');
  if (message_.Priority == ptLow) Line("X-Priority: 5");
  if (message_.Priority == ptHigh) Line("X-Priority: 1");
  for (const char* field : {"From", "To", "CC", "BCC", "Return-Receipt-To", "X-Priority", "Subject",
                            "Mime-Version", "Content-Type", "X-Encoding", "Content-Transfer-Encoding"})
    message_.Headers().RemoveField(field);
  WriteLines(message_.Headers());
  if (!message_.Subject().isEmpty()) Line("Subject: " + HeaderText(message_.Subject()));
  if (message_.Encoding() == meMIME) Line("Mime-Version: 1.0");
}

void TmsMessageEncoder::WriteAddressField(const QByteArray& label, const TmsAddressList& list) {
  const int count = list.Count();
  for (int i = 0; i < count; ++i) {
    const TmsMailAddress& entry = list.Items(i);
    const QByteArray lead = i == 0 ? PadLabel(label) : QByteArray(10, ' ');
    Line(lead + HeaderName(entry.Name()) + " <" + Unbroken(entry.Address()) + (i + 1 < count ? ">," : ">"));
  }
}

void TmsMessageEncoder::WriteBody() {
  if (message_.Encoding() == meUU) {
    WriteUUEncoded();
    return;
  }
  const QByteArray type = message_.ContentType();
  const bool hasAttachments = message_.Attachments().Count() > 0;
  if (type == "multipart/mixed")
    WriteMultipart(false);
  else if (type == "multipart/alternative")
    WriteMultipart(true);
  else if ((type == "text/html" || type == "text/rtf") && !hasAttachments)
    WriteFormattedText(type);
  else if (hasAttachments)
    WriteSingleAttachment();  // also the body that stands as a "_htmbody.htm" or "_rtfbody.rtf" file
  else
    WriteTextPart();
}

void TmsMessageEncoder::WriteTextPart() {
  const bool eightBit = message_.CharSet() == csUTF8 && std::any_of(message_.Body().begin(), message_.Body().end(),
                                                                    [](const QByteArray& line) { return HasEightBit(line); });
  // A 7bit body may hold no NUL (a plain-text file's, or one rich text keeps): such a text goes quoted.
  const bool nul = std::any_of(message_.Body().begin(), message_.Body().end(),
                               [](const QByteArray& line) { return line.contains('\0'); });
  const bool quoted = message_.CharSet() == csISO8859 || longLines_ || eightBit || nul;
  Line("Content-Type: text/plain; charset=" + Quoted(CharSetName(message_.CharSet())));
  Line(quoted ? "Content-Transfer-Encoding: quoted-printable" : "Content-Transfer-Encoding: 7bit");
  Line({});
  if (!quoted) {
    WriteLines(message_.Body());
    return;
  }
  TStrings encoded;
  TQuotedPrintable::Encode(JoinLines(message_.Body()), encoded);
  WriteLines(encoded);
}

void TmsMessageEncoder::WriteFormattedText(const QByteArray& contentType) {
  QByteArray line = contentType == "text/html" ? "Content-Type: text/html" : "Content-Type: text/rtf";
  if (message_.CharSet() != csUSASCII)
    line += "; charset=" + Quoted(message_.CharSet() == csUTF8 ? CharSetName(csUTF8) : QByteArray("iso-8859-1"));
  Line(line);
  Line("Content-Transfer-Encoding: quoted-printable");
  Line({});
  TStrings encoded;
  TQuotedPrintable::Encode(JoinLines(message_.Body()), encoded);
  message_.Body() = encoded;
  WriteLines(encoded);
}

void TmsMessageEncoder::WriteSingleAttachment() {
  const TmsAttItem& item = message_.Attachments().Items(0);
  const QByteArray name = BaseName(item.FileName());
  const QByteArray lowerName = name.toLower();
  const bool one = message_.Attachments().Count() == 1;
  const bool bodyFile = one && (lowerName == "_htmbody.htm" || lowerName == "_rtfbody.rtf");
  if (bodyFile)
    Line(lowerName == "_htmbody.htm" ? "Content-Type: text/html" : "Content-Type: text/rtf");
  else
    Line("Content-Type: " + item.ContentType() + NameParam(name));
  Line("Content-Transfer-Encoding: " + EncodingName(item.Encoding()));
  if (!bodyFile) Line("Content-Disposition: attachment" + FileNameParam(name));
  Line({});
  WriteData(item, false);
}

void TmsMessageEncoder::WriteMultipart(bool alternative) {
  const TmsAttList& attachments = message_.Attachments();
  const int count = attachments.Count();
  const bool bodyEmpty = message_.Body().isEmpty();
  bool htmlBody = count > 0 && bodyEmpty && LowerBaseName(attachments.Items(0)) == "_htmbody.htm";
  bool rtfBody = count > 0 && bodyEmpty && LowerBaseName(attachments.Items(0)) == "_rtfbody.rtf";

  QByteArray boundary = NewBoundary();
  Line("Content-Type: " + message_.ContentType() + "; boundary=" + Quoted(boundary));
  Line({});
  Line(MailText(sMultipartPreamble).toLatin1());
  Line({});
  Line("--" + boundary);

  QByteArray outer;
  bool nested = count > 0 && LowerBaseName(attachments.Items(0)).startsWith("_alt.") && !alternative;
  if (nested) {
    outer = boundary;
    boundary = NewBoundary();
    Line("Content-Type:  multipart/alternative; boundary=" + Quoted(boundary));
    Line("Content-Transfer-Encoding: 7bit");
    Line({});
    Line("--" + boundary);
  }
  if (!bodyEmpty) {
    WriteTextPart();
    Line({});
    Line("--" + boundary);
  }
  for (int i = 0; i < count; ++i) {
    const TmsAttItem& item = attachments.Items(i);
    if (i > 0) {
      Line("--" + boundary);
      htmlBody = rtfBody = false;
    }
    const bool bare = alternative || nested || htmlBody || rtfBody;
    const QByteArray name = BaseName(item.FileName());
    Line("Content-Type: " + item.ContentType() + (bare ? QByteArray() : NameParam(name)));
    Line("Content-Transfer-Encoding: " + EncodingName(item.Encoding()));
    if (!bare) Line("Content-Disposition: attachment" + FileNameParam(name));
    Line({});
    // The line break that ends the data is the delimiter's: a blank line here would be data.
    WriteData(item, true);
    if (i + 1 == count) {
      Line("--" + boundary + "--");
    } else if (nested && !LowerBaseName(attachments.Items(i + 1)).startsWith("_alt.")) {
      nested = false;
      Line("--" + boundary + "--");
      boundary = outer;
    }
  }
}

void TmsMessageEncoder::WriteUUEncoded() {
  Line({});
  WriteLines(message_.Body());
  const TmsAttList& attachments = message_.Attachments();
  for (int i = 0; i < attachments.Count(); ++i) {
    const TmsAttItem& item = attachments.Items(i);
    Line({});
    Line("begin 600 " + Unbroken(BaseName(item.FileName())));
    const QByteArray& data = item.Data();
    for (qsizetype pos = 0;; pos += kUUChunk) {
      const QByteArray chunk = data.mid(pos, kUUChunk);
      Line(UUEncodeLine(chunk));
      if (chunk.size() < kUUChunk) break;
      PumpMessages();
    }
    Line("`");
    Line("end");
  }
}

void TmsMessageEncoder::WriteData(const TmsAttItem& item, bool beforeDelimiter) {
  const QByteArray& data = item.Data();
  switch (item.Encoding()) {
    case aeBase64:
      for (qsizetype pos = 0;; pos += kBase64Chunk) {
        const QByteArray chunk = data.mid(pos, kBase64Chunk);
        Line(EncodeBase64Line(chunk));
        if (chunk.size() < kBase64Chunk) break;
        PumpMessages();
      }
      return;
    case aeQuotedPrintable: {
      // Written as encoded, so a large text file is never held a second time. The last line waits:
      // the lines drop a last CR LF of the data. Before a delimiter, whose own CR LF ends the data,
      // an empty line keeps it; at the end of the message the last line's break is the data's, so
      // data without one ends in a soft break.
      std::optional<QByteArray> last;
      TQuotedPrintable::Encode(QByteArrayView(data), [this, &last](QByteArray line) {
        if (last) Line(*last);
        last = std::move(line);
      });
      const bool endsInBreak = data.endsWith("\r\n");
      if (last) Line(!beforeDelimiter && !endsInBreak ? *last + '=' : *last);
      if (beforeDelimiter && endsInBreak) Line({});
      return;
    }
    case ae7bit:
      SplitLines(QByteArrayView(data), [this](const QByteArray& line) { Line(line); });
      if (beforeDelimiter && (data.endsWith('\n') || data.endsWith('\r'))) Line({});
      return;
  }
}

void TmsMessage::SaveToStream(QIODevice& stream) {
  TmsMessageEncoder encoder(*this, stream);
  encoder.Execute();
}

}  // namespace kw::mail
