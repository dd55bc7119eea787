#include "words/ReplaceAll.h"

#include <QTextDocument>

#include "platform/richedit/LayoutHeight.h"
#include "platform/richedit/RichEdit.h"

#include <algorithm>

namespace kw::words {

namespace {

// One paragraph break per line break, as the editor stores them.
QString WithParagraphBreaks(QString text) {
  return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

}  // namespace

TReplaceAll::TReplaceAll(kw::richedit::TRichEdit& editor, const std::vector<int>& matches, int length,
                         QString replacement, bool upward)
    : editor_(&editor),
      replacement_(WithParagraphBreaks(std::move(replacement))),
      growth_(int(replacement_.size() + replacement_.count(QLatin1Char('\n'))) - length),
      // Twice the tallest: room for the line spacing of fonts whose metrics understate it.
      lineHeight_(2 * kw::richedit::TallestLine(*editor.document(), 0, editor.document()->characterCount())),
      upward_(upward),
      textLength_(editor.GetTextLen()),
      revision_(editor.document()->revision()),
      cursor_(editor.document()) {
  at_.reserve(matches.size());
  for (const int match : matches)
    at_.emplace_back(editor.ToDocumentPosition(match), editor.ToDocumentPosition(match + length));
}

TReplaceAll::TStep TReplaceAll::Next(int count) {
  if (!editor_ || editor_->document()->revision() != revision_) return TStep::Changed;
  const int maxLength = editor_->MaxLength();
  if (size_t(replaced_) < at_.size() && !replacement_.isEmpty()) {
    // A replacement takes the look of what it replaces: each of its characters, and the words it
    // pushes on, may make a line of that height. A batch begun below the bound ends below the ceiling.
    const qreal bottom = kw::richedit::LayoutBottom(*editor_->document());
    if (bottom >= kw::richedit::kMostLayoutHeight) return TStep::Tall;
    const qreal perReplacement = (replacement_.size() + 1) * lineHeight_;
    count = std::min(count, std::max(1, int((kw::richedit::kLayoutCeiling - bottom) / perReplacement)));
  }
  TStep step = TStep::More;
  bool edited = false;
  for (; count > 0; --count) {
    if (size_t(replaced_) == at_.size()) {
      step = TStep::Done;
      break;
    }
    if (maxLength > 0 && textLength_ + growth_ > maxLength) {
      step = TStep::Full;
      break;
    }
    if (!edited) {
      // All batches make one undo step.
      if (replaced_ == 0) cursor_.beginEditBlock();
      else kw::richedit::JoinPreviousEdit(cursor_);
      edited = true;
    }
    const int start = at_[size_t(replaced_)].first + shift_;
    const int end = at_[size_t(replaced_)].second + shift_;
    cursor_.setPosition(start);
    cursor_.setPosition(end, QTextCursor::KeepAnchor);
    // Takes the look of the text it replaces.
    cursor_.insertText(replacement_);
    caret_ = cursor_.position();
    if (!upward_) shift_ += caret_ - end;
    textLength_ += growth_;
    ++replaced_;
  }
  if (edited) cursor_.endEditBlock();
  if (step == TStep::More && size_t(replaced_) == at_.size()) step = TStep::Done;
  revision_ = editor_->document()->revision();
  return step;
}

void TReplaceAll::PlaceCaret() {
  if (!editor_ || caret_ < 0) return;
  QTextCursor caret(editor_->document());
  caret.setPosition(caret_);
  editor_->setTextCursor(caret);
}

}  // namespace kw::words
