#pragma once
// The MIME parser: fills a TmsMessage from the text of an RFC 822 message (single-part and
// multipart MIME, a nested multipart/alternative first part, quoted-printable, base64, uuencoded
// files). A text it cannot parse is kept whole as the attachment "original.eml".

#include <QByteArray>
#include <QHash>

#include "mail/msMsg.h"

class QIODevice;

namespace kw::mail {

// The message text handed out line by line; a line ends at CR, LF or CR LF, whatever its length.
class TLineStream {
 public:
  explicit TLineStream(QByteArray text) : text_(std::move(text)) {}
  // The next line without its break; at the end the marker of four 0xFF bytes, and Eof() is set.
  QByteArray ReadLine() { return NextLine().toByteArray(); }
  // The same line seen in the text: valid while the stream lives.
  QByteArrayView NextLine();
  bool Eof() const { return eof_; }
  void Reset() { position_ = 0, eof_ = false; }
  // Drops the rest of the text.
  void SkipToEnd() { position_ = text_.size(), eof_ = true; }
  const QByteArray& Text() const { return text_; }

  static const QByteArray kEndMarker;

 private:
  QByteArray text_;
  qsizetype position_ = 0;
  bool eof_ = false;
};

class TmsCustomDecoder {
 public:
  TmsCustomDecoder(TmsMessage& message, QIODevice& stream);
  virtual ~TmsCustomDecoder() = default;
  // Parses the whole text; parser errors become the failed-message form, other errors pass on.
  void Execute();

 protected:
  virtual void ProcessHeaders() = 0;

  TLineStream lines_;
  TmsHeaders messageHeaders_;
  TmsHeaders partHeaders_;
  TmsMessage& message_;

 private:
  void ReadHeaderBlock(TmsHeaders& headers);
  void Parse();
  void DispatchMime();
  void ReadTextBody();
  void RestartAsPlainText();
  void ReadPlainText();
  void ReadMultipart();
  void ReadFirstPart();
  void ReadFollowingParts();
  bool ReadFollowingPart();
  // After the closing line of a nested alternative: back to the outer parts, past the next outer
  // delimiter; false when that one closes the message.
  bool LeaveNestedAlternative();
  void ReadSingleAttachment();
  void SkipToDelimiter(const QByteArray& delimiter, int errorText);
  void StoreFailedMessage(const QString& error);
  void SetEncodingFrom(TmsAttItem& item, const QByteArray& transferEncoding, bool& uuencoded);
  void NameUnnamed(TmsAttItem& item, const QByteArray& disposition, const char* prefix);
  void SetFileName(TmsAttItem& item, const QByteArray& fileName);
  QByteArray MimeTypeOf(const QByteArray& fileName);
  static void DecodeLine(TmsAttItem& item, bool uuencoded, QByteArrayView line, TStrings& textLines);
  static void FinishData(TmsAttItem& item, TStrings& textLines, bool beforeDelimiter);

  QByteArray delimiter_;
  QByteArray outerDelimiter_;
  bool nested_ = false;
  bool alternative_ = false;
  // GetMimeType by extension: the registry is read once an extension a message, not once a part.
  QHash<QByteArray, QByteArray> mimeTypes_;
};

class TmsMessageDecoder : public TmsCustomDecoder {
 public:
  using TmsCustomDecoder::TmsCustomDecoder;

 protected:
  void ProcessHeaders() override { message_.ReadHeaders(messageHeaders_); }
};

// The bare value of a header ("text/plain" of "text/plain; charset=x").
QByteArray MainValue(const QByteArray& value);
// A parameter of a header value, searched without case; empty when it does not occur.
QByteArray ParamValue(const QByteArray& name, const QByteArray& value);

}  // namespace kw::mail
