/*
 * Puts one interface, TSpellEdit, over four kinds of Qt text control, so that a caller can read,
 * select and replace text without knowing the widget. SpellEditOf picks the view by the control's
 * class; the shared base keeps a guarded pointer and a change count, and accessors give neutral
 * values such as 0 once the control is gone. In the document-based views a batch runs as
 * BeginChanges, ReplaceText calls, EndChanges, all through one cursor and edit block. Outside a
 * batch ReplaceText goes to the base class.
 */
#include "words/spell/ui/SpellControls.h"

#include "platform/richedit/LayoutHeight.h"
#include "platform/richedit/RichEdit.h"
#include "words/spell/ui/MemoUtil.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

namespace kw::spell {
namespace {

using kw::richedit::TRichEdit;

// The control, a count of its text changes, and the screen y of its client origin.
template <class Control>
class TControlEdit : public TSpellEdit {
 public:
  template <class ChangeSignal>
  TControlEdit(Control* control, ChangeSignal changed)
      : control_(control), changes_(QObject::connect(control, changed, [this] { ++revision_; })) {}
  // The slot captures `this`: without the disconnect, a control that outlives the view would call
  // into a destroyed object at its next text change.
  ~TControlEdit() override { QObject::disconnect(changes_); }
  // A copy would share the connection while the slot still counted into the first object.
  TControlEdit(const TControlEdit&) = delete;
  TControlEdit& operator=(const TControlEdit&) = delete;

  bool Alive() const override { return !control_.isNull(); }
  // Grows with each textChanged signal, those from the view's own replacements included; compare
  // two readings to learn whether the text changed in between.
  quint64 Revision() const override { return revision_; }
  void SetFocus() override {
    if (control_) control_->setFocus();
  }
  int LineTop() const override { return control_ ? control_->mapToGlobal(QPoint(0, 0)).y() : 0; }

 protected:
  QPointer<Control> control_;

 private:
  QMetaObject::Connection changes_;
  quint64 revision_ = 0;
};

// One edit block of a document for a batch of replacements; the caret follows at its end.
class TChangeBlock {
 public:
  // A null cursor stands for "no batch"; End puts it back to null.
  bool Open() const { return !cursor_.isNull(); }
  QTextCursor& Cursor() { return cursor_; }
  // Pair it with one End: the edit block belongs to the document, and overwriting the cursor would
  // not close it. Both branches must leave a block open, since End closes one either way.
  void Begin(QTextDocument* document, bool join) {
    cursor_ = QTextCursor(document);
    if (join) kw::richedit::JoinPreviousEdit(cursor_);
    else cursor_.beginEditBlock();
  }
  // The caret after the last replacement, in view.
  template <class Control>
  void End(Control* control) {
    // Covers an EndChanges whose BeginChanges found no control and so opened nothing.
    if (!Open()) return;
    cursor_.endEditBlock();
    if (control) {
      control->setTextCursor(cursor_);
      control->ensureCursorVisible();
    }
    cursor_ = QTextCursor();
  }

 private:
  QTextCursor cursor_;
};

class TRichEditView : public TControlEdit<TRichEdit> {
 public:
  explicit TRichEditView(TRichEdit* edit) : TControlEdit(edit, &QTextEdit::textChanged) {}
  QString Text() const override { return control_ ? control_->Text() : QString(); }
  int TextLength() const override { return control_ ? control_->GetTextLen() : 0; }
  int SelStart() const override { return control_ ? control_->SelStart() : 0; }
  int SelLength() const override { return control_ ? control_->SelLength() : 0; }
  void SetSelection(int start, int length) override {
    if (!control_) return;
    control_->SetSelStart(start);
    control_->SetSelLength(length);
    control_->EMScrollCaret();
  }
  void ReplaceSelection(const QString& text) override {
    if (control_) control_->SetSelText(text);
  }
  // A control that is gone refuses nothing. Note that the arguments change order on the way.
  bool Takes(int length, const QString& text) const override { return !control_ || control_->Takes(text, length); }
  // Estimates how many more lines the layout can take. The bottom is measured at each call, the
  // line height only once. With 1000 units left below the ceiling and a tallest line of 20, the
  // height used is 40 and the answer 25.
  int LinesRoom() const override {
    if (!control_) return INT_MAX;
    const QTextDocument& document = *control_->document();
    const qreal bottom = kw::richedit::LayoutBottom(document);
    if (bottom >= kw::richedit::kMostLayoutHeight) return 0;
    // Twice the tallest: room for the line spacing of fonts whose metrics understate it.
    if (lineHeight_ <= 0) lineHeight_ = 2 * kw::richedit::TallestLine(document, 0, document.characterCount());
    // Capped while still a qreal: converting a value beyond the int range would be undefined.
    return int(std::min<qreal>(INT_MAX, (kw::richedit::kLayoutCeiling - bottom) / lineHeight_));
  }
  void ReplaceText(int start, int length, const QString& text) override {
    if (!block_.Open()) return TControlEdit::ReplaceText(start, length, text);
    // The positions count CR LF breaks and the cursor's do not, so the control does the edit and
    // the cursor only carries the edit block.
    if (control_) control_->ReplaceRange(block_.Cursor(), start, length, text);
  }
  void BeginChanges(bool join) override {
    if (control_) block_.Begin(control_->document(), join);
  }
  void EndChanges() override { block_.End(control_.data()); }
  bool Modified() const override { return control_ && control_->Modified(); }
  void SetModified(bool modified) override {
    if (control_) control_->SetModified(modified);
  }

 private:
  TChangeBlock block_;
  mutable qreal lineHeight_ = 0;  // the text's look, as the check found it
};

// Text controls without the rich edit's CR LF positions: positions are the cursor's.
template <class Control>
class TDocumentView : public TControlEdit<Control> {
 public:
  explicit TDocumentView(Control* edit) : TControlEdit<Control>(edit, &Control::textChanged) {}
  QString Text() const override { return this->control_ ? this->control_->toPlainText() : QString(); }
  // characterCount includes the closing paragraph separator: an empty document counts 1 and gives
  // 0 here.
  int TextLength() const override { return this->control_ ? this->control_->document()->characterCount() - 1 : 0; }
  int SelStart() const override { return this->control_ ? this->control_->textCursor().selectionStart() : 0; }
  int SelLength() const override {
    if (!this->control_) return 0;
    const QTextCursor cursor = this->control_->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
  }
  void SetSelection(int start, int length) override {
    if (!this->control_) return;
    QTextCursor cursor = this->control_->textCursor();
    const int end = this->control_->document()->characterCount() - 1;
    // Clamped because a cursor does not move to a position outside the document. In a text of 10
    // characters, start 8 with length 5 selects 8 to 10.
    cursor.setPosition(std::clamp(start, 0, end));
    cursor.setPosition(std::clamp(start + length, 0, end), QTextCursor::KeepAnchor);
    this->control_->setTextCursor(cursor);
    this->control_->ensureCursorVisible();
  }
  void ReplaceSelection(const QString& text) override {
    if (this->control_) this->control_->insertPlainText(text);
  }
  // Within a batch the positions are not clamped, and they refer to the text as the batch's
  // earlier replacements left it.
  void ReplaceText(int start, int length, const QString& text) override {
    if (!block_.Open()) return TControlEdit<Control>::ReplaceText(start, length, text);
    if (!this->control_) return;
    QTextCursor& cursor = block_.Cursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
  }
  void BeginChanges(bool join) override {
    if (this->control_) block_.Begin(this->control_->document(), join);
  }
  void EndChanges() override { block_.End(this->control_.data()); }
  bool Modified() const override { return this->control_ && this->control_->document()->isModified(); }
  void SetModified(bool modified) override {
    if (this->control_) this->control_->document()->setModified(modified);
  }

 private:
  TChangeBlock block_;
};

class TMemoView : public TDocumentView<QPlainTextEdit> {
 public:
  using TDocumentView::TDocumentView;
  // The base class gives the control's top edge, which in a memo of many lines can be far from the
  // caret.
  int LineTop() const override { return control_ ? CaretLineTop(*control_) : 0; }
};

class TLineEditView : public TControlEdit<QLineEdit> {
 public:
  explicit TLineEditView(QLineEdit* edit) : TControlEdit(edit, &QLineEdit::textChanged) {}
  QString Text() const override { return control_ ? control_->text() : QString(); }
  int SelStart() const override {
    if (!control_) return 0;
    // Without a selection selectionStart gives -1, so the caret position stands in.
    return control_->hasSelectedText() ? control_->selectionStart() : control_->cursorPosition();
  }
  int SelLength() const override { return control_ ? control_->selectionLength() : 0; }
  void SetSelection(int start, int length) override {
    if (control_) control_->setSelection(start, length);
  }
  void ReplaceSelection(const QString& text) override {
    if (control_) control_->insert(text);
  }
  bool Modified() const override { return control_ && control_->isModified(); }
  void SetModified(bool modified) override {
    if (control_) control_->setModified(modified);
  }
};

}  // namespace

// The TRichEdit test must stay first: it is a QTextEdit too, and the next line would give it a
// view that counts breaks differently. A null control fails every cast and gives null.
std::unique_ptr<TSpellEdit> SpellEditOf(QWidget* control) {
  if (auto* rich = qobject_cast<TRichEdit*>(control)) return std::make_unique<TRichEditView>(rich);
  if (auto* text = qobject_cast<QTextEdit*>(control)) return std::make_unique<TDocumentView<QTextEdit>>(text);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return std::make_unique<TMemoView>(memo);
  if (auto* line = qobject_cast<QLineEdit*>(control)) return std::make_unique<TLineEditView>(line);
  return nullptr;
}

bool IsEditControl(const QWidget* control) {
  // A TRichEdit passes as a QTextEdit. A control type added to SpellEditOf needs its test here
  // too.
  return qobject_cast<const QTextEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control) ||
         qobject_cast<const QLineEdit*>(control);
}

}  // namespace kw::spell
