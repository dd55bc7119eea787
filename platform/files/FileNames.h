#pragma once
// Names that come from outside (mail attachments, archive entries) made fit to be written to disk.

#include <QString>

namespace kw::files {

// `name` with every control character (U+0000 to U+001F, U+007F to U+009F) replaced by "_": a NUL
// would cut the name, line breaks split it in listings and escape sequences drive the terminal
// that lists the folder.
QString ReplaceControlChars(QString name);

// True when `a` and `b` are one name to the file system: "letter.KFX" and "Letter.KFX" are two
// files here.
bool SameFileName(const QString& a, const QString& b);

// True when anything goes by `path`: a file, a folder, a device, a link even to nothing. A free
// name picked past such an entry neither replaces it nor writes through it.
bool NameTaken(const QString& path);

}  // namespace kw::files
