#pragma once
// A shown Words tab with its editors' popup menu, and files chosen in its choosers by script.

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/ExtPage.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/QueuedInput.h"
#include "words/DataModWords.h"
#include "words/WordsTab.h"

namespace kw::test {

class WordsFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    pages_.resize(800, 600);
    pages_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages_));
  }
  // Opens the file as the user does: the toolbar button, the file chosen.
  void Open(const QString& file) {
    script_.ChooseFile(file);
    QueueClick(tab_.WpBtnFileOpen);
    DeliverQueuedInput();
  }

  // Types a "y" at the caret, marks the document saved and takes the letter back with Ctrl+Z: a
  // step for Ctrl+Shift+Z to bring back, the document unmodified then as saved.
  void TypeSaveAndUndo() {
    kw::richedit::TRichEdit& editor = *tab_.RichEdit;
    QueueKey(&editor, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    DeliverQueuedInput();
    editor.SetModified(false);
    QueueKey(&editor, Qt::Key_Z, Qt::ControlModifier);
    DeliverQueuedInput();
  }

  QTemporaryDir dir_;
  kw::ui::TScriptedDialogs script_;
  TExtPageControl pages_;
  TWordsTab tab_{pages_.AddPage(QStringLiteral("Words")), [this] { return &data_; }, nullptr};
  TDataModWords data_{[this] { return tab_.RichEdit; }};
};

}  // namespace kw::test
