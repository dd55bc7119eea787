// Rich text of arbitrary bytes, as the Words tab opens it: read into a document and laid out,
// written back and the written text read again. Only the reader's error may end it.
#include <QTextCursor>
#include <QTextDocument>

#include "platform/richedit/RtfReader.h"
#include "platform/richedit/RtfWriter.h"
#include "tests/fuzz/FuzzApp.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kw::fuzz::StartGuiApplication(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QTextDocument document;
  QTextCursor cursor(&document);
  try {
    kw::richedit::ReadRtf(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), cursor);
  } catch (const kw::richedit::ERtfError&) {
  }
  document.setTextWidth(640);  // laid out as the editor shows it
  document.size();
  const QByteArray written = kw::richedit::WriteRtf(document);
  QTextDocument again;
  QTextCursor at(&again);
  kw::richedit::ReadRtf(written, at);  // what the program wrote it reads back
  return 0;
}
