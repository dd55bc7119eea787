#pragma once
// Replacing a file whole: the new content goes to a temporary file beside the target, is flushed
// to disk and renamed over the target, so readers see the old file or the new one, never a mix.

#include <QByteArray>
#include <QString>

namespace kw::files {

// Writes `data` to `path` atomically. Throws std::runtime_error (with the path) on failure; the old
// file is untouched then.
void WriteFileAtomically(const QString& path, const QByteArray& data);

// Writes all of `data` to the open descriptor `fd`. Throws std::runtime_error whose text is only
// the reason ("disk full", or the system's words); a short write is an error.
void WriteAll(int fd, const QByteArray& data);

// Writes `data` beside `path`, syncs it and renames it over `path` (keeping the old file's
// permissions), so the old file stays as it was unless the new one is whole. Throws
// std::runtime_error whose text is only the reason ("disk full", or the system's words).
void WriteFileWhole(const QString& path, const QByteArray& data);

// Renames a finished file (in the same folder) over `target`, after flushing it to disk.
// Throws std::runtime_error on failure.
void ReplaceFile(const QString& finished, const QString& target);

}  // namespace kw::files
