#include "mail/MailText.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

#include "platform/text/Charsets.h"
#include "platform/text/CodePages.h"

namespace kw::mail {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

QString CharsetText(const QByteArray& bytes, const QByteArray& charset) {
  bool known = false;
  const QString text = text::DecodeCharset(bytes, charset, &known);
  return known ? text : text::AnsiToUnicode(bytes);
}

QString HeaderText(const QByteArray& rawValue) {
  QString result;
  THeaderWords words(rawValue);
  qsizetype position = 0;
  bool lastWasWord = false;
  while (position < rawValue.size()) {
    qsizetype start = rawValue.indexOf("=?", position);
    qsizetype end = -1;
    // A "=?" that begins no encoded word is text as it stands.
    while (start >= 0 && (end = words.End(start)) < 0) start = rawValue.indexOf("=?", start + 2);
    if (start < 0) {
      result += text::Utf8OrAnsiToUnicode(rawValue.mid(position));
      break;
    }
    const QByteArray between = rawValue.mid(position, start - position);
    const bool onlyBlanks = std::all_of(between.begin(), between.end(), IsBlank);
    if (!(lastWasWord && onlyBlanks)) result += text::Utf8OrAnsiToUnicode(between);
    const QByteArray word = rawValue.mid(start, end - start);
    QByteArray charset = rawValue.mid(start + 2, rawValue.indexOf('?', start + 2) - start - 2);
    if (const qsizetype star = charset.indexOf('*'); star >= 0) charset.truncate(star);  // RFC 2231 language
    result += CharsetText(DecodeHeaderWords(word), charset);
    lastWasWord = true;
    position = end;
  }
  return result;
}

QString FieldText(const TmsHeaders& headers, const QByteArray& name) { return HeaderText(headers.RawField(name)); }

namespace {

// The first `count` lines of `body` joined by LF, up to `most` bytes; `cut` when bytes were left out.
// Decoded at once: a charset converter made per line costs more than the line.
QByteArray JoinedLines(const TStrings& body, qsizetype count, qsizetype most, bool& cut) {
  qsizetype size = 0;
  for (qsizetype i = 0; i < count; ++i) size += body[i].size() + 1;
  QByteArray joined;
  joined.reserve(std::min(size, most));
  cut = false;
  for (qsizetype i = 0; i < count; ++i) {
    if (i > 0) joined += '\n';
    const qsizetype left = most - joined.size();
    if (body[i].size() > left) {
      joined += QByteArrayView(body[i]).first(std::max<qsizetype>(left, 0));
      cut = true;
      break;
    }
    joined += body[i];
  }
  return joined;
}

// The lines of a decoded body: a text in wider units than a byte (UTF-16) comes whole, with its
// own CR LF breaks, the last line's too.
QStringList DecodedLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  if (text.endsWith(QLatin1String("\r\n"))) lines.removeLast();
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return lines;
}

}  // namespace

QStringList BodyText(const TmsCustomMessage& message, qsizetype maxLines) {
  const TStrings& body = message.Body();
  const qsizetype count = maxLines < 0 ? body.size() : std::min(maxLines, body.size());
  if (count == 0) return {};
  bool cut = false;
  return DecodedLines(
      CharsetText(JoinedLines(body, count, std::numeric_limits<qsizetype>::max(), cut), message.BodyCharSet()));
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The end of the whole letters within the first `room` units of `line`: a letter of two units, or
// one with its accents as marks of their own, stays whole.
qsizetype WholeLettersEnd(QStringView line, qsizetype room) {
  if (room <= 0) return 0;
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, line);
  letters.setPosition(room);
  return letters.isAtBoundary() ? room : std::max<qsizetype>(letters.toPreviousBoundary(), 0);
}

bool IsMark(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

// `line` with at most kMaxMarksInRow marks in a row; `dropped` is set when some go. Format
// characters between marks (joiners, direction marks, soft hyphens) neither count nor end a row:
// the layout passes over them to find the letter the marks sit on.
QString BoundedMarks(const QString& line, bool& dropped) {
  QString kept;
  qsizetype row = 0;
  qsizetype copied = 0;  // the units of `line` up to here are in `kept`
  for (qsizetype at = 0; at < line.size();) {
    const qsizetype start = at;
    char32_t c = line[at++].unicode();
    if (QChar::isHighSurrogate(c) && at < line.size() && line[at].isLowSurrogate())
      c = QChar::surrogateToUcs4(char16_t(c), line[at++].unicode());
    if (IsMark(c)) {
      if (++row <= kMaxMarksInRow) continue;
      if (copied == 0) kept.reserve(line.size());
      if (start > copied) kept.append(QStringView(line).sliced(copied, start - copied));
      copied = at;
    } else if (QChar::category(c) != QChar::Other_Format) {
      row = 0;
    }
  }
  if (copied == 0) return line;
  dropped = true;
  kept.append(QStringView(line).sliced(copied));
  return kept;
}

// Where the shown line that starts at `from` of `line` ends: the whole rest when it is within
// kMaxViewLineCharacters, else the last place before that where the wrap may part the line (after a
// blank, between two CJK letters), else after the last whole letter. Only that stretch is looked
// at, and a character after it, on which a break or a letter's end depends: a line without a place
// to break costs no more than one with.
qsizetype ViewLineEnd(const QString& line, qsizetype from) {
  if (line.size() - from <= kMaxViewLineCharacters) return line.size();
  const QStringView stretch = QStringView(line).sliced(from, std::min(line.size() - from, kMaxViewLineCharacters + 2));
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, stretch);
  breaks.setPosition(kMaxViewLineCharacters);
  const qsizetype atBreak = breaks.isAtBoundary() ? kMaxViewLineCharacters : breaks.toPreviousBoundary();
  if (atBreak > 0) return from + atBreak;
  if (const qsizetype letters = WholeLettersEnd(stretch, kMaxViewLineCharacters); letters > 0) return from + letters;
  // One letter longer than a line (joiners between its marks go on without end): parted at a
  // character, which shows no less of it.
  const bool inPair = stretch[kMaxViewLineCharacters - 1].isHighSurrogate() && stretch[kMaxViewLineCharacters].isLowSurrogate();
  return from + kMaxViewLineCharacters - (inPair ? 1 : 0);
}

// Calls `show(piece, continued)` with each line the view shows of `line`, `continued` for all but
// the first, as long as it returns true; false when it stopped so.
template <typename Show>
bool ForEachViewLine(const QString& line, Show show) {
  qsizetype from = 0;
  do {
    const qsizetype to = ViewLineEnd(line, from);
    if (!show(QStringView(line).sliced(from, to - from), from > 0)) return false;
    from = to;
  } while (from < line.size());
  return true;
}

// The body lines a view or a reply shows.
struct TShownBody {
  QStringList lines;
  bool cut = false;           // lines or characters left out
  bool marksLeftOut = false;  // marks past kMaxMarksInRow left out
  bool broken = false;        // a line shown as several
};

// At most kMaxViewLines lines of the body, each after `prefix`, in `room` characters (every line
// break but the last counting two); the last one shown is cut after a whole letter. An editor
// takes that much in about the time of 2 MB of text: each line is a paragraph of its own, and a
// message may be a million empty lines. A line past kMaxViewLineCharacters counts as the lines it
// is shown as.
// `cut` when `body` is already the start of a longer text.
TShownBody ShownLines(const QStringList& body, bool cut, const QString& prefix, qsizetype room) {
  TShownBody shown;
  shown.cut = cut || body.size() > kMaxViewLines;
  shown.lines.reserve(std::min(body.size(), kMaxViewLines));
  qsizetype characters = 0;
  for (const QString& text : body.first(std::min(body.size(), kMaxViewLines))) {
    const bool whole = ForEachViewLine(BoundedMarks(text, shown.marksLeftOut), [&](QStringView piece, bool continued) {
      QString line = prefix;
      line += piece;
      const qsizetype left = room - characters;
      if (shown.lines.size() == kMaxViewLines || line.size() > left) {
        if (shown.lines.size() < kMaxViewLines) shown.lines.append(line.left(WholeLettersEnd(line, left)));
        shown.cut = true;
        return false;
      }
      characters += line.size() + 2;
      shown.lines.append(std::move(line));
      shown.broken = shown.broken || continued;
      return true;
    });
    if (!whole) break;
  }
  return shown;
}

// `text` decoded from bytes cut anywhere, less the letter the cut may have split (the bytes of a
// character cut short decode to a replacement character).
void DropCutLetter(QString& text) {
  const qsizetype from = std::max<qsizetype>(text.size() - 64, 0);
  text.truncate(from + WholeLettersEnd(QStringView(text).sliced(from), text.size() - from - 1));
}

// The most bytes a shown character takes in any charset a body is read in (UTF-8 takes up to 3,
// GB18030 and UTF-32 up to 4), and the most bytes of marks past kMaxMarksInRow, which are read but
// take no room, decoded besides.
constexpr qsizetype kMostBytesPerShownCharacter = 4;
constexpr qsizetype kMostDroppedMarkBytes = qsizetype(4) << 20;

// The body lines a view or a reply shows, decoded only as far as they fill `room`: one line may be
// hundreds of megabytes, and a reply quotes while the window waits. Letters with far more marks
// than are shown fill no room, so the bytes decoded are bounded too: a body not shown whole within
// them is cut there, with the note.
TShownBody ShownBody(const TmsCustomMessage& message, const QString& prefix, qsizetype room) {
  const TStrings& body = message.Body();
  const qsizetype count = std::min(kMaxViewLines, body.size());
  if (count == 0) return {};
  const qsizetype bound = room * kMostBytesPerShownCharacter + kMostDroppedMarkBytes;
  // Most charsets take a byte or more for a character; a text that takes more, or whose letters carry
  // more marks than are shown, is decoded anew from more bytes, so the cost stays linear in the part
  // shown.
  for (qsizetype most = std::min(room + 1, bound);;) {
    bool bytesCut = false;
    QString text = CharsetText(JoinedLines(body, count, most, bytesCut), message.BodyCharSet());
    if (bytesCut && most == bound) DropCutLetter(text);
    TShownBody shown = ShownLines(DecodedLines(text), false, prefix, room);
    // Filled: what was left out would not be shown either.
    if (shown.cut || !bytesCut || most == bound) {
      shown.cut = shown.cut || bytesCut || count < body.size();
      return shown;
    }
    // Marks left out make what a byte shows unknown: the rest is decoded at once.
    most = shown.marksLeftOut ? bound : std::min(most * 4, bound);
  }
}

// The notes on what a view or a reply leaves out or shows otherwise, each after an empty line.
QStringList LeftOutNotes(bool cut, bool marksLeftOut, bool broken, bool partsLeftOut, bool nestingLeftOut) {
  QStringList notes;
  if (cut)
    notes << QString()
          << QStringLiteral("[This message is too long to be shown whole: the text after the first %1 lines or %2 "
                            "characters is left out here. The whole message is kept in its mail file.]")
                 .arg(kMaxViewLines)
                 .arg(kMaxViewCharacters);
  if (marksLeftOut)
    notes << QString()
          << QStringLiteral("[Some letters of this message carry more than %1 marks in a row: the marks after the "
                            "%1th are left out here. The whole message is kept in its mail file.]")
                 .arg(kMaxMarksInRow);
  if (broken)
    notes << QString()
          << QStringLiteral("[Some lines of this message are longer than %1 characters: each is shown here as several "
                            "lines. The whole message is kept in its mail file.]")
                 .arg(kMaxViewLineCharacters);
  if (partsLeftOut)
    notes << QString()
          << QStringLiteral("[This message has more parts than can be shown: the parts after the first %1 are left out "
                            "here. The whole message is kept in its mail file.]")
                 .arg(kMaxMessageParts);
  if (nestingLeftOut)
    notes << QString()
          << QStringLiteral("[This message holds parts within parts more than %1 levels deep: what lies deeper is shown "
                            "here as it is written, not read as parts. The whole message is kept in its mail file.]")
                 .arg(kMaxNestedMultiparts);
  return notes;
}

// The characters `lines` take with a line break after each.
qsizetype BrokenLinesSize(const QStringList& lines) {
  qsizetype size = 0;
  for (const QString& line : lines) size += line.size() + 2;
  return size;
}

}  // namespace

QString MessageViewText(const TmsMessage& message, bool fullHeaders) {
  QStringList headers;
  if (fullHeaders) {
    for (const QByteArray& line : message.Headers()) headers.append(HeaderText(line));
  } else {
    QString name, address;
    SenderText(message, name, address);
    headers.append(QStringLiteral("From:  \t\t") + address);
    headers.append(message.Recipients().Count() == 0 ? QStringLiteral("To:  \t\tNo Recipient Listed")
                                                     : QStringLiteral("To:  \t\t") + HeaderText(message.Recipients().Items(0).Address()));
    headers.append(QStringLiteral("Date:  \t\t") + FieldText(message.Headers(), "Date"));
    headers.append(QStringLiteral("Subject:\t\t") + FieldText(message.Headers(), "Subject"));
  }
  // Bounded as a body is: a message may be a million header lines, or a header of megabytes. Past
  // the bound the body is left out too.
  const TShownBody head = ShownLines(headers, false, {}, kMaxViewCharacters);
  QStringList lines = head.lines;
  TShownBody body;
  if (!head.cut) {
    lines.append(QString());
    body = ShownBody(message, {}, kMaxViewCharacters);
    lines << body.lines;
  }
  lines << LeftOutNotes(head.cut || body.cut, head.marksLeftOut || body.marksLeftOut, head.broken || body.broken,
                        message.PartsLeftOut, message.NestingLeftOut);
  return lines.join(kCrLf);
}

// The addresses the line above a quote names: whole up to kMaxWroteAddresses characters, else cut
// after the last whole address that fits (after a whole letter when none does), with a note.
QString WroteAddresses(const QString& addresses) {
  if (addresses.size() <= kMaxWroteAddresses) return addresses;
  qsizetype end = addresses.lastIndexOf(QStringLiteral(", "), kMaxWroteAddresses);
  if (end <= 0) end = WholeLettersEnd(addresses, kMaxWroteAddresses);
  return addresses.left(end) +
         QStringLiteral(" ... [%1 more characters of addresses are left out here]").arg(addresses.size() - end);
}

QString QuotedReplyText(const TmsCustomMessage& message, const QString& address) {
  bool marksLeftOut = false;
  const QString wrote = WroteAddresses(BoundedMarks(address, marksLeftOut)) + QStringLiteral("  wrote:");
  // The quote leaves room for the line above, its own last line break and the notes.
  const qsizetype room = kMaxViewCharacters - (wrote.size() + 2) - 2 - BrokenLinesSize(LeftOutNotes(true, true, true, false, true));
  const TShownBody body = ShownBody(message, QStringLiteral("> "), room);
  QStringList lines{wrote};
  // Text nested too deep is quoted as written, as the view shows it, and says so as the view does;
  // kept as an attachment, it is no part of the quote.
  lines << body.lines << LeftOutNotes(body.cut, marksLeftOut || body.marksLeftOut, body.broken, false, message.NestingInBody);
  return lines.join(kCrLf) + kCrLf;
}

QString ViewTextOfLines(const QStringList& lines, bool cut, const QStringList& tail) {
  bool marksLeftOut = false;
  QStringList after;
  for (const QString& line : tail) after.append(BoundedMarks(line, marksLeftOut));
  const qsizetype room = kMaxViewCharacters - BrokenLinesSize(after) - BrokenLinesSize(LeftOutNotes(true, true, true, false, false));
  const TShownBody shown = ShownLines(lines, cut, {}, room);
  QStringList all = shown.lines;
  all << LeftOutNotes(shown.cut, marksLeftOut || shown.marksLeftOut, shown.broken, false, false) << after;
  return all.join(kCrLf);
}

void SenderText(const TmsCustomMessage& message, QString& name, QString& address) {
  TmsMailAddress raw;
  ParseMailAddress(message.Headers().RawField("From"), raw);
  name = HeaderText(raw.Name());
  // Never decoded: an encoded word is no address (RFC 2047), and one decoded could bring a ">" and
  // parameters into the commands a reply sends.
  address = text::Utf8OrAnsiToUnicode(raw.Address());
  if (address.isEmpty()) address = text::AnsiToUnicode(message.Sender().Address());
}

QString MailboxText(const QString& text) {
  // A group names no one to write to; its members, if it lists them, are its addresses.
  TmsMailAddress mailbox;
  ParseMailAddress(WithoutGroupSyntax(text.toUtf8()), mailbox);
  return QString::fromUtf8(mailbox.Address());
}

QString SenderMailbox(const TmsCustomMessage& message) {
  // Never decoded, as in SenderText.
  TmsMailAddress mailbox;
  ParseMailAddress(WithoutGroupSyntax(message.Headers().RawField("From")), mailbox);
  if (!mailbox.Address().isEmpty()) return text::Utf8OrAnsiToUnicode(mailbox.Address());
  return message.Headers().RawField("From").isEmpty() ? MailboxText(text::AnsiToUnicode(message.Sender().Address())) : QString();
}

QString ReplyAddressText(const TmsCustomMessage& message) {
  // Every address of the list, never decoded (as the sender's); a group's name, an empty group and
  // an address too long to be one give none (cut, it would end at a domain the list never named),
  // and with none the reply goes to the sender.
  QStringList addresses;
  for (const QByteArray& item : message.Headers().RawFieldItems("Reply-To:")) {
    TmsMailAddress replyTo;
    ParseMailAddress(item, replyTo);
    if (!replyTo.Address().isEmpty() && !replyTo.AddressCut())
      addresses.append(text::Utf8OrAnsiToUnicode(replyTo.Address()));
  }
  if (!addresses.isEmpty()) return addresses.join(QStringLiteral(", "));
  return SenderMailbox(message);
}

}  // namespace kw::mail
