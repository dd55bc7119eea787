// dictbuilder WORDLIST OUTPUT.dct: writes the spell checker's dictionary of a word list.
#include "words/spell/DctBuild.h"

#include "platform/core/Exception.h"
#include "platform/files/AtomicReplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // The program name counts as the first argument, so two operands make three. Exit status 2 marks
  // wrong usage, 1 a failed conversion.
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: dictbuilder WORDLIST OUTPUT.dct\n");
    return 2;
  }
  try {
    const QByteArrayList words = kw::spell::ConvertWordList(kw::spell::ReadWordList(args[1]));
    const QByteArray file = kw::spell::BuildDictionary(words);
    // Reached only once the dictionary is built, so an exception from a bad word list leaves no
    // new directories behind.
    QDir().mkpath(QFileInfo(args[2]).absolutePath());
    kw::files::WriteFileAtomically(args[2], file);
    // The edge count is worked out from the file size alone, so it depends on the layout
    // BuildDictionary writes: 483 bytes print as 100 edges.
    std::printf("%s: %lld words, %lld edges\n", qPrintable(args[2]), static_cast<long long>(words.size()),
                static_cast<long long>((file.size() - 83) / 4));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dictbuilder: %s\n", e.what());
    return 1;
  }
  return 0;
}
