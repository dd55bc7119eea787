#pragma once
// Message files of the mail benchmarks: written whole, checked unchanged by their digest, and shown
// as the Email tab shows the current message.

#include <QCryptographicHash>
#include <QFile>

#include "mail/MailText.h"
#include "mail/msMsg.h"
#include "platform/richedit/RichEdit.h"

namespace kw::bench {

inline QByteArray FileDigest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Writes `text` to `path`; false when it could not be written whole.
inline bool WriteMessageFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// `view` made as the Email tab's message view (read-only, its vertical scroll bar, its size), and shown.
inline void SetUpMessageView(kw::richedit::TRichEdit& view) {
  view.SetReadOnly(true);
  view.SetPlainText(true);
  view.SetScrollBars(kw::richedit::ssVertical);
  view.resize(560, 330);
  view.show();
}

// The message file read and its view's text (short headers) put into `view`.
inline void ShowMessageFile(const QString& path, kw::richedit::TRichEdit& view) {
  kw::mail::TmsMessage message;
  message.LoadFromFile(path);
  view.SetText(kw::mail::MessageViewText(message, false));
}

}  // namespace kw::bench
