#pragma once
// A field of a data set: its definition (name, type, size, required) and typed access to its value
// in the data set's active record. Reading works in every state; writing needs the data set in edit
// or insert state and throws EDatabaseError otherwise. Text is cut to the field's size; an empty
// text is stored as no value (null), so a required text field refuses an empty text. A blob field
// holds bytes (QByteArray, e.g. a picture file) and reads as "(BLOB)" in text. Values that
// cannot be converted ("abc" into an integer field) throw EDatabaseError naming the field.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "platform/db/Database.h"

namespace kw::db {

class TDataSet;

class TField {
 public:
  TField(TDataSet& dataSet, int index, const TFieldDef& def);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet& DataSet() const { return dataSet_; }
  const QString& FieldName() const { return def_.name; }
  TFieldType DataType() const { return def_.type; }
  int Size() const { return def_.size; }
  int Index() const { return index_; }              // 0-based position in the data set
  int FieldNo() const { return index_ + 1; }        // 1-based, as InsertRecord counts
  bool Required() const { return def_.required; }
  void SetRequired(bool required) { def_.required = required; }
  bool IsTextual() const;                           // text or memo

  bool IsNull() const;
  QVariant Value() const;                           // typed value; invalid QVariant when null
  void SetValue(const QVariant& value);             // converted to the field's type
  void Clear() { SetValue(QVariant()); }

  QString AsString() const;                         // dates, times, booleans in their text form
  void SetAsString(const QString& text);
  int AsInteger() const;
  void SetAsInteger(int value) { SetValue(value); }
  double AsFloat() const;
  void SetAsFloat(double value) { SetValue(value); }
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetValue(value); }
  QDateTime AsDateTime() const;
  void SetAsDateTime(const QDateTime& value) { SetValue(value); }
  QDate AsDate() const;
  QTime AsTime() const;

  // The value as shown: DisplayFormat (Qt's date/time format: "hh:mm ap" shows "02:30 pm") applied
  // to dates and times in the default locale; "True" or "False" for logical fields; otherwise
  // AsString.
  QString DisplayText() const { return FormatValue(Value()); }
  QString FormatValue(const QVariant& value) const;
  // Converts `value` (text as typed, or any QVariant) to this field's type; throws EDatabaseError.
  QVariant Convert(const QVariant& value) const;

  QString DisplayLabel() const { return displayLabel_.isEmpty() ? def_.name : displayLabel_; }
  void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
  int DisplayWidth() const;
  void SetDisplayWidth(int width) { displayWidth_ = width; }
  const QString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const QString& format) { displayFormat_ = format; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  Qt::Alignment Alignment() const;
  void SetAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
  bool CanModify() const;

 private:
  QString PlainText(const QVariant& value) const;  // the text form without DisplayFormat
  TDataSet& dataSet_;
  int index_;
  TFieldDef def_;
  QString displayLabel_;
  QString displayFormat_;
  int displayWidth_ = 0;
  bool visible_ = true;
  bool readOnly_ = false;
  Qt::Alignment alignment_ = {};
};

// Text forms shared by fields and filters: short date "M/d/yyyy" (also read: "yyyy-MM-dd", two-digit
// years as 1990-2089), time "h:mm:ss AP" (also read: "h:mm AP", "H:mm", "H:mm:ss"). Invalid when not
// a date or time.
QDate ParseDateText(const QString& text);
QTime ParseTimeText(const QString& text);
QString DateText(const QDate& date);
QString TimeText(const QTime& time);

}  // namespace kw::db
