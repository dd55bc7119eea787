/*
 * Decides whether a word is known, using .DCT files, a sorted user word list and an optional
 * exclusion list. An exclusion beats both other sources, and the user words are searched before
 * the files. Word lists named without a folder are looked for beside the first dictionary file, so
 * that file has to be added before them. New user words live in memory until SaveUserDictionary,
 * which CloseFiles and through it the destructor call when there are changes. A flag for the whole
 * process admits one TDictionary at a time.
 */
#include "words/spell/Dictionary.h"

#include "platform/files/AtomicReplace.h"
#include "words/spell/WordChars.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <stdexcept>

namespace kw::spell {
namespace {

bool dictionaryInUse = false;

// Orders words as the user word list does: A..Z folded to a..z, then byte by byte.
bool LessIgnoringCase(QByteArrayView a, QByteArrayView b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char x = LowerAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = LowerAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  // When one word begins the other, the shorter comes first: "car" before "Cars".
  return a.size() < b.size();
}

bool EqualIgnoringCase(QByteArrayView a, QByteArrayView b) {
  // Derived from the ordering, so searching and inserting agree on which words are the same.
  return !LessIgnoringCase(a, b) && !LessIgnoringCase(b, a);
}

// The lines of a word file (CR LF or LF), empty lines left out. Null when the file is missing.
std::optional<QByteArrayList> ReadLines(const QString& path) {
  QFile file(path);
  // Any failure to open counts as missing, while an empty file gives an empty list; callers treat
  // the two differently.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArrayList lines;
  for (QByteArray line : file.readAll().split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (!line.isEmpty()) lines.append(line);
  }
  return lines;
}

}  // namespace

namespace {

std::function<void(const QString&)>& InUseReporter() {
  static std::function<void(const QString&)> report;
  return report;
}

}  // namespace

bool DictionaryInUse() { return dictionaryInUse; }

void SetDictionaryInUseReporter(std::function<void(const QString& message)> report) {
  InUseReporter() = std::move(report);
}

TDictionary::TDictionary() {
  if (dictionaryInUse) {
    if (InUseReporter())
      InUseReporter()(QStringLiteral("Programmer Error. Only one dictionary\robject can be initialized at once."));
    // A constructor that throws has no destructor run, so the refused object cannot clear the flag
    // held by the living one.
    throw TEDictionaryInUse(QStringLiteral("Multiple Dictionaries not supported."));
  }
  dictionaryInUse = true;
}

TDictionary::~TDictionary() {
  // An exception must not leave a destructor, so a failed save is only logged and the flag is
  // still released.
  try {
    CloseFiles();
  } catch (const std::exception& e) {
    qWarning("user dictionary not saved: %s", e.what());
  }
  dictionaryInUse = false;
}

bool TDictionary::AddDictionaryFile(const QString& fileName) {
  const QString name = QFileInfo(fileName).fileName();
  // Only the file name is compared, without folder or case, and a match counts as success without
  // opening anything.
  for (const auto& file : files_)
    if (QFileInfo(file->FileName()).fileName().compare(name, Qt::CaseInsensitive) == 0) return true;
  try {
    files_.push_back(std::make_unique<TDCTFile>(fileName));
  } catch (const EFOpenError&) {
    return false;
  }
  opened_ = true;
  return true;
}

QString TDictionary::FolderOfFirstFile() const {
  if (files_.empty()) return {};
  return QFileInfo(files_.front()->FileName()).path() + QLatin1Char('/');
}

bool TDictionary::LoadUserDictionary(const QString& name) {
  const QFileInfo info(name);
  // A name with a slash is used as given. With no dictionary file loaded the folder is empty, and
  // a bare name is relative to the working directory.
  userFileName_ = name.contains(QLatin1Char('/')) ? name : FolderOfFirstFile() + info.fileName();
  std::optional<QByteArrayList> lines = ReadLines(userFileName_);
  if (!lines) {
    // The name stays set and size 0 stands for a missing file, so a later save creates it without
    // taking it for changed. Words already in memory are kept.
    userFileSize_ = 0;
    return false;
  }
  userFileSize_ = QFileInfo(userFileName_).size();
  userWords_.clear();
  // Inserting one by one sorts the list and drops duplicates, so the file itself may be in any
  // order.
  for (const QByteArray& word : *lines) AddToUserWords(word);
  return true;
}

bool TDictionary::LoadExclusionList(const QString& name) {
  // Cleared first, so a failed load leaves no exclusions from an earlier list.
  exclusions_.reset();
  std::optional<QByteArrayList> lines = ReadLines(name);
  if (!lines) lines = ReadLines(FolderOfFirstFile() + QFileInfo(name).fileName());
  if (!lines) return false;
  exclusions_ = std::move(*lines);
  return true;
}

bool TDictionary::InUserWords(QByteArrayView word) const {
  // The binary search is valid only while userWords_ is ordered by LessIgnoringCase, which
  // AddToUserWords maintains.
  const auto it = std::lower_bound(userWords_.begin(), userWords_.end(), word,
                                   [](const QByteArray& a, QByteArrayView b) { return LessIgnoringCase(a, b); });
  return it != userWords_.end() && EqualIgnoringCase(*it, word);
}

void TDictionary::AddToUserWords(const QByteArray& word) {
  const auto it = std::lower_bound(userWords_.begin(), userWords_.end(), word,
                                   [](const QByteArray& a, QByteArrayView b) { return LessIgnoringCase(a, b); });
  if (it != userWords_.end() && EqualIgnoringCase(*it, word)) return;
  // Inserting at the found place keeps the order; of spellings that differ only in case, the first
  // one stays.
  userWords_.insert(it, word);
}

bool TDictionary::CanStore(QByteArrayView word) { return !word.contains(char(kOemForeignLetter)); }

bool TDictionary::IsKnown(QByteArrayView word) {
  // A stand-in for a letter of another page matches whatever letter it stood for.
  if (!CanStore(word)) return false;
  QByteArray w = LowerWord(CutWord(word));
  // The ending is dropped before the exclusions are searched, so excluding "dog" also rejects
  // "Dog's".
  if (w.endsWith("'s")) w.chop(2);
  if (exclusions_ && std::any_of(exclusions_->begin(), exclusions_->end(),
                                 [&](const QByteArray& x) { return EqualIgnoringCase(x, w); }))
    return false;
  if (InUserWords(w)) return true;
  return std::any_of(files_.begin(), files_.end(), [&](const auto& file) { return file->FindWord(w); });
}

bool TDictionary::AddUserWord(QByteArrayView word) {
  const QByteArrayView cut = CutWord(word);
  if (!CanStore(cut) || IsKnown(cut)) return false;
  AddToUserWords(LowerWord(cut));
  modified_ = true;
  return true;
}

void TDictionary::SaveUserDictionary() {
  if (userFileName_.isEmpty()) return;
  const QFileInfo info(userFileName_);
  const qint64 size = info.exists() ? info.size() : 0;
  // Another program (or another copy of this one) changed the file: keep its words too.
  if (size != userFileSize_)
    if (std::optional<QByteArrayList> lines = ReadLines(userFileName_))
      for (const QByteArray& word : *lines) AddToUserWords(word);
  QByteArray data;
  for (const QByteArray& word : userWords_) data += word + "\r\n";
  try {
    files::WriteFileAtomically(userFileName_, data);
  } catch (const std::runtime_error& e) {
    // Thrown before modified_ is cleared, so the words still count as unsaved and a later close
    // tries again.
    throw EInOutError(QString::fromUtf8(e.what()));
  }
  modified_ = false;
}

void TDictionary::CloseFiles() {
  // Saving comes first: if it throws, the files stay loaded and opened_ stays true. User words and
  // exclusions remain in memory after closing.
  if (modified_) SaveUserDictionary();
  files_.clear();
  opened_ = false;
}

}  // namespace kw::spell
