#pragma once
// Messages of the parser tests, read from text as the mail folder's reader reads them.

#include <QBuffer>
#include <QByteArray>

#include "mail/msDecoder.h"
#include "mail/msMsg.h"

namespace kw::test {

inline kw::mail::TmsMessage ParseMessage(const QByteArray& text) {
  QBuffer buffer;
  buffer.setData(text);
  buffer.open(QIODevice::ReadOnly);
  kw::mail::TmsMessage message;
  message.LoadFromStream(buffer);
  return message;
}

// `text` with LF line ends and without its last line breaks, for comparing bodies.
inline QByteArray Normalized(QByteArray text) {
  text.replace("\r\n", "\n");
  while (text.endsWith('\n')) text.chop(1);
  return text;
}

}  // namespace kw::test
