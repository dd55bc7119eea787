#include "platform/richedit/KeptRedo.h"

#include <QList>
#include <QTextDocument>
#include <private/qtextdocument_p.h>

namespace kw::richedit {

namespace {

// The undo stack is private to Qt's document. An explicit instantiation may name a private member;
// a friend defined in it hands the member's pointer out.
template <typename Tag, typename Tag::type Member>
struct TMemberOf {
  friend typename Tag::type MemberOf(Tag) { return Member; }
};

struct TUndoStack {
  using type = QList<QTextUndoCommand> QTextDocumentPrivate::*;
  friend type MemberOf(TUndoStack);
};
struct TUndoState {
  using type = int QTextDocumentPrivate::*;
  friend type MemberOf(TUndoState);
};
// Where along the stack the document is unmodified; -1 nowhere.
struct TModifiedState {
  using type = int QTextDocumentPrivate::*;
  friend type MemberOf(TModifiedState);
};

template struct TMemberOf<TUndoStack, &QTextDocumentPrivate::undoStack>;
template struct TMemberOf<TUndoState, &QTextDocumentPrivate::undoState>;
template struct TMemberOf<TModifiedState, &QTextDocumentPrivate::modifiedState>;

}  // namespace

struct TKeptRedo::TSteps {
  int undoState = 0;
  int modifiedState = -1;
  QList<QTextUndoCommand> redo;
};

TKeptRedo::TKeptRedo(QTextDocument& document) : FDocument(document) {
  QTextDocumentPrivate& d = *QTextDocumentPrivate::get(&document);
  const int state = d.*MemberOf(TUndoState{});
  const QList<QTextUndoCommand>& stack = d.*MemberOf(TUndoStack{});
  if (!document.isUndoRedoEnabled() || state >= stack.size()) return;
  // A command of the program's own is freed when the step is dropped: such steps cannot be kept.
  for (qsizetype i = state; i < stack.size(); ++i) {
    if (stack[i].command & QTextUndoCommand::Custom) return;
  }
  FSteps = std::make_unique<TSteps>(TSteps{state, d.*MemberOf(TModifiedState{}), stack.mid(state)});
}

TKeptRedo::~TKeptRedo() = default;

bool TKeptRedo::Restore() {
  if (!FSteps) return false;
  QTextDocumentPrivate& d = *QTextDocumentPrivate::get(&FDocument);
  QList<QTextUndoCommand>& stack = d.*MemberOf(TUndoStack{});
  // The steps are still there, or the document is not back where they start from.
  if (!FDocument.isUndoRedoEnabled() || d.*MemberOf(TUndoState{}) != FSteps->undoState || stack.size() != FSteps->undoState)
    return false;
  // The text the steps bring back stays in the document's buffer while undo is on.
  stack.append(FSteps->redo);
  d.*MemberOf(TModifiedState{}) = FSteps->modifiedState;
  FSteps.reset();
  d.emitRedoAvailable(true);
  return true;
}

}  // namespace kw::richedit
