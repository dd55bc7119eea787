/*
 * Builds a row of tool buttons and turns their clicks into calls on the data set behind a data
 * source. A click goes through BtnClick to the data set, and notices from the data source come
 * back through the link to UpdateButtons, which works out afresh what may be pressed. The enum
 * value serves as the index into both the captions and buttons_.
 */
#include "platform/dbctrls/DBNavigator.h"

#include <QHBoxLayout>

namespace kw::dbctrls {

class TDBNavigator::TNavDataLink : public db::TDataLink {
 public:
  explicit TNavDataLink(TDBNavigator& navigator) : navigator_(navigator) {}

 protected:
  void ActiveChanged() override { navigator_.UpdateButtons(); }
  void DataSetChanged() override { navigator_.UpdateButtons(); }
  void DataSetScrolled(int) override { navigator_.UpdateButtons(); }
  void EditingChanged() override { navigator_.UpdateButtons(); }

 private:
  TDBNavigator& navigator_;
};

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), link_(std::make_unique<TNavDataLink>(*this)) {
  struct Face {
    const char* text;
    const char* hint;
  };
  // The entries must stand in the order of TNavigateBtn, since the loop casts the position to the
  // button it runs.
  static constexpr Face kFaces[kNavigateButtons] = {
      {"|<", "First record"}, {"<", "Prior record"}, {">", "Next record"},  {">|", "Last record"},
      {"+", "Insert record"}, {"-", "Delete record"}, {"^", "Edit record"}, {"\u2713", "Post edit"},
      {"x", "Cancel edit"},   {"\u21bb", "Refresh data"}};
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < kNavigateButtons; ++i) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(kFaces[i].text));
    button->setToolTip(QLatin1String(kFaces[i].hint));
    const auto which = static_cast<TNavigateBtn>(i);
    connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
    layout->addWidget(button);
    buttons_[i] = button;
  }
  // Has to wait until buttons_ is filled, as it uses the pointers unchecked.
  UpdateButtons();
}

// Detaches while the buttons still exist, so a notice sent on leaving finds them whole.
TDBNavigator::~TDBNavigator() { link_->SetDataSource(nullptr); }

db::TDataSource* TDBNavigator::DataSource() const { return link_->DataSource(); }

void TDBNavigator::SetDataSource(db::TDataSource* source) {
  link_->SetDataSource(source);
  UpdateButtons();
}

// Sets visibility only; a hidden button is still enabled and disabled by UpdateButtons.
void TDBNavigator::SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons) {
  for (QToolButton* button : buttons_) button->setVisible(false);
  for (TNavigateBtn button : buttons) buttons_[button]->setVisible(true);
}

void TDBNavigator::UpdateButtons() {
  db::TDataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr;
  const bool active = dataSet != nullptr;
  const bool editing = link_->Editing();
  // Both this and browsing are false without an active data set, which keeps the null dataSet from
  // being used below. While editing, the four moves and Edit are off, Post and Cancel on, and
  // Insert stays available.
  const bool canModify = active && dataSet->CanModify() && !link_->ReadOnly();
  const bool browsing = active && !editing;
  buttons_[nbFirst]->setEnabled(browsing && !dataSet->Bof());
  buttons_[nbPrior]->setEnabled(browsing && !dataSet->Bof());
  buttons_[nbNext]->setEnabled(browsing && !dataSet->Eof());
  buttons_[nbLast]->setEnabled(browsing && !dataSet->Eof());
  buttons_[nbInsert]->setEnabled(canModify);
  buttons_[nbDelete]->setEnabled(canModify && !dataSet->IsEmpty());
  buttons_[nbEdit]->setEnabled(canModify && !editing);
  buttons_[nbPost]->setEnabled(canModify && editing);
  buttons_[nbCancel]->setEnabled(canModify && editing);
  buttons_[nbRefresh]->setEnabled(active);
}

// Code may call this directly, so the button's enabled state is not consulted. If the action
// throws, the exception reaches the caller and the final update is skipped.
void TDBNavigator::BtnClick(TNavigateBtn button) {
  if (!link_->Active()) return;
  db::TDataSet& dataSet = *link_->DataSet();
  switch (button) {
    case nbFirst: dataSet.First(); break;
    case nbPrior: dataSet.Prior(); break;
    case nbNext: dataSet.Next(); break;
    case nbLast: dataSet.Last(); break;
    case nbInsert: dataSet.Insert(); break;
    case nbDelete: dataSet.Delete(); break;
    case nbEdit: dataSet.Edit(); break;
    case nbPost: dataSet.Post(); break;
    case nbCancel: dataSet.Cancel(); break;
    case nbRefresh: dataSet.Refresh(); break;
  }
  UpdateButtons();
}

}  // namespace kw::dbctrls
