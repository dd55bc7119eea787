#pragma once
// The timed mail check's inspection of the dial-up accounts: how many messages wait on each.

#include <QStringList>
#include <functional>

namespace kw::mail {

// Walks the mail accounts in table order, on a query of its own, and inspects the mailbox of each
// account that dials up and has a stored password, with a POP3 client of its own (time-out
// `timeOutSeconds`). An account whose turn comes while `busy` answers true is skipped. Returns the
// report's lines: "user@server  -  N message(s)" for each mailbox that holds mail (read or not) and
// "user@server - Could not connect to server!" for each that could not be inspected. A password that
// cannot be unscrambled counts as a failed inspection.
// A check ended by CancelMailCheck returns nothing.
QStringList CheckDialUpAccounts(const std::function<bool()>& busy, int timeOutSeconds = 120);

// Ends a running check at once (the program is ending): its wait on a server returns and no
// further account is inspected. Nothing when no check runs.
void CancelMailCheck();

// The message box text for the report's lines.
QString MailCheckReport(const QStringList& lines);

}  // namespace kw::mail
