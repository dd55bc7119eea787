/*
 * Reads and edits an INI text file, holding no contents between calls: each read or write parses
 * the file afresh into a vector of lines. FindSection then gives the index range of one section,
 * and the readers look only at the value lines inside it. Writers change the vector and hand it to
 * Save, which writes the whole file back. Lines that are neither header nor value keep their raw
 * text, so comments survive an edit. The encoding Load reports has to reach Save, so that the file
 * is written as it was read.
 */
#include "platform/inifiles/IniFiles.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "platform/files/AtomicReplace.h"
#include "platform/text/CodePages.h"

namespace kw::inifiles {
namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Takes off one matching pair of quotes, and blanks only outside them: `" a "` keeps its inner
// spaces. The size test keeps a lone quote, which is both front and back, from counting as a pair.
QString Unquote(QString value) {
  value = value.trimmed();
  if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                            (value.front() == '\'' && value.back() == '\'')))
    value = value.mid(1, value.size() - 2);
  return value;
}

bool HasLineBreak(const QString& text) { return text.contains('\r') || text.contains('\n'); }

// A name or value that would read back as another line (a second key, a section header or a
// comment) is refused: writing it raw would let a value inject keys and sections.
void CheckWritable(const QString& fileName, const QString& section, const QString& ident, const QString& value) {
  const auto refuse = [&](const QString& what) {
    throw std::runtime_error(QStringLiteral("Cannot write to \"%1\": %2").arg(fileName, what).toStdString());
  };
  // Load trims a line before looking at its first character, so the key is judged trimmed too. "["
  // is refused even without "]", because the value could supply it: key "[a" with value "b]" would
  // read back as a header.
  const QString key = ident.trimmed();
  if (HasLineBreak(section) || section.contains(']'))
    refuse(QStringLiteral("a section name cannot hold a line break or \"]\""));
  if (key.isEmpty() || HasLineBreak(ident) || ident.contains('=') || key.startsWith('[') || key.startsWith(';'))
    refuse(QStringLiteral("a key must not be empty, hold a line break or \"=\", or begin with \"[\" or \";\""));
  if (HasLineBreak(value)) refuse(QStringLiteral("a value cannot hold a line break"));
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {}

// A file that cannot be opened gives no lines and Ansi, so a write to a missing file starts from
// an empty one. `encoding` may be null when the caller only reads.
std::vector<TIniFile::Line> TIniFile::Load(kw::text::TextEncoding* encoding) const {
  std::vector<Line> lines;
  if (encoding) *encoding = kw::text::TextEncoding::Ansi;
  QFile file(fileName_);
  if (!file.open(QIODevice::ReadOnly)) return lines;
  const QString text = kw::text::Utf8OrAnsiToUnicode(file.readAll(), encoding);
  // Text ending in a line break yields an empty last piece. The loop before the return drops it
  // with other empty lines at the end; otherwise each Save would add one more.
  const QStringList pieces = text.split('\n');
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    QString raw = pieces[i];
    QString end;
    // The last piece has no break after it and keeps an empty `end`, which Save fills in:
    // "a=1\r\nb=2" gives the ends "\r\n" and "".
    if (i + 1 < pieces.size()) end = raw.endsWith('\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
    if (raw.endsWith('\r')) raw.chop(1);
    Line line{raw, {}, {}, {}, Line::Other, end};
    const QString trimmed = raw.trimmed();
    if (trimmed.startsWith('[') && trimmed.contains(']')) {
      line.kind = Line::Header;
      // The name stops at the first "]" and the rest of the line is ignored: in "[ab] x" the "]"
      // is at 3, so two characters are taken from 1.
      line.section = trimmed.mid(1, trimmed.indexOf(']') - 1).trimmed();
    } else if (!trimmed.startsWith(';') && trimmed.contains('=')) {
      // Only the first "=" divides, so "path=a=b" is key "path" with value "a=b".
      const qsizetype eq = trimmed.indexOf('=');
      line.kind = Line::Value;
      line.key = trimmed.left(eq).trimmed();
      line.value = Unquote(trimmed.mid(eq + 1));
    }
    lines.push_back(std::move(line));
  }
  while (!lines.empty() && lines.back().kind == Line::Other && lines.back().text.isEmpty()) lines.pop_back();
  return lines;
}

void TIniFile::Save(const std::vector<Line>& lines, kw::text::TextEncoding encoding) const {
  // New lines end as the file's first line does.
  const auto first = std::find_if(lines.begin(), lines.end(), [](const Line& line) { return !line.end.isEmpty(); });
  const QString lineBreak = first == lines.end() ? QStringLiteral("\r\n") : first->end;
  QString text;
  for (const Line& line : lines) text += line.text + (line.end.isEmpty() ? lineBreak : line.end);
  kw::files::WriteFileAtomically(fileName_, kw::text::UnicodeToAnsiOrUtf8(text, encoding));
}

// Returns the half-open range of lines below the first header of that name, or {-1, -1}. With
// "[A]", "x=1", "[B]" at 0 to 2, A gives {1, 2} and B the empty range {3, 3}. The header is at
// first - 1, which EraseSection relies on.
std::pair<int, int> TIniFile::FindSection(const std::vector<Line>& lines, const QString& section) {
  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) {
    if (lines[i].kind != Line::Header || !SameName(lines[i].section, section)) continue;
    int end = i + 1;
    while (end < count && lines[end].kind != Line::Header) ++end;
    return {i + 1, end};
  }
  return {-1, -1};
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const {
  const auto lines = Load();
  const auto [first, last] = FindSection(lines, section);
  // The test of `first` guards the missing section, whose -1 must not be used as an index.
  for (int i = first; first >= 0 && i < last; ++i)
    if (lines[i].kind == Line::Value && SameName(lines[i].key, ident)) return lines[i].value;
  return defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
  const QString text = ReadString(section, ident);
  bool ok = false;
  // Accepts "$1F" and "0x1F" hexadecimal as the class library's StrToIntDef does.
  int value = 0;
  if (text.startsWith('$'))
    value = text.mid(1).toInt(&ok, 16);
  else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    value = text.mid(2).toInt(&ok, 16);
  else
    value = text.toInt(&ok, 10);
  // Empty text, other text and numbers beyond int give the default: "$1F" is 31, but "$FFFFFFFF"
  // does not fit.
  return ok ? value : defaultValue;
}

// Goes by number: any non-zero integer is true, while a word such as "true" is no integer and
// gives the default.
bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  // Checked before anything is loaded, so a refused write leaves the file untouched.
  CheckWritable(fileName_, section, ident, value);
  kw::text::TextEncoding encoding;
  auto lines = Load(&encoding);
  Line valueLine{ident + '=' + value, {}, ident, value, Line::Value, {}};
  const auto [first, last] = FindSection(lines, section);
  if (first < 0) {
    if (!lines.empty()) lines.push_back(Line{});
    lines.push_back(Line{'[' + section + ']', section, {}, {}, Line::Header, {}});
    lines.push_back(std::move(valueLine));
  } else {
    // The first line of the key, the one reads return.
    int at = -1;
    for (int i = first; at < 0 && i < last; ++i)
      if (lines[i].kind == Line::Value && SameName(lines[i].key, ident)) at = i;
    if (at >= 0) {
      valueLine.key = lines[at].key;  // keep the spelling already in the file
      valueLine.text = valueLine.key + '=' + value;
      valueLine.end = lines[at].end;
      lines[at] = std::move(valueLine);
    } else {
      // After the section's last value line, before trailing blank lines.
      int insertAt = last;
      // With "[A]", "x=1", a blank and "[B]" at 0 to 3, the range is {1, 3}: insertAt goes from 3
      // to 2 and the new line lands above the blank. Stopping at `first` keeps it below the
      // header.
      while (insertAt > first && lines[insertAt - 1].kind == Line::Other && lines[insertAt - 1].text.trimmed().isEmpty())
        --insertAt;
      lines.insert(lines.begin() + insertAt, std::move(valueLine));
    }
  }
  Save(lines, encoding);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
  WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(Load(), section).first >= 0; }

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
  return ReadSection(section).contains(ident, Qt::CaseInsensitive);
}

QStringList TIniFile::ReadSections() const {
  QStringList sections;
  for (const Line& line : Load())
    if (line.kind == Line::Header) sections.append(line.section);
  return sections;
}

QStringList TIniFile::ReadSection(const QString& section) const {
  const auto lines = Load();
  const auto [first, last] = FindSection(lines, section);
  QStringList keys;
  for (int i = first; first >= 0 && i < last; ++i)
    if (lines[i].kind == Line::Value) keys.append(lines[i].key);
  return keys;
}

// Lines are rebuilt from the parsed parts, not copied: `a = "b"` comes out as `a=b`.
QStringList TIniFile::ReadSectionValues(const QString& section) const {
  const auto lines = Load();
  const auto [first, last] = FindSection(lines, section);
  QStringList values;
  for (int i = first; first >= 0 && i < last; ++i)
    if (lines[i].kind == Line::Value) values.append(lines[i].key + '=' + lines[i].value);
  return values;
}

void TIniFile::EraseSection(const QString& section) {
  kw::text::TextEncoding encoding;
  auto lines = Load(&encoding);
  const auto [first, last] = FindSection(lines, section);
  if (first < 0) return;
  // Starts at the header and takes comments and blank lines up to the next header as well.
  lines.erase(lines.begin() + (first - 1), lines.begin() + last);
  Save(lines, encoding);
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
  kw::text::TextEncoding encoding;
  auto lines = Load(&encoding);
  const auto [first, last] = FindSection(lines, section);
  for (int i = first; first >= 0 && i < last; ++i) {
    if (lines[i].kind == Line::Value && SameName(lines[i].key, ident)) {
      lines.erase(lines.begin() + i);
      Save(lines, encoding);
      // Only the first match goes, and the loop must end here because `last` no longer fits the
      // shortened vector. A later duplicate of the key becomes the one reads return.
      return;
    }
  }
}

}  // namespace kw::inifiles
