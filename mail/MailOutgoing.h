#pragma once
// What every message the program writes carries: its text in UTF-8 (names and subject as encoded
// words, the body labelled "utf-8"), a Date with the local offset and a Message-ID of its own; and
// the check that an address typed for the envelope is a mailbox SMTP can carry.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "mail/msMsg.h"

namespace kw::mail {

// Text typed in a window as a message field: UTF-8, at most 255 bytes, no character cut in two.
QByteArray FieldBytes(const QString& text);

// "Mon, 14 Dec 2026 23:58:08 +0100": the RFC 5322 date of a local time, in English.
QByteArray MailDateText(const QDateTime& when);
// "<unique@domain>": the domain is the sender's when it is a plain domain, else "localhost".
QByteArray NewMessageId(const QByteArray& senderAddress);
// Marks the message's text as UTF-8 and gives it Date (`when`) and Message-ID header lines, in
// place of the ones it had.
void StampOutgoing(TmsMessage& message, const QDateTime& when);

// Whether `address` is a mailbox of RFC 5321 (local part "@" domain or address literal), as it
// goes into MAIL FROM and RCPT TO: no display name, no angle brackets, ASCII only.
bool IsMailbox(const QString& address);
// `address` with its domain in ASCII (ACE) form, as SMTP carries it: "anna@bücher.example" is
// "anna@xn--bcher-kva.example". Unchanged when the domain is ASCII or cannot be converted.
QString AceAddress(const QString& address);

}  // namespace kw::mail
