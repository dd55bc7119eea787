#pragma once
// The binding of one widget to one field through a TFieldDataLink: the widget is shown the field on
// every change of the record, a change made by the user puts the data set into edit state (through
// the data source's AutoEdit; when editing cannot start the widget shows the field again), and the
// widget's value is written into the field when the data set asks for pending edits before a post.

#include <QVariant>
#include <functional>

#include "platform/db/DataSource.h"

namespace kw::dbctrls {

class TFieldControl {
 public:
  // `show` puts the field's value into the widget (a null field when unbound); `take` reads the
  // widget's value for the field.
  TFieldControl(std::function<void(const db::TField*)> show, std::function<QVariant()> take);

  db::TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(db::TDataSource* source) { link_.SetDataSource(source); }
  const QString& DataField() const { return link_.FieldName(); }
  void SetDataField(const QString& name) { link_.SetFieldName(name); }
  db::TField* Field() const { return link_.Field(); }
  bool Editing() const { return link_.Editing(); }
  bool CanModify() const { return link_.CanModify(); }

  // Called by the widget when the user changed its value.
  void UserChanged();

  std::function<void()> OnEditingChange;

 private:
  void Show();

  db::TFieldDataLink link_;
  std::function<void(const db::TField*)> show_;
  std::function<QVariant()> take_;
  bool showing_ = false;
  bool entering_ = false;
};

}  // namespace kw::dbctrls
