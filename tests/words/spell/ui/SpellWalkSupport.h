#pragma once
// A spell check walked headless: real dictionaries copied into a folder of the test, a rich edit in
// a shown window, and a script of answers given through the dialog's own controls each time the
// checker asks about a word.

#include "platform/richedit/RichEdit.h"
#include "platform/ui/ScriptedDialogs.h"
#include "words/spell/ui/AbsSpell.h"
#include "words/spell/ui/Spell32.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace kw::spell::test {

// Indexes of the main window's language list.
inline constexpr int kEnglish = 1;

class SpellWalk : public testing::Test {
 protected:
  struct Step {
    QString word;  // the word the dialog must show
    std::function<void()> act;
  };

  SpellWalk();
  ~SpellWalk() override;

  // Copies the program's dictionary `name` into the test's folder.
  void CopyDictionary(const QString& name);
  QString Folder() const { return dir_.path() + QLatin1Char('/'); }
  QByteArray ReadFolderFile(const QString& name) const;
  void WriteFolderFile(const QString& name, const QByteArray& data) const;

  // Answers of the dialog, by its controls' object names.
  void Click(const char* button);
  void Type(const QString& text);  // replaces the replacement box's text by typing
  void ClickSuggestion(const QString& text);
  void DoubleClickSuggestion(const QString& text);
  QWidget* Control(const char* name) const;

  TAbsSpellDialog& Dialog() const { return *spell.Dialog(); }

  kw::ui::TScriptedDialogs dialogs;
  TSpellDlg spell;
  QWidget window;
  QPointer<kw::richedit::TRichEdit> editor;
  std::deque<Step> steps;
  QStringList asked;  // every word the checker asked about
  // Runs at each question before the step; may take the question itself (returns true).
  std::function<bool(const QString&)> onQuestion;

 private:
  void Answer(const QString& word);

  QTemporaryDir dir_;
};

}  // namespace kw::spell::test
