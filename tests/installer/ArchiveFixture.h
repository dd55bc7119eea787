#pragma once
// Source files, archives and the python reader shared by the archive tests.

#include "installer/cmp_TBrkwCompress.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace kw::installer::test {

using kw::test::FileSizeLimit;

class ArchiveFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  QString Path(const QString& relative) const { return dir_.filePath(relative); }
  // A file in src/ with `data`, dated `when` (default: a fixed even-second time).
  QString MakeSource(const QString& name, const QByteArray& data, const QDateTime& when = {});
  // The standard set: empty, small text, compressible and incompressible files.
  QStringList MakeStandardSources();
  // Runs the python reader; fails the test on a non-zero exit. Returns its JSON output.
  QJsonObject Python(const QStringList& args);
  // Every file of `sources` has an equal file (cmp) of the same name and date in `folder`.
  void ExpectExtracted(const QStringList& sources, const QString& folder);

  static QDateTime FixedTime() { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); }

  // In the system's temporary folder whatever TMPDIR the caller set: the paths keep their length.
  QTemporaryDir dir_{QStringLiteral("/tmp/test_installer-XXXXXX")};
};

}  // namespace kw::installer::test
