#pragma once
// The window of a long action of the Words tab, and the runner of a text that goes into a document
// a piece at a time behind it.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "platform/richedit/RichEdit.h"
#include "platform/ui/InputHold.h"

class QLabel;

namespace kw::words {

// Once shown it tells how far the action is, and its Cancel stops it. While it lives the other
// windows take no input (closing one stops the action too), so the text stays as the action
// finds it.
class TProgressWindow {
 public:
  TProgressWindow(QWidget* owner, const QString& name, const QString& title);
  TProgressWindow(const TProgressWindow&) = delete;
  TProgressWindow& operator=(const TProgressWindow&) = delete;

  void Show(const QString& text);
  bool Cancelled() const { return cancelled_; }
  // Takes the window off the screen while its hold still holds, then drains: what was given up to
  // the moment it went meets the hold, not the window that comes next.
  void Close();

 private:
  QDialog dialog_;
  QLabel* label_;
  bool cancelled_ = false;
  std::optional<kw::ui::TInputHold> hold_;  // ends before the window goes
};

// What a piece-by-piece load is called in its window: the object name, the title ("Open") and
// what it does ("Opening name"), shown followed by ": n%".
struct TPiecesWindow {
  QString name;
  QString title;
  QString doing;
};

// Runs `load` with what goes between its pieces: the events run, and from a megabyte on the window
// tells how far it is; its Cancel stops the load (kw::EAbort from `load`) until the last check lets
// the load be kept, when the window goes. Input given meanwhile is dropped, never delivered after.
// Returns what `load` returns.
kw::richedit::TLoadCut LoadInPieces(QWidget* owner, const TPiecesWindow& window,
                                    const std::function<kw::richedit::TLoadCut(const kw::richedit::TLoadProgress& between)>& load);

// Lets a long paste or drop into `editor` go in pieces behind a window that takes Cancel, as an
// open does; a paste stopped leaves the text as it was.
void PasteInPieces(kw::richedit::TRichEdit& editor);

// Runs `change`, a change over a selection made a piece at a time, as LoadInPieces runs a load:
// from a million characters on, the window tells how far it is and its Cancel stops the change
// (cmCancelled from `change`), the window then telling how much is still to be taken back
// ("Cancelling: n%"). Returns what `change` returns.
kw::richedit::TChangeMade ChangeInPieces(
    QWidget* owner, const TPiecesWindow& window,
    const std::function<kw::richedit::TChangeMade(const kw::richedit::TLoadProgress& between)>& change);

// Runs `work`, which calls the function it is given after each page it makes with what to show
// ("Printing page 3") and the pages made so far. From a few pages on, a window titled `title`
// shows that text; its Cancel stops the work (kw::EAbort from that call). Input given meanwhile is
// dropped, never delivered after. False when the work was stopped.
using TPageStep = std::function<void(const QString& text, int pages)>;
bool PagesWithProgress(QWidget* owner, const QString& name, const QString& title,
                       const std::function<void(const TPageStep& between)>& work);

// Prints `editor` as TRichEdit::Print does, its pages counted in a "Print" window whose Cancel
// abandons the job. False when cancelled.
bool PrintWithProgress(kw::richedit::TRichEdit& editor, const QString& title, int fromPage = 1, int toPage = 0);

}  // namespace kw::words
