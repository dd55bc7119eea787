/*
 * Produces the texts a report band prints. Rendering a band asks each text placed on it for its
 * value at the given page, passes that through the text's OnPrint handler and returns it with
 * position and font settings. Field values are looked up by name while rendering, so the data set
 * must already stand on the wanted record. Two small parsers support this: one splits an
 * expression into terms at construction, the other turns a display mask into a Qt format.
 */
#include "platform/report/QrCtrls.h"

#include <QDateTime>
#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace kw::report {

TQRBand::TQRBand(TQrBandType type, double height, TQuickRep& report)
    : QObject(&report), type_(type), height_(height) {}

TQrPrintedBand TQRBand::Render(int page) const {
  TQrPrintedBand band{height_, {}};
  for (const TQRPrintable* part : findChildren<TQRPrintable*>(Qt::FindDirectChildrenOnly))
    band.texts.push_back(part->Printed(page));
  return band;
}

TQRPrintable::TQRPrintable(TQRBand& band, double left, double top) : QObject(&band), Left(left), Top(top) {}

// Value makes a fresh string each time, so what OnPrint changes reaches this one printout and not
// the stored caption or lines.
TQrPrintedText TQRPrintable::Printed(int page) const {
  QString text = Value(page);
  if (OnPrint) OnPrint(this, text);
  return {Left, Top, text, FontSize, Bold, Underline, Alignment};
}

TQRLabel::TQRLabel(TQRBand& band, double left, double top, const QString& caption)
    : TQRPrintable(band, left, top), caption_(caption) {}

QString TQRLabel::Value(int) const { return caption_; }

TQRSysData::TQRSysData(TQRBand& band, double left, double top, const QString& text)
    : TQRPrintable(band, left, top), text_(text) {}

QString TQRSysData::Value(int page) const { return text_ + QString::number(page); }

// The label keeps a reference to the data set, which must outlive its printing; field names are
// first looked up when a value is asked for.
TQRValueLabel::TQRValueLabel(TQRBand& band, double left, double top, kw::db::TDataSet& data, std::vector<TTerm> terms)
    : TQRPrintable(band, left, top), data_(data), terms_(std::move(terms)) {}

namespace {

// A date or time field shown through its display mask.
QString Masked(const kw::db::TField& field, const QString& mask) {
  using kw::db::TFieldType;
  if (field.IsNull()) return {};
  const QString format = QtDateTimeFormat(mask);
  switch (field.DataType()) {
    case TFieldType::ftDate:
      return QDateTime(field.AsDate(), QTime(0, 0)).toString(format);
    case TFieldType::ftTime:
      // The day of a time alone is day 0 of the date-time count.
      return QDateTime(QDate(1899, 12, 30), field.AsTime()).toString(format);
    default:
      return field.AsDateTime().toString(format);
  }
}

bool IsMoment(const kw::db::TField& field) {
  using kw::db::TFieldType;
  return field.DataType() == TFieldType::ftDate || field.DataType() == TFieldType::ftTime ||
         field.DataType() == TFieldType::ftDateTime;
}

}  // namespace

QString TQRValueLabel::Value(int) const {
  // The mask counts for a lone field of a date or time type; on a number or a joined expression it
  // is ignored and the display texts are joined below.
  if (terms_.size() == 1 && !terms_[0].literal && !mask_.isEmpty()) {
    const kw::db::TField& field = data_.FieldByName(terms_[0].text);
    if (IsMoment(field)) return Masked(field, mask_);
  }
  QString text;
  for (const TTerm& term : terms_) text += term.literal ? term.text : data_.FieldByName(term.text).DisplayText();
  return text;
}

TQRDBText::TQRDBText(TQRBand& band, double left, double top, kw::db::TDataSet& data, const QString& field)
    : TQRValueLabel(band, left, top, data, {{field, false}}) {}

namespace {

// The terms of "term { + term }", a term being a field name or a text in single quotes ('' is one
// quote).
std::vector<TQRValueLabel::TTerm> Terms(const QString& expression) {
  // The message counts positions from 1: "A +" fails at index 3, where a term is missing, and
  // reports 4.
  const auto fault = [&](qsizetype at) {
    return kw::Exception(QStringLiteral("Bad expression \"%1\" at %2").arg(expression).arg(at + 1));
  };
  std::vector<TQRValueLabel::TTerm> terms;
  qsizetype i = 0;
  const auto skipBlanks = [&] {
    while (i < expression.size() && expression[i].isSpace()) ++i;
  };
  while (true) {
    skipBlanks();
    if (i < expression.size() && expression[i] == u'\'') {
      QString text;
      for (++i;; ++i) {
        if (i >= expression.size()) throw fault(i);
        if (expression[i] != u'\'') {
          text += expression[i];
        } else if (i + 1 < expression.size() && expression[i + 1] == u'\'') {
          // A doubled quote adds one quote and skips its second half, so 'it''s' gives it's.
          text += u'\'';
          ++i;
        } else {
          break;
        }
      }
      ++i;
      terms.push_back({text, true});
    } else {
      const qsizetype start = i;
      while (i < expression.size() && (expression[i].isLetterOrNumber() || expression[i] == u'_')) ++i;
      if (i == start) throw fault(i);
      terms.push_back({expression.mid(start, i - start), false});
    }
    skipBlanks();
    // The end is accepted only after a term, and testing it first keeps the index below in range.
    if (i == expression.size()) return terms;
    if (expression[i] != u'+') throw fault(i);
    ++i;
  }
}

}  // namespace

// Terms runs before the base is constructed, so a bad expression throws before anything is
// attached to the band.
TQRExpr::TQRExpr(TQRBand& band, double left, double top, kw::db::TDataSet& data, const QString& expression)
    : TQRValueLabel(band, left, top, data, Terms(expression)), expression_(expression) {}

TQRCustomLines::TQRCustomLines(TQRBand& band, double left, double top, const QStringList& lines)
    : TQRPrintable(band, left, top), lines_(lines) {}

QString TQRCustomLines::Value(int) const { return lines_.join(u'\n'); }

TQRMemo::TQRMemo(TQRBand& band, double left, double top, const QStringList& lines)
    : TQRCustomLines(band, left, top, lines) {}

TQRRichText::TQRRichText(TQRBand& band, double left, double top, const QStringList& lines)
    : TQRCustomLines(band, left, top, lines) {}

// Literal text is gathered and written in quotes just before the next date or time part, so that
// Qt does not read its letters as format codes. The mask h:mm am/pm becomes h':'mm' 'ap.
QString QtDateTimeFormat(const QString& mask) {
  QString format, literal;
  const auto flush = [&] {
    if (literal.isEmpty()) return;
    // Neighbouring literals share one pair of quotes, since two quoted pieces side by side would
    // put '' between them, which Qt reads as a quote character.
    format += u'\'' + QString(literal).replace(u'\'', QLatin1String("''")) + u'\'';
    literal.clear();
  };
  bool afterHour = false;  // an m right after an hour means minutes
  for (qsizetype i = 0; i < mask.size();) {
    const QStringView rest = QStringView(mask).mid(i);
    // Tested before the single letters, or the m in it would be taken for a month.
    if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
      flush();
      format += rest[0].isUpper() ? QLatin1String("AP") : QLatin1String("ap");
      afterHour = false;
      i += 5;
      continue;
    }
    const QChar c = rest[0].toLower();
    if (c == u'"' || c == u'\'') {
      const qsizetype end = mask.indexOf(rest[0], i + 1);
      const qsizetype stop = end < 0 ? mask.size() : end;
      literal += mask.mid(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    // Separators leave afterHour alone, so the colon in h:mm does not turn the minutes into a
    // month.
    if (!QStringView(u"dmyhns").contains(c)) {
      literal += rest[0];
      ++i;
      continue;
    }
    qsizetype n = 1;
    while (n < rest.size() && rest[n].toLower() == c) ++n;
    i += n;
    flush();
    const auto repeat = [](char letter, qsizetype count) { return QString(count, QChar::fromLatin1(letter)); };
    switch (c.unicode()) {
      case u'd': format += repeat('d', std::min<qsizetype>(n, 4)); break;
      case u'y': format += n >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
      // One or two m after an hour are minutes, but mmm and mmmm stay month names even there.
      case u'm': format += afterHour && n <= 2 ? repeat('m', n) : repeat('M', std::min<qsizetype>(n, 4)); break;
      case u'h': format += repeat('h', std::min<qsizetype>(n, 2)); break;
      case u'n': format += repeat('m', std::min<qsizetype>(n, 2)); break;
      case u's': format += repeat('s', std::min<qsizetype>(n, 2)); break;
    }
    afterHour = c == u'h';
  }
  flush();
  return format;
}

}  // namespace kw::report
