/*
 * Sizes a plain file to 8,388,608 bytes and has mkfs.ext4 format it, with the caller's options
 * between the fixed ones and the path.
 */
#include "tests/utilities/VolumeImage.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace kw::test {

void MakeExt4Image(const QString& image, const QStringList& options) {
  QFile file(image);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(8 << 20));
  file.close();
  const QString mkfs = QFileInfo::exists("/usr/sbin/mkfs.ext4") ? "/usr/sbin/mkfs.ext4" : "/sbin/mkfs.ext4";
  // -F makes mkfs accept a plain file, which is no block device.
  const ProgramResult made = RunProgram(mkfs, QStringList{"-q", "-F"} + options + QStringList{image});
  ASSERT_EQ(made.exitCode, 0) << "e2fsprogs is needed: " << made.err.toStdString();
}

}  // namespace kw::test
