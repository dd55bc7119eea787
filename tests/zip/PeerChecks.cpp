/*
 * Runs other zip programs on archives and turns their answers into googletest failures.
 * ExpectPeersRead lets unzip and 7z test the archive and compares MD5 sums of the entries as
 * python reads them, through PythonEntries. ExpectPartsJoinClean first joins a split archive with
 * zip and then hands the result to that same check. PythonWrites goes the other way and makes an
 * archive with python. Apart from the ASSERTs in the join, failures are recorded and the function
 * carries on.
 */
#include "tests/zip/PeerChecks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace kw::zip::test {

using kw::test::RunProgram;

namespace {

// Lists every entry as "name<TAB>md5<TAB>comment" after testzip; the archive comment comes first.
const char* const PythonReader = R"(
import sys, zipfile, hashlib
path, pwd = sys.argv[1], sys.argv[2].encode()
with zipfile.ZipFile(path) as z:
    if pwd:
        z.setpassword(pwd)
    bad = z.testzip()
    if bad:
        sys.exit('bad entry ' + bad)
    print('#' + z.comment.decode('cp437'))
    for info in z.infolist():
        data = z.read(info)
        print(info.filename + '\t' + hashlib.md5(data).hexdigest() + '\t' + info.comment.decode('cp437'))
)";

}  // namespace

QByteArray Md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex(); }

// The result is keyed by name, so of two entries with the same name only the later one remains.
// When the script fails, the failure is recorded and whatever it printed is still returned.
std::map<QString, std::pair<QByteArray, QString>> PythonEntries(const QString& zipPath, const QString& password,
                                                                QString* zipComment) {
  auto result = RunProgram("/usr/bin/python3", {"-c", PythonReader, zipPath, password});
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  std::map<QString, std::pair<QByteArray, QString>> entries;
  for (const QString& line : QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith('#')) {
      // The mark is cut off: "#hello" gives "hello".
      if (zipComment) *zipComment = line.mid(1);
      continue;
    }
    const QStringList parts = line.split('\t');
    // An entry without a comment still gives three fields, as split keeps the empty one after the
    // last tab.
    if (parts.size() == 3) entries[parts[0]] = {parts[1].toLatin1(), parts[2]};
  }
  return entries;
}

void ExpectPeersRead(const QString& zipPath, const std::map<QString, QByteArray>& expected, const QString& password) {
  QStringList unzipArgs{"-t"};
  if (!password.isEmpty()) unzipArgs << "-P" << password;
  auto unzip = RunProgram("unzip", unzipArgs << zipPath);
  EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString() << unzip.err.toStdString();
  EXPECT_TRUE(unzip.out.contains("No errors detected")) << unzip.out.toStdString();
  auto sevenZip = RunProgram("7z", {"t", "-p" + password, zipPath});
  EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.out.toStdString() << sevenZip.err.toStdString();
  EXPECT_TRUE(sevenZip.out.contains("Everything is Ok")) << sevenZip.out.toStdString();
  auto entries = PythonEntries(zipPath, password);
  // Together with the loop below, which looks up each expected name, equal counts mean that the
  // archive holds no further names.
  EXPECT_EQ(entries.size(), expected.size());
  for (const auto& [name, data] : expected) {
    auto it = entries.find(name);
    if (it == entries.end()) {
      ADD_FAILURE() << "missing entry " << name.toStdString();
      continue;
    }
    EXPECT_EQ(it->second.first, Md5(data)) << name.toStdString();
  }
}

void ExpectPartsJoinClean(const QStringList& parts, const QString& workDir,
                          const std::map<QString, QByteArray>& expected, const QString& password) {
  QDir work(workDir);
  work.mkpath("join");
  for (int i = 0; i < parts.size(); ++i) {
    // Three parts become split.z01, split.z02 and split.zip.
    QString target = i + 1 == parts.size() ? "join/split.zip" : QStringLiteral("join/split.z%1").arg(i + 1, 2, 10, QChar('0'));
    // QFile::copy does not overwrite, so a part left from an earlier call with the same folder
    // would make it fail.
    QFile::remove(work.filePath(target));
    ASSERT_TRUE(QFile::copy(parts[i], work.filePath(target))) << parts[i].toStdString();
  }
  // Keeps the check below from reading an archive joined by an earlier call.
  QFile::remove(work.filePath("join/joined.zip"));
  auto join = RunProgram("zip", {"-q", "-s", "0", "split.zip", "--out", "joined.zip"}, {}, 60000, work.filePath("join"));
  ASSERT_EQ(join.exitCode, 0) << join.out.toStdString() << join.err.toStdString();
  ExpectPeersRead(work.filePath("join/joined.zip"), expected, password);
}

// The body is placed behind a two-space indent that covers its first line only, so further lines
// must bring their own. The path travels as an argument and needs no quoting for python.
void PythonWrites(const QString& zipPath, const QString& body) {
  const auto made = kw::test::RunProgram(
      "python3", {"-W", "ignore", "-c",
                  "import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n  " + body + "\n", zipPath});
  EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
}

}  // namespace kw::zip::test
