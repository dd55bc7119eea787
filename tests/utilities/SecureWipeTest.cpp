// Secure deletion: the old bytes are gone from the file's own blocks, links and folders are
// refused, and a cancel leaves the file whole in length.
#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"
#include "utilities/SecureWipe.h"

namespace kw::utilities {
namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;

class SecureWipeTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  static QByteArray Secret(int size) {
    QByteArray data;
    while (data.size() < size) data += "SECRET-PAYROLL-4711|";
    return data.left(size);
  }
  // The file's bytes as they now stand in its blocks, read through a descriptor opened before.
  static QByteArray ReadAll(int fd, qint64 size) {
    QByteArray data(int(size), '\0');
    EXPECT_EQ(::pread(fd, data.data(), size_t(size), 0), ssize_t(size));
    return data;
  }

  QTemporaryDir dir_;
};

TEST_F(SecureWipeTest, OverwritesInPlaceThenRemovesTheFile) {
  const QByteArray secret = Secret(200000);
  WriteFile(Path("payroll.txt"), secret);
  const int fd = ::open(QFile::encodeName(Path("payroll.txt")).constData(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<std::pair<int, qint64>> reports;
  const TWipeResult result = WipeFile(Path("payroll.txt"), 3, [&](int pass, qint64 written) {
    reports.emplace_back(pass, written);
    return true;
  });
  EXPECT_EQ(result, TWipeResult::Deleted);
  EXPECT_FALSE(QFile::exists(Path("payroll.txt")));
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
  const QByteArray now = ReadAll(fd, secret.size());
  ::close(fd);
  EXPECT_EQ(now.size(), secret.size()) << "never shortened";
  EXPECT_FALSE(now.contains("SECRET")) << "the old bytes are still in the file";
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::make_pair(3, qint64(195 * 1024))) << "the last 320 bytes go without a report";
}

// Progress (and with it Cancel) comes after every whole kilobyte of a pass.
TEST_F(SecureWipeTest, ReportsEachKilobyteOfEachPass) {
  WriteFile(Path("short.txt"), Secret(3000));
  std::vector<std::pair<int, qint64>> reports;
  EXPECT_EQ(WipeFile(Path("short.txt"), 2, [&](int pass, qint64 written) {
              reports.emplace_back(pass, written);
              return true;
            }),
            TWipeResult::Deleted);
  EXPECT_EQ(reports, (std::vector<std::pair<int, qint64>>{{1, 1024}, {1, 2048}, {2, 1024}, {2, 2048}}));

  // Cancelled at 2 K of pass 3: the file keeps its length, nothing of it left as it was.
  const QByteArray secret = Secret(300000);
  WriteFile(Path("big.txt"), secret);
  EXPECT_EQ(WipeFile(Path("big.txt"), 10, [](int pass, qint64 written) { return !(pass == 3 && written == 2048); }),
            TWipeResult::Cancelled);
  const QByteArray now = ReadFile(Path("big.txt"));
  EXPECT_EQ(now.size(), secret.size());
  EXPECT_FALSE(now.contains("SECRET"));
}

TEST_F(SecureWipeTest, EmptyFileIsRemoved) {
  WriteFile(Path("empty"), {});
  EXPECT_EQ(WipeFile(Path("empty"), 10), TWipeResult::Deleted);
  EXPECT_FALSE(QFile::exists(Path("empty")));
}

TEST_F(SecureWipeTest, LinksFoldersAndMissingFilesAreRefused) {
  WriteFile(Path("target.txt"), "keep me");
  ASSERT_TRUE(QFile::link(Path("target.txt"), Path("link.txt")));
  QDir().mkpath(Path("folder"));
  const struct {
    const char* name;
    const char* message;
  } cases[] = {{"link.txt", "is a symbolic link"}, {"folder", "is a folder"}, {"none.txt", "cannot find the file"}};
  for (const auto& c : cases) {
    try {
      WipeFile(Path(c.name), 1);
      ADD_FAILURE() << c.name << " was wiped";
    } catch (const ESecureWipe& e) {
      EXPECT_THAT(std::string(e.what()), testing::HasSubstr(c.message)) << c.name;
    }
  }
  EXPECT_EQ(ReadFile(Path("target.txt")), "keep me");
  EXPECT_TRUE(QFileInfo(Path("link.txt")).isSymLink());
  EXPECT_TRUE(QFileInfo(Path("folder")).isDir());
}

TEST_F(SecureWipeTest, CancelLeavesTheFileAtItsLengthOverwrittenSoFar) {
  const QByteArray secret = Secret(300000);
  WriteFile(Path("big.txt"), secret);
  const TWipeResult result = WipeFile(Path("big.txt"), 10, [](int pass, qint64 written) {
    return !(pass == 2 && written >= 65536);
  });
  EXPECT_EQ(result, TWipeResult::Cancelled);
  const QByteArray now = ReadFile(Path("big.txt"));
  EXPECT_EQ(now.size(), secret.size());
  EXPECT_FALSE(now.contains("SECRET")) << "pass 1 overwrote everything";
}

// A file that could not be removed after its passes, or that has other names that would keep the
// overwritten bytes, is refused before the first pass and stays whole under its own name.
TEST_F(SecureWipeTest, AFileThatCannotBeRemovedOrHasOtherNamesIsLeftWhole) {
  const QByteArray secret = Secret(5000);
  WriteFile(Path("linked%2.txt"), secret);
  ASSERT_EQ(::link(QFile::encodeName(Path("linked%2.txt")).constData(), QFile::encodeName(Path("other.txt")).constData()), 0);
  try {
    WipeFile(Path("linked%2.txt"), 3);
    ADD_FAILURE() << "a file with another name was wiped";
  } catch (const ESecureWipe& e) {
    EXPECT_THAT(std::string(e.what()), testing::HasSubstr("/linked%2.txt has 1 other name(s)"));
  }
  EXPECT_EQ(ReadFile(Path("linked%2.txt")), secret);
  EXPECT_EQ(ReadFile(Path("other.txt")), secret);

  QDir().mkdir(Path("fixed"));
  WriteFile(Path("fixed/plan.txt"), secret);
  // Root may write into any folder; an immutable one refuses it too.
  const QByteArray folder = QFile::encodeName(Path("fixed"));
  const bool root = ::geteuid() == 0;
  if (root)
    ASSERT_EQ(kw::test::RunProgram("chattr", {"+i", Path("fixed")}).exitCode, 0);
  else
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
  QString message;
  try {
    WipeFile(Path("fixed/plan.txt"), 3);
  } catch (const ESecureWipe& e) {
    message = e.Message();
  }
  if (root)
    kw::test::RunProgram("chattr", {"-i", Path("fixed")});
  else
    ::chmod(folder.constData(), 0755);
  EXPECT_THAT(message.toStdString(), testing::HasSubstr("cannot rename the file; it was left alone"));
  EXPECT_EQ(ReadFile(Path("fixed/plan.txt")), secret) << "overwritten although it could not be removed";
}

// A second user may open another's world-writable file in a shared sticky folder but never remove
// it: the wipe refuses before the first pass, and the owner's file stays whole.
TEST_F(SecureWipeTest, AnotherUsersFileInAStickyFolderIsLeftWhole) {
  ASSERT_EQ(::geteuid(), 0u) << "the test acts as a second user (uid 65534) and needs root for that";
  const QByteArray secret = Secret(3000);
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
  QDir().mkdir(Path("shared"));
  ASSERT_EQ(::chmod(QFile::encodeName(Path("shared")).constData(), 01777), 0);
  WriteFile(Path("shared/plan.txt"), secret);
  ASSERT_EQ(::chmod(QFile::encodeName(Path("shared/plan.txt")).constData(), 0666), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    try {
      WipeFile(Path("shared/plan.txt"), 2);
    } catch (const ESecureWipe& e) {
      ::_exit(e.Message().contains(QStringLiteral("cannot rename the file; it was left alone")) ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wiped, 2: another reason, 10: could not become the second user";
  EXPECT_EQ(ReadFile(Path("shared/plan.txt")), secret);
}

// A cancelled wipe puts the file back under its own name; no hidden copy stays behind.
TEST_F(SecureWipeTest, CancelLeavesNoOtherNameBehind) {
  WriteFile(Path("notes.txt"), Secret(4096));
  EXPECT_EQ(WipeFile(Path("notes.txt"), 2, [](int, qint64) { return false; }), TWipeResult::Cancelled);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"notes.txt"});
}

// Another program puts its file at the name the wipe moved the file to: its file is not removed.
TEST_F(SecureWipeTest, AFileAnotherProgramPutInTheWipedFilesPlaceIsLeftAlone) {
  WriteFile(Path("notes.txt"), Secret(4096));
  WriteFile(Path("theirs"), "theirs");
  QString hidden;
  EXPECT_THROW(WipeFile(Path("notes.txt"), 1,
                        [&](int, qint64) {
                          if (hidden.isEmpty()) {
                            hidden = Path(QDir(dir_.path()).entryList({".*"}, QDir::Files | QDir::Hidden).value(0));
                            EXPECT_EQ(std::rename(QFile::encodeName(Path("theirs")).constData(),
                                                  QFile::encodeName(hidden).constData()),
                                      0);
                          }
                          return true;
                        }),
               ESecureWipe);
  EXPECT_EQ(ReadFile(hidden), "theirs");
}

}  // namespace
}  // namespace kw::utilities
