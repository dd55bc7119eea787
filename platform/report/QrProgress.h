#pragma once
// The printing progress window: while a report makes its pages it shows which page is being made,
// and its Cancel button stops the report at the next page.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace kw::report {

class TQuickRep;

class TQrProgressForm : public QDialog {
 public:
  // A window captioned with the job's title; it shows itself with the first page.
  explicit TQrProgressForm(const QString& title, QWidget* owner = nullptr);

  // Follows `report`'s pages from now on.
  void Follow(TQuickRep& report);
  // Shows that page `page` is being made and lets the window answer the user. Throws kw::EAbort,
  // which ends the print without a message, once Cancel was pressed.
  void Page(int page);

  QLabel* Info;
  QPushButton* CancelBut;

 private:
  bool cancelled_ = false;
};

}  // namespace kw::report
