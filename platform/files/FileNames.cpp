/*
 * Replaces control characters one for one, compares names code unit by code unit, and finds
 * entries with lstat, which reports a final link itself rather than its target.
 */
#include "platform/files/FileNames.h"

#include <QFile>

#include <sys/stat.h>

namespace kw::files {

QString ReplaceControlChars(QString name) {
  for (QChar& c : name)
    if (c.category() == QChar::Other_Control) c = QLatin1Char('_');
  return name;
}

bool SameFileName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) == 0; }

bool NameTaken(const QString& path) {
  struct stat entry {};
  return ::lstat(QFile::encodeName(path).constData(), &entry) == 0;
}

}  // namespace kw::files
