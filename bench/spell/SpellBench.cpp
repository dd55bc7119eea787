// Spell checking speed beside hunspell (en_US) on the same long English text: words checked per
// second, and the time to suggest replacements for a misspelled word.
//   spellbench [TEXT]   (default: the licence texts of /usr/share/common-licenses, ten times over)
#include "platform/text/CodePages.h"
#include "words/spell/AbsBuff.h"
#include "words/spell/Dictionary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using namespace kw::spell;

class TextControl : public TSpellEdit {
 public:
  explicit TextControl(QString text) : text_(std::move(text)) {}
  QString Text() const override { return text_; }
  int SelStart() const override { return 0; }
  int SelLength() const override { return 0; }
  void SetSelection(int, int) override {}
  void ReplaceSelection(const QString&) override {}
  bool Modified() const override { return false; }
  void SetModified(bool) override {}
  void SetFocus() override {}
  int LineTop() const override { return 0; }
  quint64 Revision() const override { return 0; }

 private:
  QString text_;
};

QString LicenceText() {
  QString text;
  const QDir dir("/usr/share/common-licenses");
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll()) + "\n";
  }
  QString repeated;
  for (int i = 0; i < 10; ++i) repeated += text;
  return repeated;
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString text = app.arguments().size() > 1 ? [&] {
    QFile file(app.arguments()[1]);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }()
                                                  : LicenceText();
  const QString dictionary = KW_APPDIR "Dict/english.dct";

  TDictionary dict;
  QElapsedTimer timer;
  timer.start();
  if (!dict.AddDictionaryFile(dictionary)) {
    std::fprintf(stderr, "no dictionary %s\n", qPrintable(dictionary));
    return 1;
  }
  const double openMs = timer.nsecsElapsed() / 1e6;

  // The check as the spell checker runs it, without the dialog: every word of the text, numbers and
  // one-letter words passed over.
  TextControl control(text);
  timer.restart();
  TCEBuffer buffer(control);
  long words = 0;
  QByteArrayList unknown;
  for (QByteArray word = buffer.GetNextWord(); !word.isEmpty(); word = buffer.GetNextWord()) {
    ++words;
    if (word.size() == 1 || buffer.AllDigits() || dict.IsKnown(word)) continue;
    unknown.append(word);
  }
  const double checkSeconds = timer.nsecsElapsed() / 1e9;

  // Suggestions for the distinct unknown words and a few common misspellings.
  QByteArrayList questioned{"speling", "recieve", "definately", "occured", "untill", "wierd", "goverment"};
  for (const QByteArray& w : unknown)
    if (!questioned.contains(w) && questioned.size() < 200) questioned.append(w);
  QByteArrayList ansiQuestioned;
  for (const QByteArray& w : questioned) ansiQuestioned.append(kw::text::OemToAnsi(w));
  timer.restart();
  long answers = 0;
  for (const QByteArray& w : ansiQuestioned) answers += dict.Suggest(w, 10).size();
  const double suggestMs = timer.nsecsElapsed() / 1e6 / ansiQuestioned.size();

  // hunspell on the same text, and -a on the same questioned words (its start-up timed apart).
  const QByteArray utf8 = text.toUtf8();
  const ProcessRun hunCheck = Run({"-d", "en_US", "-l"}, utf8);
  const ProcessRun hunStart = Run({"-d", "en_US", "-a"}, "");
  QByteArray hunInput;
  for (const QByteArray& w : ansiQuestioned) hunInput += kw::text::AnsiToUnicode(w).toUtf8() + "\n";
  const ProcessRun hunSuggest = Run({"-d", "en_US", "-a"}, hunInput);
  if (hunCheck.seconds < 0 || hunStart.seconds < 0 || hunSuggest.seconds < 0) {
    std::fprintf(stderr, "hunspell (with hunspell-en-us) did not run\n");
    return 1;
  }

  std::printf("text: %ld words, %lld characters; dictionary %s opened in %.1f ms\n", words,
              static_cast<long long>(text.size()), qPrintable(dictionary), openMs);
  std::printf("%-28s %14s %12s\n", "", "kw_spell", "hunspell");
  std::printf("%-28s %14.0f %12.0f\n", "check, words per second", words / checkSeconds,
              words / hunCheck.seconds);
  std::printf("%-28s %14lld %12lld\n", "unknown words reported", static_cast<long long>(unknown.size()),
              static_cast<long long>(hunCheck.out.count('\n')));
  std::printf("%-28s %14.3f %12.3f\n", "suggestion, ms per word", suggestMs,
              (hunSuggest.seconds - hunStart.seconds) * 1000 / ansiQuestioned.size());
  std::printf("(%lld words questioned, %ld suggestions; hunspell start-up %.0f ms left out)\n",
              static_cast<long long>(ansiQuestioned.size()), answers, hunStart.seconds * 1000);
  return 0;
}
