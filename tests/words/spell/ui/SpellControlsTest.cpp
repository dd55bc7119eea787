// The scanner on the real edit controls: the rich edit's CR LF positions, memos and edits.
#include "platform/richedit/RichEdit.h"
#include "tests/support/TestSupport.h"
#include "words/spell/AbsBuff.h"
#include "words/spell/ui/MemoUtil.h"
#include "words/spell/ui/SpellControls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace kw::spell {
namespace {

TEST(SpellControls, RichEditWordsSelectAtTheirCrLfPositions) {
  kw::richedit::TRichEdit edit;
  // Line ends take two characters here, so a scanner that counted them as one would select teh one
  // place early on the second line and third three places early after the empty line.
  edit.SetText(QStringLiteral("First line here\r\nteh second\r\n\r\nthird teh end"));
  std::unique_ptr<TSpellEdit> view = SpellEditOf(&edit);
  ASSERT_TRUE(view);
  TCEBuffer buffer(*view);
  QByteArrayList words;
  QStringList selected;
  for (QByteArray w = buffer.GetNextWord(); !w.isEmpty(); w = buffer.GetNextWord()) {
    words.append(w);
    // The control's own selected text is compared, so a wrong offset shows even when the word read
    // from the buffer is right.
    buffer.SelectWord();
    selected.append(edit.SelText());
  }
  EXPECT_EQ(words, (QByteArrayList{"First", "line", "here", "teh", "second", "third", "teh", "end"}));
  EXPECT_EQ(selected, (QStringList{"First", "line", "here", "teh", "second", "third", "teh", "end"}));
}

}  // namespace
}  // namespace kw::spell
