/*
 * A line edit for one decimal number whose text keeps a fixed count of decimals during editing.
 * Typed keys, paste, drop and input method commits are split into single characters for KeyPress,
 * and deletions end in DeleteChar, which turns a last integer digit into 0 and refills the
 * decimals with zeros. ReplaceText writes the result, and textChanged then runs Change, which
 * tells the owner. suppressChange_ silences OnChange during deletions of several steps;
 * reportedText_ holds what was last reported, so that TChangeReport or DeleteSelectionReported can
 * report the outcome afterwards.
 */
#include "controls/HztNumericEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/Exception.h"

namespace kw::controls {
namespace {

constexpr QChar kBackspace(8);

// Counts a change of the text as not worth an OnChange while it lives.
class TSuppressChange {
 public:
  // A counter instead of a flag lets scopes nest: each takes back its own step only.
  explicit TSuppressChange(int& counter) : counter_(counter) { ++counter_; }
  ~TSuppressChange() { --counter_; }
  TSuppressChange(const TSuppressChange&) = delete;
  TSuppressChange& operator=(const TSuppressChange&) = delete;

 private:
  int& counter_;
};

}  // namespace

// A point where the locale has none the key rules could tell from a digit or a sign.
QChar LocaleSeparator() {
  const QString point = QLocale().decimalPoint();
  // Only the first character is used, because the key rules compare single characters.
  const QChar separator = point.isEmpty() ? QLatin1Char('.') : point.front();
  return separator.isDigit() || separator == QLatin1Char('-') ? QLatin1Char('.') : separator;
}

// A deletion made quietly and followed by a refused key (or nothing typed) would leave the owner
// showing the result of a text that is gone.
class THztNumericEdit::TChangeReport {
 public:
  explicit TChangeReport(THztNumericEdit& edit) : edit_(edit), before_(edit.text()) {}
  ~TChangeReport() {
    const QString now = edit_.text();
    // Runs after the inner TSuppressChange is gone, so the counter is normally back at 0. The test
    // against reportedText_ prevents a second OnChange when an accepted key has already reported
    // this text.
    if (edit_.suppressChange_ == 0 && now != before_ && now != edit_.reportedText_) edit_.Change();
  }
  TChangeReport(const TChangeReport&) = delete;
  TChangeReport& operator=(const TChangeReport&) = delete;

 private:
  THztNumericEdit& edit_;
  const QString before_;
};

THztNumericEdit::THztNumericEdit(QWidget* parent) : QLineEdit(parent), separator_(LocaleSeparator()) {
  resize(73, sizeHint().height());
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Connected before the first SetValue, so Change records the starting "0" in reportedText_.
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
  SetValue(0);  // "0": no display format yet
  SetDecimals(2);
}

void THztNumericEdit::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  setAlignment((alignment == taLeftJustify ? Qt::AlignLeft : alignment == taCenter ? Qt::AlignHCenter : Qt::AlignRight) |
               Qt::AlignVCenter);
}

// The text keeps ASCII digits and "-" in every locale, as the key rules test them; only the decimal
// separator is the locale's.
QString THztNumericEdit::Format(double value) const {
  // With 2 decimals, -0.004 comes out as "-0.00" here and loses its sign below.
  QString text = QLocale::c().toString(value, 'f', formatBuilt_ ? decimals_ : 0);
  // A value that rounds to zero shows no sign, as a zero does.
  if (text.startsWith(QLatin1Char('-')) &&
      std::all_of(text.begin() + 1, text.end(), [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); }))
    text.remove(0, 1);
  return text.replace(QLatin1Char('.'), separator_);
}

// Read in full long double precision: -459.67 typed is exactly the converter's absolute zero.
long double THztNumericEdit::Read(const QString& text, bool* ok) const {
  QString plain = text;
  if (separator_ != QLatin1Char('.')) {
    // With a comma as separator, "1.5" would otherwise pass as if it were "1,5".
    if (plain.contains(QLatin1Char('.'))) {
      *ok = false;
      return 0;
    }
    plain.replace(separator_, QLatin1Char('.'));
  }
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  c.toDouble(plain, ok);
  if (!*ok) return 0;
  const QByteArray digits = plain.trimmed().toLatin1();
  // from_chars accepts no leading plus sign, so it is stepped over.
  const char* begin = digits.constData() + (digits.startsWith('+') ? 1 : 0);
  long double value = 0;
  const auto [end, error] = std::from_chars(begin, digits.constData() + digits.size(), value);
  *ok = error == std::errc() && end == digits.constData() + digits.size();
  return *ok ? value : 0;
}

void THztNumericEdit::SetDecimals(int decimals) {
  decimals = std::clamp(decimals, 0, 9);
  const bool hadFormat = formatBuilt_;
  // The first call, from the constructor, has no format to read back and starts from 0.
  const double value = hadFormat ? Value() : 0;
  decimals_ = decimals;
  formatBuilt_ = true;
  // OnChange stays silent for a new number of decimals; OnValidChange can still run.
  const TSuppressChange quiet(suppressChange_);
  const QString text = Format(value);
  if (text != this->text()) setText(text);
}

long double THztNumericEdit::AsFloat() const {
  bool ok = false;
  const long double value = Read(text(), &ok);
  // An empty text is no number either and throws instead of reading as 0.
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text()));
  return value;
}

void THztNumericEdit::SetValue(double value) {
  const QString text = Format(value);
  // setText drops the selection and moves the caret to the end, so an equal text is left alone.
  if (text != this->text()) setText(text);
}

// Rounds to four decimals, halves away from zero: 1.23456 gives 1.2346.
double THztNumericEdit::AsCurrency() const { return std::round(static_cast<double>(AsFloat()) * 10000.0) / 10000.0; }

void THztNumericEdit::SetAsCurrency(double value) { setText(Format(std::round(value * 10000.0) / 10000.0)); }

int THztNumericEdit::AsInteger() const {
  // A value beyond the integer range reads as the nearest integer, not as a wrapped one.
  constexpr long double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
  // The fraction is cut off, not rounded: 2.9 gives 2 and -2.9 gives -2.
  return static_cast<int>(std::clamp(std::trunc(AsFloat()), lowest, highest));
}

void THztNumericEdit::SetAsInteger(int value) { setText(Format(value)); }

// While suppressChange_ is above 0, only OnChange and the update of reportedText_ are held back.
// OnValidChange still runs for a text that reads as a number within the bounds, both ends
// included.
void THztNumericEdit::Change() {
  if (suppressChange_ == 0) reportedText_ = text();
  if (OnChange && suppressChange_ == 0) OnChange(this);
  if (!OnValidChange) return;
  bool ok = false;
  const double value = Read(text(), &ok);
  if (ok && minValue_ <= value && value <= maxValue_) OnValidChange(this);
}

// setText leaves the caret at the end, so it is placed afterwards; change handlers run inside
// setText, before that. The clamp matters to callers: removing a minus with the caret at 0 passes
// -1.
void THztNumericEdit::ReplaceText(const QString& text, int caret) {
  setText(text);
  setCursorPosition(std::clamp(caret, 0, static_cast<int>(text.size())));
}

// `position` counts from 1 and names the character to delete: Backspace passes the caret, Delete
// the caret plus 1. A position outside the text, such as Backspace at the start, does nothing.
void THztNumericEdit::DeleteChar(int position, bool backspace) {
  const QString text = this->text();
  const int length = static_cast<int>(text.size());
  if (position <= 0 || position > length) return;
  const bool minus = text.startsWith(QLatin1Char('-'));
  // The sign counts as part of the integer length: "-5.00" with 2 decimals gives 5 - 2 - 1 = 2.
  const int integerLength = decimals_ > 0 ? length - decimals_ - 1 : length;
  if (decimals_ > 0 && position > length - decimals_) {  // in the decimals: they shift left
    // "12.34" at position 4 becomes "12.40" with the caret at 3, so the number of decimals is
    // kept.
    ReplaceText(text.left(position - 1) + text.mid(position) + QLatin1Char('0'), position - 1);
  } else if (decimals_ > 0 && position == length - decimals_) {  // on the separator
    // The separator is stepped over, not deleted: in "12.34" Backspace moves the caret to 2 and
    // Delete to 3.
    setCursorPosition(backspace ? length - decimals_ - 1 : length - decimals_);
  } else if (position == 2 && integerLength == 2 && minus) {
    // "-5.00" becomes "-0.00" with the caret between sign and zero, where KeyPress replaces the 0
    // by the next digit.
    ReplaceText(QStringLiteral("-0") + text.mid(2), 1);
  } else if (position == 1 && integerLength == 1) {
    ReplaceText(QLatin1Char('0') + text.mid(1), 1);
  } else {
    ReplaceText(text.left(position - 1) + text.mid(position), position - 1);
  }
}

void THztNumericEdit::DeleteSelection() {
  if (!hasSelectedText()) return;
  const int start = selectionStart();
  const int count = static_cast<int>(selectedText().size());
  // The steps in between are not worth an OnChange; each caller reports the finished text.
  const TSuppressChange quiet(suppressChange_);
  deselect();
  setCursorPosition(start + count);
  // Going backwards through DeleteChar keeps the format: "12.34" fully selected passes through
  // "12.30", "12.00" and "1.00" to "0.00", with one step spent on crossing the separator.
  for (int i = 0; i < count; ++i) DeleteChar(cursorPosition(), true);
}

void THztNumericEdit::Cut() {
  if (!hasSelectedText()) return;
  // Declared first and so destroyed last, after DeleteSelection has lifted its suppression.
  const TChangeReport report(*this);
  QApplication::clipboard()->setText(selectedText());
  DeleteSelection();
}

// Characters are judged one by one: with '.' as separator and 2 decimals, "1,234.5" pasted over
// the whole text gives "1234.50". If none is accepted, the report still tells the owner of the
// deleted selection.
void THztNumericEdit::Paste(QClipboard::Mode mode) {
  const TChangeReport report(*this);
  DeleteSelection();
  Type(QApplication::clipboard()->text(mode));
}

void THztNumericEdit::Type(const QString& text) {
  for (QChar key : text) KeyPress(key);
}

void THztNumericEdit::DeleteSelectionReported() {
  if (!hasSelectedText()) return;
  DeleteSelection();
  // Set before OnChange, so that a TChangeReport still open in KeyPress finds this text already
  // reported.
  reportedText_ = text();
  if (OnChange) OnChange(this);
}

// These keys move the caret or change the selection but not the text, so keyPressEvent can hand
// them to QLineEdit.
bool THztNumericEdit::MovesOnly(QKeyEvent* event) {
  static constexpr QKeySequence::StandardKey kMoves[] = {
      QKeySequence::MoveToNextChar,       QKeySequence::MoveToPreviousChar,    QKeySequence::MoveToNextWord,
      QKeySequence::MoveToPreviousWord,   QKeySequence::MoveToStartOfLine,     QKeySequence::MoveToEndOfLine,
      QKeySequence::MoveToStartOfBlock,   QKeySequence::MoveToEndOfBlock,      QKeySequence::MoveToStartOfDocument,
      QKeySequence::MoveToEndOfDocument,  QKeySequence::SelectNextChar,        QKeySequence::SelectPreviousChar,
      QKeySequence::SelectNextWord,       QKeySequence::SelectPreviousWord,    QKeySequence::SelectStartOfLine,
      QKeySequence::SelectEndOfLine,      QKeySequence::SelectStartOfBlock,    QKeySequence::SelectEndOfBlock,
      QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,  QKeySequence::SelectAll,
      QKeySequence::Deselect};
  return std::any_of(std::begin(kMoves), std::end(kMoves), [event](auto key) { return event->matches(key); });
}

// True means the key was a deletion and is dealt with, even if the control is read-only or there
// was nothing to delete. Plain Backspace is not among them and goes to KeyPress.
bool THztNumericEdit::DeleteKey(QKeyEvent* event) {
  const bool control = event->modifiers() & Qt::ControlModifier;
  const bool plainDelete = event->key() == Qt::Key_Delete && !control;
  const bool wordBefore = event->matches(QKeySequence::DeleteStartOfWord) ||
                          (event->key() == Qt::Key_Backspace && control);
  const bool line = event->matches(QKeySequence::DeleteCompleteLine) || (event->key() == Qt::Key_U && control);
  const bool charAfter = plainDelete || event->matches(QKeySequence::Delete);
  const bool wordAfter = event->matches(QKeySequence::DeleteEndOfWord);
  const bool lineEnd = event->matches(QKeySequence::DeleteEndOfLine);
  if (!(charAfter || wordBefore || wordAfter || line || lineEnd)) return false;
  if (isReadOnly()) return true;
  if (charAfter && !hasSelectedText()) {
    DeleteChar(cursorPosition() + 1, false);
    return true;
  }
  // An existing selection takes precedence. Otherwise the word or line is selected first, so that
  // its deletion follows the same digit rules.
  if (!hasSelectedText()) {
    if (wordBefore) cursorWordBackward(true);
    if (wordAfter) cursorWordForward(true);
    if (lineEnd) end(true);
    if (line) selectAll();
  }
  DeleteSelectionReported();
  return true;
}

void THztNumericEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    if (event->key() == Qt::Key_Escape && OnKeyPress) {
      // The handler hears Escape as character 27, but the key goes on to the window whatever the
      // handler does.
      QChar key(27);
      OnKeyPress(this, key);
    }
    return event->ignore();  // the window's default and cancel buttons act on them
  }
  if (event->matches(QKeySequence::Copy)) return copy();
  // Tested before DeleteKey: on Windows Shift+Delete also means Cut, and DeleteKey would delete
  // without filling the clipboard.
  if (event->matches(QKeySequence::Cut)) return isReadOnly() ? void() : Cut();
  if (event->matches(QKeySequence::Paste)) return isReadOnly() ? void() : Paste();
  if (DeleteKey(event)) return;
  if (event->key() == Qt::Key_Backspace) return KeyPress(kBackspace);
  if (MovesOnly(event)) return QLineEdit::keyPressEvent(event);
  // Any other key the line edit knows would change the text past the rules (undo, its own kill keys).
  const QString text = event->text();
  if (text.isEmpty() || text[0].unicode() < 32 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return event->ignore();
  Type(text);
}

// Stands in for QLineEdit's own menu, whose actions would change the text past the key rules.
void THztNumericEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const bool editable = !isReadOnly(), selected = hasSelectedText();
  const auto add = [&](const QString& caption, QKeySequence::StandardKey shortcut, bool enabled, auto act) {
    QAction* action = menu.addAction(caption, this, act);
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
  };
  add(QLineEdit::tr("Cu&t"), QKeySequence::Cut, editable && selected, [this] { Cut(); });
  add(QLineEdit::tr("&Copy"), QKeySequence::Copy, selected, [this] { copy(); });
  add(QLineEdit::tr("&Paste"), QKeySequence::Paste, editable && !QApplication::clipboard()->text().isEmpty(),
      [this] { Paste(); });
  add(QLineEdit::tr("Delete"), QKeySequence::Delete, editable && selected, [this] { DeleteSelectionReported(); });
  menu.addSeparator();
  add(QLineEdit::tr("Select All"), QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
  menu.exec(event->globalPos());
}

void THztNumericEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::MiddleButton || !QApplication::clipboard()->supportsSelection())
    return QLineEdit::mouseReleaseEvent(event);
  if (isReadOnly()) return;
  // With no selection left, Paste deletes nothing and types at the clicked position.
  deselect();
  setCursorPosition(cursorPositionAt(event->position().toPoint()));
  Paste(QClipboard::Selection);
}

void THztNumericEdit::dropEvent(QDropEvent* event) {
  if (isReadOnly() || !event->mimeData()->hasText()) return event->ignore();
  // Dropped text is added at the drop position and does not replace a selection.
  deselect();
  setCursorPosition(cursorPositionAt(event->position().toPoint()));
  Type(event->mimeData()->text());
  event->setDropAction(Qt::CopyAction);  // a move would make the source delete what the rules refused
  event->accept();
}

void THztNumericEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (event->commitString().isEmpty() && event->replacementLength() == 0) return QLineEdit::inputMethodEvent(event);
  // Only the preedit goes to the line edit for display; it would insert a commit string unchecked,
  // so that is typed through KeyPress instead.
  QInputMethodEvent composing(event->preeditString(), event->attributes());
  QLineEdit::inputMethodEvent(&composing);
  if (!isReadOnly()) Type(event->commitString());
  event->accept();
}

void THztNumericEdit::KeyPress(QChar key) {
  if (OnKeyPress) OnKeyPress(this, key);
  // Tested after OnKeyPress, so the handler hears keys in a read-only control too.
  if (isReadOnly() || key.isNull()) return;
  key = PlainKey(key);
  const QChar separator = DecimalSeparator();
  const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
  // A refused key leaves a selection alone: the text and what its owner shows stay in step.
  if (!digit && key != kBackspace && key != QLatin1Char('-') && key != separator) return;
  if (key == QLatin1Char('-') && minValue_ >= 0) return;
  // From here on a selection may be deleted and the key still refused: with the 5 of "512.00"
  // selected, a typed 0 leaves "12.00", which this reports.
  const TChangeReport report(*this);
  if (text().isEmpty() && key != kBackspace) ReplaceText(Format(0), 0);  // an emptied text starts again at 0
  if (key == separator) {
    // A separator only moves the caret, so the selection is dropped without deleting its text.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    deselect();
    setCursorPosition(start);
  } else if (key != kBackspace && hasSelectedText()) {
    DeleteSelection();
  }
  // Read only now, because deleting the selection has rewritten the text and moved the caret.
  QString text = this->text();
  const int length = static_cast<int>(text.size());
  const bool minus = text.startsWith(QLatin1Char('-'));
  int caret = hasSelectedText() ? selectionStart() : cursorPosition();
  if (key == QLatin1Char('0') && caret == 0) return;
  if (key == separator && decimals_ == 0) return;
  if (key == QLatin1Char('-')) {
    // The minus key toggles the sign wherever the caret is: "-5.00" with the caret at 3 becomes
    // "5.00" with it at 2. Adding a sign is tested first: with a minimum of -10, "25.00" stays as
    // it is.
    if (minus) return ReplaceText(text.mid(1), caret - 1);
    if (Acceptable(QLatin1Char('-') + text)) ReplaceText(QLatin1Char('-') + text, caret + 1);
    return;
  }
  // Behind the last decimal there is no digit to overwrite, so a further one is refused.
  if (caret == length && decimals_ > 0 && key != kBackspace && key != separator) return;
  if (key == separator) return setCursorPosition(length - decimals_);
  // A digit typed before the sign goes behind it: 7 at the start of "-5.00" gives "-75.00".
  if (minus && caret == 0) caret = 1;
  if (key == kBackspace) {
    if (hasSelectedText()) return DeleteSelectionReported();
    return DeleteChar(caret, true);
  }
  const bool negativeZero = caret <= 2 && minus && text.size() > 1 && text[1] == QLatin1Char('0');
  const bool leadingZero = caret <= 1 && text.startsWith(QLatin1Char('0'));
  QString typed;
  int typedCaret = caret + 1;
  if (negativeZero) {
    // The zero is replaced, not kept in front: 7 typed into "-0.00" gives "-7.00".
    typed = QLatin1Char('-') + key + (decimals_ > 0 ? text.mid(2) : QString());
    typedCaret = 2;
  } else if (leadingZero) {
    typed = key + (decimals_ > 0 ? text.mid(1) : QString());
    typedCaret = 1;
  } else if (decimals_ > 0 && caret >= length - decimals_) {
    // Decimals are overwritten: 9 typed at caret 3 of "12.34" gives "12.94", while at caret 1 it
    // is inserted below and gives "192.34".
    typed = text.replace(caret, 1, key);
  } else {
    typed = text.insert(caret, key);
  }
  // A digit that makes the number too large to read is refused as a letter is.
  if (Acceptable(typed)) ReplaceText(typed, typedCaret);
}

// A keyboard of another script types its own digits, and some locales' minus is U+2212: both
// stand for what the text holds.
QChar THztNumericEdit::PlainKey(QChar key) {
  if (key.isDigit() && key.digitValue() >= 0) return QLatin1Char(char('0' + key.digitValue()));
  if (key == QChar(0x2212)) return QLatin1Char('-');
  return key;
}

// Only a negative minimum is enforced while typing. With a minimum of 10, the 1 of a coming 15
// must pass, so that bound and the maximum are left to Change and focusOutEvent.
bool THztNumericEdit::Acceptable(const QString& text) const {
  bool ok = false;
  const double value = Read(text, &ok);
  return ok && std::isfinite(value) && (minValue_ >= 0 || value >= minValue_);
}

// A popup menu (its own context menu among them) takes the focus for a while: that is neither
// entering nor leaving.
void THztNumericEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A mouse click sets its own caret position, which selecting all would undo.
  if (autoSelect_ && event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason) selectAll();
}

void THztNumericEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() == Qt::PopupFocusReason) return;
  // Equal bounds mean that no range is checked. OnInvalidEntry runs before OnExit, so OnExit
  // already sees a text the first handler has corrected.
  if (minValue_ != maxValue_ && OnInvalidEntry) {
    // A text set by code that is no number lies in no range; a throw here would cross the event loop.
    bool ok = false;
    const double value = double(Read(text(), &ok));
    if (!ok || value < minValue_ || value > maxValue_) OnInvalidEntry(this);
  }
  if (OnExit) OnExit(this);
}

}  // namespace kw::controls
