#include "platform/richedit/RichEdit.h"

#include "platform/files/AtomicReplace.h"
#include "platform/files/OrdinaryFile.h"
#include "platform/print/Printer.h"
#include "platform/richedit/BulletLists.h"
#include "platform/richedit/LayoutHeight.h"
#include "platform/richedit/RichPositions.h"
#include "platform/richedit/RtfReader.h"
#include "platform/richedit/RtfWriter.h"
#include "platform/text/CodePages.h"

#include <QTextBoundaryFinder>
#include <QAbstractTextDocumentLayout>
#include <climits>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QScopeGuard>
#include <QTextList>
#include <QTimer>
#include <QElapsedTimer>
#include <algorithm>
#include <optional>
#include <tuple>

namespace kw::richedit {

QString NormalizeBreaks(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

namespace {

constexpr qint64 kMaxStreamBytes = qint64(256) << 20;
constexpr qint64 kStreamChunk = 4096;
// How many bytes of a rich-text file are read for each character the control has room for.
constexpr qint64 kRtfBytesPerCharacter = 16;

constexpr qreal kDefaultTabPixels = 48;  // 720 twips
constexpr int kDefaultTabDialogUnits = 32;
constexpr qreal kPixelsPerPoint = 96.0 / 72.0;
const char kRtfMime[] = "text/rtf";
const char kRtfMimeAlias[] = "application/rtf";

// Wrapping at word boundaries measures a word again for each display line it fills, so a word of
// n characters costs n squared: a paragraph holding a word longer than this is wrapped anywhere.
constexpr qsizetype kLongestWrappedWord = 1000;

// An undo or redo over fewer characters lays them out in a moment.
constexpr qint64 kLongHistoryStep = 1 << 17;

// A word runs from one place the layout may break a line to the next: a no-break space or a
// closing bracket after a blank ("a )a )") joins what a blank would part.
bool HoldsLongWord(const QString& text) {
  if (text.size() <= kLongestWrappedWord) return false;
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  qsizetype last = 0;
  for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
    // The blanks after a word hang past the line's end: they are no part of its length.
    qsizetype end = at;
    while (end > last && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t')) --end;
    if (end - last > kLongestWrappedWord) return true;
    last = at;
  }
  return false;
}

// Every kind of line break becomes the document's paragraph break.
QString WithCrLf(QString text) {
  text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
  return text;
}

bool IsWordChar(QChar ch) { return ch.isLetterOrNumber(); }


}  // namespace

// ---------------------------------------------------------------- TTextAttributes

namespace {

// A change over the selection made through cursors of its own: while it runs, the view shows what
// it showed, where it was, and the caret waits at the change's start, since a paint, or whatever
// asks where the caret is (the status line, input methods), lays out at once all the text above
// it, seconds for a long text laid out anew after the change is taken back. Done, the selection
// the user had is back and the view where the user had it.
class TSelectionChange {
 public:
  TSelectionChange(TRichEdit& editor, int from)
      : editor_(editor), anchor_(editor.textCursor().anchor()), position_(editor.textCursor().position()),
        top_(editor.verticalScrollBar()->value()), left_(editor.horizontalScrollBar()->value()),
        layout_(*editor.document()->documentLayout()), sized_(layout_.signalsBlocked()) {
    editor.HoldView(true);
    QTextCursor caret(editor.document());
    caret.setPosition(from);
    editor.setTextCursor(caret);
    // Parked, the caret scrolls the view to it: the view stays where the user had it.
    KeepView();
    // Text laid out anew a piece at a time would shrink the scroll range, and the view with it, to
    // what is laid out so far: the range waits for the change to end.
    layout_.blockSignals(true);
  }
  TSelectionChange(const TSelectionChange&) = delete;
  TSelectionChange& operator=(const TSelectionChange&) = delete;
  // Done, the caret goes to `caret`, shown, instead of back to the user's selection.
  void EndAt(const QTextCursor& caret) { end_ = caret; }
  ~TSelectionChange() {
    layout_.blockSignals(sized_);
    if (!sized_) emit layout_.documentSizeChanged(layout_.documentSize());
    editor_.HoldView(false);
    if (end_) {
      editor_.setTextCursor(*end_);
      editor_.ensureCursorVisible();
      return;
    }
    // Positions, not a cursor: text taken out and brought back in moves a cursor off its place.
    const int last = editor_.document()->characterCount() - 1;
    QTextCursor caret(editor_.document());
    caret.setPosition(std::min(anchor_, last));
    caret.setPosition(std::min(position_, last), QTextCursor::KeepAnchor);
    editor_.setTextCursor(caret);
    KeepView();
  }
 private:
  void KeepView() const {
    editor_.verticalScrollBar()->setValue(top_);
    editor_.horizontalScrollBar()->setValue(left_);
  }

  TRichEdit& editor_;
  const int anchor_;
  const int position_;
  const int top_;
  const int left_;
  QAbstractTextDocumentLayout& layout_;
  const bool sized_;  // the layout's signals already held by whoever began
  std::optional<QTextCursor> end_;
};

QTextCharFormat SelectionFormat(const TRichEdit& editor) {
  const QTextCursor cursor = editor.textCursor();
  if (!cursor.hasSelection()) return editor.currentCharFormat();
  QTextCursor probe(editor.document());
  probe.setPosition(cursor.selectionStart() + 1);
  return probe.charFormat();
}

}  // namespace

QString TTextAttributes::Name() const {
  const QStringList families = SelectionFormat(FEditor).fontFamilies().toStringList();
  return families.isEmpty() ? FEditor.Font().family() : families.first();
}

void TTextAttributes::SetName(const QString& name) { Merge(NameChange(name)); }

QTextCharFormat TTextAttributes::NameChange(const QString& name) {
  QTextCharFormat format;
  format.setFontFamilies({name});
  return format;
}

int TTextAttributes::Size() const {
  const QTextCharFormat format = SelectionFormat(FEditor);
  if (format.hasProperty(QTextFormat::FontPointSize)) return qRound(format.fontPointSize());
  const QFont font = FEditor.Font();
  // A font given in pixels (a height) has no point size of its own.
  return qRound(font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / FEditor.logicalDpiY());
}

void TTextAttributes::SetSize(int points) { Merge(SizeChange(points)); }

QTextCharFormat TTextAttributes::SizeChange(int points) {
  QTextCharFormat format;
  format.setFontPointSize(std::clamp(points, 1, 1638));
  return format;
}

QColor TTextAttributes::Color() const {
  const QTextCharFormat format = SelectionFormat(FEditor);
  if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
    return format.foreground().color();
  }
  return FEditor.palette().color(QPalette::Text);
}

void TTextAttributes::SetColor(const QColor& color) { Merge(ColorChange(color)); }

QTextCharFormat TTextAttributes::ColorChange(const QColor& color) {
  QTextCharFormat format;
  format.setForeground(color);
  return format;
}

TFontStyles TTextAttributes::Style() const {
  const QTextCharFormat format = SelectionFormat(FEditor);
  TFontStyles style;
  if (format.fontWeight() >= QFont::DemiBold) style |= fsBold;
  if (format.fontItalic()) style |= fsItalic;
  if (format.fontUnderline()) style |= fsUnderline;
  if (format.fontStrikeOut()) style |= fsStrikeOut;
  return style;
}

void TTextAttributes::SetStyle(TFontStyles style) { Merge(StyleChange(style)); }

QTextCharFormat TTextAttributes::StyleChange(TFontStyles style) {
  QTextCharFormat format;
  format.setFontWeight(style.testFlag(fsBold) ? QFont::Bold : QFont::Normal);
  format.setFontItalic(style.testFlag(fsItalic));
  format.setFontUnderline(style.testFlag(fsUnderline));
  format.setFontStrikeOut(style.testFlag(fsStrikeOut));
  return format;
}

TChangeMade TTextAttributes::Merge(const QTextCharFormat& change, const TLoadProgress& between) {
  const QTextCursor selection = FEditor.textCursor();
  // The caret's format alone: at most one line of an empty paragraph grows.
  if (!selection.hasSelection()) {
    FEditor.mergeCurrentCharFormat(change);
    return cmMade;
  }
  QTextDocument& document = *FEditor.document();
  const int from = selection.selectionStart();
  const int to = selection.selectionEnd();
  // Twice the tallest line: room for the line spacing of fonts whose metrics understate it.
  const qreal line = 2 * TallestLine(document, from, to, change);
  const TSelectionChange scene(FEditor, from);
  TRichEdit::TRedoKept redo(FEditor);
  const TChangeMade made =
      ChangeWithinHeight(selection, from, to, line, [&](QTextCursor& piece) { piece.mergeCharFormat(change); }, between);
  if (made != cmMade) redo.Restore();
  return made;
}

// ---------------------------------------------------------------- TParaAttributes

namespace {

void MergeParagraphs(TRichEdit& editor, const QTextBlockFormat& format) {
  QTextCursor cursor = editor.textCursor();
  cursor.mergeBlockFormat(format);
  editor.setTextCursor(cursor);
}

int ToPoints(qreal pixels) { return qRound(pixels / kPixelsPerPoint); }

}  // namespace

TAlignment TParaAttributes::Alignment() const {
  const Qt::Alignment alignment = FEditor.textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
  if (alignment == Qt::AlignHCenter) return taCenter;
  if (alignment == Qt::AlignRight) return taRightJustify;
  return taLeftJustify;
}

namespace {

QTextBlockFormat AlignmentFormat(TAlignment alignment) {
  QTextBlockFormat format;
  format.setAlignment(alignment == taCenter ? Qt::AlignHCenter : alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
  return format;
}

}  // namespace

void TParaAttributes::SetAlignment(TAlignment alignment) { MergeParagraphs(FEditor, AlignmentFormat(alignment)); }

TNumberingStyle TParaAttributes::Numbering() const { return FEditor.textCursor().currentList() ? nsBullet : nsNone; }

void TParaAttributes::SetNumbering(TNumberingStyle numbering) { SetLook(std::nullopt, numbering); }

TChangeMade TParaAttributes::SetLook(std::optional<TAlignment> alignment, TNumberingStyle numbering,
                                     const TLoadProgress& between) {
  const QTextCursor selection = FEditor.textCursor();
  const QTextDocument& document = *FEditor.document();
  const int from = document.findBlock(selection.selectionStart()).position();
  const QTextBlock last = document.findBlock(selection.selectionEnd());
  const int to = last.position() + last.length() - 1;
  const TSelectionChange scene(FEditor, from);
  TRichEdit::TRedoKept redo(FEditor);
  // A bullet's indent narrows the lines: as many more may wrap, none taller than before.
  const TChangeMade made = ChangeWithinHeight(
      selection, from, to, 2 * TallestLine(document, from, to),
      [&](QTextCursor& piece) {
        SetBullets(piece, numbering == nsBullet);
        if (alignment) piece.mergeBlockFormat(AlignmentFormat(*alignment));
      },
      between);
  if (made != cmMade) redo.Restore();
  return made;
}

int TParaAttributes::FirstIndent() const { return ToPoints(FEditor.textCursor().blockFormat().textIndent()); }
void TParaAttributes::SetFirstIndent(int points) {
  QTextBlockFormat format;
  format.setTextIndent(points * kPixelsPerPoint);
  MergeParagraphs(FEditor, format);
}
int TParaAttributes::LeftIndent() const { return ToPoints(FEditor.textCursor().blockFormat().leftMargin()); }
void TParaAttributes::SetLeftIndent(int points) {
  QTextBlockFormat format;
  format.setLeftMargin(points * kPixelsPerPoint);
  MergeParagraphs(FEditor, format);
}
int TParaAttributes::RightIndent() const { return ToPoints(FEditor.textCursor().blockFormat().rightMargin()); }
void TParaAttributes::SetRightIndent(int points) {
  QTextBlockFormat format;
  format.setRightMargin(points * kPixelsPerPoint);
  MergeParagraphs(FEditor, format);
}

int TParaAttributes::TabCount() const { return int(FEditor.textCursor().blockFormat().tabPositions().size()); }

void TParaAttributes::SetTabCount(int count) {
  QList<QTextOption::Tab> tabs = FEditor.textCursor().blockFormat().tabPositions();
  count = std::clamp(count, 0, 32);
  while (tabs.size() < count) tabs.append(QTextOption::Tab(0, QTextOption::LeftTab));
  tabs.resize(count);
  QTextBlockFormat format;
  format.setTabPositions(tabs);
  MergeParagraphs(FEditor, format);
}

int TParaAttributes::Tab(int index) const {
  const QList<QTextOption::Tab> tabs = FEditor.textCursor().blockFormat().tabPositions();
  return index >= 0 && index < tabs.size() ? ToPoints(tabs[index].position) : 0;
}

void TParaAttributes::SetTab(int index, int points) {
  QList<QTextOption::Tab> tabs = FEditor.textCursor().blockFormat().tabPositions();
  if (index < 0 || index >= 32) return;
  while (tabs.size() <= index) tabs.append(QTextOption::Tab(0, QTextOption::LeftTab));
  tabs[index].position = points * kPixelsPerPoint;
  QTextBlockFormat format;
  format.setTabPositions(tabs);
  MergeParagraphs(FEditor, format);
}

// ---------------------------------------------------------------- TRichEditStrings

int TRichEditStrings::Count() const {
  const int count = FEditor.DisplayLineCount();
  return FEditor.DisplayLine(count - 1).length == 0 ? count - 1 : count;
}

QString TRichEditStrings::Strings(int index) const {
  if (index < 0 || index >= FEditor.DisplayLineCount()) return {};
  const TRichEdit::TDisplayLine line = FEditor.DisplayLine(index);
  const QTextBlock block = FEditor.document()->findBlock(line.documentStart);
  return block.text().mid(line.documentStart - block.position(), line.length);
}

void TRichEditStrings::Add(const QString& line) {
  // The last display line is empty exactly when the text ends with a break (or is empty).
  const bool endsWithBreak = FEditor.document()->lastBlock().length() == 1;
  FEditor.SetSelStart(FEditor.GetTextLen());
  FEditor.ReplaceSelection(endsWithBreak ? line + QLatin1String("\r\n") : QLatin1String("\r\n") + line);
}

void TRichEditStrings::Insert(int index, const QString& line) {
  int at = FEditor.EMLineIndex(index);
  QString text;
  if (at >= 0) {
    text = line + QLatin1String("\r\n");
  } else {
    at = index > 0 ? FEditor.EMLineIndex(index - 1) : -1;
    if (at < 0) return;
    const int length = FEditor.EMLineLength(at);
    if (length == 0) return;
    at += length;
    text = QLatin1String("\r\n") + line;
  }
  FEditor.SetSelStart(at);
  FEditor.ReplaceSelection(text);
}

void TRichEditStrings::Delete(int index) {
  const int start = index >= 0 ? FEditor.EMLineIndex(index) : -1;
  if (start < 0) return;
  int end = FEditor.EMLineIndex(index + 1);
  if (end < 0) end = start + FEditor.EMLineLength(start);
  FEditor.SetSelStart(start);
  FEditor.SetSelLength(end - start);
  FEditor.ReplaceSelection({});
}

void TRichEditStrings::Clear() { FEditor.Clear(); }
void TRichEditStrings::BeginUpdate() { FEditor.setUpdatesEnabled(false); }
void TRichEditStrings::EndUpdate() { FEditor.setUpdatesEnabled(true); }
QString TRichEditStrings::Text() const { return FEditor.Text(); }
void TRichEditStrings::SetText(const QString& text) { FEditor.SetText(text); }

QByteArray ReadDocument(const QString& path) {
  bool longer = false;
  return ReadDocument(path, -1, longer);
}

QByteArray ReadDocument(const QString& path, qint64 maxBytes, bool& longer) {
  try {
    return kw::files::ReadOrdinaryFile(path, maxBytes, &longer);
  } catch (const kw::files::EFileReadError& error) {
    throw EStreamError(QString::fromUtf8(error.what()));
  }
}

TLoadCut TRichEditStrings::LoadFromFile(const QString& path, const TLoadProgress& between) {
  return FEditor.StreamInFile(FEditor.PlainText() ? SF_TEXT : SF_RTF, path, between);
}

void TRichEditStrings::SaveToFile(const QString& path, unsigned newFileMode) const {
  try {
    kw::files::WriteFileAtomically(path, FEditor.EMStreamOut(FEditor.PlainText() ? SF_TEXT : SF_RTF), newFileMode);
  } catch (const kw::files::EFileWriteError& error) {
    throw EStreamError(QString::fromUtf8(error.what()));
  }
}

// ---------------------------------------------------------------- TRichEdit

TRichEdit::TRichEdit(QWidget* owner) : QTextEdit(owner) {
  setAcceptRichText(true);
  setTabChangesFocus(true);
  document()->setDocumentMargin(2);
  QTextOption option = document()->defaultTextOption();
  option.setTabStopDistance(kDefaultTabPixels);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document()->setDefaultTextOption(option);
  connect(this, &QTextEdit::textChanged, this, &TRichEdit::Change);
  // Before the layout sees the change.
  connect(document(), &QTextDocument::contentsChange, this, &TRichEdit::FitWrapMode);
  connect(document(), &QTextDocument::contentsChange, this, &TRichEdit::NoteEditForLines);
  connect(document(), &QTextDocument::contentsChange, this, &TRichEdit::NoteEditForShaping);
  connect(this, &QTextEdit::cursorPositionChanged, this, &TRichEdit::KeepCaretShaping);
  connect(document(), &QTextDocument::undoCommandAdded, this, &TRichEdit::NoteUndoStep);
  connect(document(), &QTextDocument::contentsChange, this, &TRichEdit::NoteEditForHistory);
  document()->setModified(false);  // setting up the document is no edit
}

namespace {

// Marks a paragraph that holds a word too long to wrap at word boundaries. The document frees the
// mark with its paragraph, so the count of marked paragraphs follows every way text goes.
class TLongWordMark : public QTextBlockUserData {
 public:
  explicit TLongWordMark(std::shared_ptr<int> count) : FCount(std::move(count)) { ++*FCount; }
  ~TLongWordMark() override { --*FCount; }

 private:
  std::shared_ptr<int> FCount;
};

}  // namespace

void TRichEdit::MarkLongWord(QTextBlock block, bool whole, int from, int to) {
  const bool marked = dynamic_cast<TLongWordMark*>(block.userData()) != nullptr;
  bool holds = false;
  if (whole || marked) {
    // A mark says only that a long word is somewhere in the paragraph: the paragraph is looked at whole.
    holds = HoldsLongWord(block.text());
  } else {
    // A word that the new characters made long reaches into them: the margins on both sides hold
    // more of it than the longest wrapped word, and a little context for the line break rules.
    constexpr int kMargin = int(kLongestWrappedWord) + 16;
    const int start = std::max(from - kMargin, block.position());
    const int end = std::min(to + kMargin, block.position() + block.length() - 1);
    holds = end > start && HoldsLongWord(block.text().mid(start - block.position(), end - start));
  }
  if (holds == marked) return;
  block.setUserData(holds ? new TLongWordMark(FLongWordParagraphs) : nullptr);
}

void TRichEdit::FitWrapMode(int position, int, int added) {
  // A mark freed by this change: a paragraph was removed or joined to the one before it.
  const bool markFreed = *FLongWordParagraphs < FLongWordParagraphsSeen;
  const auto seen = qScopeGuard([this] { FLongWordParagraphsSeen = *FLongWordParagraphs; });
  if (lineWrapMode() == QTextEdit::NoWrap) return;  // lines never wrap: a long word costs nothing more
  const QTextDocument& doc = *document();
  const QTextBlock first = doc.findBlock(position);
  // A text put in place of the whole one is looked at anew; otherwise only what came in. A paragraph
  // cut in two keeps its mark on its first part, and one joined to the paragraph before loses its
  // own, though the long word may lie anywhere in them: the paragraphs touched are looked at whole.
  const bool whole = (position == 0 && added >= doc.characterCount() - 1) || markFreed ||
                     dynamic_cast<TLongWordMark*>(first.userData()) != nullptr;
  for (QTextBlock block = first; block.isValid() && block.position() <= position + added; block = block.next())
    MarkLongWord(block, whole, position, position + added);
  const QTextOption::WrapMode mode = *FLongWordParagraphs > 0 ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (mode != wordWrapMode()) setWordWrapMode(mode);
}

TRichEdit::~TRichEdit() = default;

QString TRichEdit::Text() const {
  QString text;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (block != document()->begin()) text += QLatin1String("\r\n");
    text += block.text();
  }
  return text;
}

void TRichEdit::SetText(const QString& text) {
  document()->setPlainText(NormalizeBreaks(text));
  ApplyTabStops();
  ResetUndo();
}

void TRichEdit::ResetUndo() {
  document()->setUndoRedoEnabled(false);  // drops the undo stack
  document()->setUndoRedoEnabled(true);
  FHistorySteps.clear();
  FUndoCommands = 0;
  document()->setModified(false);
}

int TRichEdit::GetTextLen() const { return EditLength(*document()); }

namespace {

// Removes the whole text. The paragraph that remains must not keep the format of the text that
// went (a bullet, an alignment, bold typing): an emptied document starts as a new one.
void RemoveAll(QTextCursor& cursor) {
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  if (QTextList* list = cursor.currentList()) list->remove(cursor.block());
  cursor.setBlockFormat(QTextBlockFormat());
  cursor.setBlockCharFormat(QTextCharFormat());
  cursor.setCharFormat(QTextCharFormat());
}

}  // namespace

void TRichEdit::Clear() {
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  RemoveAll(cursor);
  cursor.endEditBlock();
  setTextCursor(cursor);
  setCurrentCharFormat(QTextCharFormat());
}

int TRichEdit::ToDocumentPosition(int editPosition) const { return EditToDocument(*document(), editPosition); }
int TRichEdit::ToEditPosition(int documentPosition) const { return DocumentToEdit(*document(), documentPosition); }

int TRichEdit::SelStart() const { return ToEditPosition(textCursor().selectionStart()); }

void TRichEdit::SetSelStart(int position) {
  QTextCursor cursor = textCursor();
  cursor.setPosition(ToDocumentPosition(position));
  setTextCursor(cursor);
}

int TRichEdit::SelLength() const {
  const QTextCursor cursor = textCursor();
  return ToEditPosition(cursor.selectionEnd()) - ToEditPosition(cursor.selectionStart());
}

void TRichEdit::SetSelLength(int length) {
  QTextCursor cursor = textCursor();
  const int start = ToEditPosition(cursor.selectionStart());
  cursor.setPosition(ToDocumentPosition(start));
  cursor.setPosition(ToDocumentPosition(start + std::max(length, 0)), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

QString TRichEdit::SelText() const { return WithCrLf(textCursor().selectedText()); }

void TRichEdit::SetSelText(const QString& text) { ReplaceSelection(text); }

void TRichEdit::SelectAll() { selectAll(); }

int TRichEdit::Room(bool replacingSelection) const {
  if (FMaxLength <= 0) return INT_MAX;
  const int kept = GetTextLen() - (replacingSelection ? SelLength() : GetTextLen());
  return std::max(FMaxLength - kept, 0);
}

bool TRichEdit::Takes(const QString& text, int replaced) const {
  return FMaxLength <= 0 || FitToRoom(text, replaced).size() == NormalizeBreaks(text).size();
}

QString TRichEdit::FitToRoom(const QString& text, int replaced) const {
  const QString plain = NormalizeBreaks(text);
  if (FMaxLength <= 0) return plain;
  int room = std::max(FMaxLength - (GetTextLen() - replaced), 0);
  // Each break takes two of the allowed characters.
  int cut = 0;
  for (; cut < plain.size() && room > 0; ++cut) room -= plain[cut] == u'\n' ? 2 : 1;
  if (room < 0) --cut;
  if (cut == plain.size()) return plain;
  // After a whole letter, its combining marks and both halves of a pair included.
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, plain);
  letters.setPosition(cut);
  if (!letters.isAtBoundary()) cut = int(std::max<qsizetype>(letters.toPreviousBoundary(), 0));
  return plain.left(cut);
}

namespace {

// Control characters are shown without the fallback fonts (see InsertPlainText); text put in beside
// them does not take that look, or a letter the text's font lacks would show as a box.
bool HasControlLook(const QTextCharFormat& look) { return look.fontStyleStrategy() & QFont::NoFontMerging; }

QTextCharFormat WithoutControlLook(QTextCharFormat look) {
  look.clearProperty(QTextFormat::FontStyleStrategy);
  return look;
}

}  // namespace

void TRichEdit::ReplaceSelection(const QString& text) {
  QTextCursor cursor = textCursor();
  const QString plain = FitToRoom(text, SelLength());
  if (HasControlLook(cursor.charFormat())) cursor.insertText(plain, WithoutControlLook(cursor.charFormat()));
  else cursor.insertText(plain);
  setTextCursor(cursor);
}

void TRichEdit::ReplaceRange(QTextCursor& cursor, int start, int length, const QString& text) {
  cursor.setPosition(ToDocumentPosition(start));
  cursor.setPosition(ToDocumentPosition(start + std::max(length, 0)), QTextCursor::KeepAnchor);
  cursor.insertText(FitToRoom(text, length));
}

void TRichEdit::SetFont(const QFont& font) {
  setFont(font);
  document()->setDefaultFont(font);
}

void TRichEdit::SetColor(const QColor& color) {
  QPalette colors = palette();
  colors.setColor(QPalette::Base, color);
  setPalette(colors);
}

bool TRichEdit::Modified() const { return document()->isModified(); }
void TRichEdit::SetModified(bool modified) { document()->setModified(modified); }

void TRichEdit::SetWordWrap(bool wordWrap) {
  FWordWrap = wordWrap;
  if (wordWrap && FKeptWidth > 0) return;  // wrapping already, at the width kept
  DropKeptWidth();
  const bool wrapping = lineWrapMode() != QTextEdit::NoWrap;
  setLineWrapMode(wordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  // The long words were not looked for while lines did not wrap.
  if (wordWrap && !wrapping) FitWrapMode(0, 0, document()->characterCount() - 1);
}

void TRichEdit::SetScrollBars(TScrollStyle scrollBars) {
  const bool horizontal = scrollBars == ssHorizontal || scrollBars == ssBoth;
  const bool vertical = scrollBars == ssVertical || scrollBars == ssBoth;
  const Qt::ScrollBarPolicy sideways = horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  // Lines kept wider than the window need the bar until they follow it again.
  if (FKeptWidth > 0) FKeptBarPolicy = sideways;
  else setHorizontalScrollBarPolicy(sideways);
  setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

int TRichEdit::FindText(const QString& text, int start, int length, TSearchTypes options) const {
  if (text.isEmpty()) return -1;
  const QString all = Text();
  const int from = std::clamp(start, 0, int(all.size()));
  const int to = length < 0 ? int(all.size()) : int(std::min<qint64>(all.size(), qint64(from) + length));
  const Qt::CaseSensitivity sensitivity = options.testFlag(stMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
  for (int at = int(all.indexOf(text, from, sensitivity)); at >= 0 && at + text.size() <= to;
       at = int(all.indexOf(text, at + 1, sensitivity))) {
    const int end = at + int(text.size());
    const bool whole = (at == 0 || !IsWordChar(all[at - 1])) && (end >= all.size() || !IsWordChar(all[end]));
    if (!options.testFlag(stWholeWord) || whole) return at;
  }
  return -1;
}

void TRichEdit::CutToClipboard() { cut(); }
void TRichEdit::CopyToClipboard() { copy(); }
void TRichEdit::PasteFromClipboard() { paste(); }
bool TRichEdit::CanUndo() const { return document()->isUndoAvailable(); }
void TRichEdit::EMUndo() { StepInHistory(false); }
void TRichEdit::EMRedo() { StepInHistory(true); }

// ---- printing


void TRichEdit::Print(const QString& title, int fromPage, int toPage, const TPrintProgress& between) {
  kw::print::TPrinter& printer = *kw::print::Printer();
  // A device that cannot make copies (a PDF file) gets the pages once per copy.
  const int copies = printer.MakesCopies() ? 1 : std::max(printer.Copies(), 1);
  const int lastPage = toPage > 0 ? toPage : INT_MAX;
  kw::print::TPrintJob job(printer, title);
  const kw::print::TDeviceCaps caps = printer.Caps();
  TFormatRange range;
  range.hdcTarget = &printer.Handle();
  if (FPageRect.IsEmpty()) {
    range.rc.right = int(qint64(caps.horzRes) * 1440 / caps.logPixelsX);
    range.rc.bottom = int(qint64(caps.vertRes) * 1440 / caps.logPixelsY);
  } else {
    range.rc = TRect{int(qint64(FPageRect.left) * 1440 / caps.logPixelsX), int(qint64(FPageRect.top) * 1440 / caps.logPixelsY),
                     int(qint64(FPageRect.right) * 1440 / caps.logPixelsX), int(qint64(FPageRect.bottom) * 1440 / caps.logPixelsY)};
  }
  range.rcPage = range.rc;
  const TRect page = range.rc;
  const int length = GetTextLen();
  range.chrg.cpMax = -1;
  TFormatRangeScope scope(*this);
  bool pagePrinted = false;
  int laidOut = 0;
  for (int copy = 0; copy < copies; ++copy) {
    int last = 0;
    for (int number = 1; number <= lastPage; ++number) {
      const bool shown = number >= fromPage;
      if (shown && pagePrinted) printer.NewPage();
      range.hdc = shown ? printer.Canvas() : nullptr;
      range.rc = page;
      range.chrg.cpMin = last;
      const int next = EMFormatRange(shown, &range);
      if (next != -1 && next <= last && last < length) {
        throw kw::print::EPrinter(QStringLiteral("Nothing fits on page %1: the margins leave no room for the text").arg(number));
      }
      pagePrinted = pagePrinted || shown;
      last = next;
      // The pages before a range take as long to lay out as printed ones. A throw from it takes
      // the job along: TPrintJob abandons one that was not ended.
      if (between) between(number, ++laidOut);
      if (last >= length || last == -1) break;
    }
  }
  printer.EndDoc();
}

int TRichEdit::EMFormatRange(bool render, TFormatRange* range) {
  if (!range) return 0;
  const int start = ToDocumentPosition(range->chrg.cpMin);
  const int stop = range->chrg.cpMax < 0 ? document()->characterCount() - 1 : ToDocumentPosition(range->chrg.cpMax);
  return ToEditPosition(FormatPage(*document(), start, std::max(start, stop), range->rc, render ? range->hdc : nullptr));
}

// ---- streams

TLoadCut TRichEdit::EMStreamIn(int format, const TEditStreamCallback& read) {
  QByteArray data;
  for (;;) {
    const qsizetype size = data.size();
    data.resize(size + kStreamChunk);
    const qint64 count = read(data.data() + size, kStreamChunk);
    if (count < 0) throw EStreamError(QStringLiteral("Stream read error"));
    data.resize(size + std::min(count, kStreamChunk));
    if (count == 0) break;
    if (data.size() > kMaxStreamBytes) throw EStreamError(QStringLiteral("Stream larger than %1 bytes").arg(kMaxStreamBytes));
  }
  return EMStreamIn(format, data);
}

TLoadCut TRichEdit::StreamInFile(int format, const QString& path, const TLoadProgress& between) {
  qint64 limit = -1;
  if (FMaxLength > 0) {
    // Plain text spends at most four bytes on a character; rich text spends more on its words, and
    // its fonts and colours come first however little room is left: it is read as far as a whole
    // document's worth, the reader stopping once the room is full.
    limit = (format & SF_RTF) ? qint64(FMaxLength) * kRtfBytesPerCharacter + 16
                              : qint64(Room(format & SFF_SELECTION)) * 4 + 16;
  }
  bool longer = false;
  QByteArray data = ReadDocument(path, limit, longer);
  // A letter cut at the end of what was read would make UTF-8 text look like ANSI.
  if (longer) kw::text::ChopPartialUtf8(data);
  const TLoadCut cut = StreamInPieces(format, data, between);
  return cut == lcWhole && longer ? lcSize : cut;
}

namespace {

// Control characters have a glyph in no font: the layout would look for one through every fallback
// font, ten times the cost of a letter. They are shown as the text's own font shows them.
bool IsControl(QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; }

// Each look of its own costs a piece of the document and of the layout, more than the search for a
// few control characters' glyphs: only runs this long take the control characters' look, so text
// with a control character between its letters (a binary file) costs no more than before.
constexpr qsizetype kMinControlRun = 16;

void InsertPlainText(QTextCursor& cursor, const QString& text) {
  // As insertText would take it: the look where the text goes, never that of an object there.
  QTextCharFormat look = WithoutControlLook(cursor.charFormat());
  look.clearProperty(QTextFormat::ObjectType);
  QTextCharFormat controls = look;
  controls.setFontStyleStrategy(QFont::NoFontMerging);
  qsizetype plain = 0;  // the start of the text not put in yet
  for (qsizetype from = 0; from < text.size();) {
    if (!IsControl(text[from])) {
      ++from;
      continue;
    }
    qsizetype to = from + 1;
    while (to < text.size() && IsControl(text[to])) ++to;
    if (to - from >= kMinControlRun) {
      if (from > plain) cursor.insertText(text.mid(plain, from - plain), look);
      cursor.insertText(text.mid(from, to - from), controls);
      plain = to;
    }
    from = to;
  }
  if (plain < text.size()) cursor.insertText(text.mid(plain), look);
}

// The same for text of many lines: in a list, each break goes in on its own, or every paragraph
// of the text would join the list and mark the whole of it changed.
void InsertPlainLines(QTextCursor& cursor, const QString& text) {
  if (!cursor.currentList()) {
    InsertPlainText(cursor, text);
    return;
  }
  qsizetype from = 0;
  for (qsizetype at = text.indexOf(u'\n'); at >= 0; from = at + 1, at = text.indexOf(u'\n', from)) {
    InsertPlainText(cursor, text.mid(from, at - from));
    InsertBreak(cursor);
  }
  InsertPlainText(cursor, text.mid(from));
}

// Gives the letters between `from` and `to` that came in with a control character's look the look
// of the text, in the edit step that put them there: typing over a selection or an input method's
// text takes the look of the character before it, which may be a control character's. Looks at
// those characters only, whatever the length of their paragraph.
void DropControlLook(QTextDocument& document, int from, int to) {
  QTextCursor cursor(&document);
  bool joined = false;
  for (int i = from; i < to; ++i) {
    const QChar c = document.characterAt(i);
    if (IsControl(c) || c == QChar::ParagraphSeparator) continue;
    cursor.setPosition(i);
    cursor.setPosition(i + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat look = cursor.charFormat();  // the character's own
    if (!HasControlLook(look)) continue;
    if (!joined) JoinPreviousEdit(cursor);
    joined = true;
    cursor.setCharFormat(WithoutControlLook(look));
  }
  if (joined) cursor.endEditBlock();
}

}  // namespace

namespace {

// Where the text that came in from `from` to `end` may be cut at `to`: after a whole letter, its
// combining marks and both halves of a pair of UTF-16 units included.
int WholeLetterEnd(const QTextDocument& document, int from, int to, int end) {
  const QTextBlock block = document.findBlock(to);
  if (to <= from || to == block.position()) return to;
  // Only the block's part that came in: its letters start at `from` at the latest.
  const int first = std::max(from, block.position());
  const int last = std::min(end, block.position() + block.length() - 1);
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, block.text().mid(first - block.position(), last - first));
  letters.setPosition(to - first);
  if (letters.isAtBoundary()) return to;
  return first + int(std::max<qsizetype>(letters.toPreviousBoundary(), 0));
}

// The end of what may come in of the text from `from` to `to`: no more than `room` edit characters,
// cut after a whole letter.
int EndWithin(const QTextDocument& document, int from, int to, int room, bool& cut) {
  const int fromEdit = DocumentToEdit(document, from);
  if (DocumentToEdit(document, to) - fromEdit > room) {
    to = WholeLetterEnd(document, from, EditToDocument(document, fromEdit + room), to);
    cut = true;
  }
  if (to > from && document.characterAt(to - 1).isHighSurrogate()) --to;
  return to;
}

}  // namespace

TLoadCut TRichEdit::EMStreamIn(int format, QByteArrayView data) { return StreamInPieces(format, data); }

namespace {

// A long load goes into the document a piece at a time. Each piece is an edit of its own, which the
// layout and the change signals see once, and the events run between the pieces; the pieces join
// into one edit, so one undo takes the whole load back.
class TLoadPieces {
 public:
  TLoadPieces(QTextCursor& cursor, const TLoadProgress& between, qint64 total)
      : FCursor(cursor), FBetween(between), FTotal(total), FStepsBefore(cursor.document()->availableUndoSteps()) {
    FCursor.beginEditBlock();
    FOpened.start();
  }
  ~TLoadPieces() { Close(); }
  TLoadPieces(const TLoadPieces&) = delete;
  TLoadPieces& operator=(const TLoadPieces&) = delete;

  // At a point where the document is whole, after some text came in: `done` bytes read, the last
  // paragraph ended or, with `inParagraph`, still open.
  void Mark(qint64 done, bool inParagraph) {
    // All read: End makes the last check.
    if (!FBetween || done >= FTotal || !Ripe(done, inParagraph)) return;
    QElapsedTimer clock;
    clock.start();
    Finish();
    FCloseCost = clock.nsecsElapsed();
    FLastBytes = done - FPieceFrom;
    FPieceFrom = done;
    if (!FBetween(done, FTotal)) throw kw::EAbort();
    JoinPreviousEdit(FCursor);
    FOpen = true;
    FOpened.start();
  }
  void Close() {
    if (FOpen) FCursor.endEditBlock();
    FOpen = false;
  }
  // Closes the piece and lays out what it brought now, inside the piece's time. Qt would leave
  // the layout of a long change for later, in steps of up to 200,000 characters from its own
  // timer: of empty lines, a step that holds the window for seconds.
  void Finish() {
    Close();
    if (FBetween) Measure();
  }
  // The paragraphs the load started from: those it adds count against the layout's height. A
  // document already at the bound takes none; another paragraph per step of each load would add up.
  void Begin() {
    Measure();
    // Text going on in the paragraph the load starts in adds to a line laid out already.
    FChargedParagraph = FCursor.blockNumber();
    FParagraphBudget = std::min(FParagraphBudget, kFirstUnmeasured);
  }
  // How many more paragraphs may come in before the layout's height must be measured again.
  qsizetype ParagraphsLeft() const {
    return std::max<qsizetype>(0, FParagraphBudget - (FCursor.document()->blockCount() - FBlocksMeasured));
  }
  // Lays out what came in so far, in an edit of its own, and sizes what may follow by it: false
  // when nothing more may come.
  bool Remeasure() {
    MeasureNow();
    FFull = ParagraphsLeft() == 0;
    return !FFull;
  }
  // How many of the first characters of `text` may come in at the cursor now, in `look` in a
  // paragraph of `paragraph`'s margins, and surely leave the layout below kMostLayoutHeight
  // whatever their shape: a mean height of the paragraphs so far would let a few of large type
  // wrapping into many lines pass where the layout stops. Measures first when not all might fit,
  // so that what is left is asked for again; none: the load is full. Text `in` the document
  // already, about to take another look, is charged again as it is: a measure would count it at
  // the look it has; fewer than all of it: the load is full.
  qsizetype Fit(QStringView text, const QTextBlockFormat& paragraph, const QTextCharFormat& look, bool in = false) {
    if (FFull) return 0;
    const TTextHeight height = TextHeight(*FCursor.document(), paragraph, look);
    const auto within = [&] {
      // A line is as tall as its tallest letter: a small letter, or a tab, on a line of a large one
      // makes a line that tall.
      const bool goesOn = FCursor.blockNumber() == FChargedParagraph;
      qreal tallest = std::max(goesOn ? FParagraphTallest : 0, height.line);
      // The line the text starts, unless it goes on in a paragraph counted already.
      qreal used = goesOn ? 0 : tallest;
      qsizetype fits = 0;
      for (; fits < text.size(); ++fits) {
        const bool breaks = TTextHeight::Breaks(text[fits]);
        const qreal more = breaks ? tallest : height.share * tallest;
        if (used + more > Room()) break;
        used += more;
        // A new paragraph starts its own tallest line.
        if (text[fits] == u'\n' || text[fits] == QChar::ParagraphSeparator) tallest = height.line;
      }
      return std::tuple{fits, used, tallest};
    };
    auto [fits, used, tallest] = within();
    if (fits < text.size() && FCharged > 0 && !in) {
      MeasureNow();
      std::tie(fits, used, tallest) = within();
    }
    if (fits < text.size()) {
      // Cut after a whole letter, its marks and both halves of a pair included.
      QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text.first(fits + 1));
      letters.setPosition(fits);
      if (!letters.isAtBoundary()) fits = std::max<qsizetype>(letters.toPreviousBoundary(), 0);
    }
    if (fits == 0 || (in && fits < text.size())) {
      FFull = true;
      if (fits == 0) return 0;
    }
    FCharged += used;
    FChargedParagraph = FCursor.blockNumber() + int(text.first(fits).count(u'\n') + text.first(fits).count(QChar::ParagraphSeparator));
    FParagraphTallest = tallest;
    return fits;
  }
  // The load was ended by the layout's height.
  bool Full() const { return FFull; }
  // Once the whole text is in and laid out, while the load can still be taken back: a stop asked
  // for during the last piece counts too.
  void End() {
    Finish();
    if (FBetween && !FBetween(FTotal, FTotal)) throw kw::EAbort();
  }
  // The text, Modified and the undo steps as they were before the load.
  void Undo() {
    Close();
    QTextDocument& doc = *FCursor.document();
    // A load stopped before it changed anything must not take back the user's last edit.
    if (doc.availableUndoSteps() <= FStepsBefore) return;
    doc.undo();
    doc.clearUndoRedoStacks(QTextDocument::RedoStack);
  }

 private:
  // Closing a piece lays out what it brought: whole paragraphs cost in proportion to the piece,
  // so a piece is sized to end, layout included, after about kPieceNs. A paragraph that goes on
  // into the next piece is laid out whole again then, a cost that grows with the paragraph: such
  // a piece lasts at least as long as the last close took, so that cost stays a fixed share of the
  // load and the whole load linear. However fast the machine, a piece holds at most a megabyte.
  // A load ends before the layout's height passes kMostLayoutHeight. A measure gives the height of the paragraphs that came in since the
  // last one; until the next, as many may come as fit below the bound at that height, and never
  // so many that paragraphs of another look could pass the margin.
  static constexpr qsizetype kMostUnmeasured = 20'000;
  static constexpr qsizetype kFirstUnmeasured = 4'096;

  void MeasureNow() {
    const bool open = FOpen;
    Close();
    Measure();
    if (open) {
      JoinPreviousEdit(FCursor);
      FOpen = true;
    }
  }
  // The height below the bound not yet promised to text that came in since the last measure.
  qreal Room() const { return kMostLayoutHeight - FBottom - FCharged; }

  void Measure() {
    const QTextDocument& doc = *FCursor.document();
    const qreal bottom = LayoutBottom(doc);
    const int blocks = doc.blockCount();
    if (blocks > FBlocksMeasured) {
      // The first measure has nothing before it: the document's own mean stands for the text.
      FParagraphHeight = FMeasured ? (bottom - FBottom) / (blocks - FBlocksMeasured) : bottom / blocks;
    }
    FMeasured = true;
    FBottom = bottom;
    FCharged = 0;
    FBlocksMeasured = blocks;
    const qreal fit = FParagraphHeight > 0 ? (kMostLayoutHeight - bottom) / FParagraphHeight : qreal(kFirstUnmeasured);
    FParagraphBudget = qsizetype(std::clamp<qreal>(fit, 0, kMostUnmeasured));
  }

  bool Ripe(qint64 done, bool inParagraph) const {
    constexpr qint64 kPieceNs = 50'000'000;
    constexpr qint64 kMostPieceBytes = qint64(1) << 20;
    if (done - FPieceFrom >= kMostPieceBytes) return true;
    // Until a piece was closed there is no cost to go by: the first one is a single step.
    if (FLastBytes == 0) return true;
    const qint64 elapsed = FOpened.nsecsElapsed();
    if (inParagraph) return elapsed >= std::max(kPieceNs, FCloseCost);
    const qint64 closing = FLastBytes > 0 ? FCloseCost * (done - FPieceFrom) / FLastBytes : 0;
    return elapsed + closing >= kPieceNs;
  }

  QTextCursor& FCursor;
  const TLoadProgress& FBetween;
  const qint64 FTotal;
  const int FStepsBefore;
  bool FOpen = true;
  QElapsedTimer FOpened;
  qint64 FCloseCost = 0;
  qint64 FPieceFrom = 0;  // bytes read before this piece
  qint64 FLastBytes = 0;  // bytes of the last piece
  bool FMeasured = false;
  qreal FBottom = 0;             // of the layout at the last measure
  qreal FParagraphHeight = 0;    // of a paragraph that came in before the last measure
  int FBlocksMeasured = 0;
  qsizetype FParagraphBudget = kFirstUnmeasured;
  qreal FCharged = 0;          // the most height of what came in since the last measure
  int FChargedParagraph = -1;  // the paragraph the last text went into
  qreal FParagraphTallest = 0;  // the tallest line of that paragraph's text
  bool FFull = false;
};

// Puts `text` in as many paragraphs at a time as the layout's height allows: false when the
// bound is reached before the whole of it is in.
bool InsertWithinHeight(QTextCursor& cursor, QStringView text, TLoadPieces& pieces) {
  for (;;) {
    // The text up to the break that would pass the allowed paragraphs.
    qsizetype end = -1;
    qsizetype breaks = pieces.ParagraphsLeft() + 1;
    while (breaks-- > 0 && (end = text.indexOf(u'\n', end + 1)) >= 0) continue;
    if (end < 0) end = text.size();
    if (end > 0) {
      QTextBlockFormat paragraph = cursor.blockFormat();
      if (const QTextList* list = cursor.currentList()) paragraph.setIndent(paragraph.indent() + list->format().indent());
      const QTextCharFormat look = cursor.charFormat();
      for (qsizetype put = 0; put < end;) {
        const qsizetype fits = pieces.Fit(text.sliced(put, end - put), paragraph, look);
        if (fits == 0) return false;
        InsertPlainLines(cursor, text.sliced(put, fits).toString());
        put += fits;
      }
    }
    text = text.sliced(end);
    if (text.isEmpty()) return true;
    if (!pieces.Remeasure()) return false;
  }
}

// Plain text is decoded and put in this many bytes at a time.
constexpr qsizetype kLoadStep = 4 * 1024;

// Where the step of `data` from `from` ends: after its last line break, so that the next piece
// does not lay a paragraph out again; in a longer line at a whole character that parts no CR LF.
qsizetype StepEnd(QByteArrayView data, qsizetype from, bool utf8) {
  qsizetype to = from + kLoadStep;
  if (to >= data.size()) return data.size();
  const qsizetype lineEnd = data.sliced(from, to - from).lastIndexOf('\n');
  if (lineEnd >= 0) return from + lineEnd + 1;
  while (to > from + 1 && ((utf8 && (uint8_t(data[to]) & 0xC0) == 0x80) || data[to - 1] == '\r')) --to;
  return to;
}

// The same for text already decoded (a paste).
qsizetype StepEnd(QStringView text, qsizetype from) {
  qsizetype to = from + kLoadStep;
  if (to >= text.size()) return text.size();
  const qsizetype lineEnd = text.sliced(from, to - from).lastIndexOf(u'\n');
  if (lineEnd >= 0) return from + lineEnd + 1;
  while (to > from + 1 && (text[to].isLowSurrogate() || text[to - 1] == u'\r')) --to;
  return to;
}

// Puts plain text in at the cursor a step at a time, cut to `room` characters: true when it was.
// `step(from)` gives where the step from `from` ends and its text; `size` is where the source ends.
template <typename Step>
bool InsertPlainSteps(QTextCursor& cursor, qsizetype from, qsizetype size, int room, TLoadPieces& pieces, Step step) {
  qsizetype left = room;
  bool cut = false;
  while (from < size && !cut) {
    auto [to, text] = step(from);
    text = NormalizeBreaks(text);
    // Every unit takes at least one of the allowed characters: more is never laid out. One unit
    // more shows whether the last that fits ends a letter; the end is cut after a whole one.
    if (text.size() > left) {
      text.truncate(left + 1);
      cut = true;
    }
    left -= text.size();
    if (!InsertWithinHeight(cursor, text, pieces)) return true;
    from = to;
    if (!cut && !text.isEmpty() && from < size) pieces.Mark(from, !text.endsWith(u'\n'));
  }
  return cut;
}

// Reads plain text in at the cursor with no copy of the whole text.
bool ReadPlainText(QTextCursor& cursor, QByteArrayView data, int room, TLoadPieces& pieces,
                   kw::text::TextEncoding& encoding) {
  encoding = kw::text::FindTextEncoding(data);
  const bool utf8 = encoding != kw::text::TextEncoding::Ansi;
  const qsizetype from = encoding == kw::text::TextEncoding::Utf8WithMark ? 3 : 0;
  return InsertPlainSteps(cursor, from, data.size(), room, pieces, [&](qsizetype at) {
    const qsizetype to = StepEnd(data, at, utf8);
    return std::pair{to, kw::text::DecodeTextPiece(data.sliced(at, to - at), encoding)};
  });
}

bool ReadPlainText(QTextCursor& cursor, QStringView text, int room, TLoadPieces& pieces) {
  return InsertPlainSteps(cursor, 0, text.size(), room, pieces, [&](qsizetype at) {
    const qsizetype to = StepEnd(text, at);
    return std::pair{to, text.sliced(at, to - at).toString()};
  });
}

// An empty line costs the layout about as much as this many bytes of letters.
constexpr qint64 kLineEndBytes = 32;

// The progress of plain text counts each line end as kLineEndBytes more: a few hundred kilobytes
// of empty lines take as long as megabytes of letters, and show their window as those do.
template <typename Text>
TLoadProgress CountingLineEnds(const TLoadProgress& between, const Text& text) {
  const qint64 size = text.size();
  if (!between || size == 0) return between;
  const qint64 lineEnds = std::max(std::count(text.begin(), text.end(), u'\n'), std::count(text.begin(), text.end(), u'\r'));
  const qint64 weight = size + kLineEndBytes * lineEnds;
  return [between, size, weight](qint64 done, qint64) { return between(done * weight / size, weight); };
}

}  // namespace

template <typename Read>
TLoadCut TRichEdit::StreamInPieces(bool selection, qint64 total, const TLoadProgress& between, Read read) {
  // Read straight into the document: a copy of a long text would cost as much memory again.
  const int room = Room(selection);
  QTextDocument& doc = *document();
  QTextCursor cursor = selection ? textCursor() : QTextCursor(&doc);
  // Numbers, not a cursor: the document moves its cursors with the text that goes.
  const int anchor = textCursor().anchor();
  const int position = textCursor().position();
  bool cut = false;
  TRedoKept redo(*this);
  TLoadPieces pieces(cursor, between, total);
  const auto restore = [&] {
    pieces.Undo();
    redo.Restore();
    QTextCursor before(&doc);
    before.setPosition(anchor);
    before.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(before);
  };
  struct TNothingFits {};
  try {
    // What is read whole starts as in a new document.
    if (selection) cursor.removeSelectedText();
    else RemoveAll(cursor);
    const int start = cursor.position();
    pieces.Begin();
    cut = read(cursor, room, pieces);
    const int end = EndWithin(doc, start, cursor.position(), room, cut);
    // Not one letter fits: no edit, as a typed key makes none, and the selection stays.
    if (selection && cut && end == start) throw TNothingFits();
    if (end < cursor.position()) {
      cursor.setPosition(end, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    }
    // Within the load's edit, so that taking the load back takes them back too.
    ApplyTabStops();
    pieces.End();
  } catch (const TNothingFits&) {
    restore();
    return pieces.Full() ? lcHeight : lcSize;
  } catch (...) {
    restore();
    throw;
  }
  if (!selection) {
    cursor.setPosition(0);
    ResetUndo();
  }
  setTextCursor(cursor);
  return !cut ? lcWhole : pieces.Full() ? lcHeight : lcSize;
}

TLoadCut TRichEdit::StreamInPieces(int format, QByteArrayView data, const TLoadProgress& between) {
  const bool selection = format & SFF_SELECTION;
  const bool rtf = (format & SF_RTF) && IsRtf(data);
  kw::text::TextEncoding encoding = textEncoding_;
  const TLoadProgress counted = rtf ? between : CountingLineEnds(between, data);
  const TLoadCut cut = StreamInPieces(selection, data.size(), counted, [&](QTextCursor& cursor, int room, TLoadPieces& pieces) {
    // Each of the allowed characters is at least one of the document's: more is never read.
    if (rtf) {
      struct TFull {};
      try {
        ReadRtf(data, cursor, room, [&](qsizetype done, bool inParagraph) {
          pieces.Mark(done, inParagraph);
          if (pieces.ParagraphsLeft() > 0) return;
          // The document is whole here: it ends as a text over the size limit does.
          if (!pieces.Remeasure()) throw TFull();
        }, [&](QStringView text, const QTextBlockFormat& paragraph, const QTextCharFormat& look, bool in) {
          return pieces.Fit(text, paragraph, look, in);
        });
      } catch (const TFull&) {
        return true;
      }
      return pieces.Full();
    }
    return ReadPlainText(cursor, data, room, pieces, encoding);
  });
  if (!selection) textEncoding_ = encoding;
  return cut;
}

TLoadCut TRichEdit::InsertTextInPieces(QStringView text, const TLoadProgress& between) {
  const TLoadProgress counted = CountingLineEnds(between, text);
  return StreamInPieces(true, text.size(), counted, [&](QTextCursor& cursor, int room, TLoadPieces& pieces) {
    return ReadPlainText(cursor, text, room, pieces);
  });
}

QByteArray TRichEdit::EMStreamOut(int format) const {
  const QTextCursor cursor = textCursor();
  const bool selection = format & SFF_SELECTION;
  if (format & SF_RTF) {
    return selection ? WriteRtf(*document(), cursor.selectionStart(), cursor.selectionEnd()) : WriteRtf(*document());
  }
  if (selection) return kw::text::UnicodeToAnsiOrUtf8(SelText());
  return kw::text::UnicodeToAnsiOrUtf8(Text(), textEncoding_);
}

// ---- lines

void TRichEdit::NoteEditForLines(int position, int removed, int added) {
  FFitsDownTo = 0;
  if (FLinesCountedTo > position) FLinesCountedTo = FLinesCountedTo >= position + removed ? FLinesCountedTo + added - removed : position;
  if (FLinesDirtyFrom < 0) {
    FLinesDirtyFrom = position;
    FLinesDirtyTo = position + added;
    return;
  }
  if (FLinesDirtyTo >= position + removed) FLinesDirtyTo += added - removed;
  else if (FLinesDirtyTo > position) FLinesDirtyTo = position;
  FLinesDirtyFrom = std::min(FLinesDirtyFrom, position);
  FLinesDirtyTo = std::max(FLinesDirtyTo, position + added);
}

namespace {

// A paragraph the layout has not placed (an editor never shown) is one line.
void CountLines(QTextBlock block) {
  const QTextLayout* layout = block.layout();
  block.setLineCount(std::max(layout ? layout->lineCount() : 0, 1));
}

}  // namespace

void TRichEdit::CountLinesUpTo(const QTextBlock& target) const {
  QTextDocument& doc = *document();
  const TLineLayoutKey key{doc.pageSize().width(), doc.defaultFont(), doc.defaultTextOption().wrapMode(),
                           doc.defaultTextOption().tabStopDistance()};
  if (!(key == FLineKey)) {
    FLineKey = key;
    FLinesCountedTo = 0;
    FLinesDirtyFrom = FLinesDirtyTo = -1;
  }
  QAbstractTextDocumentLayout& layout = *doc.documentLayout();
  if (FLinesDirtyFrom >= 0) {
    const QTextBlock last = doc.findBlock(std::min(FLinesDirtyTo, FLinesCountedTo));
    for (QTextBlock block = doc.findBlock(FLinesDirtyFrom); block.isValid() && block.position() < FLinesCountedTo;
         block = block.next()) {
      layout.blockBoundingRect(block);
      CountLines(block);
      if (block == last) break;
    }
    FLinesDirtyFrom = FLinesDirtyTo = -1;
  }
  if (target.position() < FLinesCountedTo) return;
  layout.blockBoundingRect(target);  // lays the text out up to there
  for (QTextBlock block = doc.findBlock(FLinesCountedTo); block.isValid(); block = block.next()) {
    CountLines(block);
    if (block == target) break;
  }
  FLinesCountedTo = target.position() + target.length();
}

void TRichEdit::CountAllLines() const { CountLinesUpTo(document()->lastBlock()); }

int TRichEdit::DisplayLineCount() const {
  CountAllLines();
  return document()->lineCount();
}

QTextBlock TRichEdit::BlockOfLine(int line) const {
  const QTextDocument& doc = *document();
  CountLinesUpTo(doc.begin());
  // Counts on, twice as many paragraphs each time, until the line is among those counted.
  for (;;) {
    const QTextBlock uncounted = doc.findBlock(FLinesCountedTo);
    if (!uncounted.isValid() || FLinesCountedTo >= doc.characterCount() || line < uncounted.firstLineNumber())
      return doc.findBlockByLineNumber(line);
    CountLinesUpTo(doc.findBlockByNumber(std::min(2 * uncounted.blockNumber() + 16, doc.blockCount() - 1)));
  }
}

TRichEdit::TDisplayLine TRichEdit::DisplayLine(int line) const {
  const QTextBlock block = BlockOfLine(line);
  const int editStart = block.position() + block.blockNumber();
  const QTextLayout* layout = block.layout();
  if (!layout || layout->lineCount() == 0) return {editStart, block.position(), block.length() - 1};
  const QTextLine at = layout->lineAt(std::clamp(line - block.firstLineNumber(), 0, layout->lineCount() - 1));
  const int length = std::min(at.textLength(), block.length() - 1 - at.textStart());
  return {editStart + at.textStart(), block.position() + at.textStart(), std::max(length, 0)};
}

int TRichEdit::LineOf(int editPosition) const {
  const int position = ToDocumentPosition(editPosition);
  const QTextBlock block = document()->findBlock(position);
  CountLinesUpTo(block);
  const QTextLayout* layout = block.layout();
  const int lines = layout ? layout->lineCount() : 0;
  // The last line of the paragraph that starts at or before the position.
  int low = 0;
  int high = lines - 1;
  while (low < high) {
    const int middle = (low + high + 1) / 2;
    if (block.position() + layout->lineAt(middle).textStart() <= position) low = middle;
    else high = middle - 1;
  }
  return block.firstLineNumber() + std::max(low, 0);
}

int TRichEdit::EMGetLineCount() const { return DisplayLineCount(); }

int TRichEdit::EMLineFromChar(int position) const { return LineOf(position < 0 ? SelStart() : position); }

int TRichEdit::EMLineIndex(int line) const {
  if (line < 0) line = LineOf(SelStart());
  return BlockOfLine(line).isValid() ? DisplayLine(line).start : -1;
}

int TRichEdit::EMLineLength(int position) const { return DisplayLine(LineOf(position < 0 ? SelStart() : position)).length; }

void TRichEdit::EMSetRect(const TRect& rect) {
  if (!FWordWrap) return;
  DropKeptWidth();
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  setLineWrapColumnOrWidth(std::max(rect.right - rect.left, 1) + 2 * int(document()->documentMargin()));
}

void TRichEdit::EMSetTabStops(const QList<int>& dialogUnits) {
  const qreal unit = QFontMetricsF(Font()).averageCharWidth() / 4;
  FTabStops.clear();
  if (dialogUnits.size() <= 1) {
    const int every = dialogUnits.isEmpty() ? kDefaultTabDialogUnits : std::max(dialogUnits.first(), 1);
    QTextOption option = document()->defaultTextOption();
    option.setTabStopDistance(every * unit);
    document()->setDefaultTextOption(option);
  } else {
    for (const int stop : dialogUnits) FTabStops.append(std::max(stop, 0) * unit);
  }
  ApplyTabStops();
}

void TRichEdit::ApplyTabStops() {
  // The layout takes tab lists from the paragraphs only; new paragraphs inherit them from the one
  // they are split from. Paragraphs with stops of their own keep them.
  QList<QTextOption::Tab> tabs;
  for (const qreal stop : FTabStops) tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
  if (tabs == FAppliedTabs && tabs.isEmpty()) return;
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QList<QTextOption::Tab> own = block.blockFormat().tabPositions();
    if (!own.isEmpty() && own != FAppliedTabs) continue;
    QTextCursor at(block);
    QTextBlockFormat format = block.blockFormat();
    format.setTabPositions(tabs);
    at.setBlockFormat(format);
  }
  cursor.endEditBlock();
  FAppliedTabs = tabs;
}

// ---- input

namespace {

// A shorter paragraph is shaped again faster than a look at its neighbours.
constexpr int kShapeOncePast = 1000;

// A layout that does not keep its shaped text frees it at the end of each drawing of a line, and
// only then: a paragraph the view went past, or one of a hidden editor, is not drawn again. Its
// first line drawn here, on a pixel of its own, frees it at once.
void FreeShapedText(const QTextLayout& layout) {
  if (layout.lineCount() == 0) return;  // not laid out: nothing to draw, nor shaped
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&scratch);
  layout.draw(&painter, QPointF(0, 0), {}, QRectF(layout.position() + QPointF(0, layout.lineAt(0).y()), QSizeF(1, 1)));
}

}  // namespace

void TRichEdit::KeepCaretShaping() {
  const QTextBlock caret = textCursor().block();
  QTextLayout* const layout = isVisible() && caret.length() > kShapeOncePast ? caret.layout() : nullptr;
  if (FShapingKept && FShapingKept != layout) LetGoOfShaping();
  FShapingKept = layout;
  FShapingChangedFrom = -1;
  FShapingChangedTo = -1;
  if (!layout) return;
  layout->setCacheEnabled(true);
  FShapingKeptAt = QTextCursor(caret);
}

void TRichEdit::LetGoOfShaping() {
  // An edit may have split, joined or rebuilt the paragraph: its layout is looked for where it
  // started and among the paragraphs changed since. One that went freed it with its text.
  const auto letGo = [&](const QTextBlock& block) {
    if (!block.isValid() || block.layout() != FShapingKept) return false;
    FShapingKept->setCacheEnabled(false);
    // The control shapes it again right after a move, for the caret's old place, and on a focus
    // change: it is freed once the event that left it is handled.
    QTimer::singleShot(0, this, [this, left = QTextCursor(block)] {
      const QTextBlock paragraph = left.block();
      if (paragraph.isValid() && paragraph.layout() != FShapingKept) FreeShapedText(*paragraph.layout());
    });
    return true;
  };
  if (letGo(FShapingKeptAt.block()) || FShapingChangedFrom < 0) return;
  for (QTextBlock block = document()->findBlock(FShapingChangedFrom); block.isValid() && block.position() <= FShapingChangedTo;
       block = block.next())
    if (letGo(block)) return;
}

void TRichEdit::NoteEditForShaping(int position, int removed, int added) {
  if (!FShapingKept) return;
  if (FShapingChangedFrom < 0) {
    FShapingChangedFrom = position;
    FShapingChangedTo = position + added;
    return;
  }
  if (FShapingChangedTo >= position + removed) FShapingChangedTo += added - removed;
  else if (FShapingChangedTo > position) FShapingChangedTo = position;
  FShapingChangedFrom = std::min(FShapingChangedFrom, position);
  FShapingChangedTo = std::max(FShapingChangedTo, position + added);
}

void TRichEdit::HoldView(bool hold) {
  FHeldView = hold ? viewport()->grab() : QPixmap();
  if (hold) return;
  viewport()->update();
  if (!FResizedWhileHeld) return;
  FResizedWhileHeld = false;
  // The lines were laid out at the document's width all along: from there to the window as it is now.
  QResizeEvent resized(viewport()->size(), QSize(qRound(document()->textWidth()), viewport()->height()));
  resizeEvent(&resized);
}

void TRichEdit::paintEvent(QPaintEvent* event) {
  if (FHeldView.isNull()) {
    QTextEdit::paintEvent(event);
    return;
  }
  // The view keeps painting while it is held, or a window grown meanwhile would show whatever was
  // left where the editor now reaches: the picture where it was, the bare background around it.
  QPainter painter(viewport());
  painter.fillRect(event->rect(), viewport()->palette().brush(QPalette::Base));
  painter.drawPixmap(0, 0, FHeldView);
}

void TRichEdit::scrollContentsBy(int dx, int dy) {
  // The held picture stays put: scrolled, its pixels would move and the strip uncovered would show
  // its top left again.
  if (!FHeldView.isNull()) return;
  QTextEdit::scrollContentsBy(dx, dy);
}

void TRichEdit::showEvent(QShowEvent* event) {
  QTextEdit::showEvent(event);
  KeepCaretShaping();
}

void TRichEdit::hideEvent(QHideEvent* event) {
  QTextEdit::hideEvent(event);
  // Not painted while hidden: no paragraph is worth keeping shaped.
  if (FShapingKept) LetGoOfShaping();
  FShapingKept = nullptr;
}

void TRichEdit::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
    StepInHistory(event->matches(QKeySequence::Redo));
    return;
  }
  if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
    setOverwriteMode(!overwriteMode());
    return;
  }
  const QString typed = event->text();
  if (!isReadOnly() && !typed.isEmpty() && typed.front().isPrint() && FMaxLength > 0 && typed.size() > Room(true)) {
    QApplication::beep();
    return;
  }
  if (!typed.isEmpty() && typed.front().isPrint() && !textCursor().hasSelection() && HasControlLook(currentCharFormat()))
    setCurrentCharFormat(WithoutControlLook(currentCharFormat()));
  const bool breaks = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!isReadOnly() && breaks && Room(true) < 2) {
    QApplication::beep();
    return;
  }
  // Over a selection a key adds nothing, but a break inside one paragraph still makes a new one.
  const QTextCursor caret = textCursor();
  const bool adds = !caret.hasSelection() || (breaks && document()->findBlock(caret.selectionStart()) ==
                                                           document()->findBlock(caret.selectionEnd()));
  if (!isReadOnly() && (breaks || (!typed.isEmpty() && typed.front().isPrint())) && adds &&
      !RoomForKey(*document(), breaks)) {
    QApplication::beep();
    return;
  }
  if (event->matches(QKeySequence::InsertLineSeparator)) {
    // A line break here is a paragraph break (CR LF) like any other: no U+2028 in the text.
    QKeyEvent plain(event->type(), Qt::Key_Return, event->modifiers() & ~Qt::ShiftModifier, QStringLiteral("\r"),
                    event->isAutoRepeat(), event->count());
    QTextEdit::keyPressEvent(&plain);
    event->setAccepted(plain.isAccepted());
    KeepListBounded(textCursor().block());
    return;
  }
  const int from = textCursor().selectionStart();
  KeepCaretShaping();
  QTextEdit::keyPressEvent(event);
  // A paragraph typed in a list joins it: the list must not grow with every break.
  if (breaks) KeepListBounded(textCursor().block());
  if (!isReadOnly() && !typed.isEmpty() && typed.front().isPrint())
    DropControlLook(*document(), from, textCursor().position());
}

void TRichEdit::inputMethodEvent(QInputMethodEvent* event) {
  // What an input method puts in meets the bounds a typed key meets; the composition goes on.
  const QString commit = event->commitString();
  const bool adds = !textCursor().hasSelection() && event->replacementLength() == 0;
  if (!isReadOnly() && !commit.isEmpty() &&
      (!Takes(commit, SelLength() + event->replacementLength()) ||
       (adds && !RoomForKey(*document(), commit.contains(u'\n') || commit.contains(u'\r'))))) {
    QApplication::beep();
    QInputMethodEvent composing(event->preeditString(), event->attributes());
    QTextEdit::inputMethodEvent(&composing);
    event->setAccepted(composing.isAccepted());
    return;
  }
  const int from = textCursor().selectionStart() + std::min(event->replacementStart(), 0);
  KeepCaretShaping();
  QTextEdit::inputMethodEvent(event);
  if (!isReadOnly() && !event->commitString().isEmpty())
    DropControlLook(*document(), std::max(from, 0), textCursor().position());
}

void TRichEdit::mousePressEvent(QMouseEvent* event) {
  QTextEdit::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  emit MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void TRichEdit::resizeEvent(QResizeEvent* event) {
  // Lines following the window would all be laid out again at once, in the middle of the change,
  // and the change measures its pieces at the width it began with: they follow when it ends.
  if (!FHeldView.isNull()) {
    FResizedWhileHeld = true;
    return;
  }
  // The event is the viewport's: its width is the width the lines wrap to.
  const int width = event->size().width();
  if (FKeptWidth > 0 && width >= FKeptWidth) {
    // Wider lines never make more of them: the lines follow the window again once it has its size.
    QTextEdit::resizeEvent(event);
    DropKeptWidth();
    setLineWrapMode(QTextEdit::WidgetWidth);
    FWidestWidth = std::max(FWidestWidth, width);
    return;
  }
  // Narrower lines could wrap the document past the height its layout can take: they keep their
  // width and the window scrolls sideways.
  if (FKeptWidth == 0 && lineWrapMode() == QTextEdit::WidgetWidth && width < document()->textWidth() &&
      !FitsNarrower(width))
    KeepWidth(int(document()->textWidth()));
  QTextEdit::resizeEvent(event);
  if (FKeptWidth == 0 && lineWrapMode() == QTextEdit::WidgetWidth) FWidestWidth = std::max(FWidestWidth, width);
}

bool TRichEdit::FitsNarrower(int width) {
  const QTextDocument& doc = *document();
  const TLineLayoutKey key{0, doc.defaultFont(), doc.defaultTextOption().wrapMode(), doc.defaultTextOption().tabStopDistance()};
  if (key == FFitsKey && FFitsDownTo > 0 && width >= FFitsDownTo) return true;
  // A window's edge dragged brings a resize after another, Qt's later layout of the last one not
  // done: measuring again would lay out the whole text at the width it had. Half the width is
  // measured too on the same layout, which covers most of the drag.
  FFitsKey = key;
  const int half = std::max(width / 2, 1);
  FFitsDownTo = FitsWidth(doc, half) ? half : FitsWidth(doc, width) ? width : 0;
  return FFitsDownTo > 0;
}

void TRichEdit::KeepWidth(int width) {
  const bool kept = FKeptWidth > 0;
  FKeptWidth = width;
  setLineWrapColumnOrWidth(width);
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  if (kept) return;
  FKeptBarPolicy = horizontalScrollBarPolicy();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TRichEdit::StepInHistory(bool redo) {
  // A step undone or redone was made at a width no wider than the widest the lines have had: laid
  // out that wide it is within the height the layout can take.
  const bool widen =
      (FKeptWidth > 0 || lineWrapMode() == QTextEdit::WidgetWidth) && FWidestWidth > document()->textWidth();
  {
    FSteppingInHistory = true;
    const auto stepped = qScopeGuard([this] {
      FSteppingInHistory = false;
      FUndoCommands = document()->availableUndoSteps();
    });
    // Qt lays out all a step changed before it returns: seconds for much text.
    if (OnLongStep && HistoryStepSize(redo) >= kLongHistoryStep) {
      OnLongStep(redo, [&](const TLoadProgress& between) {
        QTextDocument& doc = *document();
        QTextCursor caret = textCursor();
        // Held before the lines widen: the view shows what the user saw, and comes back where the
        // user had it, or to the caret, once the lines follow the window again.
        TSelectionChange scene(*this, 0);
        if (widen) KeepWidth(FWidestWidth);
        const TChangeMade made = StepInPieces(
            doc, [&] { redo ? doc.redo(&caret) : doc.undo(&caret); }, [&] { redo ? doc.undo(&caret) : doc.redo(&caret); },
            between);
        if (made == cmMade) scene.EndAt(caret);
        FollowWindowAgain();
        return made;
      });
    } else {
      if (widen) KeepWidth(FWidestWidth);
      if (redo) this->redo();
      else undo();
    }
  }
  FollowWindowAgain();
}

void TRichEdit::FollowWindowAgain() {
  if (FKeptWidth == 0 || !FitsWidth(*document(), viewport()->width())) return;
  DropKeptWidth();
  setLineWrapMode(QTextEdit::WidgetWidth);
}

qint64 TRichEdit::HistoryStepSize(bool redo) const {
  const QTextDocument& doc = *document();
  const int at = doc.availableUndoSteps();
  if (!redo) {
    const auto step = FHistorySteps.find(at);
    return step != FHistorySteps.end() ? step->second.size : 0;
  }
  if (doc.availableRedoSteps() == 0) return 0;
  const auto step = FHistorySteps.upper_bound(at);
  return step != FHistorySteps.end() && step->second.begin == at ? step->second.size : 0;
}

void TRichEdit::NoteUndoStep() {
  const int at = document()->availableUndoSteps();
  const bool joined = TakeJoinMark(*document());
  if (FSteppingInHistory) return;
  // An edit after an undo drops the steps that could be redone.
  THistoryStep step{FUndoCommands, 0};
  if (joined) {
    if (const auto before = FHistorySteps.find(FUndoCommands); before != FHistorySteps.end()) step = before->second;
  }
  FHistorySteps.erase(FHistorySteps.lower_bound(joined ? FUndoCommands : FUndoCommands + 1), FHistorySteps.end());
  FHistorySteps[at] = step;
  FUndoCommands = at;
}

void TRichEdit::NoteEditForHistory(int, int removed, int added) {
  const QTextDocument& doc = *document();
  FUndoCommands = doc.availableUndoSteps();
  // An undo or a redo, the history's own or a take-back's, adds no step.
  if (FSteppingInHistory || doc.availableRedoSteps() > 0) return;
  // Typing merges into the step before it, which Qt does not tell.
  if (const auto step = FHistorySteps.find(FUndoCommands); step != FHistorySteps.end())
    step->second.size += std::max(removed, added);
}

void TRichEdit::DropKeptWidth() {
  if (FKeptWidth == 0) return;
  FKeptWidth = 0;
  setHorizontalScrollBarPolicy(FKeptBarPolicy);
}

QMimeData* TRichEdit::createMimeDataFromSelection() const {
  auto* mime = new QMimeData;
  const QTextCursor cursor = textCursor();
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  mime->setText(text);
  const QByteArray rtf = WriteRtf(*document(), cursor.selectionStart(), cursor.selectionEnd());
  mime->setData(QString::fromLatin1(kRtfMime), rtf);
  mime->setData(QString::fromLatin1(kRtfMimeAlias), rtf);
  return mime;
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasFormat(QString::fromLatin1(kRtfMime)) || source->hasFormat(QString::fromLatin1(kRtfMimeAlias)) ||
         source->hasText();
}

void TRichEdit::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly()) return;
  // A full document takes nothing: no edit, as a typed key makes none, so it stays unmodified.
  if (Room(true) == 0) {
    QApplication::beep();
    return;
  }
  // Copies: the clipboard may change while the events run between the pieces.
  QByteArray rtf;
  for (const char* type : {kRtfMime, kRtfMimeAlias}) {
    rtf = source->data(QString::fromLatin1(type));
    if (IsRtf(rtf)) break;
    rtf.clear();
  }
  const std::optional<QString> text = source->hasText() ? std::optional(source->text()) : std::nullopt;
  // Left whole when the insert is stopped: a Cancel is no cut.
  TLoadCut cut = lcWhole;
  const auto insert = [&](const TLoadProgress& between) { cut = InsertMime(rtf, text, between); };
  if (OnLongInsert) OnLongInsert(insert);
  else insert({});
  ensureCursorVisible();
  // Only its first part, or none of it, went in: a beep says so, as for a typed key.
  if (cut != lcWhole) QApplication::beep();
}

TLoadCut TRichEdit::InsertMime(const QByteArray& rtf, const std::optional<QString>& text, const TLoadProgress& between) {
  if (!rtf.isEmpty()) {
    try {
      return StreamInPieces(SF_RTF | SFF_SELECTION, rtf, between);
    } catch (const ERtfError&) {
      // the plain text is taken instead
    }
  }
  return text ? InsertTextInPieces(*text, between) : lcWhole;
}

}  // namespace kw::richedit
