#pragma once
// The order of text keys: letters by their base letter without case, so "Ärger" files under A and
// "Čapek" under C in any script, the same for every user whatever the locale; texts equal so are
// then ordered by their exact text. The fold is stored beside a text field in a key column of its
// own and compared as plain bytes, so the file keeps no collation of ours and plain sqlite3 can
// read and write it.

#include <QString>
#include <QStringView>

namespace kw::db {

// `text` reduced to base letters: compatibility-decomposed, marks dropped, case folded, and the
// letters that do not decompose (ß, æ, ø, ł, đ, þ…) spelt out in plain letters; control characters
// dropped. Folds compared as UTF-8 bytes give the order.
QString FoldedForOrder(QStringView text);

// -1, 0 or 1 as `a` sorts before, with or after `b`: by fold, then by exact text. For lists kept in
// the order of the tables.
int CompareForOrder(QStringView a, QStringView b);

// The name of the key column kept beside field `field`, and whether a column name is one.
QString SortKeyColumnName(const QString& field);
bool IsSortKeyColumn(const QString& column);

}  // namespace kw::db
