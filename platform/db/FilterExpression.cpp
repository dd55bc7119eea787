/*
 * Parses a filter text such as "City = 'Rome' AND Total > 5" into a tree of comparisons, then
 * judges records with it or turns it into an SQL condition. The constructor does the parsing and
 * knows nothing of fields; Bind then finds each field's index and converts each literal to that
 * field's type. Evaluate, ToSql and RequiredEqualities read what Bind stored, so Bind has to
 * succeed first. Evaluate and ToSql must agree on every record, above all on empty fields, so a
 * change to the comparison rules has to be made on both paths. Errors in the text or its literals
 * are thrown as EDatabaseError quoting the whole filter.
 */
#include "platform/db/FilterExpression.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QStringList>
#include <algorithm>
#include <limits>

#include "platform/db/DbError.h"
#include "platform/db/Field.h"

namespace kw::db {

// The field is on the left of the operator in every stored comparison; Mirror turns the ones
// written the other way round.
enum class TCompareOp { Eq, Ne, Lt, Gt, Le, Ge };

// One node of the parsed filter. The literal is kept beside the converted value, so the same tree
// can be bound again to other field definitions.
struct TFilterExpression::Node {
  enum Kind { And, Or, Not, Compare } kind = Compare;
  // And/Or: every term of the chain, so a long flat chain is one level deep; Not: its one operand.
  std::vector<std::unique_ptr<Node>> terms;
  // Compare:
  QString fieldName;
  // Index into the definitions given to Bind, and the number handed to valueOf and column later;
  // -1 until bound.
  int field = -1;
  TFieldType fieldType = TFieldType::ftString;
  TCompareOp op = TCompareOp::Eq;
  QVariant literal;          // as written: QString, double or bool
  QVariant value;            // converted to the field's type by Bind
  bool numberOnText = false; // a number compared with a text field
};

namespace {

using Node = TFilterExpression::Node;

// For a String, text holds the content without quotes and with doubled quotes reduced to one. pos
// is the 0-based start of the token, used for error positions.
struct Token {
  enum Kind { End, Ident, String, Number, Op, LParen, RParen } kind = End;
  QString text;
  qsizetype pos = 0;
};

// Recursive descent with one token of lookahead. OR binds loosest, then AND, then NOT, then a
// comparison or parentheses: "a = 1 OR b = 2 AND c = 3" becomes Or(a, And(b, c)). Each parse
// method expects tok_ to be its first token and leaves tok_ on the first one it did not use.
class Parser {
 public:
  // Reads the first token at once, since the parse methods look at tok_ before they advance. The
  // text is held by reference and must outlive the parser.
  explicit Parser(const QString& text) : text_(text) { Advance(); }

  std::unique_ptr<Node> ParseAll() {
    auto node = ParseOr();
    // A complete expression followed by more text is an error: in "a = 1 b = 2" the second "b" is
    // reported.
    if (tok_.kind != Token::End) Fail(QStringLiteral("unexpected \"%1\"").arg(tok_.text));
    return node;
  }

 private:
  [[noreturn]] void Fail(const QString& what) const {
    // The position shown counts from 1. Advance sets tok_.pos before it reads the token, so a
    // lexing error points at the token's start.
    throw EDatabaseError(QStringLiteral("Filter expression \"%1\": %2 at position %3").arg(text_, what).arg(tok_.pos + 1));
  }

  // Only a bare word can be a keyword; the quoted text 'AND' is a String token and stays a value.
  bool IsKeyword(const char* word) const {
    return tok_.kind == Token::Ident && tok_.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  }

  void Advance() {
    while (pos_ < text_.size() && text_[pos_].isSpace()) ++pos_;
    // Resetting the token first makes End the result when only blanks are left.
    tok_ = Token{};
    tok_.pos = pos_;
    if (pos_ >= text_.size()) return;
    const QChar c = text_[pos_];
    if (c == QLatin1Char('\'')) return LexString();
    // The language has no arithmetic, so a "-" can only be a sign. It or a "." starts a number
    // when a digit or "." follows, as in "-5", ".5" and "-.5"; a lone "-" ends as an unexpected
    // character.
    if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && pos_ + 1 < text_.size() && (text_[pos_ + 1].isDigit() || text_[pos_ + 1] == QLatin1Char('.')))) return LexNumber();
    if (c.isLetter() || c == QLatin1Char('_')) {
      const qsizetype start = pos_;
      while (pos_ < text_.size() && (text_[pos_].isLetterOrNumber() || text_[pos_] == QLatin1Char('_'))) ++pos_;
      tok_.kind = Token::Ident;
      tok_.text = text_.mid(start, pos_ - start);
      return;
    }
    if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
      tok_.kind = c == QLatin1Char('(') ? Token::LParen : Token::RParen;
      tok_.text = c;
      ++pos_;
      return;
    }
    // The two-character operators come first; otherwise "<=" would be read as "<" followed by a
    // stray "=".
    for (const char* op : {"<>", "<=", ">=", "=", "<", ">"}) {
      const QLatin1String o(op);
      if (text_.mid(pos_, o.size()) == o) {
        tok_.kind = Token::Op;
        tok_.text = o;
        pos_ += o.size();
        return;
      }
    }
    Fail(QStringLiteral("unexpected character \"%1\"").arg(c));
  }

  // Two quotes in a row stand for one quote in the text: 'O''Neil' yields O'Neil. A single quote
  // ends the literal.
  void LexString() {
    ++pos_;
    QString value;
    for (;;) {
      if (pos_ >= text_.size()) Fail(QStringLiteral("unterminated text literal"));
      const QChar c = text_[pos_++];
      if (c != QLatin1Char('\'')) {
        value += c;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == QLatin1Char('\'')) {
        value += c;
        ++pos_;
        continue;
      }
      break;
    }
    tok_.kind = Token::String;
    tok_.text = value;
  }

  void LexNumber() {
    const qsizetype start = pos_;
    if (text_[pos_] == QLatin1Char('-')) ++pos_;
    while (pos_ < text_.size() && (text_[pos_].isDigit() || text_[pos_] == QLatin1Char('.'))) ++pos_;
    tok_.kind = Token::Number;
    tok_.text = text_.mid(start, pos_ - start);
    bool ok = false;
    tok_.text.toDouble(&ok);
    if (!ok) Fail(QStringLiteral("bad number \"%1\"").arg(tok_.text));
  }

  // A chain "a OR b OR c ..." becomes one node holding every term, built in a loop: its length
  // costs no stack depth in parsing, binding, evaluating or freeing.
  template <typename ParseTerm>
  std::unique_ptr<Node> ParseChain(Node::Kind kind, const char* keyword, ParseTerm parseTerm) {
    auto first = (this->*parseTerm)();
    // A single term is returned as it is, so an And or Or node holds at least two terms.
    if (!IsKeyword(keyword)) return first;
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->terms.push_back(std::move(first));
    while (IsKeyword(keyword)) {
      Advance();
      node->terms.push_back((this->*parseTerm)());
    }
    return node;
  }

  std::unique_ptr<Node> ParseOr() { return ParseChain(Node::Or, "OR", &Parser::ParseAnd); }
  std::unique_ptr<Node> ParseAnd() { return ParseChain(Node::And, "AND", &Parser::ParseNot); }

  // Calls itself for its operand, so "NOT NOT a = 1" works, and NOT covers only the next term:
  // "NOT a = 1 AND b = 2" is And(Not(a), b).
  std::unique_ptr<Node> ParseNot() {
    if (!IsKeyword("NOT")) return ParsePrimary();
    Advance();
    Nest();
    auto node = std::make_unique<Node>();
    node->kind = Node::Not;
    node->terms.push_back(ParseNot());
    // Leaving the level keeps the count at the current nesting, not the total number of NOTs. An
    // error skips this, but it also ends the parse.
    --depth_;
    return node;
  }

  // Parentheses and NOTs nest by recursion; a bound keeps a silly text from exhausting the stack.
  void Nest() {
    // Parentheses and NOTs share the count, so "NOT (" uses two levels. Level 100 is accepted and
    // level 101 fails.
    if (++depth_ > kMaxDepth) Fail(QStringLiteral("nested too deeply"));
  }

  bool AtLiteral() const {
    return tok_.kind == Token::String || tok_.kind == Token::Number || IsKeyword("TRUE") || IsKeyword("FALSE");
  }

  // The QVariant's type (QString, double or bool) records how the value was written; BindNode
  // decides by it what fits a field.
  QVariant TakeLiteral() {
    QVariant value;
    if (tok_.kind == Token::String) value = tok_.text;
    else if (tok_.kind == Token::Number) value = tok_.text.toDouble();
    else if (IsKeyword("TRUE") || IsKeyword("FALSE")) value = IsKeyword("TRUE");
    else Fail(tok_.kind == Token::End ? QStringLiteral("a value is missing") : QStringLiteral("\"%1\" is not a value").arg(tok_.text));
    Advance();
    return value;
  }

  TCompareOp TakeOp() {
    if (tok_.kind != Token::Op) Fail(QStringLiteral("a comparison operator is missing"));
    static const std::pair<const char*, TCompareOp> ops[] = {{"=", TCompareOp::Eq},  {"<>", TCompareOp::Ne},
                                                             {"<", TCompareOp::Lt},  {">", TCompareOp::Gt},
                                                             {"<=", TCompareOp::Le}, {">=", TCompareOp::Ge}};
    TCompareOp op = TCompareOp::Eq;
    for (const auto& [text, value] : ops)
      if (tok_.text == QLatin1String(text)) op = value;
    Advance();
    return op;
  }

  // Swapping the sides turns the order around: "5 < Total" is stored as Total > 5. Equal and not
  // equal stay the same.
  static TCompareOp Mirror(TCompareOp op) {
    switch (op) {
      case TCompareOp::Lt: return TCompareOp::Gt;
      case TCompareOp::Gt: return TCompareOp::Lt;
      case TCompareOp::Le: return TCompareOp::Ge;
      case TCompareOp::Ge: return TCompareOp::Le;
      default: return op;
    }
  }

  // A comparison needs a field on one side and a literal on the other: "a = b" fails because b is
  // not a value, and "1 = 1" because 1 is not a field name. A field name alone fails for want of
  // an operator.
  std::unique_ptr<Node> ParsePrimary() {
    if (tok_.kind == Token::LParen) {
      Advance();
      Nest();
      auto node = ParseOr();
      if (tok_.kind != Token::RParen) Fail(QStringLiteral("\")\" is missing"));
      Advance();
      --depth_;
      return node;
    }
    auto node = std::make_unique<Node>();
    if (AtLiteral()) {  // 'x' = Field
      node->literal = TakeLiteral();
      node->op = Mirror(TakeOp());
      node->fieldName = TakeField();
      return node;
    }
    node->fieldName = TakeField();
    node->op = TakeOp();
    node->literal = TakeLiteral();
    return node;
  }

  QString TakeField() {
    // The three connecting words are reserved, so a field with such a name cannot be used in a
    // filter.
    if (tok_.kind != Token::Ident || IsKeyword("AND") || IsKeyword("OR") || IsKeyword("NOT"))
      Fail(tok_.kind == Token::End ? QStringLiteral("a field name is missing") : QStringLiteral("\"%1\" is not a field name").arg(tok_.text));
    QString name = tok_.text;
    Advance();
    return name;
  }

  static constexpr int kMaxDepth = 100;
  const QString& text_;
  qsizetype pos_ = 0;
  int depth_ = 0;
  Token tok_;
};

// A text field's stand-in when compared with a number: "FaxNumber > 0" asks for a fax number of
// any form ("+49 ...", "(555) ...", "0"), so only emptiness counts.
double TextAsNumber(const QString& text) {
  return text.isEmpty() ? 0 : std::numeric_limits<double>::infinity();
}

// Gives the order of the field's value against the literal: negative, zero or positive, for Apply
// to judge.
int CompareValues(const Node& n, const QVariant& value) {
  if (IsText(n.fieldType)) {
    const QString text = value.toString();  // null reads as ''
    if (n.numberOnText) return Order(TextAsNumber(text), n.value.toDouble());
    return Order(text.compare(n.value.toString(), Qt::CaseSensitive), 0);
  }
  // A null that is not text sorts below every value, so an empty Total passes "Total < 0" and
  // "Total <> 5" but not "Total = 0". NodeSql relies on the same rule when it applies the operator
  // to -1.
  if (value.isNull()) return n.value.isNull() ? 0 : -1;
  switch (n.fieldType) {
    case TFieldType::ftDate: return Order(value.toDate(), n.value.toDate());
    case TFieldType::ftTime: return Order(value.toTime(), n.value.toTime());
    case TFieldType::ftDateTime: return Order(value.toDateTime(), n.value.toDateTime());
    case TFieldType::ftBoolean: return Order(value.toBool(), n.value.toBool());
    default: return Order(value.toDouble(), n.value.toDouble());
  }
}

bool Apply(TCompareOp op, int order) {
  switch (op) {
    case TCompareOp::Eq: return order == 0;
    case TCompareOp::Ne: return order != 0;
    case TCompareOp::Lt: return order < 0;
    case TCompareOp::Gt: return order > 0;
    case TCompareOp::Le: return order <= 0;
    case TCompareOp::Ge: return order >= 0;
  }
  return false;
}

// Resolves names and converts literals throughout the tree. When a term throws, terms before it
// are already bound to the new definitions.
void BindNode(Node& n, const QString& text, const std::vector<TFieldDef>& fields) {
  if (n.kind != Node::Compare) {
    for (const auto& term : n.terms) BindNode(*term, text, fields);
    return;
  }
  // Clears the index of an earlier Bind, so a name missing from the new definitions is noticed. If
  // two definitions match without regard to case, the last one wins.
  n.field = -1;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name.compare(n.fieldName, Qt::CaseInsensitive) == 0) n.field = static_cast<int>(i);
  if (n.field < 0) throw EDatabaseError(QStringLiteral("Filter expression \"%1\": field '%2' not found").arg(text, n.fieldName));
  const TFieldDef& def = fields[n.field];
  n.fieldType = def.type;
  n.numberOnText = IsText(def.type) && n.literal.typeId() == QMetaType::Double;
  const auto unfit = [&] {
    return EDatabaseError(QStringLiteral("Filter expression \"%1\": %2 does not fit field '%3'")
                              .arg(text, n.literal.toString(), def.name));
  };
  if (IsText(def.type)) {
    // TRUE and FALSE do not fit a text field. A number does, and is then compared through
    // TextAsNumber.
    if (n.literal.typeId() == QMetaType::Bool) throw unfit();
    n.value = n.literal;
    return;
  }
  const bool isString = n.literal.typeId() == QMetaType::QString;
  switch (def.type) {
    case TFieldType::ftDate: {
      // Dates must be written as quoted text; a number or TRUE leaves the date invalid and is
      // refused.
      const QDate date = isString ? ParseDateText(n.literal.toString()) : QDate();
      if (!date.isValid()) throw unfit();
      n.value = date;
      return;
    }
    case TFieldType::ftTime: {
      const QTime time = isString ? ParseTimeText(n.literal.toString()) : QTime();
      if (!time.isValid()) throw unfit();
      n.value = time;
      return;
    }
    case TFieldType::ftDateTime: {
      const QString s = n.literal.toString().trimmed();
      const qsizetype blank = s.indexOf(QLatin1Char(' '));
      const QDate date = isString ? ParseDateText(blank < 0 ? s : s.left(blank)) : QDate();
      // A date alone means midnight: "Sent > '1/5/2024'" passes for 08:00 on that same day, and
      // "Sent = '1/5/2024'" only for 00:00. A literal that is not text already fails through its
      // invalid date.
      const QTime time = blank < 0 ? QTime(0, 0) : ParseTimeText(s.mid(blank + 1));
      if (!date.isValid() || !time.isValid()) throw unfit();
      n.value = QDateTime(date, time);
      return;
    }
    case TFieldType::ftBoolean: {
      // Accepts TRUE and FALSE, a number (0 is false, others true) and the quoted words in any
      // case.
      if (n.literal.typeId() == QMetaType::Bool) n.value = n.literal;
      else if (n.literal.typeId() == QMetaType::Double) n.value = n.literal.toDouble() != 0;
      else if (n.literal.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) n.value = true;
      else if (n.literal.toString().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) n.value = false;
      else throw unfit();
      return;
    }
    default: {
      bool ok = n.literal.typeId() == QMetaType::Double;
      // Quoted numbers such as '12' are accepted. The value stays a double for integer fields too,
      // so "Count > 2.5" keeps its fraction and passes for 3.
      const double d = ok ? n.literal.toDouble() : n.literal.toString().trimmed().toDouble(&ok);
      if (!ok || n.literal.typeId() == QMetaType::Bool) throw unfit();
      n.value = d;
    }
  }
}

// And stops at the first false term and Or at the first true one, so valueOf is called only for
// the fields needed to decide.
bool EvaluateNode(const Node& n, const std::function<QVariant(int)>& valueOf) {
  switch (n.kind) {
    case Node::And:
      return std::all_of(n.terms.begin(), n.terms.end(), [&](const auto& term) { return EvaluateNode(*term, valueOf); });
    case Node::Or:
      return std::any_of(n.terms.begin(), n.terms.end(), [&](const auto& term) { return EvaluateNode(*term, valueOf); });
    case Node::Not: return !EvaluateNode(*n.terms.front(), valueOf);
    case Node::Compare: return Apply(n.op, CompareValues(n, valueOf(n.field)));
  }
  return false;
}

// Descends through And alone, since a term under Or or Not need not hold for a passing record:
// "Name = 'A' AND (City = 'B' OR Zip = '1')" yields only Name with 'A'. Equality with '' is left
// out because a null field satisfies it too.
void CollectEqualities(const Node& n, std::vector<std::pair<int, QString>>& out) {
  if (n.kind == Node::And) {
    for (const auto& term : n.terms) CollectEqualities(*term, out);
  } else if (n.kind == Node::Compare && n.op == TCompareOp::Eq && IsText(n.fieldType) && !n.numberOnText &&
             !n.value.toString().isEmpty()) {
    out.emplace_back(n.field, n.value.toString());
  }
}

const char* SqlOp(TCompareOp op) {
  switch (op) {
    case TCompareOp::Eq: return "=";
    case TCompareOp::Ne: return "<>";
    case TCompareOp::Lt: return "<";
    case TCompareOp::Gt: return ">";
    case TCompareOp::Le: return "<=";
    case TCompareOp::Ge: return ">=";
  }
  return "=";
}

// Every piece is two-valued (never NULL), so NOT and OR mean in SQL what they mean in Evaluate.
std::optional<QString> NodeSql(const Node& n, const std::function<QString(int)>& column, QVariantList& bindings) {
  // Terms are translated left to right, so the values land in bindings in the order of their "?"
  // marks. One term without an SQL form gives up the whole condition.
  if (n.kind != Node::Compare) {
    QStringList parts;
    for (const auto& term : n.terms) {
      std::optional<QString> part = NodeSql(*term, column, bindings);
      if (!part) return std::nullopt;
      parts << *part;
    }
    // Each part is in parentheses, a constant or another NOT, so NOT applies to all of it.
    if (n.kind == Node::Not) return QStringLiteral("NOT ") + parts.front();
    return QLatin1Char('(') + parts.join(n.kind == Node::And ? QLatin1String(" AND ") : QLatin1String(" OR ")) + QLatin1Char(')');
  }
  const QString f = column(n.field);
  const QString op = QLatin1String(SqlOp(n.op));
  // What an empty field gives decides how NULL joins the comparison.
  const auto compare = [&](bool emptyPasses, const QVariant& value) {
    // The value is bound rather than written into the SQL, so quotes in it need no escaping. The
    // NULL test makes the piece true or false for an empty field, where "column < ?" alone would
    // give NULL.
    bindings << value;
    return emptyPasses ? QStringLiteral("(%1 IS NULL OR %1 %2 ?)").arg(f, op) : QStringLiteral("(%1 IS NOT NULL AND %1 %2 ?)").arg(f, op);
  };
  if (IsText(n.fieldType)) {
    if (n.numberOnText) {
      // A text field compared with a number has just two outcomes, one for empty and one for
      // filled. "Fax > 0" is false and true, so it tests for filled; "Fax > -1" is true for both
      // and becomes "1"; "Fax = 5" is false for both and becomes "0".
      const bool empty = Apply(n.op, Order(0.0, n.value.toDouble()));
      const bool filled = Apply(n.op, Order(std::numeric_limits<double>::infinity(), n.value.toDouble()));
      if (empty == filled) return QLatin1String(empty ? "1" : "0");
      return empty ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(f) : QStringLiteral("(%1 IS NOT NULL AND %1 <> '')").arg(f);
    }
    const QString text = n.value.toString();
    // Null text counts as '', so "Name < 'M'" lets NULL pass, since '' sorts before 'M', while
    // "Name = 'M'" does not.
    return compare(Apply(n.op, Order(QString().compare(text, Qt::CaseSensitive), 0)), text);
  }
  switch (n.fieldType) {
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftFloat:
      // The -1 stands for null sorting below every value: "Total < 5" becomes (Total IS NULL OR
      // Total < ?).
      return compare(Apply(n.op, -1), n.value.toDouble());
    case TFieldType::ftBoolean:
      return compare(Apply(n.op, -1), n.value.toBool() ? 1LL : 0LL);
    // Dates, times and blobs get no SQL form here; the caller has to use Evaluate for such a
    // filter.
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<QString> TFilterExpression::ToSql(const std::function<QString(int)>& column, QVariantList& bindings) const {
  // SQLite parses a long chain of terms as deep as it is long; such a filter is judged here instead.
  constexpr int kMostTerms = 200;
  // Counts every node, the And, Or and Not nodes included: 199 comparisons in one AND chain make
  // 200 and pass, while 200 make 201 and are turned down.
  const std::function<int(const Node&)> terms = [&](const Node& n) {
    int count = 1;
    for (const auto& term : n.terms) count += terms(*term);
    return count;
  };
  if (terms(*root_) > kMostTerms) return std::nullopt;
  // NodeSql may have added values before it gave up. Cutting back to this size leaves the caller's
  // list as it was whenever there is no SQL.
  const qsizetype mark = bindings.size();
  std::optional<QString> sql = NodeSql(*root_, column, bindings);
  if (!sql) bindings.resize(mark);
  return sql;
}

// Pairs of field index and text that each passing record must match. They are necessary but not
// sufficient, so they can narrow a search, while the full filter still has to be judged.
std::vector<std::pair<int, QString>> TFilterExpression::RequiredEqualities() const {
  std::vector<std::pair<int, QString>> equalities;
  CollectEqualities(*root_, equalities);
  return equalities;
}

// The parser gets the member text_, not the argument, and is gone when this returns. The text is
// kept because Bind quotes it in its errors.
TFilterExpression::TFilterExpression(const QString& text) : text_(text) {
  root_ = Parser(text_).ParseAll();
}

// Defaulted here because Node is complete only in this file, and destroying or moving the tree
// needs its full type.
TFilterExpression::~TFilterExpression() = default;
TFilterExpression::TFilterExpression(TFilterExpression&&) noexcept = default;
TFilterExpression& TFilterExpression::operator=(TFilterExpression&&) noexcept = default;

void TFilterExpression::Bind(const std::vector<TFieldDef>& fields) { BindNode(*root_, text_, fields); }

// valueOf receives the index of a field in the list last given to Bind, so it must use that same
// order.
bool TFilterExpression::Evaluate(const std::function<QVariant(int)>& valueOf) const {
  return EvaluateNode(*root_, valueOf);
}

}  // namespace kw::db
