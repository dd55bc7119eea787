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
// The longest line the view and a quote show as one: a longer body line is shown as several, as
// the wrap would part it. Far above any paragraph written by hand (a line of a message is at most
// 998 characters, a decoded paragraph a few thousand), and laid out in a few tens of milliseconds
// in any script: a paragraph costs its layout whole at each piece and each change.
constexpr qsizetype kMaxViewLineCharacters = 20000;
// The most combining marks in a row a letter is shown with (Unicode's stream-safe limit): laying out
// a letter costs the square of its marks, and no script needs more.
constexpr qsizetype kMaxMarksInRow = 30;
// The message view's text: the header lines (all of them, or From, To, Date and Subject), an
// empty line and the body, each bounded as a body is, with a note where the header lines, the body
// or the parts are too many to show, where parts nested past kMaxNestedMultiparts are shown as
// written, where a letter's marks past kMaxMarksInRow are left out, or where a line is shown as
// several.
QString MessageViewText(const TmsMessage& message, bool fullHeaders);
// The most characters of addresses the first line of a quoting reply names: the longest line a
// message may hold (RFC 5322), which the longest address (254) always fits in.
constexpr qsizetype kMaxWroteAddresses = 998;
// What a quoting reply starts with: "`address`  wrote:" and each body line after "> ", each line
// ending in a line break; bounded and noted as in the view, all of it within kMaxViewCharacters; an
// address list past kMaxWroteAddresses characters is cut with a note.
QString QuotedReplyText(const TmsCustomMessage& message, const QString& address);
// The view's text of `lines` that are no message (a decrypted one): bounded and noted as a body,
// `cut` when they are already the start of a longer text; `tail` follows whole.
QString ViewTextOfLines(const QStringList& lines, bool cut, const QStringList& tail);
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
