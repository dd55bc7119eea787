#pragma once
// TSpellDlg: the spell checker as the suite uses it. It opens the dictionary of a language, walks
// the words of an edit control, shows each unknown word in its modeless dialog and acts on the
// answer. The check lets the application run while it waits, so the document's window can be
// closed meanwhile (the check then stops) and the spell button pressed again (which brings the
// running check forward instead of starting a second one).

#include "words/spell/SpellGbl.h"

#include <QByteArrayList>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class QWidget;

namespace kw::spell {

class TAbsSpellDialog;
class TCEBuffer;
class TDictionary;
class TSpellEdit;
class TWordForm;

enum TDialogTypes { dtWordPerfect, dtMSWord, dtWordPro96 };

// Results of a check.
enum TCheckResult { crNoReplacement = 0, crReplaced = 1, crStopped = 2 };

// The one dictionary in use, shared by the checker and its dialogs; null while none is open.
TDictionary* SharedDictionary();

// What the spell button takes from an index of the main window's language list (Dutch first).
struct TSpellLanguage {
  const char* BaseName;  // of the .dct and .usr files
  TLanguages Language;
  TAccentSet Accents;
};
// Null for an index outside the list (no language chosen).
const TSpellLanguage* SpellLanguageOf(int index);

class TSpellDlg;

// The Words tab's spell button: the dictionary is closed so that the check reads the one of the
// language chosen (`languageIndex` in the main window's language list), then `editor` is checked
// with "<name>.dct" of `dictFolder` (ending in "/") and the user dictionary "<name>.usr" of
// `userFolder` (the user's own, ending in "/"; empty: beside the dictionary); a missing dictionary
// is reported instead. While a check runs, it is brought forward and nothing else happens.
void CheckInLanguage(TSpellDlg& spell, int languageIndex, const QString& dictFolder, QWidget* editor,
                     const QString& userFolder = {});

class TSpellDlg : public QObject {
  Q_OBJECT
 public:
  explicit TSpellDlg(QObject* owner = nullptr);
  ~TSpellDlg() override;

  // ---- properties
  TAccentSet AccentIcons() const { return accentIcons_; }
  void SetAccentIcons(TAccentSet accents);
  QString AutoCorrectList;  // file of "wrong=right" lines
  bool AutoShift = false;   // move the dialog off the checked line
  bool AutoSuggest = true;  // suggestions as soon as a word is questioned
  bool ConfirmAdd = true;   // ask before adding a word
  TDialogTypes DialogStyle() const { return dialogStyle_; }
  void SetDialogStyle(TDialogTypes style);
  QString DictionaryName;  // empty: the language's own, "<NAME>.DCT"
  // The dictionaries' folder, used as it is; "APPLICATIONPATH" (any case) is the program's folder.
  QString DictionaryPath = QStringLiteral("APPLICATIONPATH");
  TLanguages DictionaryType() const { return dictionaryType_; }
  // Also adds the language's accent buttons to AccentIcons (without passing them to the dialog).
  void SetDictionaryType(TLanguages language);
  QString ExclusionList() const { return exclusionList_; }
  // Loads the list at once when a dictionary is open.
  void SetExclusionList(const QString& name);
  QFont Font() const { return font_; }
  void SetFont(const QFont& font);
  bool ForceModal = false;  // other windows disabled during a check
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context);
  TLanguages LabelLanguage() const { return labelLanguage_; }
  void SetLabelLanguage(TLanguages language);
  int Suggestions() const { return suggestions_; }
  // 1..255; 0 shows "Invalid number of suggestions." and stores 1.
  void SetSuggestions(int count);
  bool ShowCompletedDialog = true;
  bool ShowGlyphs = true;
  bool SupportHTML = false;  // text between < and > is not checked
  QString UserDictionary = QStringLiteral("CUSTOM.DIC");

  // ---- entry points
  // Makes the notebook pages that hide `control` the shown ones.
  virtual void ShowPage(QWidget* control);
  // Checks the whole text of an edit control (rich edit, memo or edit): crNoReplacement,
  // crReplaced or crStopped (no dictionary, the dialog closed, the control destroyed, or a check
  // already running, which is brought forward instead). Another control: "Error : Unknown
  // control." and crNoReplacement. A damaged dictionary throws TEDictionaryCorrupt.
  virtual int CheckEdit(QWidget* control);
  // Checks every edit control below `container`, in creation order, until one check stops.
  virtual int CheckAll(QObject* container, bool report);
  // Counts the words of an edit control in the word count window; closing it stops the count,
  // which gives 0. False for other controls.
  virtual bool CountWords(QWidget* control, int& words, int& unique);
  // A word the user typed (before Enter or space) that is not known; nothing here.
  virtual void BadWordTyped(QWidget* control, const QString& word, int position);
  // The word that ends before the caret, and the position of its first character.
  virtual QString WordBeforeCaret(QWidget* control, int& start);
  // The check of the word just typed: auto-corrected or reported to BadWordTyped.
  virtual void CheckKey(QWidget* control, bool autoCorrect, int key);

  bool OpenDictionary();
  // Opens the dictionary unless one is open; when it cannot, says so and gives false.
  bool EnsureDictionary();
  // Frees the dictionary, saving new user words; does nothing while a check runs.
  void CloseDictionary();
  bool IsKnown(const QString& word);

  // True while a check or a count runs.
  bool Busy() const { return busy_; }
  // Brings the running check's dialog (or the word count) to the front.
  void BringForward();
  TAbsSpellDialog* Dialog() const { return &SpellDialog(); }
  TWordForm* WordForm() const { return wordForm_.get(); }
  const QByteArrayList& SkipAlwaysWords() const { return skipAlways_; }

 signals:
  // A word is shown in the dialog, which now waits for the user's answer.
  void Questioned(const QString& word);

 private:
  class TBusy;
  int CheckControl(QWidget* control);
  int CheckBuffer(TCEBuffer& buffer, QWidget* control);
  // Shows the word and waits for the user's answer.
  int Question(TCEBuffer& buffer, QWidget* control, const QByteArray& word);
  int WaitForAnswer(const TSpellEdit& edit, QWidget* control);
  // `shown`: the word as the control holds it.
  void AddWord(const QByteArray& word, const QString& shown);
  void ShowDialog(QWidget* control);
  void CloseDialog();
  // The windows the checker asks and shows its progress through.
  std::vector<QWidget*> OwnWindows() const;
  void StopRunning();
  void PlaceDialog(int y);
  // The dialog is made when first needed: its fonts are costly at the program's start.
  TAbsSpellDialog& SpellDialog() const;
  void CreateDialog() const;
  void FreeDictionary();
  void LoadAutoCorrectList(const QString& folder);
  int AutoCorrection(const QByteArray& lowerWord) const;
  QString DictionaryFolder() const;
  void ShowCompletion(int result) const;

  TAccentSet accentIcons_ = 0;
  TDialogTypes dialogStyle_ = dtWordPerfect;
  TLanguages dictionaryType_ = lgEnglish;
  QString exclusionList_;
  QFont font_;
  int helpContext_ = 0;
  TLanguages labelLanguage_ = lgEnglish;
  int suggestions_ = 10;

  mutable std::unique_ptr<TAbsSpellDialog> dialog_;
  mutable TDialogTypes dialogMadeStyle_ = dtWordPerfect;
  QByteArrayList skipAlways_;  // keys of SessionKey in Spell32.cpp
  QByteArrayList autoWrong_;   // OEM or SessionKey keys, compared ignoring the case of A..Z
  QStringList autoRight_;      // the replacements, in step with autoWrong_
  bool report_ = true;         // cleared while CheckAll runs
  std::vector<QPointer<QWidget>> disabled_;
  std::unique_ptr<TWordForm> wordForm_;
  bool busy_ = false;
};

}  // namespace kw::spell
