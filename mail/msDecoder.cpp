#include "mail/msDecoder.h"

#include "platform/text/Charsets.h"
#include "platform/text/CodePages.h"

#include <QIODevice>
#include <QThread>
#include <algorithm>
#include <cstring>

#include "mail/MailText.h"
#include "mail/msErrors.h"

namespace kw::mail {

namespace {

[[noreturn]] void ParserError(int text) { throw EMessageParserError(MailText(text)); }

// The line break before a delimiter belongs to the delimiter: an empty last line is not content.
void DropDelimiterBreak(TStrings& lines) {
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
}

// A text in a set of units wider than a byte (UTF-16, UTF-32) holds CR and LF byte values inside
// its letters, and its own line breaks take more than a byte: it stays one piece until read in its
// set. A set we cannot read is split as bytes, as before.
bool BreaksAtBytes(const QByteArray& charset) {
  bool known = false;
  return text::DecodeCharset("a\nb", charset, &known) == QLatin1String("a\nb") || !known;
}

// The decoded bytes of a text as the body's lines.
TStrings BodyLines(const QByteArray& bytes, const QByteArray& charset) {
  if (bytes.isEmpty() || BreaksAtBytes(charset)) return SplitLines(bytes);
  return TStrings{bytes};
}

QByteArray AttachmentNumber(const char* prefix, const TmsMessage& message) {
  return QByteArray(prefix) + QByteArray::number(message.Attachments().Count());
}

}  // namespace

namespace {

thread_local std::atomic<int>* parseProgress = nullptr;

// Reading the file is told as the first half of the work and parsing its text as the second: a
// message of one long line is parsed in one step, but read in pieces.
void TellProgress(qint64 done, qint64 whole, int from) {
  if (parseProgress && whole > 0) parseProgress->store(from + static_cast<int>(done * 50 / whole), std::memory_order_relaxed);
}

}  // namespace

TParseProgress::TParseProgress(std::atomic<int>& percent) { parseProgress = &percent; }

TParseProgress::~TParseProgress() { parseProgress = nullptr; }

const QByteArray TLineStream::kEndMarker = QByteArray(4, '\xff');

QByteArrayView TLineStream::NextLine() {
  const qsizetype size = text_.size();
  // A read on a thread asked to stop (its message is no longer wanted, the program ends) goes no
  // further: 256 MB take seconds to parse. Looked at now and then, as it takes a lock.
  if (position_ < size && ++lines_ % 4096 == 0) {
    TellProgress(position_, size, 50);
    if (QThread::currentThread()->isInterruptionRequested()) position_ = size;
  }
  if (position_ >= size) {
    eof_ = true;
    return kEndMarker;
  }
  const char* const data = text_.constData();
  const char* const start = data + position_;
  if (nextLf_ < position_) {
    const void* found = std::memchr(start, '\n', size - position_);
    nextLf_ = found ? static_cast<const char*>(found) - data : size;
  }
  const char* const lf = data + nextLf_;
  const char* cr = static_cast<const char*>(std::memchr(start, '\r', lf - start));
  const char* const end = cr ? cr : lf;
  const QByteArrayView line(start, end - start);
  position_ = end - data + 1;
  if (cr && cr + 1 == lf) ++position_;
  return line;
}

QByteArray MainValue(const QByteArray& value) {
  qsizetype end = 0;
  while (end < value.size() && value[end] != ' ' && value[end] != ';') ++end;
  return TrimText(value.left(end));
}

namespace {

// Where the value of parameter `name` (exactly that name, then "=") starts; -1 when it is not there.
qsizetype FindParam(const QByteArray& lower, const QByteArray& name) {
  for (qsizetype at = lower.indexOf(name); at >= 0; at = lower.indexOf(name, at + 1)) {
    const bool starts = at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ' || lower[at - 1] == '\t';
    qsizetype after = at + name.size();
    while (after < lower.size() && (lower[after] == ' ' || lower[after] == '\t')) ++after;
    if (starts && after < lower.size() && lower[after] == '=') return after + 1;
  }
  return -1;
}

QByteArray PlainParam(const QByteArray& value, qsizetype start) {
  QByteArray rest = TrimText(value.mid(start));
  if (rest.startsWith('"')) {
    // A quoted value ends at the first double quote no backslash escapes.
    qsizetype close = 1;
    while (close < rest.size() && rest[close] != '"') close += rest[close] == '\\' ? 2 : 1;
    return UnquotedString(close < rest.size() ? rest.left(close + 1) : rest + '"');
  }
  const qsizetype end = rest.indexOf(';');
  if (end >= 0) rest.truncate(end);
  const qsizetype blank = rest.indexOf(' ');
  if (blank >= 0) rest.truncate(blank);
  return TrimText(rest);
}

// The RFC 2231 forms: name*=charset'lang'%XX..., or the pieces name*0, name*1*, ... in order.
// Percent-encoded pieces are decoded and the result is read in the charset and written in the
// ANSI code page, as the message's texts are; empty when there is no such parameter.
QByteArray ExtendedParam(const QByteArray& name, const QByteArray& value) {
  const QByteArray lower = value.toLower();
  QByteArray bytes;
  QByteArray charset;
  auto piece = [&](qsizetype start, bool encoded, bool first) {
    QByteArray text = PlainParam(value, start);
    if (encoded && first) {
      const qsizetype quote1 = text.indexOf('\'');
      const qsizetype quote2 = quote1 < 0 ? -1 : text.indexOf('\'', quote1 + 1);
      if (quote2 >= 0) {
        charset = text.left(quote1);
        text = text.mid(quote2 + 1);
      }
    }
    bytes += encoded ? QByteArray::fromPercentEncoding(text) : text;
  };
  if (const qsizetype at = FindParam(lower, name + '*'); at >= 0) {
    piece(at, true, true);
  } else {
    for (int n = 0; n < 100; ++n) {
      const QByteArray stem = name + '*' + QByteArray::number(n);
      if (const qsizetype at = FindParam(lower, stem + '*'); at >= 0) piece(at, true, n == 0);
      else if (const qsizetype plain = FindParam(lower, stem); plain >= 0) piece(plain, false, n == 0);
      else break;
    }
  }
  if (bytes.isEmpty()) return {};
  bool known = false;
  const QString text = text::DecodeCharset(bytes, charset, &known);
  return known ? PathToBytes(text) : bytes;
}

// A line without the blanks and tabs that may follow a boundary delimiter (RFC 2046).
QByteArrayView WithoutPadding(QByteArrayView line) {
  while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t')) line.chop(1);
  return line;
}

// A file name parameter. Encoded words, which many mailers write there though RFC 2047 does not
// allow them, are read in their charset, and 8-bit names as UTF-8 when they are (RFC 6532
// messages), then kept as attachment names are, as RFC 2231 names are.
QByteArray NameParam(const QByteArray& name, const QByteArray& value) {
  const QByteArray fileName = ParamValue(name, value);
  const bool ascii = std::all_of(fileName.begin(), fileName.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return fileName.contains("=?") || !ascii ? PathToBytes(HeaderText(fileName)) : fileName;
}

}  // namespace

QByteArray ParamValue(const QByteArray& name, const QByteArray& value) {
  const qsizetype at = FindParam(value.toLower(), name.toLower());
  // Unquoted, the value ends at ";" or a blank, as in the pieces of the extended form. Percent
  // escapes may decode to line breaks, which a name saved or shown must not hold.
  return Unbroken(at < 0 ? ExtendedParam(name.toLower(), value) : TrimText(PlainParam(value, at)));
}

namespace {

// The whole text of `stream` from its start. A read on a thread asked to stop ends early here too:
// reading 256 MB alone takes a second.
QByteArray WholeText(QIODevice& stream) {
  const bool sequential = stream.isSequential();
  if (!sequential && !stream.seek(0)) return {};
  constexpr qint64 kPiece = qint64(1) << 22;
  QByteArray text;
  if (!sequential) text.reserve(stream.size());
  while (!QThread::currentThread()->isInterruptionRequested()) {
    // A file is asked for no more than it holds, so the room reserved is not outgrown at its end.
    const qint64 want = sequential ? kPiece : std::min(kPiece, stream.size() - stream.pos());
    if (want <= 0) break;
    const qsizetype at = text.size();
    text.resize(at + want);
    const qint64 got = stream.read(text.data() + at, want);
    text.resize(at + std::max<qint64>(got, 0));
    if (got <= 0) break;
    if (!sequential) TellProgress(stream.pos(), stream.size(), 0);
  }
  return text;
}

}  // namespace

TmsCustomDecoder::TmsCustomDecoder(TmsMessage& message, QIODevice& stream) : lines_(WholeText(stream)), message_(message) {}

void TmsCustomDecoder::Execute() {
  try {
    Parse();
  } catch (const EMessageParserError& error) {
    StoreFailedMessage(error.Message());
  }
}

void TmsCustomDecoder::Parse() {
  ReadHeaderBlock(messageHeaders_);
  ProcessHeaders();
  if (messageHeaders_.GetField("MIME-VERSION").contains("1.0"))
    DispatchMime();
  else
    ReadPlainText();
}

void TmsCustomDecoder::ReadHeaderBlock(TmsHeaders& headers) {
  headers.clear();
  for (;;) {
    const QByteArray line = lines_.ReadLine();
    if (lines_.Eof() || line.isEmpty()) return;
    if (line == TLineStream::kEndMarker) ParserError(sUnableToRetrieveHeaders);
    headers.append(line);
  }
}

void TmsCustomDecoder::DispatchMime() {
  if (messageHeaders_.GetField("X-Mailer") == "V Mailsystem R #0001") messageHeaders_.RemoveField("Content-Type");
  const QByteArray contentType = messageHeaders_.GetField("Content-type");
  const QByteArray lower = contentType.toLower();
  if (lower.contains("multipart")) {
    ReadMultipart();
  } else if (!lower.isEmpty() && !lower.contains("text/")) {
    ReadSingleAttachment();
  } else {
    const QByteArray name = NameParam("name", contentType);
    if (!name.isEmpty() && name != "cc:Mail")
      ReadSingleAttachment();
    else
      ReadTextBody();
  }
}

void TmsCustomDecoder::ReadTextBody() {
  const QByteArray contentType = messageHeaders_.GetField("Content-Type");
  const QByteArray main = MainValue(contentType).toLower();
  if (main == "text/html" || main == "text/rtf") message_.SetContentType(main);
  TStrings& body = message_.Body();
  body.clear();
  const QByteArray encoding = messageHeaders_.GetField("Content-Transfer-Encoding").toLower();
  const bool quoted = encoding == "quoted-printable" ||
                      messageHeaders_.GetField("X-MIME-Autoconverted").contains("quoted-printable");
  const bool base64 = encoding == "base64";
  if (ParamValue("CharSet", contentType).toLower() == "iso-2022-jp") message_.SetCharSet(csISO2022jp);
  message_.SetBodyCharSet(ParamValue("charset", contentType));
  if (quoted) message_.SetCharSet(csISO8859);
  if (base64) {
    QByteArray bytes;
    TBase64Decoder base64;
    for (QByteArrayView line = lines_.NextLine(); !lines_.Eof(); line = lines_.NextLine())
      if (!line.isEmpty() && line != ".") base64.Append(line, bytes);
    base64.Finish(bytes);
    body = BodyLines(bytes, message_.BodyCharSet());
    return;
  }
  for (QByteArray line = lines_.ReadLine(); !lines_.Eof(); line = lines_.ReadLine()) {
    if (IsUUBegin(line)) {
      RestartAsPlainText();
      return;
    }
    body.append(line);
  }
  if (quoted) body = BodyLines(TQuotedPrintable::Decode(body), message_.BodyCharSet());
}

void TmsCustomDecoder::RestartAsPlainText() {
  lines_.Reset();
  message_.Body().clear();
  ReadHeaderBlock(messageHeaders_);
  message_.Recipients().Clear();
  message_.CC().Clear();
  message_.BCC().Clear();
  for (const char* field : {"MIME-VERSION", "CONTENT-TYPE", "CONTENT-TRANSFER-ENCODING"})
    messageHeaders_.RemoveField(field);
  ProcessHeaders();
  ReadPlainText();
}

void TmsCustomDecoder::ReadPlainText() {
  QByteArray line;
  for (line = lines_.ReadLine(); !lines_.Eof() && !IsUUBegin(line); line = lines_.ReadLine())
    message_.Body().append(line);
  while (!lines_.Eof()) {
    if (message_.Attachments().Count() >= kMaxMessageParts) {
      message_.PartsLeftOut = true;
      break;
    }
    TmsAttItem item;
    const QByteArray name = UUFileName(line);
    SetFileName(item, name.isEmpty() ? AttachmentNumber("att.", message_) : PlainFileName(name));
    try {
      for (line = lines_.ReadLine(); !lines_.Eof(); line = lines_.ReadLine()) {
        if (line == "`" || line.toUpper() == "END") break;
        item.Data() += UUDecodeLine(line);
        PumpMessages();
      }
    } catch (const std::exception&) {
      ParserError(sAttachmentDecodeError);
    }
    message_.Attachments().Append(item);
    message_.SetEncoding(meUU);
    do line = lines_.ReadLine();
    while (!lines_.Eof() && !IsUUBegin(line));
  }
}

void TmsCustomDecoder::SkipToDelimiter(const QByteArray& delimiter, int errorText) {
  for (QByteArrayView line = lines_.NextLine(); WithoutPadding(line) != delimiter; line = lines_.NextLine())
    if (lines_.Eof()) ParserError(errorText);
}

void TmsCustomDecoder::ReadMultipart() {
  EnterMultipart(messageHeaders_.GetField("Content-Type"));
  QByteArray bodyType;
  int leaves = 0;
  for (int parts = 0;; ++parts) {
    PumpMessages();
    if (parts >= kMaxMessageParts) {
      message_.PartsLeftOut = true;
      lines_.SkipToEnd();
      break;
    }
    ReadHeaderBlock(partHeaders_);
    const QByteArray contentType = partHeaders_.GetField("Content-Type");
    bool tooDeep = false;
    // Mailers nest multiparts: related in alternative in mixed, a signed one around it all.
    if (MainValue(contentType).toLower().startsWith("multipart/")) {
      if (open_.size() < static_cast<std::size_t>(kMaxNestedMultiparts)) {
        EnterMultipart(contentType);
        continue;
      }
      message_.NestingLeftOut = tooDeep = true;
    }
    const bool first = leaves++ == 0;
    TBoundaryHit end;
    if (TakeAsBody(contentType, first)) {
      message_.NestingInBody = message_.NestingInBody || tooDeep;
      if (first) bodyType = MainValue(contentType).toLower();
      end = ReadBodyPart(contentType);
    } else {
      end = ReadAttachmentPart(contentType);
    }
    if (!NextPartFollows(end, first)) break;
  }
  // A text alone in its multipart stands for the whole message.
  if (leaves == 1 && !bodyType.isEmpty()) message_.SetContentType(bodyType);
}

void TmsCustomDecoder::EnterMultipart(const QByteArray& contentType) {
  const QByteArray delimiter = "--" + ParamValue("Boundary", contentType);
  open_.push_back({delimiter, MainValue(contentType).toLower() == "multipart/alternative"});
  SkipToDelimiter(delimiter, sNoBoundary);
}

TmsCustomDecoder::TBoundaryHit TmsCustomDecoder::BoundaryOf(QByteArrayView line) const {
  if (!line.startsWith("--")) return {};
  const QByteArrayView bare = WithoutPadding(line);
  for (int level = static_cast<int>(open_.size()) - 1; level >= 0; --level) {
    const QByteArray& delimiter = open_[level].delimiter;
    // Only the whole delimiter line counts: a text line that merely starts with it is content.
    // An enclosing multipart's delimiter also ends a nested one its sender never closed.
    const bool closing = bare.size() == delimiter.size() + 2 && bare.startsWith(delimiter) && bare.endsWith("--");
    if (bare == delimiter || closing) return {level, closing};
  }
  return {};
}

bool TmsCustomDecoder::NextPartFollows(TBoundaryHit hit, bool afterFirst) {
  if (hit.level < 0) {  // the text ended inside a part
    if (afterFirst) ParserError(sNoBoundary);
    if (open_.size() > 1) ParserError(sNoClosingBoundary);
    return false;
  }
  open_.resize(hit.level + 1);
  while (hit.closing) {
    open_.pop_back();
    if (open_.empty()) {
      lines_.SkipToEnd();
      return false;
    }
    // Past what follows the closed one, to the next delimiter of the one around it.
    do {
      const QByteArrayView line = lines_.NextLine();
      if (lines_.Eof()) ParserError(sNoClosingBoundary);
      hit = BoundaryOf(line);
    } while (hit.level < 0);
    open_.resize(hit.level + 1);
  }
  return true;
}

bool TmsCustomDecoder::TakeAsBody(const QByteArray& contentType, bool first) {
  if (bodyRead_) return false;
  if (first && ParamValue("CharSet", contentType).toLower() == "iso-2022-jp") message_.SetCharSet(csISO2022jp);
  const QByteArray main = MainValue(contentType).toLower();
  const QByteArray disposition = partHeaders_.RawField("Content-Disposition");
  const bool file = !NameParam("name", contentType).isEmpty() || !NameParam("filename", disposition).isEmpty() ||
                    MainValue(disposition).toLower() == "attachment";
  const bool plainText = (main.isEmpty() || main == "text/plain") && !file;
  // The first part is the text unless it is an encoded file (a text of its own, such as HTML, in
  // base64 is no file); a later one only when it is plain text.
  const bool base64 = partHeaders_.GetField("Content-Transfer-Encoding").toLower() == "base64";
  if (first) return !base64 || plainText || (!file && main.startsWith("text/")) || message_.CharSet() == csISO2022jp;
  return plainText;
}

TmsCustomDecoder::TBoundaryHit TmsCustomDecoder::ReadBodyPart(const QByteArray& contentType) {
  bodyRead_ = true;
  const QByteArray encoding = partHeaders_.GetField("Content-Transfer-Encoding").toLower();
  TStrings& body = message_.Body();
  body.clear();
  message_.SetBodyCharSet(ParamValue("charset", contentType));
  if (encoding == "quoted-printable") message_.SetCharSet(csISO8859);
  TBoundaryHit end;
  if (encoding == "base64") {
    QByteArray bytes;
    TBase64Decoder base64;
    for (QByteArrayView line = lines_.NextLine(); !lines_.Eof(); line = lines_.NextLine()) {
      if ((end = BoundaryOf(line)).level >= 0) break;
      if (!line.isEmpty()) base64.Append(line, bytes);
    }
    base64.Finish(bytes);
    body = BodyLines(bytes, message_.BodyCharSet());
    return end;
  }
  for (QByteArrayView line = lines_.NextLine(); !lines_.Eof(); line = lines_.NextLine()) {
    if ((end = BoundaryOf(line)).level >= 0) break;
    body.append(line.toByteArray());
  }
  DropDelimiterBreak(body);
  if (body.isEmpty()) body.append(QByteArray());
  if (encoding == "quoted-printable") body = BodyLines(TQuotedPrintable::Decode(body), message_.BodyCharSet());
  return end;
}

void TmsCustomDecoder::SetEncodingFrom(TmsAttItem& item, const QByteArray& transferEncoding, bool& uuencoded) {
  const QByteArray encoding = transferEncoding.toLower();
  uuencoded = encoding.startsWith("x-uue");
  item.SetEncoding(encoding == "base64" || uuencoded ? aeBase64
                   : encoding == "quoted-printable"  ? aeQuotedPrintable
                                                     : ae7bit);
}

QByteArray TmsCustomDecoder::MimeTypeOf(const QByteArray& fileName) {
  const QByteArray extension = MimeExtension(fileName);
  auto known = mimeTypes_.constFind(extension);
  if (known == mimeTypes_.constEnd()) known = mimeTypes_.insert(extension, GetMimeType(fileName));
  return *known;
}

void TmsCustomDecoder::SetFileName(TmsAttItem& item, const QByteArray& fileName) {
  const QByteArray kept = ShortFileName(fileName);
  item.SetFileName(kept, MimeTypeOf(kept));
}

void TmsCustomDecoder::NameUnnamed(TmsAttItem& item, const QByteArray& disposition, const char* prefix) {
  if (!item.FileName().isEmpty()) return;
  const TAttEncoding encoding = item.Encoding();
  const QByteArray fileName = NameParam("filename", disposition);
  if (!fileName.isEmpty())
    SetFileName(item, PlainFileName(fileName));
  else  // a made-up name says nothing of the type: the part's own stays
    item.SetFileName(AttachmentNumber(prefix, message_), item.ContentType());
  item.SetEncoding(encoding);
}

void TmsCustomDecoder::DecodeLine(TmsAttItem& item, bool uuencoded, QByteArrayView line, TPartText& text) {
  if (item.Encoding() != aeBase64) {
    text.lines.append(line.toByteArray());
    return;
  }
  if (line.isEmpty()) return;
  if (!uuencoded) {
    text.base64.Append(line, item.Data());
    return;
  }
  const QByteArray copy = line.toByteArray();
  if (IsUUBegin(copy) || copy == "`" || copy.toLower() == "end") return;
  item.Data() += UUDecodeLine(copy);
}

void TmsCustomDecoder::FinishData(TmsAttItem& item, TPartText& text, bool beforeDelimiter) {
  if (item.Encoding() == aeBase64) {
    text.base64.Finish(item.Data());
    return;
  }
  const bool quoted = item.Encoding() == aeQuotedPrintable;
  item.Data() = quoted ? TQuotedPrintable::Decode(text.lines) : JoinLines(text.lines);
  // The CR LF before a delimiter is the delimiter's, not the data's; a soft break added none.
  const bool softEnd = quoted && !text.lines.isEmpty() && text.lines.last().endsWith('=');
  if (beforeDelimiter && !softEnd && item.Data().endsWith("\r\n")) item.Data().chop(2);
}

TmsCustomDecoder::TBoundaryHit TmsCustomDecoder::ReadAttachmentPart(const QByteArray& contentType) {
  TmsAttItem item;
  item.SetContentType(contentType.isEmpty() ? QByteArray("text/plain") : MainValue(contentType));
  const QByteArray name = NameParam("name", contentType);
  if (!name.isEmpty()) SetFileName(item, PlainFileName(name));
  bool uuencoded = false;
  SetEncodingFrom(item, partHeaders_.GetField("Content-Transfer-Encoding"), uuencoded);
  const bool alternative = std::any_of(open_.begin(), open_.end(), [](const TMultipart& m) { return m.alternative; });
  NameUnnamed(item, partHeaders_.RawField("Content-Disposition"), alternative ? "_alt." : "att.");

  TBoundaryHit end;
  try {
    TPartText text;
    for (QByteArrayView line = lines_.NextLine(); !lines_.Eof(); line = lines_.NextLine()) {
      if ((end = BoundaryOf(line)).level >= 0) break;
      DecodeLine(item, uuencoded, line, text);
    }
    FinishData(item, text, true);
  } catch (const EMessageParserError&) {
    throw;
  } catch (const std::exception&) {
    ParserError(sAttachmentDecodeError);
  }
  message_.Attachments().Append(item);
  return end;
}

void TmsCustomDecoder::ReadSingleAttachment() {
  const QByteArray contentType = messageHeaders_.GetField("Content-type");
  if (contentType.isEmpty()) ParserError(sMissingContentType);
  TmsAttItem item;
  const QByteArray name = NameParam("name", contentType);
  if (!name.isEmpty()) SetFileName(item, PlainFileName(name));
  item.SetContentType(MainValue(contentType));
  bool uuencoded = false;
  SetEncodingFrom(item, messageHeaders_.GetField("Content-Transfer-Encoding"), uuencoded);
  NameUnnamed(item, messageHeaders_.RawField("Content-Disposition"), "att.");
  try {
    TPartText text;
    for (QByteArrayView line = lines_.NextLine(); !lines_.Eof(); line = lines_.NextLine())
      DecodeLine(item, uuencoded, line, text);
    FinishData(item, text, false);
  } catch (const EMessageParserError&) {
    throw;
  } catch (const std::exception&) {
    ParserError(sAttachmentDecodeError);
  }
  message_.Attachments().Append(item);
}

void TmsCustomDecoder::StoreFailedMessage(const QString& error) {
  TStrings& body = message_.Body();
  body.append("The following error has been occured while processing the message:");
  body.append(error.toLatin1());
  body.append("The original message will be stored as an attachment");
  TmsAttItem original;
  original.SetFileName("original.eml");
  original.SetEncoding(ae7bit);
  original.SetContentType("message/rfc822");
  original.Data() = lines_.Text();
  message_.Attachments().Append(original);
}

void TmsMessage::LoadFromStream(QIODevice& stream) {
  TmsMessageDecoder decoder(*this, stream);
  decoder.Execute();
}

}  // namespace kw::mail
