#pragma once
// Transfer encodings of mail text: quoted-printable for whole texts, base64 and uuencoding line by
// line, and the encoded words of header values. Text is bytes; no character set is converted.

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

namespace kw::mail {

// Text lines without their line breaks (the class library's string list).
using TStrings = QList<QByteArray>;

// Takes one line of text at a time, without its line break.
using TLineSink = std::function<void(QByteArray line)>;

// The lines of a text: a line ends at CR, LF or CR LF; a break at the very end adds no empty line.
TStrings SplitLines(const QByteArray& text);
// The same lines handed to `sink` one by one, so a large text is never held twice.
void SplitLines(QByteArrayView text, const TLineSink& sink);
// Every line followed by CR LF.
QByteArray JoinLines(const TStrings& lines);

// A message field keeps at most 255 bytes; UTF-8 text is cut after a whole character, so the
// part kept reads as UTF-8 still.
constexpr int kMaxField = 255;
QByteArray Short(const QByteArray& text);
// A file name kept in a field: a name that is cut keeps its extension.
QByteArray ShortFileName(const QByteArray& name);

// Whether header text holds CR, LF or NUL, which would split a header line or a command.
bool HoldsLineBreak(QByteArrayView text);
// The text with each CR, LF and NUL as a blank.
QByteArray Unbroken(QByteArray text);

// Trims blanks and control characters at both ends.
QByteArray TrimText(const QByteArray& text);

// Lets the event loop run now and then while long texts are coded, so windows stay live.
void PumpMessages();

// Quoted-printable as the mail units write and read it: paragraphs cut into pieces of at most 65
// characters before a blank, and short enough that no encoded line passes 76 characters; soft
// breaks "=", every control, DEL, "=" and 8-bit byte as "=XX".
class TQuotedPrintable {
 public:
  // Appends the encoded lines of `data` to `lines`.
  static void Encode(const QByteArray& data, TStrings& lines);
  // Hands the encoded lines of `data` to `sink` one by one.
  static void Encode(QByteArrayView data, const TLineSink& sink);
  // The bytes of encoded lines; each line that is no soft break ends with CR LF (unless its last
  // byte is the end-of-file character 26).
  static QByteArray Decode(const TStrings& lines);
};

QByteArray EncodeBase64Line(const QByteArray& data);
// Throws EMessageParserError "Invalid Character" for a byte outside the base64 alphabet.
QByteArray DecodeBase64Line(const QByteArray& line);

// The base64 lines of one body or part, in order. A group of four may run on to the next line.
class TBase64Decoder {
 public:
  // `strict`: a character outside the alphabet throws "Invalid Character"; else it is passed
  // over, as RFC 2045 asks of a body (mailers leave blanks at line ends).
  explicit TBase64Decoder(bool strict = false) : strict_(strict) {}
  // Appends the bytes of the whole groups `line` ends.
  void Append(QByteArrayView line, QByteArray& out);
  // Appends the whole bytes of a last group cut short.
  void Finish(QByteArray& out);

 private:
  quint32 bits_ = 0;
  int count_ = 0;
  int fill_ = 0;
  bool strict_;
};

// One uuencoded line of at most 45 bytes: the length character, then the groups without filler.
QByteArray UUEncodeLine(const QByteArray& data);
// Throws EMessageParserError "Invalid Character" for a byte outside the uuencoding alphabet.
QByteArray UUDecodeLine(const QByteArray& line);
// Whether a line opens a uuencoded file ("begin" and a three-digit mode).
bool IsUUBegin(const QByteArray& line);
// The file name of an opening line (may be empty).
QByteArray UUFileName(const QByteArray& line);

// An encoded word "=?charset?E?text?=": its text and encoding, and where it ends.
struct THeaderWord {
  QByteArrayView charset;  // without an RFC 2231 language
  char encoding = 0;
  QByteArrayView text;
  qsizetype end = -1;  // past the closing "?="
};

// The encoded words of one header text, asked for front to back: the search for a word's close
// resumes where the last one ended, so a text of many "=?" that close nowhere is read once.
class THeaderWords {
 public:
  explicit THeaderWords(QByteArrayView text) : text_(text) {}
  // The word that begins at `start`; none when the "=?" there begins none.
  std::optional<THeaderWord> At(qsizetype start);
  // Where that word ends (past its "?="); -1 when there is none.
  qsizetype End(qsizetype start);

 private:
  qsizetype CloseFrom(qsizetype from);

  QByteArrayView text_;
  qsizetype closeFrom_ = -1;  // where the last search for "?=" began
  qsizetype close_ = -1;      // what it found
};
// A header value with its encoded words decoded (the charset is not applied), at most 255 bytes,
// cut after a whole letter of the charset the cut falls in.
QByteArray DecodeHeaderWords(const QByteArray& value);
// A value that starts with the ISO-2022-JP escape as one B-encoded word that fits in 255 bytes
// (a longer text is cut after a whole letter); others unchanged.
QByteArray EncodeHeaderWord(const QByteArray& value);
// A UTF-8 value holding bytes that a header cannot carry as they are (8-bit bytes, controls) as
// B-encoded "utf-8" words of at most 75 characters, blank-separated, no character split between
// two words; a plain ASCII value unchanged.
QByteArray EncodeUtf8HeaderWords(const QByteArray& value);

// RFC 5322 quoted-strings, as display names holding specials are written: `text` between double
// quotes with each '"' and '\\' escaped by a backslash.
QByteArray QuotedString(const QByteArray& text);
// Whether `text` is one whole quoted-string (its inner quotes escaped).
bool IsQuotedString(QByteArrayView text);
// The text of a whole quoted-string with its \" and \\ escapes undone (other backslashes stay,
// as in the Windows paths some mailers write).
QByteArray UnquotedString(QByteArrayView text);

}  // namespace kw::mail
