#include "mail/msMsg.h"

#include <QBuffer>
#include <QFile>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mail/msErrors.h"
#include "platform/files/AtomicReplace.h"
#include "platform/files/FileNames.h"
#include "platform/files/OrdinaryFile.h"
#include "platform/files/TempFiles.h"
#include "platform/registry/Registry.h"
#include "platform/text/CodePages.h"

namespace kw::mail {

namespace {

QByteArray FieldPrefix(const QByteArray& name) {
  return name.endsWith(':') ? name.toLower() : name.toLower() + ':';
}

bool StartsWithNoCase(const QByteArray& line, const QByteArray& lowerPrefix) {
  return line.size() >= lowerPrefix.size() && qstrnicmp(line.constData(), lowerPrefix.constData(), lowerPrefix.size()) == 0;
}

bool IsContinuation(const QByteArray& line) { return line.startsWith(' ') || line.startsWith('\t'); }

// The items of an address field whose lines (the first without its label) are `lines`: split at
// commas outside double quotes and comments ("a@x.org (Doe, John)"). A line ends an item too once
// the item holds an address (unless it opens a comment), so a display name folded away from its
// address stays with it. Pieces
// are trimmed, freed of group syntax and decoded; the text after the last comma only counts when
// not empty.
void SplitItems(const TStrings& lines, TStrings& items, bool decode) {
  const auto item = [decode](const QByteArray& text) { return decode ? DecodeHeaderWords(text) : text; };
  QByteArray piece;
  bool quoted = false;
  bool escaped = false;  // the character after a backslash in a quoted-string is only itself
  bool addressed = false;
  int comment = 0;
  const auto endItem = [&] {
    items.append(item(WithoutGroupSyntax(piece)));
    piece.clear();
    addressed = false;
  };
  for (const QByteArray& line : lines) {
    // A comment folded onto the next line ("a@x.org" / " (Ann)") still belongs to its address.
    if (addressed && !quoted && comment == 0 && !TrimText(line).startsWith('(')) endItem();
    for (char c : line) {
      if (c == '"' && comment == 0 && !escaped) quoted = !quoted;
      escaped = quoted && c == '\\' && !escaped;
      if (!quoted && c == '(') ++comment;
      if (!quoted && c == ')' && comment > 0) --comment;
      if (c == ',' && !quoted && comment == 0) {
        endItem();
        continue;
      }
      addressed = addressed || (!quoted && comment == 0 && (c == '@' || c == '<'));
      piece += c;
    }
  }
  piece = WithoutGroupSyntax(piece);
  if (!piece.isEmpty()) items.append(item(piece));
}

// Where `c` first stands at or after `from` outside quoted-strings and comments ("a@x.org (see
// <b@y.org>)": a comment is no address); -1 when nowhere. `quotesClose` tells whether every
// quoted-string of the text ends.
qsizetype IndexOutsideQuotes(QByteArrayView text, char c, qsizetype from = 0, bool* quotesClose = nullptr) {
  bool quoted = false;
  bool escaped = false;  // the character after a backslash is only itself
  int comment = 0;
  qsizetype found = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char at = text[i];
    if (escaped) {
      escaped = false;
      continue;
    }
    if (quoted || comment > 0) escaped = at == '\\';
    if (escaped) continue;
    if (!quoted && comment == 0 && at == c && i >= from && found < 0) {
      found = i;
      if (!quotesClose) break;
    }
    if (comment == 0 && at == '"') quoted = !quoted;
    else if (!quoted && at == '(') ++comment;
    else if (!quoted && at == ')' && comment > 0) --comment;
  }
  if (quotesClose) *quotesClose = !quoted;
  return found;
}

// An address as written between angle brackets: quotes around it go, a quoted local part
// ("a,b"@x.example) stays whole.
QByteArray BracketedAddress(const QByteArray& text) {
  const QByteArray address = TrimText(text);
  if (address.startsWith('"')) {
    bool closes = false;
    const qsizetype at = IndexOutsideQuotes(address, '@', 1, &closes);
    if (closes && at > 0 && address[at - 1] == '"' && IsQuotedString(address.left(at))) return address;
  }
  return StripQuotes(address);
}

// Reads a whole number at the start of `text`; false when there is none.
bool ReadNumber(const QByteArray& text, int& value) {
  bool ok = false;
  value = text.toInt(&ok);
  return ok;
}

qsizetype FirstDigit(const QByteArray& text, qsizetype from) {
  for (qsizetype i = from; i < text.size(); ++i)
    if (text[i] >= '0' && text[i] <= '9') return i;
  return -1;
}

QTime ReadTimeOfDay(const QByteArray& word) {
  const QList<QByteArray> parts = word.split(':');
  if (parts.size() < 2 || parts.size() > 3) return {};
  int h = 0, m = 0, s = 0;
  if (!ReadNumber(parts[0], h) || !ReadNumber(parts[1], m)) return {};
  if (parts.size() == 3 && !ReadNumber(parts[2], s)) return {};
  return QTime(h, m, s);
}

}  // namespace

QByteArray BaseName(const QByteArray& fileName) {
  const qsizetype slash = std::max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\'));
  return fileName.mid(slash + 1);
}

QByteArray EncodingName(TAttEncoding encoding) {
  switch (encoding) {
    case aeBase64: return "Base64";
    case aeQuotedPrintable: return "Quoted-Printable";
    case ae7bit: break;
  }
  return "7bit";
}

QByteArray CharSetName(TCharSet charSet) {
  switch (charSet) {
    case csISO8859: return "iso-8859-1";
    case csISO2022jp: return "iso-2022-jp";
    case csUTF8: return "utf-8";
    case csUSASCII: break;
  }
  return "us-ascii";
}

QString BytesToPath(const QByteArray& name) { return text::Utf8OrAnsiToUnicode(name); }
QByteArray PathToBytes(const QString& path) { return text::UnicodeToAnsiOrUtf8(path); }

void TmsAttItem::SetFileName(const QByteArray& fileName) { SetFileName(fileName, GetMimeType(ShortFileName(fileName))); }

void TmsAttItem::SetFileName(const QByteArray& fileName, const QByteArray& mimeType) {
  fileName_ = ShortFileName(fileName);
  if (fileName_.isEmpty()) return;
  SetContentType(mimeType);
  const QByteArray type = contentType_.toUpper();
  if (type == "TEXT/PLAIN" || type == "TEXT/RTF" || type == "TEXT/HTML")
    encoding_ = aeQuotedPrintable;
  else if (type == "MESSAGE/RFC822")
    encoding_ = ae7bit;
  else
    encoding_ = aeBase64;
}

void TmsAttList::AddFile(const QString& path) {
  TmsAttItem item;
  try {
    // A pipe would hang the window and a device like /dev/zero fill the memory: only files are taken.
    QFile file;
    const int fd = files::OpenOrdinaryFile(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      throw files::EFileReadError(path, file.errorString().toLower());
    }
    // The file as it is now: one another program keeps appending to (a log) would never end.
    const qint64 size = file.size();
    // In blocks, letting events in: a large file keeps the window live.
    constexpr qint64 kBlock = qint64(1) << 20;
    QByteArray& data = item.Data();
    data.reserve(size);
    // Past that size only while the file still tells it: one the kernel makes as it is read (as in
    // /proc) tells 0 and holds more, one another program appends to tells its new size.
    const auto stillTells = [&file, size] {
      struct stat now{};
      return ::fstat(file.handle(), &now) == 0 && now.st_size == size;
    };
    for (;;) {
      const qint64 left = size - data.size();
      if (left <= 0 && !stillTells()) break;
      const QByteArray block = file.read(left > 0 ? std::min(kBlock, left) : kBlock);
      if (block.isEmpty()) break;
      data += block;
      PumpMessages();
    }
    if (file.error() != QFileDevice::NoError) throw files::EFileReadError(path, file.errorString().toLower());
    // Never sent cut short without a word.
    if (data.size() < size) throw files::EFileReadError(path, QStringLiteral("it became shorter while it was read"));
  } catch (const files::EFileReadError& error) {
    throw kw::Exception(QString::fromUtf8(error.what()));
  }
  item.SetFileName(PathToBytes(path));
  items_.append(item);
}

QByteArray TmsHeaders::RawField(const QByteArray& name) const {
  const QByteArray prefix = FieldPrefix(name);
  qsizetype i = 0;
  while (i < size() && !StartsWithNoCase(at(i), prefix)) ++i;
  if (i >= size()) return {};
  const QByteArray& first = at(i);
  QByteArray value = TrimText(first.mid(first.indexOf(':') + 1));
  // A value may begin on the next line ("Content-Transfer-Encoding:" / " base64").
  for (++i; i < size() && IsContinuation(at(i)); ++i) value += (value.isEmpty() ? "" : " ") + TrimText(at(i));
  return value;
}

QByteArray TmsHeaders::GetField(const QByteArray& name) const {
  const QByteArray prefix = FieldPrefix(name);
  const QByteArray value = RawField(name);
  if (prefix == "content-type:" || prefix == "x-uidl:") return value;
  return DecodeHeaderWords(value);
}

void TmsHeaders::GetFieldItems(const QByteArray& name, TStrings& items) const { FieldItems(name, items, true); }

TStrings TmsHeaders::RawFieldItems(const QByteArray& name) const {
  TStrings items;
  FieldItems(name, items, false);
  return items;
}

void TmsHeaders::FieldItems(const QByteArray& name, TStrings& items, bool decode) const {
  items.clear();
  const QByteArray prefix = name.toLower();
  qsizetype i = 0;
  while (i < size()) {
    if (!StartsWithNoCase(at(i), prefix)) {
      ++i;
      continue;
    }
    const QByteArray& first = at(i);
    TStrings field{first.mid(first.indexOf(':') + 1)};
    // A line that begins with a blank continues the field even when it holds a colon (a group, a
    // display name); so does a line without a colon.
    for (++i; i < size() && (IsContinuation(at(i)) || !at(i).contains(':')); ++i) field.append(at(i));
    SplitItems(field, items, decode);
  }
}

void TmsHeaders::RemoveField(const QByteArray& name) {
  const QByteArray prefix = FieldPrefix(name);
  qsizetype i = 0;
  while (i < size() && !StartsWithNoCase(at(i), prefix)) ++i;
  if (i >= size()) return;
  qsizetype end = i + 1;
  while (end < size() && IsContinuation(at(end))) ++end;
  remove(i, end - i);
}

void TmsHeaders::CutAtEmptyLine() {
  const qsizetype empty = indexOf(QByteArray());
  if (empty >= 0) resize(empty);
}

QByteArray TmsCustomMessage::ContentType() const {
  const int count = attachments_.Count();
  auto lowerName = [this](int i) { return BaseName(attachments_.Items(i).FileName()).toLower(); };
  if (encoding_ == meUU) {
    contentType_.clear();
    return contentType_;
  }
  bool allAlternative = count > 0;
  for (int i = 0; i < count && allAlternative; ++i) allAlternative = lowerName(i).startsWith("_alt.");
  if (allAlternative) {
    contentType_ = "multipart/alternative";
  } else if (count == 1 && body_.isEmpty() && lowerName(0) == "_rtfbody.rtf") {
    contentType_ = "text/rtf";
  } else if (count == 1 && body_.isEmpty() && lowerName(0) == "_htmbody.htm") {
    contentType_ = "text/html";
  } else if (body_.isEmpty()) {
    contentType_ = count == 0 ? QByteArray("text/plain")
                   : count == 1 ? attachments_.Items(0).ContentType()
                                : QByteArray("multipart/mixed");
  } else if (count > 0) {
    contentType_ = "multipart/mixed";
  } else if (contentType_.isEmpty()) {
    contentType_ = "text/plain";
  }
  return contentType_;
}

void TmsCustomMessage::CheckRequiredFields() const {
  if (sender_.Address().isEmpty()) throw EMessageError(MailText(sSenderRequired));
}

void TmsCustomMessage::Clear() {
  body_.clear();
  attachments_.Clear();
  sender_.Clear();
  headers_.clear();
  subject_.clear();
  bodyCharSet_.clear();
  encoding_ = meMIME;
  charSet_ = csUSASCII;
  contentType_.clear();
  PartsLeftOut = false;
  NestingLeftOut = false;
  NestingInBody = false;
}

namespace {

// Writes straight to an open descriptor, all of each block or an error that says why (the disk is
// full, the file is larger than allowed): a message must never be sent or stored cut short.
class TDescriptorWriter : public QIODevice {
 public:
  TDescriptorWriter(int fd, const QString& path) : fd_(fd), path_(path) { open(QIODevice::WriteOnly); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    try {
      files::WriteAll(fd_, QByteArrayView(data, size), path_);
    } catch (const files::EFileWriteError& error) {
      setErrorString(error.Reason());
      return -1;
    }
    return size;
  }

 private:
  int fd_;
  QString path_;
};

}  // namespace

void TmsCustomMessage::SaveToFile(const QString& fileName) {
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    throw kw::Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, files::WriteFailureReason(errno)));
  try {
    TDescriptorWriter file(fd, fileName);
    SaveToStream(file);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0)
    throw kw::Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, files::WriteFailureReason(errno)));
}

TComposedText::TComposedText() {
  files::TNewTempFile made;
  try {
    made = files::OpenTempFile(QStringLiteral("ms"), QStringLiteral(".tmp"));
  } catch (const std::exception& error) {
    throw kw::Exception(QStringLiteral("Cannot create a temporary file for the message: %1").arg(QString::fromLocal8Bit(error.what())));
  }
  // Reached by its descriptor alone from now on.
  ::unlink(QFile::encodeName(made.path).constData());
  if (!file_.open(made.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(made.fd);
    throw kw::Exception(QStringLiteral("Cannot open the temporary file of the message: %1").arg(file_.errorString()));
  }
}

void TComposedText::Compose(TmsCustomMessage& message) {
  {
    TDescriptorWriter writer(file_.handle(), QStringLiteral("the temporary file of the message"));
    message.SaveToStream(writer);
  }
  if (!file_.seek(0))
    throw kw::Exception(QStringLiteral("Cannot read the temporary file of the message: %1").arg(file_.errorString()));
}

void TmsCustomMessage::LoadFromFile(const QString& fileName) {
  Clear();
  // A message file another program made a pipe would hold the reader for ever, one made a link to
  // a device like /dev/zero fill the memory.
  int fd = -1;
  try {
    fd = files::OpenOrdinaryFile(fileName);
  } catch (const files::EFileReadError& error) {
    throw kw::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, error.Reason()));
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw kw::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  }
  LoadFromStream(file);
}

QString TmsCustomMessage::AttachmentSaveName(int index) const {
  return files::ReplaceControlChars(BytesToPath(PlainFileName(attachments_.Items(index).FileName())));
}

void TmsCustomMessage::SaveAttachment(int index, const QString& folder) const {
  QString path = folder;
  if (!path.isEmpty() && !path.endsWith('/')) path += '/';
  path += AttachmentSaveName(index);
  // Written beside and put in place only when whole: a full disk leaves the old file as it was.
  try {
    files::WriteFileAtomically(path, attachments_.Items(index).Data());
  } catch (const files::EFileWriteError& error) {
    throw kw::Exception(QStringLiteral("Cannot save \"%1\": %2.").arg(path, error.Reason()));
  }
}

void TmsCustomMessage::AssignCustom(const TmsCustomMessage& other) {
  sender_ = other.sender_;
  subject_ = other.subject_;
  encoding_ = other.encoding_;
  charSet_ = other.charSet_;
  headers_ = other.headers_;
  body_ = other.body_;
  bodyCharSet_ = other.bodyCharSet_;
  attachments_.Assign(other.attachments_);
  contentType_ = other.ContentType();
  Tag = other.Tag;
  PartsLeftOut = other.PartsLeftOut;
  NestingLeftOut = other.NestingLeftOut;
  NestingInBody = other.NestingInBody;
}

void TmsMessage::CheckRequiredFields() const {
  TmsCustomMessage::CheckRequiredFields();
  for (const TmsAddressList* list : {&recipients_, &cc_, &bcc_})
    for (int i = 0; i < list->Count(); ++i)
      if (!list->Items(i).Address().isEmpty()) return;
  throw EMessageError(MailText(sRecipientRequired));
}

void TmsMessage::Clear() {
  TmsCustomMessage::Clear();
  cc_.Clear();
  bcc_.Clear();
  recipients_.Clear();
  Priority = ptNormal;
  ReturnReceipt = false;
}

void TmsMessage::ReadHeaders(const TmsHeaders& headers) {
  ParseMailAddress(headers.GetField("FROM"), Sender());
  const std::pair<const char*, TmsAddressList*> lists[] = {{"TO", &recipients_}, {"CC", &cc_}, {"BCC", &bcc_}};
  for (const auto& [name, list] : lists) {
    TStrings items;
    headers.GetFieldItems(name, items);
    for (const auto& item : items) {
      if (item.isEmpty()) continue;  // an empty group, or a doubled comma
      TmsMailAddress address;
      ParseMailAddress(item, address);
      list->Append(address);
    }
  }
  const QByteArray subject = headers.GetField("Subject");
  if (!subject.isEmpty()) SetSubject(subject);
  const QByteArray priority = headers.GetField("X-Priority");
  Priority = priority == "1" ? ptHigh : priority == "5" ? ptLow : ptNormal;
  if (!headers.GetField("Return-receipt-to").isEmpty()) ReturnReceipt = true;
  Headers() = headers;
}

void TmsMessage::Assign(const TmsMessage& other) {
  recipients_.Assign(other.recipients_);
  cc_.Assign(other.cc_);
  bcc_.Assign(other.bcc_);
  Priority = other.Priority;
  ReturnReceipt = other.ReturnReceipt;
  AssignCustom(other);
}

TmsListMessage& TmsListMessage::Create(TmsMessageList& owner) {
  owner.items_.push_back(std::unique_ptr<TmsListMessage>(new TmsListMessage));
  return *owner.items_.back();
}

// A colon after a quote, a bracket or an at sign belongs to a display name or an address.
QByteArray WithoutGroupSyntax(QByteArray piece) {
  const qsizetype colon = piece.indexOf(':');
  const auto before = [&](char c) {
    const qsizetype at = piece.indexOf(c);
    return at < 0 || colon < at;
  };
  if (colon >= 0 && before('"') && before('<') && before('(') && before('@')) piece = piece.mid(colon + 1);
  piece = TrimText(piece);
  if (piece.endsWith(';')) piece.chop(1);
  return TrimText(piece);
}

QByteArray StripQuotes(const QByteArray& text) {
  QByteArray result = TrimText(text);
  qsizetype begin = 0;
  qsizetype end = result.size();
  while (begin < end && result[begin] == '"') ++begin;
  while (end > begin && result[end - 1] == '"') --end;
  return result.mid(begin, end - begin);
}

void ParseMailAddress(const QByteArray& text, TmsMailAddress& address) {
  // A "<" or ">" inside a quoted display name ("a<b" <dan@x.org>) or a comment is part of it. A
  // quote that never closes quotes nothing: the brackets after it still hold the address.
  bool quotesClose = true;
  IndexOutsideQuotes(text, '\0', 0, &quotesClose);
  const auto find = [&](char c, qsizetype from) {
    return quotesClose ? IndexOutsideQuotes(text, c, from) : text.indexOf(c, from);
  };
  const qsizetype open = find('<', 0);
  if (open >= 0) {
    const qsizetype close = find('>', 0);
    if (close < open) {
      address.SetAddress({});
      address.SetName(StripQuotes(text));
      return;
    }
    address.SetAddress(BracketedAddress(text.mid(open + 1, close - open - 1)));
    const QByteArray name = TrimText(text.left(open) + text.mid(close + 1));
    address.SetName(IsQuotedString(name) ? UnquotedString(name) : StripQuotes(name));
    return;
  }
  const qsizetype paren = find('(', 0);
  if (paren >= 0) {
    address.SetAddress(StripQuotes(text.left(paren)));
    const QByteArray rest = text.mid(paren + 1);
    address.SetName(StripQuotes(rest.left(rest.size() - 1)));
    return;
  }
  // Text whose quote never closes is no address.
  address.SetAddress(quotesClose ? text : QByteArray());
  address.SetName(quotesClose ? QByteArray() : StripQuotes(text));
}

QByteArray MimeExtension(const QByteArray& fileName) {
  const QByteArray name = BaseName(fileName);
  const qsizetype dot = name.lastIndexOf('.');
  return dot < 0 || dot == name.size() - 1 ? QByteArray() : name.mid(dot);
}

QByteArray GetMimeType(const QByteArray& fileName) {
  static const QByteArray kDefault = "application/octet-stream";
  const QByteArray extension = MimeExtension(fileName);
  if (extension.isEmpty()) return kDefault;
  registry::TRegistry classes(registry::RootKey::ClassesRoot);
  if (!classes.OpenKeyReadOnly(BytesToPath(extension))) return kDefault;
  const QByteArray type = classes.ReadString(QStringLiteral("Content Type")).toLatin1();
  return type.isEmpty() ? kDefault : type;
}

QByteArray PlainFileName(const QByteArray& fileName) {
  const QByteArray name = TrimText(BaseName(fileName));
  if (name.isEmpty() || name == "." || name == "..") return "attachment";
  return name;
}

void MailDateToDateTime(const QByteArray& text, QDateTime& date, QByteArray& zone) {
  date = QDateTime();
  zone.clear();
  const QByteArray upper = StripQuotes(text).toUpper();
  const qsizetype dayStart = FirstDigit(upper, 0);
  if (dayStart < 0) return;
  qsizetype dayEnd = upper.indexOf(' ', dayStart);
  if (dayEnd < 0) dayEnd = upper.size();
  int day = 0;
  if (!ReadNumber(upper.mid(dayStart, dayEnd - dayStart), day)) return;
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const QByteArray rest = upper.mid(dayEnd);
  int month = 0;
  for (int m = 0; m < 12 && month == 0; ++m)
    if (rest.contains(kMonths[m])) month = m + 1;
  if (month == 0) return;
  const qsizetype yearStart = FirstDigit(upper, dayEnd);
  if (yearStart < 0) return;
  qsizetype yearEnd = yearStart;
  while (yearEnd < upper.size() && upper[yearEnd] != ' ' && upper[yearEnd] != ',') ++yearEnd;
  int year = 0;
  if (!ReadNumber(upper.mid(yearStart, yearEnd - yearStart), year)) return;
  if (year >= 51 && year <= 99) year += 1900;
  else if (year >= 0 && year <= 50) year += 2000;
  const QDate calendar(year, month, day);
  if (!calendar.isValid()) return;
  if (yearEnd < upper.size() && upper[yearEnd] == ',') ++yearEnd;
  while (yearEnd < upper.size() && upper[yearEnd] == ' ') ++yearEnd;
  qsizetype timeEnd = upper.indexOf(' ', yearEnd);
  if (timeEnd < 0) timeEnd = upper.size();
  QByteArray word = upper.mid(yearEnd, timeEnd - yearEnd);
  if (word.endsWith(',')) word.chop(1);
  const QTime time = ReadTimeOfDay(word);
  date = QDateTime(calendar, time.isValid() ? time : QTime(0, 0));
  zone = TrimText(upper.mid(timeEnd));
}

namespace {

// The zone of a date in minutes east of UTC; false when it is none RFC 5322 names.
bool ZoneOffset(const QByteArray& zone, int& minutes) {
  const QByteArray word = zone.left(zone.indexOf(' ') < 0 ? zone.size() : zone.indexOf(' '));
  if (word.size() == 5 && (word[0] == '+' || word[0] == '-')) {
    int hhmm = 0;
    if (!ReadNumber(word.mid(1), hhmm) || hhmm % 100 >= 60) return false;
    minutes = (hhmm / 100 * 60 + hhmm % 100) * (word[0] == '-' ? -1 : 1);
    return true;
  }
  static const std::pair<const char*, int> kNamed[] = {{"UT", 0},       {"UTC", 0},      {"GMT", 0},      {"Z", 0},
                                                       {"EST", -5 * 60}, {"EDT", -4 * 60}, {"CST", -6 * 60}, {"CDT", -5 * 60},
                                                       {"MST", -7 * 60}, {"MDT", -6 * 60}, {"PST", -8 * 60}, {"PDT", -7 * 60}};
  for (const auto& [name, offset] : kNamed) {
    if (word == name) {
      minutes = offset;
      return true;
    }
  }
  return false;
}

}  // namespace

QDateTime MailDateToLocal(const QByteArray& text) {
  QDateTime date;
  QByteArray zone;
  MailDateToDateTime(text, date, zone);
  int minutes = 0;
  if (!date.isValid() || !ZoneOffset(zone, minutes)) return date;
  return QDateTime(date.date(), date.time(), Qt::OffsetFromUTC, minutes * 60).toLocalTime();
}

}  // namespace kw::mail
