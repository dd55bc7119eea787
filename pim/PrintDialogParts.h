#pragma once
// Small pieces the list print dialogs share.

#include <QGroupBox>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <initializer_list>

#include "platform/core/SuiteGlobals.h"
#include "platform/db/Table.h"

template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// A titled group holding `buttons` one under the other.
inline QGroupBox* Group(const QString& title, std::initializer_list<QWidget*> buttons, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(group);
  for (QWidget* button : buttons) layout->addWidget(button);
  return group;
}

// Opens `table` on the program's alias.
inline void OpenOnAlias(kw::db::TTable& table, const QString& name) {
  table.SetDatabaseName(QString::fromLatin1(kDatabaseAlias));
  table.SetTableName(name);
  table.Open();
}
