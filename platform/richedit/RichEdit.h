#pragma once
// The rich edit control: a text editor that behaves as the platform's 1.0 rich edit control.
// Positions count a paragraph break as two characters (CR LF); lines are display lines as the
// control wraps them; format range lays a character range out into a page rectangle in twips;
// text streams in and out as rich text or as plain text in the ANSI code page.

#include "platform/core/Exception.h"
#include "platform/richedit/KeptRedo.h"
#include "platform/richedit/LayoutHeight.h"
#include "platform/richedit/PageFormatter.h"
#include "platform/text/CodePages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextCharFormat>
#include <QTextEdit>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPaintDevice;
class QPainter;

namespace kw::richedit {

// A file or stream that cannot be read or written.
class EStreamError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

struct TCharRange {
  int cpMin = 0;
  int cpMax = -1;  // -1: to the end of the text
};

// What format range lays out: the characters chrg, into rc (narrowed in place by editors with
// margins) on the page rcPage, both in twips from the origin of the drawing device.
struct TFormatRange {
  QPainter* hdc = nullptr;            // where the lines are drawn when rendering
  QPaintDevice* hdcTarget = nullptr;  // the device the layout is meant for
  TRect rc;
  TRect rcPage;
  TCharRange chrg;
};

// Stream formats.
enum : int { SF_TEXT = 0x0001, SF_RTF = 0x0002, SFF_SELECTION = 0x8000 };
// Hands the control at most `count` bytes in `buffer`; returns how many (0 ends, below 0 fails).
using TEditStreamCallback = std::function<qint64(char* buffer, qint64 count)>;
// What ended a load before its whole text came in: nothing, the room MaxLength leaves, or the
// height a document's layout can take. Tested as a truth value, it tells whether the load was cut.
enum TLoadCut { lcWhole, lcSize, lcHeight };
// Runs between the pieces of a long load, `done` of the `total` bytes read (`done` below `total`),
// and once more with `done` equal to `total` when all is read, before the load is kept; false stops
// the load.
using TLoadProgress = std::function<bool(qint64 done, qint64 total)>;
// Runs after each page a print job lays out, `page` its number in its copy and `done` the pages
// laid out so far, those skipped before a page range counted too; what it throws (kw::EAbort)
// abandons the job.
using TPrintProgress = std::function<void(int page, int done)>;
// The text with every kind of line break as the document's paragraph break ('\n').
QString NormalizeBreaks(QString text);

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TNumberingStyle { nsNone, nsBullet };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TSearchType { stWholeWord = 1, stMatchCase = 2 };
Q_DECLARE_FLAGS(TSearchTypes, TSearchType)

class TRichEdit;

// Character attributes of the selection (of the caret's insertion point when nothing is selected).
class TTextAttributes {
 public:
  explicit TTextAttributes(TRichEdit& editor) : FEditor(editor) {}
  QString Name() const;
  void SetName(const QString& name);
  int Size() const;  // points
  void SetSize(int points);
  QColor Color() const;
  void SetColor(const QColor& color);
  TFontStyles Style() const;
  void SetStyle(TFontStyles style);
  // The attributes a Set... sets, to be set together by Merge.
  static QTextCharFormat NameChange(const QString& name);
  static QTextCharFormat SizeChange(int points);
  static QTextCharFormat ColorChange(const QColor& color);
  static QTextCharFormat StyleChange(TFontStyles style);
  // Sets the attributes `change` holds over the selection (at the caret when nothing is selected)
  // as one edit, a piece at a time with `between` told how far it is. Not made, with the document
  // as it was, when the text would grow taller than a document's layout can take or `between`
  // answers false.
  TChangeMade Merge(const QTextCharFormat& change, const TLoadProgress& between = {});

 private:
  TRichEdit& FEditor;
};

// Paragraph attributes of the selected paragraphs; lengths in points.
class TParaAttributes {
 public:
  explicit TParaAttributes(TRichEdit& editor) : FEditor(editor) {}
  TAlignment Alignment() const;
  void SetAlignment(TAlignment alignment);
  TNumberingStyle Numbering() const;
  void SetNumbering(TNumberingStyle numbering);
  // Sets the numbering and, when given, the alignment of the selected paragraphs as one edit, as
  // TTextAttributes::Merge makes its change.
  TChangeMade SetLook(std::optional<TAlignment> alignment, TNumberingStyle numbering, const TLoadProgress& between = {});
  int FirstIndent() const;
  void SetFirstIndent(int points);
  int LeftIndent() const;
  void SetLeftIndent(int points);
  int RightIndent() const;
  void SetRightIndent(int points);
  int TabCount() const;
  void SetTabCount(int count);
  int Tab(int index) const;
  void SetTab(int index, int points);

 private:
  TRichEdit& FEditor;
};

// The whole content of a document file the user picked. Only an ordinary file is read: a folder,
// device, pipe or socket is refused at once with EStreamError, as is a file that cannot be read.
QByteArray ReadDocument(const QString& path);
// At most the first `maxBytes` bytes of it; `longer` tells whether the file holds more.
QByteArray ReadDocument(const QString& path, qint64 maxBytes, bool& longer);

// The control's display lines.
class TRichEditStrings {
 public:
  explicit TRichEditStrings(TRichEdit& editor) : FEditor(editor) {}
  // Display lines, less an empty last one (an empty control has none).
  int Count() const;
  QString Strings(int index) const;
  QString operator[](int index) const { return Strings(index); }
  // The same as Insert(Count(), line), without walking the lines: it always lands at the end.
  void Add(const QString& line);
  void Insert(int index, const QString& line);
  void Delete(int index);
  void Clear();
  QString Text() const;
  void SetText(const QString& text);
  // Suspends and resumes repainting while many lines are added.
  void BeginUpdate();
  void EndUpdate();
  // Reads or writes the whole text, as plain text when the control's PlainText is set, else as
  // rich text. Throws EStreamError when the file cannot be read or written; only an ordinary file
  // is read (a folder, device, pipe or socket is refused without a wait). A save replaces the
  // file whole or leaves it as it was; a new file gets `newFileMode` (the umask applies). A load
  // reads no more than MaxLength lets in; true when the file was larger and only its first part
  // came in. With `between`, a long plain text goes in a piece at a time and `between` runs
  // between the pieces; when it stops the load, the text, Modified and undo are as they were and
  // kw::EAbort is thrown.
  TLoadCut LoadFromFile(const QString& path, const TLoadProgress& between = {});
  void SaveToFile(const QString& path, unsigned newFileMode = 0666) const;

 private:
  TRichEdit& FEditor;
};

class TRichEdit : public QTextEdit {
  Q_OBJECT

 public:
  explicit TRichEdit(QWidget* owner = nullptr);
  ~TRichEdit() override;

  QString Text() const;  // paragraphs joined by CR LF
  // Replaces the whole text by plain text in the default look; clears undo and Modified.
  void SetText(const QString& text);
  int GetTextLen() const;
  // Empties the text; the one paragraph left has the default format (no bullet, left aligned).
  void Clear();
  TRichEditStrings& Lines() { return FLines; }

  int SelStart() const;
  void SetSelStart(int position);
  int SelLength() const;
  void SetSelLength(int length);
  QString SelText() const;
  // Cut to MaxLength, as the control's own replace of the selection does.
  void SetSelText(const QString& text);
  // True when `text` goes in whole over `replaced` characters: a word put in for another is either
  // put in whole or not at all.
  bool Takes(const QString& text, int replaced) const;
  // Puts plain text in over the selection as SetSelText does, a piece at a time with `between` run
  // between the pieces, as one edit. `between` returning false stops it (kw::EAbort) with everything as it was.
  // True when the text was cut to the room there is.
  TLoadCut InsertTextInPieces(QStringView text, const TLoadProgress& between);
  // Replaces `length` characters at `start` (edit positions) as SetSelText would over them, through
  // `cursor` (one of this document's), leaving the caret alone: replacements made so inside one
  // edit block of the cursor reach the layout and the change signals once.
  void ReplaceRange(QTextCursor& cursor, int start, int length, const QString& text);
  void SelectAll();
  TTextAttributes& SelAttributes() { return FSelAttributes; }
  TParaAttributes& Paragraph() { return FParagraph; }

  // The background colour of the text area.
  QColor Color() const { return palette().color(QPalette::Base); }
  void SetColor(const QColor& color);
  QFont Font() const { return document()->defaultFont(); }
  void SetFont(const QFont& font);
  bool PlainText() const { return FPlainText; }
  void SetPlainText(bool plainText) { FPlainText = plainText; }
  bool Modified() const;
  void SetModified(bool modified);
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int length) { FMaxLength = std::max(length, 0); }  // 0: no limit
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool wordWrap);
  bool WantTabs() const { return !tabChangesFocus(); }
  void SetWantTabs(bool wantTabs) { setTabChangesFocus(!wantTabs); }
  void SetScrollBars(TScrollStyle scrollBars);
  // The page used by Print, in device pixels of the printer; empty: the printable area.
  TRect PageRect() const { return FPageRect; }
  void SetPageRect(const TRect& rect) { FPageRect = rect; }

  // First position from `start` within `length` characters (-1: to the end) where the text occurs,
  // or -1. Whole words are bounded by anything but letters and digits.
  int FindText(const QString& text, int start, int length, TSearchTypes options) const;
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  void Undo() { EMUndo(); }
  bool CanUndo() const;
  // Runs a paste or a drop: calls `insert` with what is to run between the pieces of a long one
  // (progress, Cancel by throwing kw::EAbort, which ends the paste with nothing changed). Unset,
  // a paste goes in without a break.
  using TInsertRunner = std::function<void(const std::function<void(const TLoadProgress& between)>& insert)>;
  TInsertRunner OnLongInsert;
  // Runs an undo or a redo (`redo`) that takes back or brings back much text: calls `step` with
  // what is to run between its pieces (progress, and false to cancel, which leaves the document,
  // its undo steps and the selection as they were) and returns what it returns. Unset, or for a
  // step over little text, the step runs at once.
  using TStepRunner = std::function<TChangeMade(bool redo, const std::function<TChangeMade(const TLoadProgress& between)>& step)>;
  TStepRunner OnLongStep;

  // Prints the text page after page into the printer's printable area as a job with this title:
  // pages fromPage to toPage (from 1; toPage 0: to the end), as many copies as the printer is set
  // to. Throws kw::print::EPrinter when the job fails or when not one line fits on a page. With
  // `between`, it runs after each page laid out; a throw from it abandons the job (nothing printed, no
  // file left) and passes on.
  void Print(const QString& title, int fromPage = 1, int toPage = 0, const TPrintProgress& between = {});

  // ---- the control's messages
  // Formats (and with render, draws) range->chrg into range->rc; returns the first position not
  // placed. A null range only drops cached layout and returns 0.
  virtual int EMFormatRange(bool render, TFormatRange* range);
  // Replaces the text (or with SFF_SELECTION the selection) by the stream's data: rich text when
  // SF_RTF is given and the data has the rich-text header, else plain text (ANSI or UTF-8; a whole
  // text streamed out again keeps its encoding). Throws
  // EStreamError when the callback fails and ERtfError for unreadable rich text; the control is
  // unchanged then. Only as much as MaxLength leaves room for comes in: true when the text was cut.
  TLoadCut EMStreamIn(int format, const TEditStreamCallback& read);
  TLoadCut EMStreamIn(int format, QByteArrayView data);
  // Streams the document file at `path` in as EMStreamIn does, reading no more of it than the room
  // left can take, so that time and memory stay bounded by MaxLength whatever the file's size.
  // True when the file did not come in whole. Throws EStreamError as ReadDocument does; a whole
  // text loaded with `between` is read as LoadFromFile reads it.
  TLoadCut StreamInFile(int format, const QString& path, const TLoadProgress& between = {});
  QByteArray EMStreamOut(int format) const;
  int EMGetLineCount() const;
  int EMLineFromChar(int position) const;  // -1: the caret's line
  int EMLineIndex(int line) const;         // -1: the caret's line; a line past the end: -1
  int EMLineLength(int position) const;
  void EMScrollCaret() { ensureCursorVisible(); }
  // Wraps the text to the rectangle's width (pixels) until the next call.
  void EMSetRect(const TRect& rect);
  // Tab stops in dialog units (a quarter of the font's average character width): none resets to
  // every 32 units, one gives every n units, more give the stops themselves.
  void EMSetTabStops(const QList<int>& dialogUnits);
  void EMUndo();
  void EMRedo();

  // Edit positions (CR LF counted as two) and document positions.
  int ToDocumentPosition(int editPosition) const;
  int ToEditPosition(int documentPosition) const;

  // While a change runs over the text through cursors of its own, the view shows what it showed
  // before, the background wherever it grows past that: a paint (the window system's too) neither
  // lays the text out nor shows it half-changed, and a scroll moves nothing. The lines keep their
  // width meanwhile: a window resized follows once the view is let go.
  void HoldView(bool hold);

 signals:
  void Change();
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  friend class TRichEditStrings;
  struct TDisplayLine {
    int start;          // edit position
    int documentStart;  // document position
    int length;         // without the paragraph break
  };
  // What the wrapped lines depend on besides the text: when it differs, every paragraph is counted anew.
  struct TLineLayoutKey {
    qreal width = -2;
    QFont font;
    QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    qreal tabStop = 0;
    bool operator==(const TLineLayoutKey&) const = default;
  };
  // The display lines of each paragraph are kept in the document's block map, so the line of a
  // position is found without walking the lines before it. Paragraphs are counted lazily, up to
  // the one asked for, and recounted only where the text changed.
  void CountLinesUpTo(const QTextBlock& target) const;
  void CountAllLines() const;
  void NoteEditForLines(int position, int removed, int added);
  int DisplayLineCount() const;
  // The paragraph of a display line, counting no further than it; invalid past the last line.
  QTextBlock BlockOfLine(int line) const;
  TDisplayLine DisplayLine(int line) const;  // 0 <= line < DisplayLineCount()
  int LineOf(int editPosition) const;
  // Puts what `read` reads in over the selection or, not `selection`, in place of the whole text,
  // a piece at a time with `between` run between the pieces; cut to the room there is. Stopped or
  // failed, the text, selection, Modified and undo are as they were.
  template <typename Read>
  TLoadCut StreamInPieces(bool selection, qint64 total, const TLoadProgress& between, Read read);
  TLoadCut StreamInPieces(int format, QByteArrayView data, const TLoadProgress& between = {});
  // Puts a paste or a drop in: rich text when it has some that reads, else its plain text; tells
  // whether it went in whole.
  TLoadCut InsertMime(const QByteArray& rtf, const std::optional<QString>& text, const TLoadProgress& between);
  // Inserts plain text over the selection, cut to MaxLength.
  void ReplaceSelection(const QString& text);
  int Room(bool replacingSelection) const;
  // The text as it goes in over `replaced` characters: paragraph breaks, cut to MaxLength.
  QString FitToRoom(const QString& text, int replaced) const;
  void ApplyTabStops();
  // Wraps anywhere while the text holds a word too long to wrap at word boundaries in linear time.
  void FitWrapMode(int position, int removed, int added);
  // The lines keep `width` px, wider than the window, which scrolls sideways.
  void KeepWidth(int width);
  // The lines follow the window's width again, the sideways bar as it was.
  void DropKeptWidth();
  // Runs an undo or a redo at a width at which what it brings back was laid out before; one over
  // much text goes through OnLongStep.
  void StepInHistory(bool redo);
  // Lines kept wider than the window for a step follow it again when they fit.
  void FollowWindowAgain();
  // Whether the lines may wrap `width` px wide and keep the document below the height its layout
  // can take.
  bool FitsNarrower(int width);
  // The characters the undo (or redo) at hand touches, as far as the editor saw the edit made: 0
  // when unknown.
  qint64 HistoryStepSize(bool redo) const;
  void NoteUndoStep();
  void NoteEditForHistory(int position, int removed, int added);
  // Marks or unmarks the paragraph as holding such a word; `whole`: look at all of it, else only
  // around the characters from `from` to `to` that came in.
  void MarkLongWord(QTextBlock block, bool whole, int from, int to);
  // The layout frees a paragraph's shaped text after each paint, so the caret's long paragraph was
  // shaped whole again for every blink of the caret, and three times for a key (its layout, the
  // caret's place, the paint). It keeps its shaped text while the caret is in it and the editor
  // shows; a paragraph the caret leaves, or the hidden editor's, frees it as soon as the event that
  // left it is handled, painted again or not.
  void KeepCaretShaping();
  void LetGoOfShaping();
  void NoteEditForShaping(int position, int removed, int added);
  // A freshly loaded text: nothing to undo, not modified.
  void ResetUndo();

  TRichEditStrings FLines{*this};
  TTextAttributes FSelAttributes{*this};
  TParaAttributes FParagraph{*this};
  bool FPlainText = false;
  // How the plain text last read whole was encoded: saving it again keeps that.
  kw::text::TextEncoding textEncoding_ = kw::text::TextEncoding::Ansi;
  bool FWordWrap = true;
  // The width the lines keep while the window is narrower than a tall document can be wrapped to;
  // 0 while they follow the window.
  int FKeptWidth = 0;
  QPixmap FHeldView;  // what the view showed when a change over the text began
  bool FResizedWhileHeld = false;  // the view resized since: the lines follow it once let go
  Qt::ScrollBarPolicy FKeptBarPolicy = Qt::ScrollBarAsNeeded;  // the sideways bar's before
  int FWidestWidth = 0;  // the widest the lines have followed the window to
  // The narrowest width the lines were found to fit, with what besides the text they depend on
  // then (its width left out): it holds for every width above it until the text or its look
  // changes. 0: none.
  int FFitsDownTo = 0;
  TLineLayoutKey FFitsKey;
  int FMaxLength = 0;
  TRect FPageRect;
  QList<qreal> FTabStops;  // pixels at 96 per inch; empty: evenly spaced stops
  QList<QTextOption::Tab> FAppliedTabs;
  mutable TLineLayoutKey FLineKey;
  mutable int FLinesCountedTo = 0;  // document position: every paragraph before it is counted
  mutable int FLinesDirtyFrom = -1;  // document positions edited since: -1 none
  mutable int FLinesDirtyTo = -1;
  // Paragraphs holding a word too long to wrap at word boundaries; shared with their marks, which
  // the document may free after the editor.
  std::shared_ptr<int> FLongWordParagraphs = std::make_shared<int>(0);
  QTextLayout* FShapingKept = nullptr;  // only compared: its paragraph may have gone with it
  QTextCursor FShapingKeptAt;  // the start of that paragraph, moved along by edits
  int FShapingChangedFrom = -1;  // document positions changed since it was kept: -1 none
  int FShapingChangedTo = -1;
  int FLongWordParagraphsSeen = 0;  // the count as the last change left it
  // The characters each undo step touched, by the count of undo commands at its end, with the
  // count at its start: Qt tells neither.
  struct THistoryStep {
    int begin = 0;
    qint64 size = 0;
  };
  std::map<int, THistoryStep> FHistorySteps;
  int FUndoCommands = 0;  // the count of undo commands after the last edit, undo or redo
  bool FSteppingInHistory = false;

  friend class TTextAttributes;
  friend class TParaAttributes;
  // What Redo could step through before a change that may be refused or cancelled, which drops
  // it, with the sizes that send a long step behind its progress window.
  class TRedoKept {
   public:
    explicit TRedoKept(TRichEdit& editor)
        : FEditor(editor), FSteps(*editor.document()), FHistory(editor.FHistorySteps), FUndoCommands(editor.FUndoCommands) {}
    // The change was taken back: Redo steps through it all again.
    void Restore() {
      if (!FSteps.Restore()) return;
      FEditor.FHistorySteps = FHistory;
      FEditor.FUndoCommands = FUndoCommands;
    }

   private:
    TRichEdit& FEditor;
    TKeptRedo FSteps;
    std::map<int, THistoryStep> FHistory;
    int FUndoCommands;
  };
};

// Drops the control's cached layout before and after a run of format ranges, on every way out.
class TFormatRangeScope {
 public:
  explicit TFormatRangeScope(TRichEdit& editor) : FEditor(editor) { FEditor.EMFormatRange(false, nullptr); }
  ~TFormatRangeScope() { FEditor.EMFormatRange(false, nullptr); }
  TFormatRangeScope(const TFormatRangeScope&) = delete;
  TFormatRangeScope& operator=(const TFormatRangeScope&) = delete;

 private:
  TRichEdit& FEditor;
};

}  // namespace kw::richedit

Q_DECLARE_OPERATORS_FOR_FLAGS(kw::richedit::TFontStyles)
Q_DECLARE_OPERATORS_FOR_FLAGS(kw::richedit::TSearchTypes)
