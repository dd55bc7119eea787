#include "mail/msCoders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <optional>
#include <utility>

#include "mail/msErrors.h"
#include "platform/text/Charsets.h"
#include "platform/text/CodePages.h"

namespace kw::mail {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kPieceLength = 65;
// The longest encoded line RFC 2045 allows, its soft break included.
constexpr qsizetype kMaxQuotedLine = 76;
constexpr char kEndOfFile = 26;

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

QByteArrayView Trimmed(QByteArrayView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return text.sliced(begin, end - begin);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

[[noreturn]] void InvalidCharacter() { throw EMessageParserError(QStringLiteral("Invalid Character")); }

// DEL is no printable character: it goes encoded as the controls do.
bool NeedsQuoting(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || u >= 127 || c == '=';
}

QByteArray QuotePiece(QByteArrayView piece) {
  static constexpr char hex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(piece.size() + 8);
  for (char c : piece) {
    const auto u = static_cast<unsigned char>(c);
    if (NeedsQuoting(c)) {
      out += '=';
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// One line of a paragraph. Readers drop blanks at the end of a line, and a mail store or transport
// may mangle a line "." or one starting "From ": those go encoded.
QByteArray QuoteLine(QByteArrayView piece, bool last) {
  QByteArray line = QuotePiece(piece);
  if (line == ".")
    line = "=2E";
  else if (line.startsWith("From "))
    line.replace(0, 1, "=46");
  if (!last) return line + '=';
  if (line.endsWith(' ')) line.replace(line.size() - 1, 1, "=20");
  return line;
}

// How long QuoteLine makes the paragraph's last piece.
qsizetype QuotedLength(QByteArrayView piece) {
  qsizetype length = (piece.startsWith("From ") ? 2 : 0) + (piece.endsWith(' ') ? 2 : 0);
  for (char c : piece) length += NeedsQuoting(c) ? 3 : 1;
  return length;
}

// Pieces of at most kPieceLength characters, each ending before a blank where it can, and each
// short enough for its encoded line, however many of its bytes go as "=XX".
void EncodeParagraph(QByteArrayView paragraph, const TLineSink& sink) {
  qsizetype pos = 0;
  const qsizetype length = paragraph.size();
  // The rest is measured whole only when it is shorter than a piece: the cost stays linear.
  while (length - pos >= kPieceLength || QuotedLength(paragraph.sliced(pos)) > kMaxQuotedLine) {
    qsizetype end = pos;
    qsizetype room = kMaxQuotedLine - 1 - (paragraph.sliced(pos).startsWith("From ") ? 2 : 0);
    while (end < length && end - pos < kPieceLength && room >= (NeedsQuoting(paragraph[end]) ? 3 : 1))
      room -= NeedsQuoting(paragraph[end++]) ? 3 : 1;
    // It ends before its last blank past the first character, or before the blank just after it;
    // the blank starts the next piece.
    for (qsizetype j = std::min(end, length - 1); j > pos; --j) {
      if (paragraph[j] == ' ') {
        end = j;
        break;
      }
    }
    sink(QuoteLine(paragraph.sliced(pos, end - pos), false));
    pos = end;
    PumpMessages();
  }
  sink(QuoteLine(paragraph.sliced(pos), true));
}

// "=XX" sequences of one line written at `out`; a "=" without two hex digits stays. Returns the end.
char* DecodeQuoted(QByteArrayView text, char* out) {
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in < end) {
    if (*in == '=' && end - in > 2) {
      const int high = HexValue(in[1]);
      const int low = HexValue(in[2]);
      if (high >= 0 && low >= 0) {
        *out++ = static_cast<char>(high * 16 + low);
        in += 3;
        continue;
      }
    }
    *out++ = *in++;
  }
  return out;
}

// The value of every byte in base64: 0 to 63, kPad for "=", kInvalid for the rest.
constexpr signed char kPad = -2;
constexpr signed char kInvalid = -1;
struct Base64Values {
  signed char value[256];
  constexpr Base64Values() : value() {
    for (signed char& v : value) v = kInvalid;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    value[static_cast<unsigned char>('=')] = kPad;
  }
};
constexpr Base64Values kBase64Values;

int UUValue(char c) {
  if (c == '`' || c == ' ') return 0;
  if (c > ' ' && c <= '_') return c - 32;
  InvalidCharacter();
}

char UUChar(int value) { return value == 0 ? '`' : static_cast<char>(32 + value); }

}  // namespace

void SplitLines(QByteArrayView text, const TLineSink& sink) {
  qsizetype start = 0;
  const qsizetype n = text.size();
  while (start < n) {
    qsizetype i = start;
    while (i < n && !IsLineBreak(text[i])) ++i;
    sink(text.sliced(start, i - start).toByteArray());
    if (i < n && text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
}

TStrings SplitLines(const QByteArray& text) {
  TStrings lines;
  SplitLines(QByteArrayView(text), [&lines](QByteArray line) { lines.append(std::move(line)); });
  return lines;
}

QByteArray JoinLines(const TStrings& lines) {
  qsizetype total = 0;
  for (const auto& line : lines) total += line.size() + 2;
  QByteArray out;
  out.reserve(total);
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

namespace {

QByteArray LeftWholeBytes(const QByteArray& text, qsizetype size, QByteArrayView charset = {}) {
  if (text.size() <= size) return text;
  size = std::max<qsizetype>(size, 0);
  if (const qsizetype end = text::WholeCharactersEnd(text, size, charset); end >= 0) return text.left(end);
  qsizetype end = size;
  // Back to the first byte of a character (continuation bytes are 10xxxxxx).
  for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) --end;
  const QByteArray whole = text.left(end);
  text::TextEncoding found{};
  text::Utf8OrAnsiToUnicode(whole, &found);
  // Text in a code page of one byte a letter is cut anywhere.
  return found == text::TextEncoding::Ansi ? text.left(size) : whole;
}

}  // namespace

QByteArray Short(const QByteArray& text) { return LeftWholeBytes(text, kMaxField); }

QByteArray ShortFileName(const QByteArray& name) {
  if (name.size() <= kMaxField) return name;
  const qsizetype dot = name.lastIndexOf('.');
  // An extension is short and holds no path; anything else is part of the name.
  constexpr qsizetype kLongestExtension = 16;
  if (dot <= 0 || name.size() - dot > kLongestExtension || name.indexOf('/', dot) >= 0) return Short(name);
  const QByteArray extension = name.mid(dot);
  return LeftWholeBytes(name.left(dot), kMaxField - extension.size()) + extension;
}

bool HoldsLineBreak(QByteArrayView text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

QByteArray Unbroken(QByteArray text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return text;
}

QByteArray TrimText(const QByteArray& text) { return Trimmed(text).toByteArray(); }

void PumpMessages() {
  thread_local QElapsedTimer since;  // a thread of its own may parse too
  if (since.isValid() && since.elapsed() < 50) return;
  since.start();
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void TQuotedPrintable::Encode(const QByteArray& data, TStrings& lines) {
  Encode(QByteArrayView(data), [&lines](QByteArray line) { lines.append(std::move(line)); });
}

void TQuotedPrintable::Encode(QByteArrayView data, const TLineSink& sink) {
  // Only CR LF ends a paragraph: it is the line break of the encoding. A lone CR or LF (the line
  // ends of files made on Linux) is a byte of the text and goes as =0D or =0A, so every byte
  // comes back as it was.
  const QByteArrayView text = data;
  qsizetype start = 0;
  while (start < text.size()) {
    const qsizetype pair = text.indexOf("\r\n", start);
    const qsizetype end = pair < 0 ? text.size() : pair;
    EncodeParagraph(text.sliced(start, end - start), sink);
    start = pair < 0 ? end : end + 2;
  }
}

QByteArray TQuotedPrintable::Decode(const TStrings& lines) {
  qsizetype most = 0;
  for (const auto& line : lines) most += line.size() + 2;
  QByteArray out(most, Qt::Uninitialized);
  char* at = out.data();
  int count = 0;
  for (const auto& line : lines) {
    const bool softBreak = line.endsWith('=');
    at = DecodeQuoted(softBreak ? QByteArrayView(line).chopped(1) : QByteArrayView(line), at);
    if (!softBreak && !line.endsWith(kEndOfFile)) *at++ = '\r', *at++ = '\n';
    if (++count % 256 == 0) PumpMessages();
  }
  out.truncate(at - out.constData());
  return out;
}

QByteArray EncodeBase64Line(const QByteArray& data) {
  return data.toBase64();
}

void TBase64Decoder::Append(QByteArrayView line, QByteArray& out) {
  const qsizetype start = out.size();
  out.resize(start + line.size() * 3 / 4 + 3);
  char* const first = out.data() + start;
  char* at = first;
  const auto* in = reinterpret_cast<const unsigned char*>(line.data());
  const auto* const end = in + line.size();
  const signed char* const values = kBase64Values.value;
  while (in < end) {
    if (count_ == 0) {
      // Whole groups of four alphabet characters, the common case, at once.
      for (; end - in >= 4; in += 4) {
        const int a = values[in[0]], b = values[in[1]], c = values[in[2]], d = values[in[3]];
        if ((a | b | c | d) < 0) break;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        at[0] = static_cast<char>(group >> 16);
        at[1] = static_cast<char>(group >> 8);
        at[2] = static_cast<char>(group);
        at += 3;
        fill_ = 0;
      }
      if (in == end) break;
    }
    int value = values[*in++];
    if (value == kPad) {
      value = 0;
      ++fill_;
    } else if (value == kInvalid) {
      if (!strict_) continue;
      out.truncate(start);
      InvalidCharacter();
    } else {
      fill_ = 0;
    }
    bits_ = (bits_ << 6) | static_cast<quint32>(value);
    if (++count_ == 4) {
      at[0] = static_cast<char>(bits_ >> 16);
      at[1] = static_cast<char>(bits_ >> 8);
      at[2] = static_cast<char>(bits_);
      at += 3;
      bits_ = 0;
      count_ = 0;
    }
  }
  // A line ending a group with fill drops the bytes the fill stands for; a group the line left
  // open goes on with the next line (RFC 2045 lines need not hold whole groups).
  if (count_ == 0) at -= std::min<qsizetype>(std::exchange(fill_, 0), at - first);
  out.truncate(at - out.constData());
}

void TBase64Decoder::Finish(QByteArray& out) {
  // A last group cut short gives the whole bytes it holds.
  const qsizetype start = out.size();
  if (count_ >= 2) out += static_cast<char>(bits_ >> (count_ * 6 - 8));
  if (count_ == 3) out += static_cast<char>(bits_ >> 2);
  out.chop(std::min<qsizetype>(fill_, out.size() - start));
  bits_ = 0;
  count_ = 0;
  fill_ = 0;
}

QByteArray DecodeBase64Line(const QByteArray& line) {
  QByteArray out;
  TBase64Decoder decoder(true);
  decoder.Append(line, out);
  decoder.Finish(out);
  return out;
}

QByteArray UUEncodeLine(const QByteArray& data) {
  const qsizetype n = std::min<qsizetype>(data.size(), 45);
  QByteArray out;
  out += UUChar(static_cast<int>(n));
  for (qsizetype i = 0; i < n; i += 3) {
    const auto b0 = static_cast<unsigned char>(data[i]);
    const auto b1 = i + 1 < n ? static_cast<unsigned char>(data[i + 1]) : 0;
    const auto b2 = i + 2 < n ? static_cast<unsigned char>(data[i + 2]) : 0;
    out += UUChar(b0 >> 2);
    out += UUChar(((b0 & 3) << 4) | (b1 >> 4));
    out += UUChar(((b1 & 15) << 2) | (b2 >> 6));
    out += UUChar(b2 & 63);
  }
  const qsizetype characters = n == 45 ? 60 : n * 4 / 3 + (n % 3 ? 1 : 0);
  out.truncate(1 + characters);
  return out;
}

QByteArray UUDecodeLine(const QByteArray& line) {
  if (line.isEmpty()) return {};
  const int count = UUValue(line[0]);
  QByteArray out;
  out.reserve(line.size());
  for (qsizetype i = 1; i < line.size(); i += 4) {
    int v[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4 && i + k < line.size(); ++k) v[k] = UUValue(line[i + k]);
    out += static_cast<char>((v[0] << 2) | (v[1] >> 4));
    out += static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2));
    out += static_cast<char>(((v[2] & 3) << 6) | v[3]);
  }
  out.truncate(count);
  return out;
}

bool IsUUBegin(const QByteArray& line) {
  if (line.size() <= 8 || qstrnicmp(line.constData(), "BEGIN", 5) != 0) return false;
  const QByteArray mode = TrimText(line.mid(5)).left(3);
  if (mode.isEmpty()) return false;
  for (char c : mode)
    if (c < '0' || c > '9') return false;
  return true;
}

QByteArray UUFileName(const QByteArray& line) {
  const QByteArray rest = line.mid(10);
  if (rest.startsWith('"')) {
    const qsizetype close = rest.indexOf('"', 1);
    return close < 0 ? QByteArray() : rest.mid(1, close - 1);
  }
  // The rest of the line, as uudecode and python read it: names may hold blanks, and ours are
  // written so.
  qsizetype end = rest.size();
  while (end > 0 && (rest[end - 1] == ' ' || rest[end - 1] == '\t')) --end;
  return rest.left(end);
}

namespace {

QByteArray DecodedWord(const THeaderWord& word, QByteArrayView written) {
  if (word.encoding == 'B' || word.encoding == 'b') {
    try {
      return DecodeBase64Line(word.text.toByteArray());
    } catch (const EMessageParserError&) {
      return written.toByteArray();  // not base64: kept as written
    }
  }
  if (word.encoding == 'Q' || word.encoding == 'q') {
    QByteArray decoded(word.text.size(), Qt::Uninitialized);
    decoded.truncate(DecodeQuoted(word.text.toByteArray().replace('_', ' '), decoded.data()) - decoded.constData());
    return decoded;
  }
  return written.toByteArray();
}

}  // namespace

std::optional<THeaderWord> THeaderWords::At(qsizetype start) {
  // A charset holds no blank or control; the text may (some mailers leave blanks in Q words).
  const qsizetype mark = text_.indexOf('?', start + 2);
  const qsizetype textStart = mark + 3;
  if (mark <= start + 2 || textStart > text_.size() || text_[mark + 2] != '?') return std::nullopt;
  const QByteArrayView charset = text_.sliced(start + 2, mark - start - 2);
  if (std::any_of(charset.begin(), charset.end(), IsBlankOrControl)) return std::nullopt;
  const qsizetype close = CloseFrom(textStart);
  if (close < 0) return std::nullopt;
  const qsizetype star = charset.indexOf('*');
  return THeaderWord{star < 0 ? charset : charset.first(star), text_[mark + 1], text_.sliced(textStart, close - textStart),
                     close + 2};
}

qsizetype THeaderWords::CloseFrom(qsizetype from) {
  // The first "?=" at or after `from` is still the one found last when that lies past `from`; and
  // none after an earlier start means none after this one.
  if (closeFrom_ < 0 || from < closeFrom_ || (close_ >= 0 && close_ < from)) {
    closeFrom_ = from;
    close_ = text_.indexOf("?=", from);
  }
  return close_;
}

qsizetype THeaderWords::End(qsizetype start) {
  const std::optional<THeaderWord> word = At(start);
  return word ? word->end : -1;
}

QByteArray DecodeHeaderWords(const QByteArray& value) {
  // One pass front to back, and reading stops once the kept length is reached. Each piece is cut
  // in its own charset, so the text kept ends after a whole letter.
  QByteArray result;
  const auto fits = [&result](QByteArrayView piece, QByteArrayView charset = {}) {
    const QByteArray kept = LeftWholeBytes(piece.toByteArray(), kMaxField - result.size(), charset);
    result += kept;
    return kept.size() == piece.size();
  };
  const QByteArrayView text = value;
  THeaderWords words(text);
  // Blanks and controls at the end go once a word was read.
  qsizetype trimmedEnd = text.size();
  while (trimmedEnd > 0 && IsBlankOrControl(text[trimmedEnd - 1])) --trimmedEnd;
  qsizetype end = text.size();
  qsizetype position = 0;
  while (position < end) {
    const qsizetype start = text.first(end).indexOf("=?", position);
    if (start < 0) {
      fits(text.sliced(position, std::min<qsizetype>(end - position, kMaxField + 4)));
      break;
    }
    const std::optional<THeaderWord> word = words.At(start);
    if (!word) {  // "=?" that starts no encoded word is text as it stands
      if (!fits(text.sliced(position, start + 2 - position))) break;
      position = start + 2;
      continue;
    }
    if (!fits(text.sliced(position, start - position)) ||
        !fits(DecodedWord(*word, text.sliced(start, word->end - start)), word->charset))
      break;
    // Blanks after a word go: between two words they are no text.
    end = trimmedEnd;
    position = word->end;
    while (position < end && IsBlankOrControl(text[position])) ++position;
  }
  // Decoded text could otherwise split the header it goes into, or a command.
  return Unbroken(std::move(result));
}

QByteArray EncodeHeaderWord(const QByteArray& value) {
  if (!value.startsWith('\x1b')) return value;
  static constexpr QByteArrayView kOpen = "=?ISO-2022-JP?B?";
  static constexpr QByteArrayView kToAscii = "\x1b(B";
  // The word must close within the field, so a long text is cut after a whole letter and goes back
  // to ASCII, as every ISO-2022-JP text must end.
  constexpr qsizetype kRoom = (kMaxField - kOpen.size() - 2) / 4 * 3;
  QByteArray text = value;
  if (text.size() > kRoom) {
    text = LeftWholeBytes(value, kRoom - kToAscii.size(), "iso-2022-jp");
    const QByteArrayView lastShift = QByteArrayView(text).sliced(text.lastIndexOf('\x1b'));
    if (!lastShift.startsWith(kToAscii) && !lastShift.startsWith("\x1b(J")) text += kToAscii;
  }
  return kOpen.toByteArray() + text.toBase64() + "?=";
}

QByteArray QuotedString(const QByteArray& text) {
  QByteArray quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

bool IsQuotedString(QByteArrayView text) {
  if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"')) return false;
  const qsizetype last = text.size() - 1;
  qsizetype i = 1;
  while (i < last && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
  return i == last;
}

QByteArray UnquotedString(QByteArrayView text) {
  QByteArray inner;
  for (qsizetype i = 1; i + 1 < text.size(); ++i) {
    // Only the two escapes writers make: a Windows path such as "C:\dir\f.txt" keeps its backslashes.
    if (text[i] == '\\' && i + 2 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
    inner += text[i];
  }
  return inner;
}

QByteArray EncodeUtf8HeaderWords(const QByteArray& value) {
  const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= ' ' && u < 127;
  });
  if (plain) return value;
  // "=?utf-8?B?" and "?=" leave 63 characters of a 75-character word: 45 bytes of text.
  constexpr qsizetype kWordBytes = 45;
  QByteArray words;
  qsizetype start = 0;
  while (start < value.size()) {
    qsizetype end = std::min(start + kWordBytes, value.size());
    // Back to the first byte of a character (continuation bytes are 10xxxxxx).
    while (end < value.size() && end > start + 1 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
    if (!words.isEmpty()) words += ' ';
    words += "=?utf-8?B?" + value.mid(start, end - start).toBase64() + "?=";
    start = end;
  }
  return words;
}

}  // namespace kw::mail
