#pragma once
// The find and replace window: stays on top while the user works in the document and always acts
// on the editor that is current at that moment. Searches go down from the caret to the end or up
// from the caret to the start, without wrapping around.

#include <QString>
#include <functional>
#include <vector>

#include "platform/ui/GradientForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kw::richedit {
class TRichEdit;
}

struct TFindOptions {
  bool MatchCase = false;
  bool WholeWord = false;
  bool SearchUp = false;
};

class TFindReplaceForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  // `currentEditor` answers the editor searches work on (the current document's).
  TFindReplaceForm(QWidget* owner, std::function<kw::richedit::TRichEdit*()> currentEditor);

  // Where `find` occurs in `text` searching from `from` (down: at or after; up: ending at or
  // before), or -1. Without MatchCase only the letters A to Z are folded; a whole word stands
  // between a blank or line feed (or the text's start) and a blank or carriage return (or its end).
  // A match never begins or ends inside a letter (before its combining marks, say).
  static int FindMatch(const QString& text, const QString& find, int from, const TFindOptions& options);
  // Every match, one after the other, in the search direction from `from`, as repeated searches
  // that each begin past the match before find them; in one pass over the text.
  static std::vector<int> AllMatches(const QString& text, const QString& find, int from, const TFindOptions& options);

  // One search: replaces the selected match first when `replaceAllowed`, then selects the next one.
  // Returns false (after the not-found message) when there is none.
  bool SearchStep(const QString& typed, const QString& replacement, bool replaceAllowed);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FEditChange();
  void BtnFindNextClick();
  void BtnReplaceClick();
  void BtnReplaceAllClick();
  // Hides the window; a Replace All under way stops. (The window hidden with its minimised owner
  // is no Cancel: the run goes on.)
  void BtnCancelClick();
  TFindOptions Options() const;
  void StartAtTopOnce(kw::richedit::TRichEdit& editor);
  void NotFound(kw::richedit::TRichEdit& editor, const QString& findText, const TFindOptions& options);
  std::function<kw::richedit::TRichEdit*()> currentEditor_;
  QLineEdit* FEdit;
  QLineEdit* REdit;
  QCheckBox* wword;
  QCheckBox* mcase;
  QCheckBox* starttop;
  QCheckBox* searchup;
  QPushButton* BtnFindNext;
  QPushButton* BtnReplace;
  QPushButton* BtnReplaceAll;
  QPushButton* BtnCancel;
  bool replaceAll_ = false;         // a Replace All runs
  bool replaceAllStopped_ = false;  // and the user stopped it
};

// The find and replace window of the run, created at start-up.
extern TFindReplaceForm* FindReplaceForm;
