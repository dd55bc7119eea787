#pragma once
// The in-memory form of one e-mail: sender, recipients, subject, priority, header lines, body lines
// and attachments with their bytes; and the small text routines the mail units share (address
// parsing, header lookup, the MIME type of a file, the date of a message).
// Text is bytes (the ANSI code page); conversion to window text happens at the window.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "mail/msCoders.h"

class QIODevice;

namespace kw::mail {

class TmsMailAddress {
 public:
  TmsMailAddress() = default;
  TmsMailAddress(const QByteArray& address, const QByteArray& name) { SetAddress(address), SetName(name); }

  const QByteArray& Name() const { return name_; }
  void SetName(const QByteArray& name) { name_ = Short(name); }
  const QByteArray& Address() const { return address_; }
  void SetAddress(const QByteArray& address) {
    address_ = Short(address);
    addressCut_ = address_.size() < address.size();
  }
  // The address was longer than a field holds and is cut: it names no one the text named.
  bool AddressCut() const { return addressCut_; }

  void Assign(const TmsMailAddress& other) { *this = other; }
  void Clear() { name_.clear(), address_.clear(), addressCut_ = false; }

 private:
  QByteArray name_;
  QByteArray address_;
  bool addressCut_ = false;
};

class TmsAddressList {
 public:
  TmsMailAddress& Items(int index) { return items_[index]; }
  const TmsMailAddress& Items(int index) const { return items_[index]; }
  int Count() const { return static_cast<int>(items_.size()); }
  void Add(const QByteArray& address, const QByteArray& name) { items_.append(TmsMailAddress(address, name)); }
  void Append(const TmsMailAddress& address) { items_.append(address); }
  void Clear() { items_.clear(); }
  void Assign(const TmsAddressList& other) { items_ = other.items_; }

 private:
  QList<TmsMailAddress> items_;
};

enum TAttEncoding : quint8 { ae7bit = 0, aeBase64 = 1, aeQuotedPrintable = 2 };

// The transfer-encoding name written after "Content-Transfer-Encoding: ".
QByteArray EncodingName(TAttEncoding encoding);

// The name after the last slash or backslash of an attachment's file name.
QByteArray BaseName(const QByteArray& fileName);

class TmsAttItem {
 public:
  QByteArray& Data() { return data_; }
  const QByteArray& Data() const { return data_; }
  const QByteArray& FileName() const { return fileName_; }
  // A non-empty name also sets ContentType (by extension) and Encoding (by that type).
  void SetFileName(const QByteArray& fileName);
  // The same with the type already known: GetMimeType of the name as kept (at most 255 bytes).
  void SetFileName(const QByteArray& fileName, const QByteArray& mimeType);
  const QByteArray& ContentType() const { return contentType_; }
  void SetContentType(const QByteArray& contentType) { contentType_ = Short(contentType); }
  TAttEncoding Encoding() const { return encoding_; }
  void SetEncoding(TAttEncoding encoding) { encoding_ = encoding; }
  void Assign(const TmsAttItem& other) { *this = other; }

 private:
  QByteArray data_;
  QByteArray fileName_;
  QByteArray contentType_;
  TAttEncoding encoding_ = ae7bit;
};

class TmsAttList {
 public:
  TmsAttItem& Items(int index) { return items_[index]; }
  const TmsAttItem& Items(int index) const { return items_[index]; }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }
  void Assign(const TmsAttList& other) { items_ = other.items_; }
  void Append(const TmsAttItem& item) { items_.append(item); }
  // Reads the file now, as long as it is when opened (a file still growing is taken up to there,
  // one that tells no size, as in /proc, to its end);
  // throws kw::Exception when it cannot be read or shrinks meanwhile (nothing is appended).
  void AddFile(const QString& path);

 private:
  QList<TmsAttItem> items_;
};

// The header block: one string per physical line; a continuation line is a string of its own.
class TmsHeaders : public TStrings {
 public:
  using TStrings::TStrings;
  TmsHeaders() = default;
  explicit TmsHeaders(const TStrings& lines) : TStrings(lines) {}
  // The value of the first line of the field with its continuation lines; encoded words decoded
  // and cut to 255 bytes, except for "Content-Type" and "X-UIDL". Empty when there is none.
  QByteArray GetField(const QByteArray& name) const;
  // The same value as written, encoded words left as they are (their charsets are needed to show them).
  QByteArray RawField(const QByteArray& name) const;
  // The comma-separated items of every line of the field, decoded.
  void GetFieldItems(const QByteArray& name, TStrings& items) const;
  // The same items with their encoded words left as written (addresses are never decoded).
  TStrings RawFieldItems(const QByteArray& name) const;
  // Deletes the first line of the field and its continuation lines.
  void RemoveField(const QByteArray& name);
  // Deletes the first empty line and every line after it.
  void CutAtEmptyLine();

 private:
  void FieldItems(const QByteArray& name, TStrings& items, bool decode) const;
};

enum TMsgEncoding { meMIME, meUU };
// csUTF8: the text the windows fill, in any language.
enum TCharSet { csUSASCII, csISO8859, csISO2022jp, csUTF8 };
enum TPriority { ptLow, ptNormal, ptHigh };

QByteArray CharSetName(TCharSet charSet);

// The parts (multiparts, texts, files, uuencoded files) the reader makes of one message; the rest
// are left out, so a mail of countless tiny parts cannot exhaust memory or freeze the windows.
constexpr int kMaxMessageParts = 1000;
// The multiparts the reader follows one inside the other; a deeper one is read as a single part,
// so a mail nested without end cannot exhaust the stack of open parts.
constexpr int kMaxNestedMultiparts = 32;

// The message without its recipients.
class TmsCustomMessage {
 public:
  virtual ~TmsCustomMessage() = default;

  TmsAttList& Attachments() { return attachments_; }
  const TmsAttList& Attachments() const { return attachments_; }
  // The content type rule: derived from the encoding, the body and the attachments; the result is
  // also stored.
  QByteArray ContentType() const;
  void SetContentType(const QByteArray& contentType) { contentType_ = Short(contentType.toLower()); }
  TMsgEncoding Encoding() const { return encoding_; }
  void SetEncoding(TMsgEncoding encoding) { encoding_ = encoding; }
  TmsMailAddress& Sender() { return sender_; }
  const TmsMailAddress& Sender() const { return sender_; }
  const QByteArray& Subject() const { return subject_; }
  void SetSubject(const QByteArray& subject) { subject_ = Short(subject); }
  TCharSet CharSet() const { return charSet_; }
  void SetCharSet(TCharSet charSet) { charSet_ = charSet; }
  TmsHeaders& Headers() { return headers_; }
  const TmsHeaders& Headers() const { return headers_; }
  TStrings& Body() { return body_; }
  const TStrings& Body() const { return body_; }
  // The charset parameter of the part the body was read from; empty when none was declared.
  const QByteArray& BodyCharSet() const { return bodyCharSet_; }
  void SetBodyCharSet(const QByteArray& charSet) { bodyCharSet_ = Short(charSet); }
  int Tag = 0;
  // Whether the reader left parts out past kMaxMessageParts (the message's file keeps them all).
  bool PartsLeftOut = false;
  // Whether the reader met a multipart past kMaxNestedMultiparts and read it as a single part.
  bool NestingLeftOut = false;
  // Whether such a multipart was read into the body, rather than kept as an attachment.
  bool NestingInBody = false;

  // Throws EMessageError 57100 when the sender has no address.
  virtual void CheckRequiredFields() const;
  // Writes the message as MIME text from the start of the device.
  virtual void SaveToStream(QIODevice& stream) = 0;
  // Fills the message from the whole device (it is not cleared first).
  virtual void LoadFromStream(QIODevice& stream) = 0;
  virtual void Clear();
  virtual void ReadHeaders(const TmsHeaders& headers) = 0;

  // File errors throw kw::Exception; the file is closed on every path.
  void SaveToFile(const QString& fileName);
  // Clears, then loads; a text the parser cannot read is kept whole as an attachment.
  void LoadFromFile(const QString& fileName);
  // The name attachment `index` is saved under: its plain file name, control characters replaced.
  QString AttachmentSaveName(int index) const;
  // Writes attachment `index` into `folder` under AttachmentSaveName; an existing file is replaced.
  void SaveAttachment(int index, const QString& folder) const;

 protected:
  void AssignCustom(const TmsCustomMessage& other);

 private:
  TmsAttList attachments_;
  mutable QByteArray contentType_ = "text/plain";
  TMsgEncoding encoding_ = meMIME;
  TmsMailAddress sender_;
  QByteArray subject_;
  TCharSet charSet_ = csUSASCII;
  TmsHeaders headers_;
  TStrings body_;
  QByteArray bodyCharSet_;
};

// The composed text of a message in a temporary file of this process's own: made with O_EXCL and
// mode 0600 and its name removed at once, so no other program can read, replace or link it while it
// is sent and stored, and nothing is left behind however the send ends.
class TComposedText {
 public:
  TComposedText();  // throws kw::Exception
  // Writes `message` into the file, every block or kw::Exception with the reason.
  void Compose(TmsCustomMessage& message);
  // The text, open for reading.
  QIODevice& Text() { return file_; }

 private:
  QFile file_;
};

class TmsMessage : public TmsCustomMessage {
 public:
  TmsAddressList& Recipients() { return recipients_; }
  const TmsAddressList& Recipients() const { return recipients_; }
  TmsAddressList& CC() { return cc_; }
  const TmsAddressList& CC() const { return cc_; }
  TmsAddressList& BCC() { return bcc_; }
  const TmsAddressList& BCC() const { return bcc_; }
  bool ReturnReceipt = false;
  TPriority Priority = ptNormal;

  // Also throws EMessageError 57101 when no recipient, CC or BCC has an address.
  void CheckRequiredFields() const override;
  void SaveToStream(QIODevice& stream) override;
  void LoadFromStream(QIODevice& stream) override;
  void Clear() override;
  void ReadHeaders(const TmsHeaders& headers) override;
  void Assign(const TmsMessage& other);

 private:
  TmsAddressList recipients_;
  TmsAddressList cc_;
  TmsAddressList bcc_;
};

class TmsMessageList;

// A message that lives in a TmsMessageList: it appends itself on creation.
class TmsListMessage : public TmsMessage {
 public:
  static TmsListMessage& Create(TmsMessageList& owner);

 private:
  TmsListMessage() = default;
  friend class TmsMessageList;
};

class TmsMessageList {
 public:
  TmsListMessage& Items(int index) { return *items_[static_cast<size_t>(index)]; }
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  friend class TmsListMessage;
  std::vector<std::unique_ptr<TmsListMessage>> items_;
};

// Splits "Name <address>" or "address (Name)" or a bare address.
void ParseMailAddress(const QByteArray& text, TmsMailAddress& address);
// The MIME type of a file by its extension; "application/octet-stream" when unknown.
QByteArray GetMimeType(const QByteArray& fileName);
// The extension GetMimeType looks up (".pdf"); empty when the name has none.
QByteArray MimeExtension(const QByteArray& fileName);
// The name without any "/" or "\" path; never empty, "." or "..", so it stays inside a folder.
QByteArray PlainFileName(const QByteArray& fileName);
// The date of an RFC 822 "Date" value: `date` invalid (the zero date) when it cannot be read; the
// zone is the rest of the text, not applied.
void MailDateToDateTime(const QByteArray& text, QDateTime& date, QByteArray& zone);
// The same date as this computer's local time, its zone ("+0900", "-0500", "GMT", "EST" ...)
// applied; a date without a zone it knows stays as written. Invalid when it cannot be read.
QDateTime MailDateToLocal(const QByteArray& text);
// Trims, then removes double quotes at both ends.
QByteArray StripQuotes(const QByteArray& text);
// A group ("Team: a@x.org, b@x.org;", "undisclosed-recipients:;") without its name and closing
// semicolon, which are no part of an address: its members, or nothing; other text trimmed.
QByteArray WithoutGroupSyntax(QByteArray piece);

// A file name of the engine's bytes as a path, and back. The bytes are in the ANSI code page, or
// in UTF-8 when the name has letters that code page cannot hold.
QString BytesToPath(const QByteArray& name);
QByteArray PathToBytes(const QString& path);

}  // namespace kw::mail
