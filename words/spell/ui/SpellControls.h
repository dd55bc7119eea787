#pragma once
// The spell checker's view of the suite's edit controls: the rich edit (positions count a paragraph
// break as two characters, CR LF, as its selection does), memos and single-line edits. The control
// is held through a guarded pointer: when it is destroyed during a check, the view goes dead.

#include "words/spell/SpellEdit.h"

#include <memory>

class QWidget;

namespace kw::spell {

// A view of `control` when it is one of the edit controls; null for any other widget.
std::unique_ptr<TSpellEdit> SpellEditOf(QWidget* control);

// True when SpellEditOf gives a view of `control`.
bool IsEditControl(const QWidget* control);

}  // namespace kw::spell
