// A message as a hostile server might deliver it: parsed, every header read as text (encoded
// words, addresses, dates), the body in its charset, every attachment saved under its own name
// into a fresh folder, then written out and parsed again.
#include <QCoreApplication>
#include <QBuffer>
#include <QDir>

#include "mail/MailText.h"
#include "mail/msDecoder.h"
#include "platform/core/Exception.h"
#include "tests/fuzz/FuzzFile.h"

using namespace kw::mail;

namespace {

void Load(TmsMessage& message, const QByteArray& text) {
  QBuffer buffer;
  buffer.setData(text);
  buffer.open(QIODevice::ReadOnly);
  message.LoadFromStream(buffer);
}

void ReadEverything(const TmsMessage& message) {
  for (const QByteArray& line : message.Headers()) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon);
    message.Headers().GetField(name);
    FieldText(message.Headers(), name);
    TStrings items;
    message.Headers().GetFieldItems(name, items);
    for (const QByteArray& item : items) {
      TmsMailAddress address;
      ParseMailAddress(item, address);
    }
    MainValue(line.mid(colon + 1));
    ParamValue("filename", line.mid(colon + 1));
  }
  MailDateToLocal(message.Headers().GetField("Date"));
  QString name, address;
  SenderText(message, name, address);
  BodyText(message);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);  // the readers handle pending events while they work
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  TmsMessage message;
  try {
    Load(message, text);
  } catch (const kw::Exception&) {
    return 0;
  }
  ReadEverything(message);
  const QString out = kw::fuzz::Folder() + QStringLiteral("/out");
  QDir(out).removeRecursively();
  QDir().mkpath(out);
  for (int i = 0; i < message.Attachments().Count(); ++i) {
    try {
      message.SaveAttachment(i, out);
    } catch (const kw::Exception&) {
    }
  }
  // Attachments land inside their folder only.
  if (QDir(kw::fuzz::Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) != QStringList{QStringLiteral("out")})
    abort();
  QBuffer saved;
  saved.open(QIODevice::WriteOnly);
  try {
    message.SaveToStream(saved);
  } catch (const kw::Exception&) {
    return 0;
  }
  TmsMessage again;
  try {
    Load(again, saved.data());
  } catch (const kw::Exception&) {
  }
  ReadEverything(again);
  return 0;
}
