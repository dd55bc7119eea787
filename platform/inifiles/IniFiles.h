#pragma once
// INI files as the Windows profile functions read and write them: sections and keys compared
// without case, values trimmed and stripped of one pair of surrounding quotes, ';' comment lines
// kept. The file is ANSI (Windows-1252) text, or UTF-8 where that cannot hold it; a write keeps
// the file's encoding and line breaks. Every write goes through to disk at once (written
// whole and renamed), so a crash never leaves a half-written file; a missing file reads as empty.

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/text/CodePages.h"

namespace kw::inifiles {

class TIniFile {
 public:
  explicit TIniFile(const QString& fileName);

  const QString& FileName() const { return fileName_; }

  QString ReadString(const QString& section, const QString& ident, const QString& defaultValue = {}) const;
  int ReadInteger(const QString& section, const QString& ident, int defaultValue = 0) const;
  bool ReadBool(const QString& section, const QString& ident, bool defaultValue = false) const;

  // Writes change the first line of a key that is present twice, the one reads return. They throw
  // std::runtime_error when the file cannot be written, and for a section name holding "]" or a
  // line break, a key holding "=" or a line break (or empty, or beginning with "[" or ";") and a
  // value holding a line break; the old file stays then.
  void WriteString(const QString& section, const QString& ident, const QString& value);
  void WriteInteger(const QString& section, const QString& ident, int value);
  void WriteBool(const QString& section, const QString& ident, bool value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& ident) const;
  QStringList ReadSections() const;
  QStringList ReadSection(const QString& section) const;        // the keys, in file order
  QStringList ReadSectionValues(const QString& section) const;  // "key=value" lines
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& ident);
  // Writes are immediate; kept for callers that flush explicitly.
  void UpdateFile() {}

 private:
  struct Line {
    QString text;     // the raw line as read or written
    QString section;  // for a header line: the section name
    QString key;      // for a value line: the key
    QString value;    // for a value line: the value, unquoted and trimmed
    enum Kind { Other, Header, Value } kind = Other;
    QString end;  // its line break as read; empty for a new line or the last one
  };

  std::vector<Line> Load(kw::text::TextEncoding* encoding = nullptr) const;
  void Save(const std::vector<Line>& lines, kw::text::TextEncoding encoding) const;
  // Index range [first, last) of the lines of `section` after its header, or first = -1.
  static std::pair<int, int> FindSection(const std::vector<Line>& lines, const QString& section);

  QString fileName_;
};

}  // namespace kw::inifiles
