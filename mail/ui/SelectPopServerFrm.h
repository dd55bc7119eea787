#pragma once
// The account picker of the fetch: the accounts that have a POP server and a user name, in a grid;
// OK takes the grid's current row as the account. The filter it sets on the account table stays.

#include "platform/ui/GradientForm.h"

namespace kw::db {
class TDataSource;
}

class TSelectPopServerForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  TSelectPopServerForm(kw::db::TDataSource& accounts, QWidget* owner);
};
