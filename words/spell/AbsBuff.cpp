#include "words/spell/AbsBuff.h"

#include "words/spell/WordChars.h"

#include <QSet>

namespace kw::spell {
namespace {

QByteArray UpperWord(const QByteArray& word) {
  QByteArray out = word;
  for (char& c : out) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

QByteArray ControlTextToOem(const QString& text) {
  // A zero ends the buffer's text; a NUL the control holds only parts words, as other signs do.
  QByteArray oem = ScanTextToOem(text);
  oem.replace('\0', '?');
  return oem;
}

unsigned char TAbsBuffer::CharAt(int position) const {
  const int at = position - 1 - shift_;
  return position >= 1 && at >= 0 && at < buffer_.size() ? static_cast<unsigned char>(buffer_[at]) : 0;
}

void TAbsBuffer::SetText(QByteArray text) {
  const qsizetype zero = text.indexOf('\0');
  if (zero >= 0) text.truncate(zero);
  textLength_ = int(text.size()) + 1;
  shift_ = 0;
  buffer_ = std::move(text);
  buffer_.append('\0');
}

QByteArray TAbsBuffer::UniqueKey(const QByteArray& word) const { return UpperWord(word); }

void TAbsBuffer::ResetPosition() {
  textLength_ = 0;
  position_ = 1;
}

void TAbsBuffer::CountWords(int& words, int& unique, const TCountProgress& progress) {
  ResetPosition();
  words = unique = 0;
  LoadText();
  QSet<QByteArray> seen;
  for (QByteArray word = GetNextWord(); !word.isEmpty(); word = GetNextWord()) {
    ++words;
    seen.insert(UniqueKey(word));
    if (progress && !progress(words, int(seen.size()))) {
      words = 0;
      seen.clear();
      break;
    }
  }
  unique = int(seen.size());
}

TPCharBuffer::TPCharBuffer(QByteArray source) : source_(std::move(source)) {
  ResetPosition();
  LoadText();
}

void TPCharBuffer::LoadText() { SetText(source_); }

// The text is plain: nothing to change, only to re-read.
void TPCharBuffer::ReplaceWord(const QString&) { LoadText(); }

void TPCharBuffer::BackToWordStart() {
  while (IsWordChar(CharAt(position_)) && position_ > 1) --position_;
}

QByteArray TPCharBuffer::GetNextWord() {
  for (;;) {
    wordStart_ = wordEnd_ = position_;
    allDigits_ = true;
    bool inTag = false;
    while ((!IsWordChar(CharAt(position_)) || inTag) && position_ < textLength_) {
      if (supportHTML_) {
        const unsigned char c = CharAt(position_);
        if (inTag && c == '>')
          inTag = false;
        else if (c == '<')
          inTag = true;
      }
      ++position_;
    }
    if (position_ >= textLength_) return {};
    wordStart_ = position_;
    QByteArray word;
    while (IsWordChar(CharAt(position_)) && position_ < textLength_) {
      const unsigned char c = CharAt(position_);
      word.append(static_cast<char>(c));
      if (!IsDigit(c)) allDigits_ = false;
      wordEnd_ = ++position_;
      if (word.size() == kMaxWordLength) break;
    }
    if (word.size() < kMaxWordLength) return word;
    // An address or a key block, not a word: pass over the whole run.
    while (IsWordChar(CharAt(position_)) && position_ < textLength_) ++position_;
  }
}

TCEBuffer::TCEBuffer(TSpellEdit& control) : control_(control) {
  ResetPosition();
  LoadText();
}

void TCEBuffer::LoadText() {
  loadedRevision_ = control_.Revision();
  loadedText_ = control_.Text();
  SetText(ControlTextToOem(loadedText_));
}

QByteArray TCEBuffer::UniqueKey(const QByteArray& word) const {
  return word.contains(char(kOemForeignLetter)) ? ForeignWordKey(WordText(), true) : UpperWord(word);
}

void TCEBuffer::SelectWord() { control_.SetSelection(wordStart_ - 1, wordEnd_ - wordStart_); }

void TCEBuffer::EndChanges() {
  const bool current = !Stale();
  control_.EndChanges();
  // The control reports the batch now; the copy already holds it.
  if (current) loadedRevision_ = control_.Revision();
}

void TCEBuffer::ReplaceWord(const QString& text) {
  const bool current = !Stale();
  const int expected = control_.TextLength() - (wordEnd_ - wordStart_) + int(text.size());
  control_.SetFocus();
  position_ = wordStart_;
  control_.ReplaceText(wordStart_ - 1, wordEnd_ - wordStart_, text);
  position_ += int(text.size());
  // Reading the whole text again after each word would make Replace All quadratic: when the
  // control took the text as it stands, what follows the new text only moved.
  if (!current || text.contains(QChar(0)) || control_.TextLength() != expected) {
    LoadText();
    return;
  }
  const int moved = int(text.size()) - (wordEnd_ - wordStart_);
  shift_ += moved;
  textLength_ += moved;
  loadedRevision_ = control_.Revision();
}

}  // namespace kw::spell
