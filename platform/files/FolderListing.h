#pragma once
// Listing a folder as the system shows it: names compared without case, "*" and "?" wildcards.

#include <QString>
#include <QStringList>

namespace kw::files {

enum class ListKind { Files, Folders, Both };

// Names (not paths) in `folder` that match `pattern` ("*.kwd", "BK*"), without case, sorted by name
// without case. A missing folder gives an empty list. "." and ".." are never listed.
QStringList ListFolder(const QString& folder, const QString& pattern = QStringLiteral("*"),
                       ListKind kind = ListKind::Files);

// The existing entry of `folder` whose name equals `name` without case, or `name` itself when none does.
QString FindNameIgnoringCase(const QString& folder, const QString& name);

// Wildcard match as the system does it: without case, "*" any run, "?" one character.
bool MatchesMask(const QString& name, const QString& mask);

}  // namespace kw::files
