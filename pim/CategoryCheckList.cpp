#include "pim/CategoryCheckList.h"

#include <QListWidget>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

void FillCategories(QListWidget& list, kw::db::TDataSet& data) {
  list.setSortingEnabled(true);
  for (data.First(); !data.Eof(); data.Next()) {
    const QString item = QStringLiteral("  ") + data.FieldByName(QStringLiteral("Category")).AsString();
    bool present = false;
    for (int i = 0; i < list.count() && !present; ++i)
      present = list.item(i)->text().compare(item, Qt::CaseInsensitive) == 0;
    if (present) continue;
    auto* entry = new QListWidgetItem(item, &list);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
  }
}

QStringList CheckedCategories(const QListWidget& list) {
  QStringList categories;
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->checkState() == Qt::Checked) categories << list.item(i)->text().mid(2, 15);
  return categories;
}
