/*
 * Prepares the input of the archive tests and judges their output. Sources are written under src
 * with set dates, a test packs and unpacks them, and the results in another folder are compared
 * with the sources by content and date. The contents are the same on every run.
 */
#include "tests/installer/ArchiveFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace kw::installer::test {

void ArchiveFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  QDir(dir_.path()).mkpath("src");
  QDir(dir_.path()).mkpath("out");
}

QString ArchiveFixture::MakeSource(const QString& name, const QByteArray& data, const QDateTime& when) {
  const QString path = Path("src/" + name);
  kw::test::WriteFile(path, data);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadWrite));
  // The date is set after the data is written, since writing would change it again.
  EXPECT_TRUE(file.setFileTime(when.isValid() ? when : FixedTime(), QFileDevice::FileModificationTime));
  return path;
}

QStringList ArchiveFixture::MakeStandardSources() {
  QByteArray text;
  for (int i = 0; text.size() < 150000; ++i) text += "Line " + QByteArray::number(i) + " of the licence agreement.\r\n";
  QByteArray noise(70000, '\0');
  // The fixed seed repeats the same noise, which deflate cannot shrink, so its 70000 bytes still
  // fill several small disks.
  QRandomGenerator random(42);
  for (char& c : noise) c = char(random.generate() & 0xFF);
  // The tests rely on this order, for instance when they look for noise.bin at index 3.
  return {MakeSource("empty.txt", {}), MakeSource("readme.txt", "Ze Ruzava 1.5\r\n"),
          MakeSource("licence.txt", text, FixedTime().addDays(-400)), MakeSource("noise.bin", noise)};
}

QJsonObject ArchiveFixture::Python(const QStringList& args) {
  const auto result = kw::test::RunProgram("/usr/bin/python3",
                                           QStringList{kw::test::SourcePath("tests/peers/installer_archive.py")} + args);
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  return QJsonDocument::fromJson(result.out).object();
}

void ArchiveFixture::ExpectExtracted(const QStringList& sources, const QString& folder) {
  for (const QString& source : sources) {
    const QString copy = QDir(folder).filePath(QFileInfo(source).fileName());
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
    EXPECT_EQ(kw::test::RunProgram("cmp", {source, copy}).exitCode, 0) << copy.toStdString();
    EXPECT_EQ(QFileInfo(copy).lastModified(), QFileInfo(source).lastModified()) << copy.toStdString();
  }
}

}  // namespace kw::installer::test
