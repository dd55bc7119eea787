#pragma once
// The MIME composer: a TmsMessage as the text of an RFC 822 message with MIME parts, line by line.
// The byte layout is that of the Mail folder's message files and of the text sent by SMTP.

#include <QByteArray>

#include "mail/msMsg.h"

class QIODevice;

namespace kw::mail {

class TmsCustomEncoder {
 public:
  TmsCustomEncoder(TmsMessage& message, QIODevice& stream);
  virtual ~TmsCustomEncoder() = default;
  // Writes the whole message; stream errors throw kw::Exception.
  void Execute();

 protected:
  virtual void WriteHeaders() = 0;
  void Line(const QByteArray& text);
  void Flush();
  void WriteLines(const TStrings& lines) {
    for (const auto& line : lines) Line(line);
  }

  TmsMessage& message_;
  bool longLines_ = false;

 private:
  virtual void WriteBody() = 0;
  QIODevice& stream_;
  QByteArray pending_;
};

class TmsMessageEncoder : public TmsCustomEncoder {
 public:
  using TmsCustomEncoder::TmsCustomEncoder;

 protected:
  void WriteHeaders() override;

 private:
  void WriteBody() override;
  void WriteAddressField(const QByteArray& label, const TmsAddressList& list);
  // A header value as the message's character set needs it written (encoded words).
  QByteArray HeaderText(const QByteArray& value) const;
  QByteArray HeaderName(const QByteArray& name) const;
  void WriteTextPart();
  void WriteFormattedText(const QByteArray& contentType);
  void WriteSingleAttachment();
  void WriteMultipart(bool alternative);
  void WriteUUEncoded();
  // `beforeDelimiter`: a part of a multipart, else the whole message's data.
  void WriteData(const TmsAttItem& item, bool beforeDelimiter);
};

// A new multipart boundary: eight digits, each from 0 to 8.
QByteArray NewBoundary();

}  // namespace kw::mail
