#pragma once
// TDictionary: the open .DCT files, the user's words and the exclusion list, asked whether a word
// is known and for suggestions. Words are bytes of the OEM code page unless said otherwise.
// At most one TDictionary exists at a time (DictionaryInUse).

#include "words/spell/LexDCTD3.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw::spell {

class TEDictionaryInUse : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// True while a TDictionary exists.
bool DictionaryInUse();

// Shows the programmer's error of a second dictionary before it is refused (the spelling windows
// put an error box here); none: nothing is shown.
void SetDictionaryInUseReporter(std::function<void(const QString& message)> report);

class TDictionary {
 public:
  // While another one exists: reports "Programmer Error. Only one dictionary\robject can be
  // initialized at once." and throws TEDictionaryInUse ("Multiple Dictionaries not supported.").
  TDictionary();
  // Closes the files, saving the user dictionary when it has unsaved words.
  ~TDictionary();
  TDictionary(const TDictionary&) = delete;
  TDictionary& operator=(const TDictionary&) = delete;

  // Opens a .DCT file. True when opened or already open (same file name, case ignored, folder
  // ignored); false when the file cannot be opened. A corrupt file or a read error throws.
  bool AddDictionaryFile(const QString& fileName);
  // Loads the user dictionary. A name without folder is taken from the folder of the first open
  // dictionary file. False when the file does not exist (the words in memory are kept, and the
  // next save creates it).
  bool LoadUserDictionary(const QString& name);
  // Loads the exclusion list, trying the name and then the dictionary folder; false (and no list)
  // when neither exists.
  bool LoadExclusionList(const QString& name);

  // Known: not excluded, and a user word or in one of the files. The word is cut to 50
  // characters, A..Z are lower-cased and a final "'s" is dropped first.
  bool IsKnown(QByteArrayView word);
  // False for a scanned word holding a letter the code page lacks: such a word is never known
  // and never stored.
  static bool CanStore(QByteArrayView word);
  // Adds the word (cut, A..Z lower-cased) to the user words unless it is known already or cannot
  // be stored.
  bool AddUserWord(QByteArrayView word);
  // Writes the user words, sorted, to the user dictionary file, first merging in the file's words
  // when another program changed its size since it was loaded. Throws EInOutError when it cannot
  // be written.
  void SaveUserDictionary();
  // Saves when modified, then closes every file.
  void CloseFiles();

  // Suggestions for a word as typed (ANSI): two-word splits first, then the words of similar
  // sound and spelling, best first; at most n, in ANSI, with the typed word's capitals. Each file's
  // walk reads at most kMaxWalkEdges edges.
  QByteArrayList Suggest(QByteArrayView ansiWord, int n);
  // Ways to split a word (OEM, lower case) into two known words, "left right"; at most n.
  QByteArrayList SplitWords(QByteArrayView word, int n);
  // At most n words of the first file that begin with the prefix (ANSI) and are longer, in stored
  // order, in ANSI, with the typed capitals; reads at most kMaxWalkEdges edges of the file.
  QByteArrayList CompletePrefix(QByteArrayView ansiPrefix, int n);

  bool Opened() const { return opened_; }
  bool Modified() const { return modified_; }
  const QString& UserFileName() const { return userFileName_; }
  qint64 UserFileSize() const { return userFileSize_; }
  const QByteArrayList& UserWords() const { return userWords_; }
  const std::vector<std::unique_ptr<TDCTFile>>& Files() const { return files_; }

 private:
  bool InUserWords(QByteArrayView word) const;
  void AddToUserWords(const QByteArray& word);
  QString FolderOfFirstFile() const;

  bool opened_ = false;
  std::vector<std::unique_ptr<TDCTFile>> files_;
  QString userFileName_;
  QByteArrayList userWords_;                  // sorted ignoring A..Z case, no duplicates
  std::optional<QByteArrayList> exclusions_;  // file order, compared ignoring A..Z case
  qint64 userFileSize_ = 0;
  bool modified_ = false;
};

}  // namespace kw::spell
