/*
 * Reads folder entries through QDir, hidden and system ones included, and compares their names
 * without case. ListFolder filters by kind, then by MatchesMask, then sorts; FindNameIgnoringCase
 * tries the exact name before it scans.
 */
#include "platform/files/FolderListing.h"

#include <QDir>
#include <algorithm>

namespace kw::files {

bool MatchesMask(const QString& name, const QString& mask) {
  // Iterative glob with one back-track point: linear enough for file names.
  qsizetype n = 0, m = 0, starM = -1, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
      ++n, ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM >= 0) {
      // The last star takes one more character and the mask is retried after it: "*.kwd" on
      // "a.b.kwd" matches the first dot, fails on "b", and goes on until the star covers "a.b".
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

QStringList ListFolder(const QString& folder, const QString& pattern, ListKind kind) {
  QDir::Filters filters = QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
  if (kind != ListKind::Folders) filters |= QDir::Files;
  if (kind != ListKind::Files) filters |= QDir::Dirs;
  QStringList names;
  for (const QString& name : QDir(folder).entryList(filters, QDir::Unsorted))
    if (MatchesMask(name, pattern)) names.append(name);
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    // Names that differ only in case are ordered by an exact compare, so the result does not
    // depend on the order read from disk.
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

QString FindNameIgnoringCase(const QString& folder, const QString& name) {
  const QDir dir(folder);
  if (dir.exists(name)) return name;
  for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  return name;
}

}  // namespace kw::files
