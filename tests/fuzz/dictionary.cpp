// A dictionary file of arbitrary edges behind a valid signature: opened, looked up, suggested from
// and completed; only the dictionary's exceptions may end it, and every walk ends.
#include <QFile>
#include <QTemporaryDir>

#include "words/spell/Dictionary.h"
#include "words/spell/LexDCTD3.h"

namespace {

QTemporaryDir* gDir = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gDir = new QTemporaryDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = gDir->filePath(QStringLiteral("fuzz.dct"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
  QByteArray header(kw::spell::kHeaderSize, '\0');
  header.replace(0, kw::spell::Signature().size(), kw::spell::Signature().toByteArray());
  file.write(header);
  file.write(reinterpret_cast<const char*>(data), qint64(size));
  file.close();
  try {
    kw::spell::TDictionary dictionary;
    if (!dictionary.AddDictionaryFile(path)) return 0;
    for (const char* word : {"a", "the", "ab", "abc", "zzzz", "receive", "xylophone"}) {
      dictionary.IsKnown(word);
      dictionary.Suggest(word, 10);
      dictionary.CompletePrefix(word, 10);
    }
  } catch (const kw::Exception&) {
  }
  return 0;
}
