#pragma once
// A folder shared by every user, sticky as /tmp, where another user plants links: the setting the
// system's protection of such links (fs.protected_symlinks) is made for.

#include <QString>
#include <sys/types.h>

namespace kw::test {

// A user id that is not root and owns nothing here.
constexpr uid_t OtherUser = 4242;

// Turns fs.protected_symlinks on, as Debian sets it, when it is off. False (with the reason in
// `why`) when it is off and cannot be turned on: a test of the protection then fails.
bool ProtectedSymlinksOn(QString& why);

// Makes `folder` (and lets every user pass through its parents up to `top`) a sticky folder every
// user may write to. False when it cannot be made.
bool MakeSharedStickyFolder(const QString& folder, const QString& top);

// Makes the link `link` -> `target` as the user `uid`, in a child process that has taken that
// user's ids. False when it cannot be made.
bool PlantLinkAs(uid_t uid, const QString& target, const QString& link);

}  // namespace kw::test
