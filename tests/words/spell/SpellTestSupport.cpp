/*
 * Writes dictionary files into a temporary folder for the tests, passing words through the
 * builder's conversion, and reads a tree back by walking its edges depth first from edge 1, so
 * that the words come out in stored order.
 */
#include "tests/words/spell/SpellTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kw::spell::test {
namespace {

void DumpRun(TDCTFile& file, uint32_t n, QByteArray& path, QByteArrayList& out) {
  for (;; ++n) {
    const uint32_t edge = file.ReadEdge(n);
    path.append(static_cast<char>(LetterOf(edge)));
    // Tested before descending, so a word comes before the longer words it begins: hell before
    // hello.
    if (IsWordEnd(edge)) out.append(path);
    if (ChildOf(edge) != 0) DumpRun(file, ChildOf(edge), path, out);
    path.chop(1);
    if (IsLastSibling(edge)) return;
  }
}

}  // namespace

QString WriteBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  kw::test::WriteFile(path, bytes);
  return path;
}

QString MakeDictionary(const QTemporaryDir& dir, const QStringList& words, const QString& name) {
  return WriteBytes(dir, name, BuildDictionary(ConvertWordList(words)));
}

QByteArrayList DumpWords(TDCTFile& file) {
  QByteArrayList out;
  QByteArray path;
  DumpRun(file, 1, path, out);
  return out;
}

}  // namespace kw::spell::test
