#pragma once
// The letter opening's contact picker: the contacts (as the table's current filter shows them) in
// a read-only grid; OK or a double-click copies the chosen contact into the letter texts.

#include <QStringList>
#include <functional>

#include "platform/ui/GradientForm.h"

class QComboBox;
class QPushButton;

namespace kw::db {
class TDataSource;
class TTable;
}
namespace kw::dbctrls {
class TDBGrid;
}

namespace kw::words {

class TWpStartLtrForm : public kw::ui::TGradientForm {
  Q_OBJECT

 public:
  // `contacts` is the contacts table's data source; its table must be a kw::db::TTable.
  TWpStartLtrForm(kw::db::TDataSource& contacts, QWidget* owner);

  kw::dbctrls::TDBGrid* WpStartLtrGrid;
  QComboBox* CmBxSort;
  QPushButton *WpStartLtrBtnOK, *WpStartLtrBtnCancel;
  // Run by Cancel before the window closes (the Words tab drops the letter's new document).
  std::function<void()> OnCancel;

  // Closing by any way leaves the table unfiltered in its last-name order.
  void done(int result) override;

 private:
  void CmBxSortChange();
  void WpStartLtrBtnOKClick();
  void WpStartLtrBtnCancelClick();

  kw::db::TTable& FContacts;
};

// The lines the letter opening appends for the letter texts: the date, the address block and the
// greeting.
QStringList LetterOpening(const QString& date);

}  // namespace kw::words
