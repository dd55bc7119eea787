#pragma once
// A file system of our own in an image file, which nothing mounts, for blkid to read.

#include <QString>
#include <QStringList>

namespace kw::test {

// Makes an 8 MB ext4 file system in `image`; `options` go to mkfs.ext4 (a label, an identifier).
// Fails the test when e2fsprogs is missing.
void MakeExt4Image(const QString& image, const QStringList& options);

}  // namespace kw::test
