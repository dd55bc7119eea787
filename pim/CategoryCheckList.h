#pragma once
// The sorted check list of categories the list print dialogs offer: each item is two blanks and a
// category, one item per category regardless of case.

#include <QString>
#include <QStringList>

class QListWidget;
namespace kw::db {
class TDataSet;
}

// Adds the Category of every record of `data`, from its first, unless an equal item is there.
void FillCategories(QListWidget& list, kw::db::TDataSet& data);
// The categories of the checked items, in list order (characters 3 to 17 of each item).
QStringList CheckedCategories(const QListWidget& list);
