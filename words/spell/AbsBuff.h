#pragma once
// Text buffers of the spell checker: a copy of a text in the OEM code page that hands out one word
// after another, selects and replaces the current word in its control and counts words.
// TAbsBuffer holds the text, the position and the count; TPCharBuffer adds the word scanner over a
// plain text; TCEBuffer binds the buffer to an edit control.

#include "words/spell/SpellEdit.h"

#include <QByteArray>
#include <functional>

namespace kw::spell {

// A control's text in the OEM code page, one byte per character so positions stay the control's.
// Characters the OEM code page lacks, and NUL (the buffer's end), become '?', which separates words.
QByteArray ControlTextToOem(const QString& text);

// Called after each counted word with the counts so far; false stops the count (and zeroes it).
using TCountProgress = std::function<bool(int words, int unique)>;

class TAbsBuffer {
 public:
  virtual ~TAbsBuffer() = default;
  TAbsBuffer(const TAbsBuffer&) = delete;
  TAbsBuffer& operator=(const TAbsBuffer&) = delete;

  virtual bool GetModified() const = 0;
  virtual void SetModified(bool modified) = 0;
  virtual int GetLineTop() const { return 0; }

  // The next word (OEM, at most 49 characters), or an empty word at the end of the text. A run of
  // 50 or more word characters is no word: it is passed over and the scan goes on.
  virtual QByteArray GetNextWord() = 0;
  // Moves the position back to the start of the word it stands in.
  virtual void BackToWordStart() = 0;
  // Copies the text again (it grows with the text); the position stays.
  virtual void LoadText() = 0;
  // Selects the last word read in the control.
  virtual void SelectWord() {}
  // Replaces the last word read by `text` and goes on after it.
  virtual void ReplaceWord(const QString& text) = 0;

  // Counts the words of the whole text from its start, and the words that differ other than in the
  // case of A..Z. `progress` may stop the count, which then gives 0 and 0.
  void CountWords(int& words, int& unique, const TCountProgress& progress = {});
  void ResetPosition();

  int TextLength() const { return textLength_; }
  int Position() const { return position_; }
  int WordStart() const { return wordStart_; }
  int WordEnd() const { return wordEnd_; }
  bool AllDigits() const { return allDigits_; }
  bool SupportHTML() const { return supportHTML_; }
  void SetSupportHTML(bool on) { supportHTML_ = on; }
  // The text as last read; replacements since then are not in it (see shift_).
  const QByteArray& Buffer() const { return buffer_; }

 protected:
  TAbsBuffer() = default;
  // What the count compares to tell words apart: the word with A..Z in capitals.
  virtual QByteArray UniqueKey(const QByteArray& word) const;
  // The character at a position counted from 1; 0 outside the text.
  unsigned char CharAt(int position) const;
  // Takes a new text (OEM); keeps the position.
  void SetText(QByteArray text);

  int textLength_ = 0;  // characters including the terminating zero
  int wordStart_ = 0;
  int wordEnd_ = 0;
  bool allDigits_ = false;
  bool supportHTML_ = false;
  QByteArray buffer_;
  int position_ = 1;
  // How far the replacements since the last read moved the text after them: the buffer is not
  // copied anew for each, so Change All costs the same whatever the lengths. The text before the
  // position is not looked at again until the next read.
  int shift_ = 0;
};

class TPCharBuffer : public TAbsBuffer {
 public:
  // A buffer over a plain text in the OEM code page (up to its first zero byte).
  explicit TPCharBuffer(QByteArray source);

  bool GetModified() const override { return modified_; }
  void SetModified(bool modified) override { modified_ = modified; }
  QByteArray GetNextWord() override;
  void BackToWordStart() override;
  void LoadText() override;
  void ReplaceWord(const QString& text) override;

 protected:
  TPCharBuffer() = default;

 private:
  bool modified_ = false;
  QByteArray source_;
};

class TCEBuffer : public TPCharBuffer {
 public:
  // Holds a copy of the control's text at once; the control must outlive the buffer.
  explicit TCEBuffer(TSpellEdit& control);

  bool GetModified() const override { return control_.Modified(); }
  void SetModified(bool modified) override { control_.SetModified(modified); }
  int GetLineTop() const override { return control_.LineTop(); }
  void LoadText() override;
  void SelectWord() override;
  void ReplaceWord(const QString& text) override;
  // True when the control takes `text` whole in place of the current word.
  bool Takes(const QString& text) const { return control_.Takes(wordEnd_ - wordStart_, text); }

  TSpellEdit& Control() const { return control_; }
  // The current word as the control holds it, letters the scan stands in for included.
  QString WordText() const { return loadedText_.mid(wordStart_ - 1 - shift_, wordEnd_ - wordStart_); }
  // True when the control's text changed since the buffer last read it.
  bool Stale() const { return control_.Revision() != loadedRevision_; }
  // Replacements in between reach the control as one edit (see TSpellEdit::BeginChanges).
  void BeginChanges(bool join) { control_.BeginChanges(join); }
  void EndChanges();

 protected:
  // A word with a letter the page lacks is told apart by its own letters, not by the stand-in.
  QByteArray UniqueKey(const QByteArray& word) const override;

 private:
  TSpellEdit& control_;
  quint64 loadedRevision_ = 0;
  QString loadedText_;
};

}  // namespace kw::spell
