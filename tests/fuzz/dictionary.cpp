// A dictionary file of arbitrary edges behind a valid signature: opened, looked up, suggested from
// and completed; only the dictionary's exceptions may end it, and every walk ends.
#include "tests/fuzz/FuzzFile.h"
#include "words/spell/Dictionary.h"
#include "words/spell/LexDCTD3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray header(kw::spell::kHeaderSize, '\0');
  header.replace(0, kw::spell::Signature().size(), kw::spell::Signature().toByteArray());
  const QString path = kw::fuzz::WriteInput(QStringLiteral("fuzz.dct"), {header, kw::fuzz::Bytes(data, size)});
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
