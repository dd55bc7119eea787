#pragma once
// The MIME parser: fills a TmsMessage from the text of an RFC 822 message (single-part and
// multipart MIME with multiparts nested in it, quoted-printable, base64, uuencoded files). A text it cannot parse is kept whole as the attachment "original.eml".

#include <QByteArray>
#include <QHash>
#include <atomic>
#include <vector>

#include "mail/msMsg.h"

class QIODevice;

namespace kw::mail {

// While it lives, a read of a message on this thread tells `percent` how far it has read and parsed
// its text, now and then: a read on a thread of its own shows how far it is.
class TParseProgress {
 public:
  explicit TParseProgress(std::atomic<int>& percent);
  ~TParseProgress();
  TParseProgress(const TParseProgress&) = delete;
  TParseProgress& operator=(const TParseProgress&) = delete;
};

// The message text handed out line by line; a line ends at CR, LF or CR LF, whatever its length.
class TLineStream {
 public:
  explicit TLineStream(QByteArray text) : text_(std::move(text)) {}
  // The next line without its break; at the end the marker of four 0xFF bytes, and Eof() is set.
  // On a thread asked to stop (QThread::requestInterruption) the end comes early.
  QByteArray ReadLine() { return NextLine().toByteArray(); }
  // The same line seen in the text: valid while the stream lives.
  QByteArrayView NextLine();
  bool Eof() const { return eof_; }
  void Reset() { position_ = 0, eof_ = false, nextLf_ = -1; }
  // Drops the rest of the text.
  void SkipToEnd() { position_ = text_.size(), eof_ = true; }
  const QByteArray& Text() const { return text_; }

  static const QByteArray kEndMarker;

 private:
  QByteArray text_;
  qsizetype position_ = 0;
  // The first LF at or after position_ (the size when there is none), -1 when not looked for yet:
  // lines that end in CR alone are found one by one without reading on to that LF each time.
  qsizetype nextLf_ = -1;
  bool eof_ = false;
  quint32 lines_ = 0;  // handed out, for the look at a stop asked for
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
  // Where a line stands among the open multiparts: the delimiter of the one at `level` (0 the
  // outermost), or its closing one; level -1 when it is none.
  struct TBoundaryHit {
    int level = -1;
    bool closing = false;
  };
  // Reads every part of the message's multipart, entering the multiparts nested in it: the first
  // text found is the body, every other part an attachment.
  void ReadMultipart();
  // Opens the multipart of a part's content type, past its first delimiter.
  void EnterMultipart(const QByteArray& contentType);
  TBoundaryHit BoundaryOf(QByteArrayView line) const;
  // After a part that ended at `hit`: closes the multiparts it closes and skips to the next part;
  // false when the outermost one has ended.
  bool NextPartFollows(TBoundaryHit hit, bool afterFirst);
  // Whether the part whose headers were read is the message's text.
  bool TakeAsBody(const QByteArray& contentType, bool first);
  TBoundaryHit ReadBodyPart(const QByteArray& contentType);
  TBoundaryHit ReadAttachmentPart(const QByteArray& contentType);
  void ReadSingleAttachment();
  void SkipToDelimiter(const QByteArray& delimiter, int errorText);
  void StoreFailedMessage(const QString& error);
  void SetEncodingFrom(TmsAttItem& item, const QByteArray& transferEncoding, bool& uuencoded);
  void NameUnnamed(TmsAttItem& item, const QByteArray& disposition, const char* prefix);
  void SetFileName(TmsAttItem& item, const QByteArray& fileName);
  QByteArray MimeTypeOf(const QByteArray& fileName);
  // What a part's lines leave to decode at its end.
  struct TPartText {
    TStrings lines;
    TBase64Decoder base64;
  };
  static void DecodeLine(TmsAttItem& item, bool uuencoded, QByteArrayView line, TPartText& text);
  static void FinishData(TmsAttItem& item, TPartText& text, bool beforeDelimiter);

  struct TMultipart {
    QByteArray delimiter;
    bool alternative = false;
  };
  // The open multiparts, outermost first, at most kMaxNestedMultiparts.
  std::vector<TMultipart> open_;
  bool bodyRead_ = false;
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
