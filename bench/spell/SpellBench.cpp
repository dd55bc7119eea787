// Spell checking beside hunspell (en_US) on the same English document of 100,000 words: the
// unknown words each finds and the time it takes, then the time to suggest replacements.
//   spellbench [TEXT]   (default: the licence texts of /usr/share/common-licenses, repeated)
// Ours is measured twice: the word scan with lookups alone, and the whole check of a rich edit
// through the spell checker and its dialog, answering "Skip Always" to every question.
#include "platform/richedit/RichEdit.h"
#include "platform/text/CodePages.h"
#include "words/spell/AbsBuff.h"
#include "words/spell/Dictionary.h"
#include "words/spell/WordChars.h"
#include "words/spell/ui/AbsSpell.h"
#include "words/spell/ui/SpellControls.h"
#include "words/spell/ui/Spell32.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <cstdio>

namespace {

using namespace kw::spell;

constexpr int kDocumentWords = 100000;

QString LicenceText() {
  QString text;
  const QDir dir("/usr/share/common-licenses");
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll()) + "\n";
  }
  return text;
}

// The source repeated and cut after its kDocumentWords-th word (as the checker counts words).
QString Document(const QString& source) {
  if (source.trimmed().isEmpty()) return {};
  QString text;
  int words = 0;
  while (words < kDocumentWords) {
    const QByteArray oem = ControlTextToOem(source);
    for (qsizetype i = 0; i < oem.size(); ++i) {
      const bool starts = IsWordChar(static_cast<unsigned char>(oem[i])) &&
                          (i == 0 || !IsWordChar(static_cast<unsigned char>(oem[i - 1])));
      if (starts && ++words > kDocumentWords) return text + source.left(i);
    }
    text += source;
  }
  return text;
}

struct ProcessRun {
  double seconds = -1;
  QByteArray out;
};

ProcessRun Run(const QStringList& args, const QByteArray& input) {
  QProcess process;
  QElapsedTimer timer;
  timer.start();
  process.start("hunspell", args);
  if (!process.waitForStarted(10000)) return {};
  process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(600000)) return {};
  return {timer.nsecsElapsed() / 1e9, process.readAllStandardOutput()};
}

struct Scan {
  long words = 0;
  QByteArrayList unknown;  // every occurrence, OEM
  double seconds = 0;
};

// The check's own loop without the dialog: every word, numbers and one-letter words passed over.
Scan ScanWords(TDictionary& dictionary, const QString& text) {
  kw::richedit::TRichEdit edit;
  edit.SetText(text);
  const std::unique_ptr<TSpellEdit> view = SpellEditOf(&edit);
  Scan scan;
  QElapsedTimer timer;
  timer.start();
  TCEBuffer buffer(*view);
  for (QByteArray word = buffer.GetNextWord(); !word.isEmpty(); word = buffer.GetNextWord()) {
    ++scan.words;
    if (word.size() == 1 || buffer.AllDigits() || dictionary.IsKnown(word)) continue;
    scan.unknown.append(word);
  }
  scan.seconds = timer.nsecsElapsed() / 1e9;
  return scan;
}

struct Check {
  int questions = 0;
  int result = -1;
  double seconds = 0;
};

Check CheckDocument(const QString& folder, const QString& text) {
  kw::richedit::TRichEdit edit;
  edit.resize(800, 600);
  edit.SetText(text);
  edit.show();
  TSpellDlg spell;
  spell.DictionaryPath = folder;
  spell.DictionaryName = "english.dct";
  spell.UserDictionary = QDir::temp().filePath("spellbench.usr");
  spell.ShowCompletedDialog = false;
  Check check;
  QObject::connect(&spell, &TSpellDlg::Questioned, &spell, [&] {
    ++check.questions;
    spell.Dialog()->SetResultCode(srSkipAll);
  });
  QElapsedTimer timer;
  timer.start();
  check.result = spell.CheckEdit(&edit);
  check.seconds = timer.nsecsElapsed() / 1e9;
  QFile::remove(spell.UserDictionary);
  return check;
}

QByteArrayList Distinct(const QByteArrayList& words) {
  QByteArrayList out;
  QSet<QByteArray> seen;
  for (const QByteArray& w : words)
    if (!seen.contains(w)) {
      seen.insert(w);
      out.append(w);
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString source;
  if (app.arguments().size() > 1) {
    QFile file(app.arguments()[1]);
    if (file.open(QIODevice::ReadOnly)) source = QString::fromUtf8(file.readAll());
  } else {
    source = LicenceText();
  }
  const QString text = Document(source);
  if (text.isEmpty()) {
    std::fprintf(stderr, "no text to check\n");
    return 1;
  }
  const QString folder = KW_APPDIR "Dict/";

  Scan scan;
  QByteArrayList questioned{"speling", "recieve", "definately", "occured", "untill", "wierd", "goverment"};
  long answers = 0;
  double suggestMs = 0;
  {
    TDictionary dictionary;
    if (!dictionary.AddDictionaryFile(folder + "english.dct")) {
      std::fprintf(stderr, "no dictionary %s\n", qPrintable(folder + "english.dct"));
      return 1;
    }
    scan = ScanWords(dictionary, text);
    for (const QByteArray& w : Distinct(scan.unknown))
      if (!questioned.contains(w) && questioned.size() < 200) questioned.append(w);
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& w : questioned) answers += dictionary.Suggest(kw::text::OemToAnsi(w), 10).size();
    suggestMs = timer.nsecsElapsed() / 1e6 / questioned.size();
  }
  const Check check = CheckDocument(folder, text);

  // hunspell on the same text, and -a on the same questioned words (its start-up timed apart).
  const ProcessRun hunCheck = Run({"-d", "en_US", "-l"}, text.toUtf8());
  const ProcessRun hunStart = Run({"-d", "en_US", "-a"}, "");
  QByteArray hunInput;
  for (const QByteArray& w : questioned) hunInput += kw::text::OemToUnicode(w).toUtf8() + "\n";
  const ProcessRun hunSuggest = Run({"-d", "en_US", "-a"}, hunInput);
  if (hunCheck.seconds < 0 || hunStart.seconds < 0 || hunSuggest.seconds < 0) {
    std::fprintf(stderr, "hunspell (with hunspell-en-us) did not run\n");
    return 1;
  }
  QByteArrayList hunUnknown = hunCheck.out.split('\n');
  hunUnknown.removeAll(QByteArray());

  std::printf("document: %ld words, %lld characters\n", scan.words, static_cast<long long>(text.size()));
  std::printf("%-34s %12s %12s %12s\n", "", "kw scan", "kw check", "hunspell");
  std::printf("%-34s %12lld %12s %12lld\n", "unknown words found", static_cast<long long>(scan.unknown.size()), "",
              static_cast<long long>(hunUnknown.size()));
  std::printf("%-34s %12lld %12d %12lld\n", "distinct unknown words", static_cast<long long>(Distinct(scan.unknown).size()),
              check.questions, static_cast<long long>(Distinct(hunUnknown).size()));
  std::printf("%-34s %12.3f %12.3f %12.3f\n", "seconds", scan.seconds, check.seconds, hunCheck.seconds);
  std::printf("%-34s %12.0f %12.0f %12.0f\n", "words per second", scan.words / scan.seconds,
              scan.words / check.seconds, scan.words / hunCheck.seconds);
  std::printf("%-34s %12.3f %12s %12.3f\n", "suggestion, ms per word", suggestMs, "",
              (hunSuggest.seconds - hunStart.seconds) * 1000 / questioned.size());
  std::printf("(check result %d; %lld words questioned for suggestions, %ld suggestions; hunspell start-up %.0f ms "
              "left out of its suggestion time)\n",
              check.result, static_cast<long long>(questioned.size()), answers, hunStart.seconds * 1000);
  return check.result == crStopped ? 1 : 0;
}
