#include "mail/ui/ViewFill.h"

#include <QAbstractTextDocumentLayout>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/core/Exception.h"
#include "platform/richedit/RichEdit.h"

namespace kw::mail {

namespace {

// Characters a piece starts with: laid out, a few milliseconds of ordinary lines.
constexpr qsizetype kPieceChars = 16 * 1024;

}  // namespace

TViewFill::TViewFill(kw::richedit::TRichEdit& editor) : QObject(&editor), editor_(editor) {
  timer_.setInterval(0);
  // Whatever else puts text into the editor (a decrypted message) ends the fill there.
  connect(editor.document(), &QTextDocument::contentsChanged, this, [this] {
    if (!putting_) Stop();
  });
  // A selection the user takes to the end picks the whole text: it comes in before a copy can take
  // the part shown so far. A long rest is the owner's to put in, behind its window.
  connect(&editor, &QTextEdit::selectionChanged, this, [this] {
    const QTextCursor picked = editor_.textCursor();
    const int end = editor_.document()->characterCount() - 1;
    if (putting_ || !Filling() || !picked.hasSelection() || picked.selectionEnd() != end) return;
    if (Long() && OnSelectedToEnd) OnSelectedToEnd(end);
    else Finish();
  });
  connect(&timer_, &QTimer::timeout, this, [this] {
    PutPiece();
    if (filled_ >= text_.size()) timer_.stop();
  });
}

void TViewFill::Start(const QString& text) {
  Stop();
  text_ = text;
  filled_ = 0;
  piece_ = kPieceChars;
  PutPiece();
  Resume();
}

void TViewFill::Finish(const std::function<bool(qint64 done, qint64 total)>& between) {
  if (!Filling()) return;
  timer_.stop();
  if (!between) {
    // One piece of the rest: the pieces were only for the time between events.
    piece_ = text_.size();
    PutPiece();
    return;
  }
  while (filled_ < text_.size()) {
    PutPiece();
    if (!between(filled_, text_.size())) {
      Resume();
      throw kw::EAbort();
    }
  }
}

void TViewFill::Stop() { timer_.stop(); }

void TViewFill::Resume() {
  if (filled_ < text_.size()) timer_.start();
}

void TViewFill::PutPiece() {
  qsizetype to = std::min(text_.size(), filled_ + piece_);
  if (to < text_.size()) {
    const qsizetype lineEnd = text_.lastIndexOf(u'\n', to - 1);
    if (lineEnd >= filled_) {
      to = lineEnd + 1;
    } else {
      // A paragraph going on would be laid out whole again with each piece: it goes in whole.
      const qsizetype next = text_.indexOf(u'\n', to);
      to = next < 0 ? text_.size() : next + 1;
    }
  }
  const QString piece = text_.sliced(filled_, to - filled_);
  QTextDocument& doc = *editor_.document();
  const QScopedValueRollback putting(putting_, true);
  if (filled_ == 0) {
    editor_.SetText(piece);
    // The caret went along with the text put in; shown first, the view would scroll to it.
    editor_.moveCursor(QTextCursor::Start);
  } else {
    // A read-only view keeps no undo steps of its pieces.
    doc.setUndoRedoEnabled(false);
    QTextCursor end(&doc);
    end.movePosition(QTextCursor::End);
    end.insertText(kw::richedit::NormalizeBreaks(piece));
    doc.setUndoRedoEnabled(true);
  }
  filled_ = to;
  // Laid out now, inside the piece's time: Qt would lay a long change out later in long steps.
  doc.documentLayout()->blockBoundingRect(doc.lastBlock());
}

}  // namespace kw::mail
