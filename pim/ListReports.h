#pragma once
// The printed contact and calendar lists, in letter (8.5 x 11 in) or half-letter (5.5 x 8.5 in) size,
// printed on the application's printer at once. Each list is a report form: a window never shown
// that owns the report with its bands and texts as named components, so that a language list can
// change the texts it prints.

#include <QString>
#include <QWidget>

namespace kw::db {
class TDataSet;
}
namespace kw::report {
class TQuickRep;
class TQRBand;
class TQRPrintable;
}  // namespace kw::report

enum class TListPaper { Letter, HalfLetter };

class TCbQrListForm : public QWidget {
 public:
  // The report "CbQrList" (letter) or "CbQrList3" (half letter) over `contacts` and `notes`, a detail
  // of the contacts.
  TCbQrListForm(TListPaper paper, kw::db::TDataSet& contacts, kw::db::TDataSet& notes);
  // One block per contact from its first record, each followed by the contact's notes when `notes`
  // is open. Prints nothing when there is no contact.
  void Print();

  kw::report::TQuickRep* Report;

 private:
  void CbQrLabelNamePrint(const kw::report::TQRPrintable* sender, QString& text);
  kw::db::TDataSet& contacts_;
  kw::db::TDataSet& notes_;
  kw::report::TQRBand* contactBand_;
  kw::report::TQRBand* noteBand_;
};

class TClQrListForm : public QWidget {
 public:
  // The report "ClQrList" (letter) or "ClQrList3" (half letter) over `tasks` and `appts`.
  TClQrListForm(TListPaper paper, kw::db::TDataSet& tasks, kw::db::TDataSet& appts);
  // The tasks (when `tasks` is open) under "Tasks", then the appointments under "Appointments";
  // the page header prints even when both are empty. The printing progress window shows while the
  // pages are made; its Cancel throws kw::EAbort and leaves nothing printed.
  void Print();

  kw::report::TQuickRep* Report;

 private:
  kw::db::TDataSet& tasks_;
  kw::db::TDataSet& appts_;
  kw::report::TQRBand* tasksHeading_;
  kw::report::TQRBand* taskBand_;
  kw::report::TQRBand* apptsHeading_;
  kw::report::TQRBand* apptBand_;
};

// Prints the list through its report form.
void PrintContactList(TListPaper paper, kw::db::TDataSet& contacts, kw::db::TDataSet& notes);
void PrintCalendarList(TListPaper paper, kw::db::TDataSet& tasks, kw::db::TDataSet& appts);
