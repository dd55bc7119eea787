#pragma once
// Filter expressions of data sets, parsed into a syntax tree of our own and evaluated over the row's
// values, so a quote inside a literal is data, never syntax:
//   expr    := or
//   or      := and { OR and }        and := not { AND not }        not := NOT not | primary
//   primary := "(" expr ")" | Field op literal | literal op Field     op := = <> < > <= >=
//   literal := 'text' (a doubled '' is one quote) | number | TRUE | FALSE
// Keywords are matched without case; field names without case; text compares case-sensitively and
// an empty text field equals ''. A text field compared with a number counts as 0 when empty and as
// greater than every number otherwise, so "FaxNumber > 0" means "FaxNumber is not empty" whatever
// its form. An empty field of another type is less than every value.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/Database.h"

namespace kw::db {

class TFilterExpression {
 public:
  struct Node;

  // Parses `text`; throws EDatabaseError naming the position of the first fault.
  explicit TFilterExpression(const QString& text);
  ~TFilterExpression();
  TFilterExpression(TFilterExpression&&) noexcept;
  TFilterExpression& operator=(TFilterExpression&&) noexcept;

  // Resolves field names and converts literals to the fields' types; throws EDatabaseError for an
  // unknown field or a literal that does not fit its field ('abc' against a date).
  void Bind(const std::vector<TFieldDef>& fields);
  // True when the row whose field values `valueOf(fieldIndex)` gives passes. Needs Bind first.
  bool Evaluate(const std::function<QVariant(int)>& valueOf) const;

  // The comparisons "TextField = 'text'" (text not empty) that every passing row meets, as pairs of
  // field index and text: a reader may select by them before evaluating. Needs Bind first.
  std::vector<std::pair<int, QString>> RequiredEqualities() const;

  // The filter as an SQL condition over the columns `column(fieldIndex)`, its values appended to
  // `bindings` (one ? each, in order), true for exactly the rows Evaluate passes; none when a
  // comparison has no exact SQL form (dates and times). Needs Bind first.
  std::optional<QString> ToSql(const std::function<QString(int)>& column, QVariantList& bindings) const;

  const QString& Text() const { return text_; }

 private:
  QString text_;
  std::unique_ptr<Node> root_;
};

}  // namespace kw::db
