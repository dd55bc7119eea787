#pragma once
// Data-aware widgets bound to one field of a data source (TFieldControl): edit, memo, label, check
// box, combo box, date edit and time edit. A change by the user starts editing through the data
// source; the widget's value is written into the field before the data set posts. Changes made by
// code through the widget's own setters (setText, setChecked...) count as the user's; the memo's
// SetLines is the program's and starts no edit. Errors of the data set (a value that does not fit,
// a record deleted meanwhile) propagate to the application's catch-all.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/dbctrls/FieldControl.h"

namespace kw::dbctrls {

// The most a line edit for `field` holds: a string field's size, else the edit's own limit.
int MaxLengthFor(const db::TField* field);

// Whatever the user types or pastes into `edit`, a character outside the basic plane that does
// not fit whole at the maximum length is left out, never cut in two.
void KeepWholeCharacters(QLineEdit& edit);

// Shows DisplayText while browsing and the plain text while editing; at most the field's size.
class TDBEdit : public QLineEdit, public TFieldControl {
 public:
  explicit TDBEdit(QWidget* parent = nullptr);

 private:
  void ShowField(const db::TField* field);
};

// Memo lines are separated by CR LF in the field and by line breaks in the widget.
class TDBMemo : public QPlainTextEdit, public TFieldControl {
 public:
  explicit TDBMemo(QWidget* parent = nullptr);

  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int maxLength) { maxLength_ = maxLength; }  // 0 = no limit
  // The lines as a string list holds them (a final line break ends the last line, it adds none).
  QStringList Lines() const;
  // Replaces the lines; marks the field changed only while the data set is being edited.
  void SetLines(const QStringList& lines);

 private:
  QVariant TakeText() const;
  int maxLength_ = 0;
  bool programChange_ = false;
};

// A label that shows the field's DisplayText.
class TDBText : public QLabel, public TFieldControl {
 public:
  explicit TDBText(QWidget* parent = nullptr);
};

// Checked when a logical field is true, or when a text field equals ValueChecked.
class TDBCheckBox : public QCheckBox, public TFieldControl {
 public:
  explicit TDBCheckBox(QWidget* parent = nullptr);

  const QString& ValueChecked() const { return valueChecked_; }
  void SetValueChecked(const QString& value) { valueChecked_ = value; }
  const QString& ValueUnchecked() const { return valueUnchecked_; }
  void SetValueUnchecked(const QString& value) { valueUnchecked_ = value; }

 private:
  QVariant TakeValue() const;
  QString valueChecked_ = QStringLiteral("True");
  QString valueUnchecked_ = QStringLiteral("False");
};

// The field's text; a drop-down list shows no selection for a value that is not among its items.
class TDBComboBox : public QComboBox, public TFieldControl {
 public:
  explicit TDBComboBox(QWidget* parent = nullptr);
};

// A date edit that shows an empty field as blank: the day before the earliest allowed date stands
// for "no date".
class TDBDateEdit : public QDateEdit, public TFieldControl {
 public:
  explicit TDBDateEdit(QWidget* parent = nullptr);
  void SetDateRange(const QDate& earliest, const QDate& latest);

 private:
  QVariant TakeDate() const;
};

// A time typed as text: "2:30 PM", "2:30p" or "14:30"; shown as "h:mm AP", an empty field as blank.
// What is typed is stored as typed: a text that is no time is refused when the record is written
// ("'…' is not a valid time"), never turned into another time.
class TDBTimeEdit : public QLineEdit, public TFieldControl {
 public:
  explicit TDBTimeEdit(QWidget* parent = nullptr);

  // The time the text holds; null when it is empty or no time.
  QTime time() const;
  // Shows `time` as the user's entry.
  void setTime(const QTime& time);
  // The time a text holds, in the forms above; null for anything else.
  static QTime ParseTime(const QString& text);

 private:
  QVariant TakeTime();
};

}  // namespace kw::dbctrls
