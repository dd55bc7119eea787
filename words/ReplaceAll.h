#pragma once
// Replaces matches found beforehand in an editor's text, a batch at a time, as one undo step.
// Each replacement touches only its match, so the rest of the text keeps its formatting, and the
// cost is in step with the matches, not with the text times the matches.

#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <utility>
#include <vector>

namespace kw::richedit {
class TRichEdit;
}

namespace kw::words {

class TReplaceAll {
 public:
  // `matches`: edit positions in the editor's text as it is now, in search order (ascending
  // downward, descending upward); each is `length` characters long and holds no line break.
  TReplaceAll(kw::richedit::TRichEdit& editor, const std::vector<int>& matches, int length, QString replacement,
              bool upward);

  enum class TStep { More, Done, Full, Tall, Changed };
  // Replaces up to `count` more matches. Full: the next one would take the text past the editor's
  // MaxLength; Tall: the document is as tall as its layout may grow (a batch stays short of where
  // the layout stops); Changed: the editor went away or its text was changed by other hands since
  // the last batch. None of them replaces anything more.
  TStep Next(int count);
  int Replaced() const { return replaced_; }
  // Puts the caret after the last replacement made, as the searches that made it would have.
  void PlaceCaret();

 private:
  QPointer<kw::richedit::TRichEdit> editor_;
  // Start and end of each match as document positions in the text as it was before the first
  // batch: a line break is two of the editor's characters but one document position.
  std::vector<std::pair<int, int>> at_;
  QString replacement_;
  int growth_;    // edit characters each replacement adds
  qreal lineHeight_;  // of the tallest line a replacement's characters may make
  bool upward_;
  int shift_ = 0; // downward: how far the replacements so far moved what follows
  int replaced_ = 0;
  int textLength_;
  int revision_;
  int caret_ = -1;
  QTextCursor cursor_;
};

}  // namespace kw::words
