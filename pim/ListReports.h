#pragma once
// The printed contact and calendar lists, in letter (8.5 x 11 in) or half-letter (5.5 x 8.5 in) size,
// printed on the application's printer at once.

namespace kw::db {
class TDataSet;
}

enum class TListPaper { Letter, HalfLetter };

// One block per contact of `contacts` from its first record, each followed by the contact's notes
// when `notes` (a detail of the contacts) is open. Prints nothing when there is no contact.
void PrintContactList(TListPaper paper, kw::db::TDataSet& contacts, kw::db::TDataSet& notes);
// The tasks (when `tasks` is open) under "Tasks", then the appointments under "Appointments";
// the page header prints even when both are empty. The printing progress window shows while the
// pages are made; its Cancel throws kw::EAbort and leaves nothing printed.
void PrintCalendarList(TListPaper paper, kw::db::TDataSet& tasks, kw::db::TDataSet& appts);
