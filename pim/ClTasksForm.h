#pragma once
// The task dialog: the text of a new task on the tasks data source. OK refuses an empty task and
// posts; Cancel drops it.

#include "platform/ui/GradientForm.h"

class QPushButton;
namespace kw::db {
class TDataSource;
}
namespace kw::dbctrls {
class TDBEdit;
}

class TClTasksForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  // `tasks` (ClTasksSrc) is in insert state.
  TClTasksForm(kw::db::TDataSource* tasks, QWidget* owner = nullptr);

  void ClTasksBtnOkClick();
  void ClTasksBtnCancelClick();

  kw::dbctrls::TDBEdit* DBEditTask;
  QPushButton *ClTasksBtnOk, *ClTasksBtnCancel;

 private:
  kw::db::TDataSource* tasks_;
};
