#include "tests/zip/UnZipTestTools.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace kw::zip::test {

using kw::test::ReadFile;
using kw::test::WriteFile;

QDateTime SampleDate() { return QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)); }

namespace {

void WriteDated(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  WriteFile(path, data);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(SampleDate(), QFileDevice::FileModificationTime));
}

QByteArray RandomBytes(qint64 size, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray data(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) data[i] = static_cast<char>(random.bounded(256));
  return data;
}

}  // namespace

void MakeSampleTree(const QString& root, qint64 bigBytes) {
  const QString src = root + "/src";
  QByteArray text;
  for (int i = 0; i < 4000; ++i) text += "Line " + QByteArray::number(i) + " of the letter, with some words again and again.\n";
  WriteDated(src + "/letter.txt", text);
  WriteDated(src + "/random.bin", RandomBytes(70000, 7));
  WriteDated(src + "/empty.txt", {});
  WriteDated(src + QString::fromUtf8("/s\xC3\xB8knad.txt"), "non-ASCII name\n");
  WriteDated(src + "/sub/deeper/note.txt", text.left(3000));
  if (bigBytes > 0) WriteDated(src + "/big.bin", RandomBytes(bigBytes, 11));
  QDir().mkpath(src + "/sub/empty");
}

QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

void ExpectSameTree(const QString& expected, const QString& actual) {
  const QStringList files = FilesBelow(expected);
  ASSERT_FALSE(files.isEmpty());
  EXPECT_EQ(FilesBelow(actual), files);
  for (const QString& file : files) {
    const QString out = actual + "/" + file;
    ASSERT_TRUE(QFileInfo::exists(out)) << file.toStdString();
    EXPECT_TRUE(ReadFile(expected + "/" + file) == ReadFile(out)) << file.toStdString();
    EXPECT_EQ(QFileInfo(out).lastModified(), QFileInfo(expected + "/" + file).lastModified()) << file.toStdString();
  }
}

QByteArray RunPeer(const QString& program, const QStringList& args, const QString& workDir, const QByteArray& input) {
  EXPECT_TRUE(kw::test::HaveProgram(program)) << program.toStdString() << " is missing";
  const kw::test::ProgramResult result = kw::test::RunProgram(program, args, input, 120000, workDir);
  EXPECT_EQ(result.exitCode, 0) << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                                << result.err.toStdString();
  return result.out;
}

QString ZipfilePeer() { return kw::test::SourcePath(QStringLiteral("tests/peers/zipfile_peer.py")); }

int ExtractAll(TKwUnZip& zip, const QString& archive, const QString& dest, const QString& password) {
  zip.SetZipName(archive);
  zip.SetDestDir(dest);
  zip.DoAll = true;
  zip.RecreateDirs = true;
  zip.OverwriteMode = TUZOverwriteMode::Always;
  zip.Password = password;
  return zip.UnZip();
}

}  // namespace kw::zip::test
