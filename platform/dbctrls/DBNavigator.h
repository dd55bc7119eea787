#pragma once
// TDBNavigator: buttons that move and edit a data source's data set. Each button is enabled only
// where its action can act (no First at the beginning, no Post while browsing...). Delete asks no
// question: a window that wants a confirmation handles it before calling BtnClick.

#include <QToolButton>
#include <QWidget>
#include <array>
#include <memory>

#include "platform/db/DataSource.h"

namespace kw::dbctrls {

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
inline constexpr int kNavigateButtons = nbRefresh + 1;

class TDBNavigator : public QWidget {
 public:
  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  db::TDataSource* DataSource() const;
  void SetDataSource(db::TDataSource* source);
  // Shows only the buttons listed.
  void SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons);
  QToolButton* Button(TNavigateBtn button) const { return buttons_[button]; }
  // Runs the button's action on the data set.
  void BtnClick(TNavigateBtn button);

 private:
  class TNavDataLink;
  void UpdateButtons();

  std::unique_ptr<TNavDataLink> link_;
  std::array<QToolButton*, kNavigateButtons> buttons_{};
};

}  // namespace kw::dbctrls
