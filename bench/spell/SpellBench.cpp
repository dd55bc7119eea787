// Spell checking beside aspell and hunspell, both given a dictionary made from the word list ours
// is built from (wamerican), on the same English document of 100,000 words: the unknown words each
// finds and the time it takes; then suggestions for a fixed list of common misspellings
// (bench/spell/misspellings.txt): how often the intended word comes first or among the first five,
// and the time per word (aspell in each of its suggestion modes; the peers' start-up left out).
// Times are processor time (user and system), the peers' as children of this process: medians of
// kRounds runs (a peer's start-up is the median of as many empty runs, taken in alternation, and
// subtracted).
//   spellbench [TEXT]   (default: the licence texts of /usr/share/common-licenses, repeated)
// Ours is measured twice: the word scan with lookups alone, and the whole check of a rich edit
// through the spell checker and its dialog, answering "Skip Always" to every question; the check
// must have asked about every word the scan found unknown.
#include "bench/BenchStats.h"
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
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

using namespace kw::spell;

constexpr int kDocumentWords = 100000;
constexpr int kRounds = 15;
constexpr int kSuggestionRounds = 5;

struct Timing {
  double median = 0;
  double min = 0;
};

Timing MedianMin(const kw::bench::TSeries& series) { return {series.Median(), series.Min()}; }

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

// Processor seconds (user and system) of this process, or of its waited-for children: on a shared
// machine wall time would count the waits for a processor.
double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

ProcessRun Run(const QString& program, const QStringList& args, const QByteArray& input) {
  QProcess process;
  const double start = CpuSeconds(RUSAGE_CHILDREN);
  process.start(program, args);
  if (!process.waitForStarted(10000)) return {};
  process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(600000) || process.exitCode() != 0) return {};
  return {CpuSeconds(RUSAGE_CHILDREN) - start, process.readAllStandardOutput()};
}

ProcessRun MustRun(const QString& program, const QStringList& args, const QByteArray& input) {
  ProcessRun run = Run(program, args, input);
  if (run.seconds < 0) {
    std::fprintf(stderr, "%s %s did not run\n", qPrintable(program), qPrintable(args.join(' ')));
    std::exit(1);
  }
  return run;
}

// A peer's time for `input` without its start-up: the medians of `rounds` runs with the input and
// of as many without, alternating. `last` receives the output of a run with the input.
Timing PeerTime(const QString& program, const QStringList& args, const QByteArray& input, int rounds, ProcessRun* last) {
  kw::bench::TSeries full, empty;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2) empty.Add(MustRun(program, args, "").seconds);
    *last = MustRun(program, args, input);
    full.Add(last->seconds);
    if (round % 2 == 0) empty.Add(MustRun(program, args, "").seconds);
  }
  const Timing a = MedianMin(full), b = MedianMin(empty);
  return {a.median - b.median, a.min - b.min};
}

// The peers' dictionaries from the word list: a hunspell .dic/.aff pair (no affixes) and an aspell
// master word list. Returns the hunspell dictionary's path without extension and the aspell file.
std::pair<QString, QString> MakePeerDictionaries(const QString& folder) {
  QFile list(QStringLiteral(KW_WORDLIST));
  if (!list.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "no word list %s\n", KW_WORDLIST);
    std::exit(1);
  }
  const QByteArray words = list.readAll();
  const QString hunspell = folder + "/list";
  QFile dic(hunspell + ".dic"), aff(hunspell + ".aff");
  if (!dic.open(QIODevice::WriteOnly) || !aff.open(QIODevice::WriteOnly)) std::exit(1);
  dic.write(QByteArray::number(words.count('\n')) + '\n' + words);
  // The letters hunspell tries in its edits, as en_US lists them.
  aff.write("SET UTF-8\nTRY esianrtolcdugmphbyfvkwzESIANRTOLCDUGMPHBYFVKWZ'\n");
  const QString aspell = folder + "/list.rws";
  MustRun("aspell", {"--lang=en", "--encoding=utf-8", "--dont-validate-words", "create", "master", aspell}, words);
  return {hunspell, aspell};
}

struct Misspelling {
  QByteArray typed;
  QByteArray intended;
};

QList<Misspelling> ReadMisspellings() {
  QFile file(QStringLiteral(KW_SOURCE_DIR "/bench/spell/misspellings.txt"));
  if (!file.open(QIODevice::ReadOnly)) std::exit(1);
  QList<Misspelling> list;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> pair = line.simplified().split(' ');
    if (pair.size() == 2) list.append({pair[0], pair[1]});
  }
  return list;
}

struct Quality {
  int first = 0;    // the intended word first
  int inFive = 0;   // among the first five
  double ms = 0;    // per word
};

void Score(Quality& quality, const QByteArray& intended, const QByteArrayList& answers) {
  const qsizetype at = answers.indexOf(intended.toLower());
  if (at == 0) ++quality.first;
  if (at >= 0 && at < 5) ++quality.inFive;
}

// A peer's "-a" answers: one "&" line with suggestions, "#" without, or "*" for a known word, per word.
Quality PeerQuality(const QString& program, const QStringList& args, const QList<Misspelling>& list) {
  QByteArray input;
  for (const Misspelling& m : list) input += m.typed + '\n';
  ProcessRun run;
  const Timing time = PeerTime(program, args, input, kSuggestionRounds, &run);
  QList<QByteArray> lines = run.out.split('\n');
  lines.removeFirst();  // the version line
  Quality quality;
  int word = 0;
  for (const QByteArray& line : lines) {
    if (line.isEmpty() || word >= list.size()) continue;
    QByteArrayList answers;
    if (line.startsWith('&'))
      for (const QByteArray& a : line.mid(line.indexOf(':') + 1).split(',')) answers.append(a.trimmed().toLower());
    Score(quality, list[word++].intended, answers);
  }
  if (word != list.size()) {
    std::fprintf(stderr, "%s answered %d words of %lld\n", qPrintable(program), word, static_cast<long long>(list.size()));
    std::exit(1);
  }
  quality.ms = time.median * 1000 / list.size();
  return quality;
}

struct Scan {
  long words = 0;
  QByteArrayList unknown;  // every occurrence, OEM
  Timing seconds;
};

// The check's own loop without the dialog: every word, numbers and one-letter words passed over.
Scan ScanWords(TDictionary& dictionary, const QString& text) {
  kw::richedit::TRichEdit edit;
  edit.SetText(text);
  const std::unique_ptr<TSpellEdit> view = SpellEditOf(&edit);
  Scan scan;
  kw::bench::TSeries times;
  for (int round = 0; round < kRounds; ++round) {
    scan.words = 0;
    scan.unknown.clear();
    const double start = CpuSeconds();
    TCEBuffer buffer(*view);
    for (QByteArray word = buffer.GetNextWord(); !word.isEmpty(); word = buffer.GetNextWord()) {
      ++scan.words;
      if (word.size() == 1 || buffer.AllDigits() || dictionary.IsKnown(word)) continue;
      scan.unknown.append(word);
    }
    times.Add(CpuSeconds() - start);
  }
  scan.seconds = MedianMin(times);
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
  const double start = CpuSeconds();
  check.result = spell.CheckEdit(&edit);
  check.seconds = CpuSeconds() - start;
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

  const QList<Misspelling> misspellings = ReadMisspellings();
  Scan scan;
  Quality ours;
  {
    TDictionary dictionary;
    if (!dictionary.AddDictionaryFile(folder + "english.dct")) {
      std::fprintf(stderr, "no dictionary %s\n", qPrintable(folder + "english.dct"));
      return 1;
    }
    scan = ScanWords(dictionary, text);
    kw::bench::TSeries times;
    for (int round = 0; round < kSuggestionRounds; ++round) {
      ours = {};
      const double start = CpuSeconds();
      for (const Misspelling& m : misspellings) {
        QByteArrayList answers = dictionary.Suggest(m.typed, 10);
        for (QByteArray& a : answers) a = a.toLower();
        Score(ours, m.intended, answers);
      }
      times.Add(CpuSeconds() - start);
    }
    ours.ms = MedianMin(times).median * 1000 / misspellings.size();
  }
  const Check check = CheckDocument(folder, text);

  QTemporaryDir peerDir;
  const auto [hunspellDic, aspellMaster] = MakePeerDictionaries(peerDir.path());
  const QByteArray document = text.toUtf8();
  const QStringList hunspellArgs{"-d", hunspellDic};
  const QStringList aspellArgs{"--master=" + aspellMaster, "--lang=en", "--encoding=utf-8"};
  // The peers' start-up (reading the dictionary) is left out, as ours is read before its scan.
  ProcessRun hunCheck, aspellCheck;
  const Timing hunTime = PeerTime("hunspell", hunspellArgs + QStringList{"-l"}, document, kRounds, &hunCheck);
  const Timing aspellTime = PeerTime("aspell", aspellArgs + QStringList{"list"}, document, kRounds, &aspellCheck);
  const auto lines = [](const QByteArray& out) {
    QByteArrayList words = out.split('\n');
    words.removeAll(QByteArray());
    return words;
  };
  const QByteArrayList hunUnknown = lines(hunCheck.out);
  const QByteArrayList aspellUnknown = lines(aspellCheck.out);

  std::printf("document: %ld words, %lld characters; peers' dictionaries made from %s\n", scan.words,
              static_cast<long long>(text.size()), KW_WORDLIST);
  std::printf("%-26s %10s %10s %10s %10s\n", "", "kw scan", "kw check", "hunspell", "aspell");
  std::printf("%-26s %10lld %10s %10lld %10lld\n", "unknown words found", static_cast<long long>(scan.unknown.size()), "",
              static_cast<long long>(hunUnknown.size()), static_cast<long long>(aspellUnknown.size()));
  std::printf("%-26s %10lld %10d %10lld %10lld\n", "distinct unknown words",
              static_cast<long long>(Distinct(scan.unknown).size()), check.questions,
              static_cast<long long>(Distinct(hunUnknown).size()), static_cast<long long>(Distinct(aspellUnknown).size()));
  std::printf("%-26s %10.3f %10.3f %10.3f %10.3f\n", "seconds, median", scan.seconds.median, check.seconds,
              hunTime.median, aspellTime.median);
  std::printf("%-26s %10.3f %10s %10.3f %10.3f\n", "seconds, minimum", scan.seconds.min, "", hunTime.min, aspellTime.min);
  // Where the lists differ, the first few of each (case kept as found).
  QSet<QString> ourWords, aspellWords;
  for (const QByteArray& w : scan.unknown) ourWords.insert(kw::spell::OemToUnicode(w));
  for (const QByteArray& w : aspellUnknown) aspellWords.insert(QString::fromUtf8(w));
  const auto firstOf = [](QSet<QString> words, const QSet<QString>& minus) {
    QStringList list = words.subtract(minus).values();
    list.sort();
    return QStringLiteral("%1 (%2)").arg(list.mid(0, 12).join(' ')).arg(list.size());
  };
  std::printf("unknown to ours only: %s\n", qPrintable(firstOf(ourWords, aspellWords)));
  std::printf("unknown to aspell only: %s\n", qPrintable(firstOf(aspellWords, ourWords)));
  std::printf("\nsuggestions for %lld common misspellings (intended word first / among the first five / ms per word,"
              " median of %d rounds):\n",
              static_cast<long long>(misspellings.size()), kSuggestionRounds);
  const auto print = [&](const char* name, const Quality& q) {
    std::printf("  %-24s top-1 %5.1f%%  top-5 %5.1f%%  %8.3f ms\n", name, 100.0 * q.first / misspellings.size(),
                100.0 * q.inFive / misspellings.size(), q.ms);
  };
  print("Kwoffice", ours);
  print("hunspell", PeerQuality("hunspell", hunspellArgs + QStringList{"-a"}, misspellings));
  for (const char* mode : {"ultra", "fast", "normal", "slow", "bad-spellers"})
    print(qPrintable(QStringLiteral("aspell --sug-mode=%1").arg(mode)),
          PeerQuality("aspell", aspellArgs + QStringList{QStringLiteral("--sug-mode=%1").arg(mode), "-a"}, misspellings));
  // The check asks once about each word the scan found unknown, whatever its case.
  QSet<QByteArray> unknownWords;
  for (const QByteArray& w : scan.unknown) unknownWords.insert(LowerWord(w));
  const bool asked = check.result != crStopped && check.questions == unknownWords.size();
  std::printf("(check result %d; asked about %d words of %lld unknown: %s)\n", check.result, check.questions,
              static_cast<long long>(unknownWords.size()), asked ? "yes" : "NOT ALL");
  return asked ? 0 : 1;
}
