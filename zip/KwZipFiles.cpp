// The writer's file list: expanding names and wildcard patterns (relative ones from RootDir), the
// path an entry is stored under, and which entry a name stands for.

#include "zip/KwZipPass.h"
#include "zip/kzMatch.h"

#include <QDir>
#include <QFileInfo>

namespace kw::zip {

void TKwZip::TPass::ExpandFilesList() {
  zip_.TotalBytes = 0;
  zip_.TotalDone = 0;
  QStringList& files = zip_.FilesList();
  QStringList patterns;
  for (int i = 0; i < files.size();) {
    QString name = files[i];
    const QString resolved = QDir::isRelativePath(name) ? zip_.RootDir() + name : name;
    // A file the user picked stands for itself even when its name holds * ? < > |; a line that
    // starts with "|" or ">" is a pattern whatever files exist.
    if (name.startsWith('|') || name.startsWith('>') || (HasWildcards(name) && !QFileInfo(resolved).isFile())) {
      patterns.append(name);
      files.removeAt(i);
      continue;
    }
    name = resolved;
    files[i] = name;
    const QFileInfo info(name);
    if (!info.isFile()) {
      if (zip_.OnNoSuchFile) zip_.OnNoSuchFile(&zip_, name);
      files.removeAt(i);
      continue;
    }
    if (zip_.ZipAction == TZipAction::zaFreshen && !ArchiveHolds(name)) {
      files.removeAt(i);
      continue;
    }
    zip_.TotalBytes += info.size();
    ++i;
  }
  for (const QString& pattern : std::as_const(patterns)) AddPatternMatches(pattern);
}

// "|" in front: this folder only; ">" in front: with subfolders; else Recurse decides.
void TKwZip::TPass::AddPatternMatches(QString pattern) {
  bool recurse = zip_.Recurse;
  if (pattern.startsWith('|')) {
    recurse = false;
    pattern.remove(0, 1);
  } else if (pattern.startsWith('>')) {
    recurse = true;
    pattern.remove(0, 1);
  }
  const int slash = pattern.lastIndexOf('/');
  // A folder part is found from RootDir too (the folder the user sees), not from the working folder.
  QString folder = zip_.RootDir();
  if (slash >= 0) folder = QDir::isRelativePath(pattern) ? folder + pattern.left(slash + 1) : pattern.left(slash + 1);
  // The folder part may hold wildcards too ("docs/a*/*.txt").
  TDirSearch search(folder.isEmpty() ? QStringLiteral("./") : folder, recurse, pattern.mid(slash + 1));
  // The window stays live and takes Cancel while a large or slow tree is walked.
  search.OnStep = [this] { LetEventsIn(); };
  bool found = false;
  for (QString name = search.Next(); !name.isEmpty(); name = search.Next()) {
    found = true;
    if (name.startsWith(QLatin1String("./")) && folder.isEmpty()) name.remove(0, 2);
    if (IsArchiveItself(name)) continue;
    if (zip_.ZipAction == TZipAction::zaFreshen && !ArchiveHolds(name)) continue;
    zip_.FilesList().append(name);
    zip_.TotalBytes += QFileInfo(name).size();
  }
  if (!found && zip_.OnNoSuchFile) zip_.OnNoSuchFile(&zip_, folder + pattern.mid(slash + 1));
}

// The names are gathered once: a freshen of many files looks each one up.
bool TKwZip::TPass::ArchiveHolds(const QString& fileName) const {
  if (!updating_) return false;
  if (!heldNames_) {
    heldNames_.emplace();
    for (int i = 0; i < zip_.Count(); ++i) heldNames_->insert(zip_.Entry(i)->FullName());
  }
  return heldNames_->contains(EntryNameOf(fileName));
}

// The archive being written (or its temporary file, or one of its parts) never goes into itself.
bool TKwZip::TPass::IsArchiveItself(const QString& fileName) const {
  const QFileInfo file(fileName);
  auto same = [&](const QString& other) {
    if (other.isEmpty()) return false;
    const QFileInfo info(other);
    if (file.absoluteFilePath() == info.absoluteFilePath()) return true;
    return info.exists() && file.canonicalFilePath() == info.canonicalFilePath();
  };
  if (same(startZipName_) || same(outputName_)) return true;
  for (int part = 0; MultiPart() && part <= zip_.CurrentDisk; ++part)
    if (same(BlockName(startZipName_, part))) return true;
  return false;
}

// The file's folder as stored: relative to RootDir with RelativePaths. Stored paths never start
// with "/" and hold no "." or ".." parts, so that extracting cannot leave the target folder.
QString TKwZip::TPass::StoredPath(const QString& fileName) const {
  if (!zip_.StorePaths()) return {};
  const int slash = fileName.lastIndexOf('/');
  QString path = slash >= 0 ? fileName.left(slash + 1) : QString();
  const QString& root = zip_.RootDir();
  if (!root.isEmpty() && zip_.RelativePaths() && path.startsWith(root)) path = path.mid(root.size());
  QStringList parts = path.split('/', Qt::SkipEmptyParts);
  parts.removeIf([](const QString& part) { return part == "." || part == ".."; });
  return parts.isEmpty() ? QString() : parts.join('/') + '/';
}

// Names compare with case: on Linux Notes.txt and notes.txt are two files. Only a typed pattern
// ignores letter case.
bool TKwZip::TPass::NameMatchesEntry(const QString& name, const TZipHeaderInfo& entry) const {
  if (removeMode_ && HasWildcards(name))
    return IsMaskMatch(name, name.contains('/') ? entry.FullName() : entry.FileName());
  return EntryNameOf(name) == entry.FullName();
}

QString TKwZip::TPass::EntryNameOf(const QString& name) const {
  if (removeMode_) return name;
  return StoredPath(name) + name.mid(name.lastIndexOf('/') + 1);
}

}  // namespace kw::zip
