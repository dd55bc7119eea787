#include "pim/CategoryCheckList.h"

#include <QListWidget>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/SortKey.h"

void FillCategories(QListWidget& list, kw::db::TDataSet& data) {
  // Sorted by letter without case, accented letters with their base letter, as the list box sorts;
  // Qt's own sorting puts capitals first and accented letters after Z.
  list.setSortingEnabled(false);
  for (data.First(); !data.Eof(); data.Next()) {
    const QString item = QStringLiteral("  ") + data.FieldByName(QStringLiteral("Category")).AsString();
    if (!list.findItems(item, Qt::MatchFixedString).isEmpty()) continue;  // one item a category, any case
    int at = 0;
    while (at < list.count() && kw::db::CompareForOrder(list.item(at)->text(), item) <= 0) ++at;
    auto* entry = new QListWidgetItem(item);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
    list.insertItem(at, entry);
  }
}

QStringList CheckedCategories(const QListWidget& list) {
  QStringList categories;
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->checkState() == Qt::Checked) categories << list.item(i)->text().mid(2, 15);
  return categories;
}
