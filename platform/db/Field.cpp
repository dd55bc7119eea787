/*
 * Turns values of any QVariant type into the type a data set's field stores, and back into text,
 * numbers, dates and display strings. Writes go through SetValue, which runs Convert first, so the
 * data set receives either a null or a value of the field's own type. Reads start from the data
 * set's active record each time; a TField keeps no copy of the value. The four date and time text
 * functions serve both directions, which lets text made by AsString for a date or time be read
 * again by Convert.
 */
#include "platform/db/Field.h"

#include <QLocale>
#include <cmath>

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/text/WholeCharacters.h"

namespace kw::db {
namespace {

// Returns the exception instead of throwing it, so each caller writes its own throw and the end of
// that path stays visible there.
EDatabaseError BadValue(const QString& text, const char* kind, const QString& field) {
  // One arg call fills all three places at once, so a "%2" inside the typed text is not taken for
  // a placeholder.
  return EDatabaseError(QStringLiteral("'%1' is not a valid %2 for field '%3'").arg(text, QLatin1String(kind), field));
}

}  // namespace

// Tries the four-digit forms first and reaches the two-digit form only when both fail.
QDate ParseDateText(const QString& input) {
  const QString text = input.trimmed();
  for (const char* format : {"yyyy-MM-dd", "M/d/yyyy"}) {
    const QDate date = QDate::fromString(text, QLatin1String(format));
    if (date.isValid()) return date;
  }
  const QDate shortYear = QDate::fromString(text, QStringLiteral("M/d/yy"));
  if (!shortYear.isValid()) return {};
  // Keeping just the last two digits makes the result independent of the century Qt picks for
  // "yy". The pivot is 90: "3/4/89" gives 2089 and "3/4/90" gives 1990.
  const int year = shortYear.year() % 100;
  return QDate(year < 90 ? 2000 + year : 1900 + year, shortYear.month(), shortYear.day());
}

// Upper case lets "2:30 pm" match the AP forms. A text without a marker, such as "14:30", fails
// those and falls through to the 24-hour forms, where "H:mm" takes it.
QTime ParseTimeText(const QString& input) {
  const QString text = input.trimmed().toUpper();
  for (const char* format : {"h:mm:ss AP", "h:mm AP", "h:mm:ssAP", "h:mmAP", "H:mm:ss.zzz", "H:mm:ss", "H:mm"}) {
    const QTime time = QTime::fromString(text, QLatin1String(format));
    if (time.isValid()) return time;
  }
  return {};
}

QString DateText(const QDate& date) { return date.toString(QStringLiteral("M/d/yyyy")); }
QString TimeText(const QTime& time) { return time.toString(QStringLiteral("h:mm:ss AP")); }

// An auto-increment field starts read-only; SetReadOnly can still change that later.
TField::TField(TDataSet& dataSet, int index, const TFieldDef& def)
    : dataSet_(dataSet), index_(index), def_(def), readOnly_(def.type == TFieldType::ftAutoInc) {}

bool TField::IsTextual() const {
  return def_.type == TFieldType::ftString || def_.type == TFieldType::ftMemo || def_.type == TFieldType::ftFmtMemo;
}

bool TField::IsNull() const { return dataSet_.ActiveValue(index_).isNull(); }
QVariant TField::Value() const { return dataSet_.ActiveValue(index_); }

void TField::SetValue(const QVariant& value) { dataSet_.SetActiveValue(*this, Convert(value)); }

// Has no effect on the data set, so a value can be tried here without being stored. An empty text
// becomes null for every field type, before the type is looked at; a text of blanks does not, and
// fails in an integer field.
QVariant TField::Convert(const QVariant& value) const {
  if (!value.isValid() || value.isNull()) return {};
  const bool isText = value.typeId() == QMetaType::QString;
  const QString text = value.toString();
  if (isText && text.isEmpty()) return {};
  switch (def_.type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo: {
      // Dates and times take the short forms of DateText and TimeText here, not QVariant's own
      // text. An invalid date or time gives an empty text and so ends as null.
      const QString s = value.typeId() == QMetaType::QDate ? DateText(value.toDate())
                        : value.typeId() == QMetaType::QTime ? TimeText(value.toTime())
                                                               : text;
      if (s.isEmpty()) return {};
      // A size of 0 or less means no limit. Longer text is cut without an error.
      return def_.size > 0 && s.size() > def_.size ? QVariant(kw::text::LeftWhole(s, def_.size)) : QVariant(s);
    }
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: {
      bool ok = true;
      const qlonglong n = isText ? text.trimmed().toLongLong(&ok) : value.toLongLong(&ok);
      // The number is read as 64 bits and checked before narrowing: "3000000000" is refused
      // instead of wrapping to a negative int.
      if (!ok || n < INT32_MIN || n > INT32_MAX) throw BadValue(text, "integer value", def_.name);
      return QVariant(static_cast<int>(n));
    }
    case TFieldType::ftFloat: {
      bool ok = true;
      const double d = isText ? text.trimmed().toDouble(&ok) : value.toDouble(&ok);
      if (!ok || !std::isfinite(d)) throw BadValue(text, "floating point value", def_.name);
      return QVariant(d);
    }
    case TFieldType::ftBoolean: {
      // Other types follow QVariant's own rule, so the number 1 is true, while the text "1" is
      // refused below.
      if (!isText) return QVariant(value.toBool());
      const QString t = text.trimmed();
      if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return QVariant(true);
      if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return QVariant(false);
      throw BadValue(text, "boolean value", def_.name);
    }
    case TFieldType::ftDate: {
      // A date with a time loses its time here. Types other than the two named go through their
      // text form, and throw unless that reads as a date.
      const QDate date = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date()
                         : value.typeId() == QMetaType::QDate   ? value.toDate()
                                                                : ParseDateText(text);
      if (!date.isValid()) throw BadValue(text, "date", def_.name);
      return QVariant(date);
    }
    case TFieldType::ftTime: {
      const QTime time = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time()
                         : value.typeId() == QMetaType::QTime   ? value.toTime()
                                                                : ParseTimeText(text);
      if (!time.isValid()) throw BadValue(text, "time", def_.name);
      return QVariant(time);
    }
    case TFieldType::ftDateTime: {
      QDateTime dt = value.typeId() == QMetaType::QDateTime ? value.toDateTime()
                     : value.typeId() == QMetaType::QDate   ? QDateTime(value.toDate(), QTime(0, 0))
                                                            : QDateTime();
      if (!dt.isValid() && isText) {
        const QString t = text.trimmed();
        // Only the first blank splits the text, because the time may hold one itself: "3/4/2024
        // 2:30 PM" becomes "3/4/2024" and "2:30 PM". Without a blank the time is midnight.
        const qsizetype blank = t.indexOf(QLatin1Char(' '));
        const QDate date = ParseDateText(blank < 0 ? t : t.left(blank));
        const QTime time = blank < 0 ? QTime(0, 0) : ParseTimeText(t.mid(blank + 1));
        if (date.isValid() && time.isValid()) dt = QDateTime(date, time);
      }
      if (!dt.isValid()) throw BadValue(text, "date and time", def_.name);
      return QVariant(dt);
    }
    case TFieldType::ftBlob: {
      if (value.typeId() != QMetaType::QByteArray) throw BadValue(text, "binary value", def_.name);
      // Empty bytes are stored as null, as empty text is.
      return value.toByteArray().isEmpty() ? QVariant() : value;
    }
  }
  return {};
}

QString TField::AsString() const { return PlainText(Value()); }

// Works on the value passed in, not on the active record, so FormatValue can use it for any value.
// Null gives an empty text.
QString TField::PlainText(const QVariant& value) const {
  if (value.isNull()) return {};
  switch (def_.type) {
    case TFieldType::ftDate:
      return DateText(value.toDate());
    case TFieldType::ftTime:
      return TimeText(value.toTime());
    case TFieldType::ftDateTime:
      return DateText(value.toDateTime().date()) + QLatin1Char(' ') + TimeText(value.toDateTime().time());
    case TFieldType::ftBoolean:
      return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftBlob:
      return QStringLiteral("(BLOB)");  // bytes, not text
    default:
      return value.toString();
  }
}

void TField::SetAsString(const QString& text) { SetValue(QVariant(text)); }

// Null reads as 0. The range is checked again because a float or text field can hold a number
// beyond 32 bits.
int TField::AsInteger() const {
  const QVariant value = Value();
  if (value.isNull()) return 0;
  bool ok = true;
  const qlonglong n = IsTextual() ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
  if (!ok || n < INT32_MIN || n > INT32_MAX) throw BadValue(value.toString(), "integer value", def_.name);
  return static_cast<int>(n);
}

// Null reads as 0; a value without a numeric form, such as the text "abc", throws.
double TField::AsFloat() const {
  const QVariant value = Value();
  if (value.isNull()) return 0;
  bool ok = true;
  const double d = value.toDouble(&ok);
  if (!ok) throw BadValue(value.toString(), "floating point value", def_.name);
  return d;
}

// Null reads as false. A text field must hold "True" or "False" in any case, with blanks around it
// ignored; other text throws.
bool TField::AsBoolean() const {
  const QVariant value = Value();
  if (value.isNull()) return false;
  if (!IsTextual()) return value.toBool();
  const QString text = value.toString().trimmed();
  if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  throw BadValue(text, "boolean value", def_.name);
}

// Chooses by the type of the stored value, so null and text give an invalid QDateTime, even when
// the text looks like a date.
QDateTime TField::AsDateTime() const {
  const QVariant value = Value();
  switch (value.typeId()) {
    case QMetaType::QDate:
      return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QTime:
      return QDateTime(QDate(1899, 12, 30), value.toTime());  // the zero date carries a bare time
    case QMetaType::QDateTime:
      return value.toDateTime();
    default:
      return {};
  }
}

// Both go through AsDateTime: a time field therefore answers 1899-12-30 as its date, and a date
// field answers 00:00 as its time.
QDate TField::AsDate() const { return AsDateTime().date(); }
QTime TField::AsTime() const { return AsDateTime().time(); }

// A display format set on a field of another type is ignored, and the plain text is returned.
QString TField::FormatValue(const QVariant& value) const {
  if (value.isNull()) return {};
  if (!displayFormat_.isEmpty()) {
    switch (def_.type) {
      case TFieldType::ftDate:
        return QLocale().toString(value.toDate(), displayFormat_);
      case TFieldType::ftTime:
        return QLocale().toString(value.toTime(), displayFormat_);
      case TFieldType::ftDateTime:
        return QLocale().toString(value.toDateTime(), displayFormat_);
      default:
        break;
    }
  }
  return PlainText(value);
}

// A width of 0 or less counts as not set. A text field of size 30 then gives 30, while memos,
// numbers and dates give 10.
int TField::DisplayWidth() const {
  if (displayWidth_ > 0) return displayWidth_;
  return def_.type == TFieldType::ftString && def_.size > 0 ? def_.size : 10;
}

// No flags means not set, in which case numbers go right and the rest left.
Qt::Alignment TField::Alignment() const {
  if (alignment_) return alignment_;
  switch (def_.type) {
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftFloat:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Both must agree: a writable field in a data set that cannot be modified is not modifiable.
bool TField::CanModify() const { return !readOnly_ && dataSet_.CanModify(); }

}  // namespace kw::db
