#pragma once
// The contact picker of the appointment dialog: the contacts in last-name, company or category
// order; OK (or a double-click) adds the appointment to the picked contact's history.

#include <QDate>
#include <QTime>

#include "platform/ui/GradientForm.h"

class QComboBox;
class QPushButton;
namespace kw::db {
class TDataSource;
class TTable;
}  // namespace kw::db
namespace kw::dbctrls {
class TDBGrid;
}

// The appointment the history line tells of.
struct TAppointment {
  QDate CalDate;
  QTime CalTime;
  QString Appt;
};

// The history line of an appointment: "02:30 pm Appt - Dentist".
QString ContactHistoryLine(const TAppointment& appointment);

class TSelectContactForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  // The grid shows `contacts` (CbContSrc, whose table's order the sort list changes while the picker
  // is open); OK inserts the line into `notes`.
  TSelectContactForm(kw::db::TDataSource* contacts, kw::db::TTable* notes, TAppointment appointment,
                     QWidget* owner = nullptr);
  // FormClose: the contacts go back to last-name order.
  ~TSelectContactForm() override;

  void CmBxSortByChange();
  void BtnOKClick();
  void GridSelectContactDblClick();

  kw::dbctrls::TDBGrid* GridSelectContact;
  QComboBox* CmBxSortBy;
  QPushButton *BtnOK, *BtnCancel;

 private:
  kw::db::TTable& Contacts() const;
  // Adds the history line to the selected contact's notes.
  void AddNote();

  kw::db::TDataSource* contacts_;
  kw::db::TTable* notes_;
  TAppointment appointment_;
};
