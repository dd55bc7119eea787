/*
 * Moves values between Qt widgets and the data set field each is bound to. Every control hands
 * TFieldControl two callbacks, one that puts the field into the widget and one that returns the
 * widget's value. Signals of the input widgets report edits through UserChanged; the label
 * connects none. The two callbacks of a control must stay inverse to each other, as with the
 * memo's line breaks or the date that stands for null.
 */
#include "platform/dbctrls/DBControls.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/text/WholeCharacters.h"

namespace kw::dbctrls {
namespace {

using db::TField;
using db::TFieldType;

QString FieldText(const TField* field) { return field ? field->AsString() : QString(); }

}  // namespace

int MaxLengthFor(const db::TField* field) {
  return field && field->DataType() == TFieldType::ftString && field->Size() > 0 ? field->Size() : 32767;
}

void KeepWholeCharacters(QLineEdit& edit) {
  // The line edit cuts what is typed or pasted to its maximum length in UTF-16 units, which may
  // leave the first half of a character outside the basic plane.
  QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit] {
    // textEdited is not emitted by setText, so the correction below does not call this handler
    // again.
    const QString text = edit.text();
    const int cursor = edit.cursorPosition();
    QString whole;
    int wholeCursor = cursor;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar unit = text[i];
      // A half is a surrogate without its partner. With a maximum of 5, "abcd" followed by an
      // emoji arrives as "abcd" plus a lone high surrogate; the half is dropped and a cursor at 5
      // goes back to 4.
      const bool half = (unit.isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate())) ||
                        (unit.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate()));
      if (!half)
        whole += unit;
      else if (i < cursor)
        --wholeCursor;
    }
    if (whole.size() == text.size()) return;
    edit.setText(whole);
    // setText leaves the cursor at the end, so the position counted above is put back.
    edit.setCursorPosition(wholeCursor);
  });
}

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent), TFieldControl([this](const TField* f) { ShowField(f); }, [this] { return QVariant(text()); }) {
  // Connected before the handler below, and Qt runs slots in connection order, so UserChanged
  // finds the text already free of halves.
  KeepWholeCharacters(*this);
  connect(this, &QLineEdit::textEdited, this, [this] { UserChanged(); });
}

void TDBEdit::ShowField(const TField* field) {
  // The limit comes before the text, because setText cuts to the limit in force, which may still
  // be that of a shorter field.
  setMaxLength(MaxLengthFor(field));
  // Only text the user can change is read back, so a read-only edit shows the display form.
  setText(!field ? QString() : Editing() && !isReadOnly() ? field->AsString() : field->DisplayText());
}

TDBMemo::TDBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      TFieldControl(
          [this](const TField* f) {
            QString text = FieldText(f);
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            setPlainText(text);
          },
          [this] { return TakeText(); }) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!programChange_) UserChanged();
  });
}

QVariant TDBMemo::TakeText() const {
  QString text = toPlainText();
  // Line breaks are expanded before the limit is checked, so each counts as two: "ab", a break and
  // "cd" make 6 units and exceed a limit of 5.
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  if (maxLength_ > 0 && text.size() > maxLength_) text = kw::text::LeftWhole(text, maxLength_);
  return text;
}

QStringList TDBMemo::Lines() const {
  QStringList lines = toPlainText().split(QLatin1Char('\n'));
  // An empty memo splits into one empty string, which is removed here too, so it gives an empty
  // list.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

void TDBMemo::SetLines(const QStringList& lines) {
  programChange_ = true;
  // The closing line break lets Lines return the same list even when the last line is empty: "a"
  // and "" are stored as "a\n\n" and read back as two lines.
  setPlainText(lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  programChange_ = false;
  if (Editing()) UserChanged();
}

TDBText::TDBText(QWidget* parent)
    : QLabel(parent),
      TFieldControl([this](const TField* f) { setText(f ? f->DisplayText() : QString()); }, [] { return QVariant(); }) {}

TDBCheckBox::TDBCheckBox(QWidget* parent)
    : QCheckBox(parent),
      TFieldControl(
          [this](const TField* f) {
            if (!f || f->IsNull()) setChecked(false);
            else if (f->DataType() == TFieldType::ftBoolean) setChecked(f->AsBoolean());
            else setChecked(f->AsString() == valueChecked_);
          },
          [this] { return TakeValue(); }) {
  // clicked, unlike toggled, is not emitted by setChecked, so showing another record does not
  // count as an edit.
  connect(this, &QCheckBox::clicked, this, [this] { UserChanged(); });
}

QVariant TDBCheckBox::TakeValue() const {
  if (Field() && Field()->DataType() == TFieldType::ftBoolean) return isChecked();
  return isChecked() ? valueChecked_ : valueUnchecked_;
}

TDBComboBox::TDBComboBox(QWidget* parent)
    : QComboBox(parent),
      TFieldControl(
          [this](const TField* f) {
            const QString text = FieldText(f);
            if (isEditable()) return setEditText(text);
            // findText gives -1 for a text that is not an item, and index -1 clears the selection.
            setCurrentIndex(findText(text));
          },
          [this] { return QVariant(currentText()); }) {
  connect(this, &QComboBox::activated, this, [this] { UserChanged(); });
  connect(this, &QComboBox::editTextChanged, this, [this] {
    // editTextChanged also follows setEditText, so the change counts only while the line edit has
    // the focus.
    if (lineEdit() && lineEdit()->hasFocus()) UserChanged();
  });
}

TDBDateEdit::TDBDateEdit(QWidget* parent)
    : QDateEdit(parent),
      TFieldControl([this](const TField* f) { setDate(f && !f->IsNull() ? f->AsDate() : minimumDate()); },
                    [this] { return TakeDate(); }) {
  setDisplayFormat(QStringLiteral("M/d/yyyy"));
  // Qt shows this text in place of the minimum date; it is a space because an empty string turns
  // the feature off.
  setSpecialValueText(QStringLiteral(" "));
  SetDateRange(QDate(1900, 1, 1), QDate(9999, 12, 31));
  connect(this, &QDateEdit::dateChanged, this, [this] { UserChanged(); });
}

void TDBDateEdit::SetDateRange(const QDate& earliest, const QDate& latest) {
  // The minimum lies one day before the earliest real date, so that date stays selectable: from
  // 1/1/1900 the blank value is 12/31/1899.
  setDateRange(earliest.addDays(-1), latest);
}

QVariant TDBDateEdit::TakeDate() const { return date() == minimumDate() ? QVariant() : QVariant(date()); }

TDBTimeEdit::TDBTimeEdit(QWidget* parent)
    : QLineEdit(parent),
      TFieldControl(
          [this](const TField* f) {
            setText(f && !f->IsNull() ? QLocale::c().toString(f->AsTime(), QStringLiteral("h:mm AP")) : QString());
          },
          [this] { return TakeTime(); }) {
  setMaxLength(16);
  setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("88:88 AM")) + 24);
  connect(this, &QLineEdit::textEdited, this, [this] { UserChanged(); });
}

QTime TDBTimeEdit::ParseTime(const QString& text) {
  // Hours and minutes, or an hour alone before AM/PM; "a", "p", "am", "a.m." and their capitals.
  static const QRegularExpression form(
      QStringLiteral("^\\s*(\\d{1,2})(?::(\\d{2}))?\\s*(?:([ap])\\.?(?:m\\.?)?)?\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return {};
  const bool twelveHour = match.hasCaptured(3);
  // A bare number such as "14" is refused; without minutes, AM or PM is required.
  if (!match.hasCaptured(2) && !twelveHour) return {};
  int hour = match.captured(1).toInt();
  const int minute = match.hasCaptured(2) ? match.captured(2).toInt() : 0;
  if (twelveHour) {
    if (hour < 1 || hour > 12) return {};
    // The remainder turns 12 into 0 before the afternoon's 12 is added: "12 AM" gives 0, "12p"
    // gives 12 and "2:30p" gives 14.
    hour = hour % 12 + (match.captured(3).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0 ? 12 : 0);
  }
  // Catches what the pattern lets through, such as "25:10" or "9:75".
  return QTime(hour, minute).isValid() ? QTime(hour, minute) : QTime();
}

QTime TDBTimeEdit::time() const { return ParseTime(text()); }

void TDBTimeEdit::setTime(const QTime& time) {
  setText(time.isValid() ? QLocale::c().toString(time, QStringLiteral("h:mm AP")) : QString());
  // setText emits no textEdited, so the change is reported here.
  UserChanged();
}

QVariant TDBTimeEdit::TakeTime() {
  if (text().trimmed().isEmpty()) return {};
  const QTime time = ParseTime(text());
  if (time.isValid()) return time;
  // The focus and selection are set before the throw, so the user can retype the rejected text at
  // once.
  setFocus();
  selectAll();
  throw kw::Exception(QStringLiteral("'%1' is not a valid time").arg(text()));
}

}  // namespace kw::dbctrls
