#pragma once
// Mail text as the windows, the tables and replies show it: header values with every encoded word
// read in its own charset, and body lines in the charset their part declared. A missing or unknown
// charset reads the bytes as the ANSI code page, as the message object holds them; 8-bit bytes
// outside encoded words are read as UTF-8 when they are valid UTF-8. The message files keep the
// bytes as received.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "mail/msMsg.h"

namespace kw::mail {

// A raw header value ("=?utf-8?b?...?= rest") as text; blanks between two encoded words go.
QString HeaderText(const QByteArray& rawValue);
// The value of header `name` of `headers` as text; empty when there is none.
QString FieldText(const TmsHeaders& headers, const QByteArray& name);
// Bytes in `charset` as text.
QString CharsetText(const QByteArray& bytes, const QByteArray& charset);
// The body of `message` as text lines, the first `maxLines` of them when that is not negative.
QStringList BodyText(const TmsCustomMessage& message, qsizetype maxLines = -1);
// The most of a body the message view shows (lines, characters with a line break counting two).
constexpr qsizetype kMaxViewLines = 100000;
constexpr qsizetype kMaxViewCharacters = 5000000;
// The message view's text: the header lines (all of them, or From, To, Date and Subject), an
// empty line and the body, with a note where the body or the parts are too many to show.
QString MessageViewText(const TmsMessage& message, bool fullHeaders);
// The sender's display name and address of a message's "From" header, as text.
void SenderText(const TmsCustomMessage& message, QString& name, QString& address);
// The address mail to the sender goes to: that of "From", never a group's name (a From of
// "undisclosed-recipients:;" names no one); empty when "From" names none.
QString SenderMailbox(const TmsCustomMessage& message);
// The same of a sender's text as a list row holds it.
QString MailboxText(const QString& text);
// The addresses a reply goes to, ", "-separated: those of "Reply-To", else SenderMailbox.
QString ReplyAddressText(const TmsCustomMessage& message);

}  // namespace kw::mail
