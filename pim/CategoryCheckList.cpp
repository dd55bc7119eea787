#include "pim/CategoryCheckList.h"

#include <QListWidget>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

void FillCategories(QListWidget& list, kw::db::TDataSet& data) {
  // Sorted without regard to case, as the list box sorts; Qt's own sorting puts capitals first.
  list.setSortingEnabled(false);
  for (data.First(); !data.Eof(); data.Next()) {
    const QString item = QStringLiteral("  ") + data.FieldByName(QStringLiteral("Category")).AsString();
    int at = 0;
    int order = 1;
    for (; at < list.count(); ++at) {
      order = list.item(at)->text().compare(item, Qt::CaseInsensitive);
      if (order >= 0) break;
    }
    if (order == 0) continue;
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
