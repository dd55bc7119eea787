#pragma once
// The appointment dialog: date, time and text of a new appointment on the appointments data source.
// OK refuses an empty text, posts, and with "Add to Contact history" checked lets the user pick the
// contact whose history gets a line for the appointment; Cancel drops the appointment.

#include <QDate>

#include "pim/PimEntryForm.h"

class QCheckBox;
class QPushButton;
namespace kw::db {
class TDataSource;
class TTable;
}  // namespace kw::db
namespace kw::dbctrls {
class TDBDateEdit;
class TDBEdit;
class TDBTimeEdit;
}  // namespace kw::dbctrls

class TClApptsForm : public TPimEntryForm {
  Q_OBJECT
 public:
  // `appointments` (ClApptsSrc) is in insert state; the new appointment starts on `day` at 8:00 AM.
  // The contact picker shows `contacts` (CbContSrc) and adds the history line to `notes`.
  TClApptsForm(kw::db::TDataSource* appointments, const QDate& day, kw::db::TDataSource* contacts,
               kw::db::TTable* notes, QWidget* owner = nullptr);

  void ClApptsBtnOkClick();
  void ClApptsBtnCancelClick();

  QCheckBox* CkBxContHist;
  kw::dbctrls::TDBDateEdit* ClApptsEditDate;
  kw::dbctrls::TDBTimeEdit* ClApptsEditTime;
  kw::dbctrls::TDBEdit* ClApptsEditAppt;
  QPushButton *ClApptsBtnOk, *ClApptsBtnCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();

  kw::db::TDataSource* appointments_;
  QDate day_;
  kw::db::TDataSource* contacts_;
  kw::db::TTable* notes_;
};
