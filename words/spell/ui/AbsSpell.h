#pragma once
// TAbsSpellDialog: what the spell checker asks of its modeless dialog, whatever its style. The
// checker calls the operations below; the dialog's buttons only set ResultCode, which the checker
// waits for (Answered). Suggestions and completions come from SharedDictionary().

#include "words/spell/SpellGbl.h"

#include <QDialog>
#include <QPointer>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace kw::spell {

// The user's answers.
enum TSpellAnswer {
  srNone = 0,
  srClose = 2,
  srReplace = 20,
  srAdd = 21,
  srSkip = 22,
  srSkipAll = 23,
  srReplaceAll = 24,
};

// One row of a style's label table: the control's object name and its text per TLanguages.
struct TLabelRow {
  const char* Control;
  const char16_t* Texts[kLanguageCount];
};

class TAbsSpellDialog : public QDialog {
  Q_OBJECT
 public:
  ~TAbsSpellDialog() override;

  int HelpContext = 0;  // of the help button, where the style has one

  int SuggestionCount() const { return suggestionCount_; }
  void SetSuggestionCount(int count) { suggestionCount_ = count; }
  TLanguages LabelLanguage() const { return labelLanguage_; }
  int ResultCode() const { return resultCode_; }
  // Any answer but srNone emits Answered.
  void SetResultCode(int code);
  // The window the dialog is placed beside and kept above.
  void SetMainWindow(QWidget* window);

  virtual void SetStatusText(const QString& text);
  // The word in question.
  virtual void SetBadWord(const QString& text) = 0;
  // The replacement box.
  virtual void SetWord(const QString& text);
  virtual QString GetWord() const;
  virtual void FocusWord();
  void SetLanguage(TLanguages language);
  virtual void ApplyLanguage();
  virtual void EnableSkip();
  virtual void DisableSkip();
  virtual void SetAccents(TAccentSet accents) = 0;
  virtual void ClearSuggestions();
  // Fills the list with the dictionary's suggestions for the replacement box's text; the box takes
  // the first.
  virtual void ShowSuggestions();
  // Removes the pictures of the buttons.
  virtual void HideGlyphs();

 signals:
  void Answered();
  void Hidden();

 protected:
  explicit TAbsSpellDialog(QWidget* owner = nullptr);
  // Connects what every style does with the controls below; call when they exist.
  void WireControls();
  void ApplyLabelTable(const TLabelRow* rows, int count);
  // A bitmap button with a picture of the style.
  QPushButton* BitmapButton(const char* name, const QString& caption, int icon, QWidget* parent);
  // Fills pnlIcons with a row of accent buttons: object names and captions.
  void BuildAccentPanel(const std::vector<std::pair<QString, QString>>& buttons);
  // The seven buttons of the larger styles: á é í ó ú ñ Ñ.
  void BuildSpanishAccentPanel();
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  QLabel* lblFound = nullptr;
  QLineEdit* edtWord = nullptr;
  QListWidget* lstSuggest = nullptr;
  QWidget* pnlIcons = nullptr;
  QPushButton *btnReplace = nullptr, *btnReplaceAll = nullptr, *btnAdd = nullptr, *btnSkip = nullptr,
              *btnSkipAll = nullptr, *btnClose = nullptr;
  QAbstractButton* btnSuggest = nullptr;
  std::vector<QToolButton*> accentButtons_;
  QPointer<QWidget> mainWindow_;

 private:
  void QuickCompletion(QKeyEvent* event);
  void TakeSuggestion();

  int suggestionCount_ = 10;
  TLanguages labelLanguage_ = lgEnglish;
  int resultCode_ = srNone;
};

}  // namespace kw::spell
