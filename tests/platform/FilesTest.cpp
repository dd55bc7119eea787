#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>

#include "platform/files/AtomicReplace.h"
#include "platform/files/DosDateTime.h"
#include "platform/files/FileLock.h"
#include "platform/files/FolderListing.h"
#include "platform/files/OrdinaryFile.h"
#include "platform/files/PrivateFolder.h"
#include "platform/files/TempFiles.h"
#include "tests/support/SharedFolder.h"
#include "tests/support/TestSupport.h"

using namespace kw::files;

TEST(DosDateTime, PacksAndUnpacks) {
  const QDateTime t(QDate(2026, 12, 14), QTime(17, 45, 31), Qt::LocalTime);
  const uint32_t dos = DateTimeToDos(t);
  EXPECT_EQ(DosDate(dos), ((2026 - 1980) << 9) | (12 << 5) | 14);
  EXPECT_EQ(DosTime(dos), (17 << 11) | (45 << 5) | 15);
  EXPECT_EQ(DosToDateTime(dos), QDateTime(QDate(2026, 12, 14), QTime(17, 45, 30), Qt::LocalTime));
  EXPECT_FALSE(DosToDateTime(0).isValid());  // month 0, day 0
  EXPECT_EQ(DosToDateTime(DateTimeToDos(QDateTime(QDate(1970, 1, 1), QTime(0, 0)))).date(), QDate(1980, 1, 1));
}

// Plain files directly in the folder are closed, hidden ones too; a link, what it leads to, a pipe
// and a subfolder's contents are left as they are.
TEST(PrivateFolder, ClosesThePlainFilesAndTheFolderOnly) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("store");
  const auto mode = [](const QString& path) {
    struct stat st{};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  const auto setMode = [](const QString& path, mode_t m) { return chmod(QFile::encodeName(path).constData(), m); };
  ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
  ASSERT_EQ(setMode(folder, 0755), 0);
  ASSERT_EQ(setMode(folder + "/sub", 0755), 0);
  for (const char* name : {"jm000001", ".hidden", "sub/inner"}) {
    kw::test::WriteFile(folder + '/' + name, "x");
    ASSERT_EQ(setMode(folder + '/' + name, 0644), 0);
  }
  kw::test::WriteFile(dir.filePath("outside"), "x");
  ASSERT_EQ(setMode(dir.filePath("outside"), 0644), 0);
  ASSERT_TRUE(QFile::link(dir.filePath("outside"), folder + "/link"));
  ASSERT_EQ(mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0644), 0);
  ASSERT_EQ(setMode(folder + "/pipe", 0644), 0);
  ASSERT_TRUE(KeepPrivate(folder));
  const std::pair<const char*, mode_t> expected[] = {
      {"store", 0700}, {"store/jm000001", 0600}, {"store/.hidden", 0600}, {"store/sub", 0755},
      {"store/sub/inner", 0644}, {"outside", 0644}, {"store/pipe", 0644}};
  for (const auto& [name, m] : expected) EXPECT_EQ(mode(dir.filePath(name)), m) << name;
  // Private already: a file copied in later is left to the next walk asked for.
  kw::test::WriteFile(folder + "/jm000002", "x");
  ASSERT_EQ(setMode(folder + "/jm000002", 0644), 0);
  ASSERT_TRUE(KeepPrivate(folder));
  EXPECT_EQ(mode(folder + "/jm000002"), 0644u);
  ASSERT_TRUE(KeepPrivate(folder, true));
  EXPECT_EQ(mode(folder + "/jm000002"), 0600u);
}

TEST(FolderListing, MatchesWithoutCaseAndSortsAsTheSystem) {
  QTemporaryDir dir;
  for (const char* name : {"b.KWD", "A.kwd", "c.txt", "a2.kwd"}) kw::test::WriteFile(dir.filePath(name), "x");
  QDir(dir.path()).mkdir("Sub.kwd");
  EXPECT_EQ(ListFolder(dir.path(), "*.kwd"), (QStringList{"A.kwd", "a2.kwd", "b.KWD"}));
  EXPECT_EQ(ListFolder(dir.path(), "*.kwd", ListKind::Folders), (QStringList{"Sub.kwd"}));
  EXPECT_EQ(ListFolder(dir.path() + "/missing"), QStringList{});
  EXPECT_EQ(FindNameIgnoringCase(dir.path(), "C.TXT"), "c.txt");
  EXPECT_TRUE(MatchesMask("BK000001", "BK??????"));
  EXPECT_FALSE(MatchesMask("BK0001", "BK??????"));
  EXPECT_TRUE(MatchesMask("x.tar.gz", "*.gz"));
  EXPECT_FALSE(MatchesMask("x.gzip", "*.gz"));
}

TEST(TempFiles, AreNewPrivateAndRemoved) {
  QString path;
  {
    TempFile temp("kwt", ".dat");
    path = temp.Path();
    struct stat st{};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(QFile::encodeName(PrivateTempFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(path.endsWith(".dat"));
  }
  EXPECT_FALSE(QFile::exists(path));
}

mode_t Mode(const QString& path) {
  struct stat st{};
  return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AtomicReplace, ReplacesWholeOrNotAtAll) {
  QTemporaryDir dir;
  const QString target = dir.filePath("t.txt");
  kw::test::WriteFile(target, "old");
  ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
  WriteFileAtomically(target, "new content");
  EXPECT_EQ(kw::test::ReadFile(target), "new content");
  EXPECT_EQ(Mode(target), 0640u) << "the replacement keeps the old file's access rights";
  {
    const kw::test::FileSizeLimit nearlyFull(4096);
    try {
      WriteFileAtomically(target, QByteArray(10000, 'x'));
      ADD_FAILURE() << "a cut file replaced the old one";
    } catch (const EFileWriteError& error) {
      EXPECT_EQ(error.Reason(), "the file is larger than allowed");
      EXPECT_STREQ(error.what(), qPrintable("Cannot write \"" + target + "\": the file is larger than allowed."));
    }
  }
  EXPECT_EQ(kw::test::ReadFile(target), "new content");
  EXPECT_THROW(WriteFileAtomically(dir.filePath("missing/t.txt"), "x"), EFileWriteError);
  WriteFileAtomically(dir.filePath("private"), "p", 0600);
  EXPECT_EQ(Mode(dir.filePath("private")), 0600u);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"private", "t.txt"}))
      << "no leftovers";
}

// A pipe or socket at the target is refused whole: it is never renamed over, and nothing is left.
TEST(AtomicReplace, RefusesATargetThatIsNoOrdinaryFile) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString socketPath = dir.filePath("socket");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  qstrncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const QString finished = dir.filePath("finished");
  for (const QString& target : {fifo, socketPath}) {
    try {
      WriteFileAtomically(target, "text");
      ADD_FAILURE() << target.toStdString() << " was replaced";
    } catch (const EFileWriteError& error) {
      EXPECT_STREQ(error.what(), qPrintable("Cannot write \"" + target + "\": it is not an ordinary file."));
    }
    kw::test::WriteFile(finished, "text");
    EXPECT_THROW(ReplaceFile(finished, target), EFileWriteError);
  }
  ::close(listener);
  struct stat info{};
  ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(::stat(QFile::encodeName(socketPath).constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            (QStringList{"fifo", "finished", "socket"}))
      << "no work files left";
}

TEST(AtomicReplace, TheNextReplacementRemovesTheWorkFileOfAKilledWriter) {
  QTemporaryDir dir;
  const QString target = dir.filePath("doc.kwd");
  kw::test::WriteFile(target, "saved");
  QByteArray workPath;
  const pid_t writer = kw::test::RunInChildAndWait(
      [&] {
        auto* unfinished = new TFileReplacement(target);  // never finished: the process is killed
        unfinished->Write("half a docu");
        return QFile::encodeName(unfinished->WorkPath());
      },
      workPath);
  ASSERT_GT(writer, 0);
  EXPECT_TRUE(QFileInfo(workPath).fileName().startsWith(".kw~"));
  EXPECT_EQ(RemoveStaleTempFiles(dir.path(), ".kw~", ".part"), 0) << "the writer is still at work";
  EXPECT_TRUE(QFile::exists(workPath));
  kw::test::Kill(writer);
  // The user's own files whose names merely look like work files of that writer stay.
  const QString pid = QString::number(writer);
  const QStringList own{".notes~" + pid + "-1.part", ".kw~" + pid + "-1.part.txt", ".kw~" + pid + "-my notes.part",
                        ".kw~" + pid + "-1-2.part"};
  for (const QString& name : own) kw::test::WriteFile(dir.filePath(name), "mine");
  WriteFileAtomically(target, "saved again");
  QStringList left = own + QStringList{"doc.kwd"};
  left.sort();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
}

// Holds the first open of `folder` itself (a writer flushing its names) until `act`, another
// program's, has run: what that program does then happens at that very point of the writer's work.
class TOnFirstFolderOpen {
 public:
  TOnFirstFolderOpen(const QString& folder, std::function<void()> act) : act_(std::move(act)) {
    fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    Marked = fd_ >= 0 && ::pipe2(stop_, O_CLOEXEC) == 0 &&
             ::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, QFile::encodeName(folder).constData()) == 0;
    if (Marked) thread_ = std::thread([this] { Serve(); });
  }
  ~TOnFirstFolderOpen() {
    if (thread_.joinable()) {
      (void)::write(stop_[1], "x", 1);
      thread_.join();
    }
    for (int fd : {fd_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }
  bool Marked = false;
  bool Acted = false;

 private:
  void Serve() {
    alignas(fanotify_event_metadata) char buffer[4096];
    for (;;) {
      pollfd waits[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) continue;
      if (waits[1].revents) return;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        if (!std::exchange(Acted, true)) {
          // Once: the act's own opens of the folder are not held.
          ::fanotify_mark(fd_, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
          act_();
        }
        const fanotify_response allow{event->fd, FAN_ALLOW};
        (void)::write(fd_, &allow, sizeof allow);
        if (event->fd >= 0) ::close(event->fd);
      }
    }
  }
  std::function<void()> act_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// A set put in place as one is taken back when a later file of it fails. Meanwhile another program
// puts a file of its own at the name of one already in place, or at the work name that keeps the
// file it replaced: what that program put there is never overwritten or put in place.
struct TakeBackCase {
  const char* name;
  bool atTarget;  // else at the work name keeping the replaced file
  QByteArray first;  // parts.001 after the take-back
};
void PrintTo(const TakeBackCase& c, std::ostream* os) { *os << c.name; }
class TakeBack : public testing::TestWithParam<TakeBackCase> {};
INSTANTIATE_TEST_SUITE_P(Meanwhile, TakeBack,
                         testing::Values(TakeBackCase{"AtTheTarget", true, "theirs"},
                                         TakeBackCase{"AtTheKeptName", false, "new 1"}),
                         [](const testing::TestParamInfo<TakeBackCase>& info) { return std::string(info.param.name); });

TEST_P(TakeBack, LeavesWhatAnotherProgramPutThere) {
  QTemporaryDir dir;
  const QString first = dir.filePath("parts.001");
  const QString second = dir.filePath("parts.002");
  kw::test::WriteFile(first, "old 1");
  kw::test::WriteFile(second, "old 2");
  TFileReplacement one(first);
  TFileReplacement two(second);
  one.Write("new 1");
  two.Write("new 2");
  kw::test::WriteFile(second, "changed by hand");  // the second cannot go in place
  TOnFirstFolderOpen other(dir.path(), [&] {
    QString at = first;
    if (!GetParam().atTarget) {
      QStringList kept = QDir(dir.path()).entryList({".kw~*.part"}, QDir::Files | QDir::Hidden);
      kept.removeAll(QFileInfo(two.WorkPath()).fileName());
      if (kept.size() != 1) return;
      at = dir.filePath(kept[0]);
    }
    const QString theirs = dir.filePath("theirs");
    kw::test::WriteFile(theirs, "theirs");
    ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(at).constData());
  });
  ASSERT_TRUE(other.Marked) << "fanotify needs root";
  EXPECT_THROW(CommitAll({&one, &two}), EFileWriteError);
  EXPECT_TRUE(other.Acted);
  EXPECT_EQ(kw::test::ReadFile(first), GetParam().first);
  EXPECT_EQ(kw::test::ReadFile(second), "changed by hand");
}

TEST(TempFiles, TheFolderOfAKilledProcessIsWipedAndRemoved) {
  QTemporaryDir keep;
  QByteArray folder;
  const pid_t decrypter = kw::test::RunInChildAndWait(
      [] {
        const QString clear = PrivateTempFolder() + "/clear.txt";
        kw::test::WriteFile(clear, "the decrypted letter");
        return QFile::encodeName(PrivateTempFolder());
      },
      folder);
  ASSERT_GT(decrypter, 0);
  ASSERT_TRUE(QFileInfo(folder).isDir());
  // A second name for the clear text shows what was left in its blocks.
  const QByteArray witness = QFile::encodeName(keep.filePath("witness"));
  ASSERT_EQ(link((folder + "/clear.txt").constData(), witness.constData()), 0);
  RemoveStalePrivateFolders();
  EXPECT_TRUE(QFileInfo(folder).isDir()) << "the process still runs";
  kw::test::Kill(decrypter);
  EXPECT_GE(RemoveStalePrivateFolders(), 1);
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(kw::test::ReadFile(witness), QByteArray(20, '\0'));
  EXPECT_TRUE(QFileInfo(PrivateTempFolder()).isDir()) << "our own folder stays";
}

// A process id read in another pid namespace (containers sharing the folder) names no process here:
// a live holder's folder stays, whatever its id, and one no process holds goes.
TEST(TempFiles, AWorkFolderStaysWhileItsLockIsHeld) {
  QTemporaryDir parent;
  const QString prefix = QStringLiteral("zip-");
  QByteArray told;
  const pid_t holder = kw::test::RunInChildAndWait(
      [&] {
        auto* work = new TWorkFolder(parent.path(), prefix);  // held until the process is killed
        kw::test::WriteFile(work->Path() + "/live.zip", "at work");
        return QFile::encodeName(work->Path());
      },
      told);
  ASSERT_GT(holder, 0);
  const QString held = kw::test::AsMadeByAGoneProcess(QFile::decodeName(told), prefix);
  QString left;
  {
    const TWorkFolder work(parent.path(), prefix);
    kw::test::WriteFile(work.Path() + "/left.zip", "left by a killed send");
    left = work.Path();
  }
  left = kw::test::AsMadeByAGoneProcess(left, prefix);
  ASSERT_FALSE(held.isEmpty());
  ASSERT_FALSE(left.isEmpty());

  EXPECT_EQ(RemoveStaleWorkFolders(parent.path(), prefix), 1);
  EXPECT_EQ(kw::test::ReadFile(held + "/live.zip"), "at work");
  EXPECT_FALSE(QFileInfo::exists(left));
  kw::test::Kill(holder);
  EXPECT_EQ(RemoveStaleWorkFolders(parent.path(), prefix), 1);
  EXPECT_FALSE(QFileInfo::exists(held));
}

// A lock file planted by someone else could keep the program from starting without a word, or be
// a link to a file of the user's: it is never used, and the reason is told.
TEST(FileLock, RefusesWhatIsNotAPlainFileOfOurs) {
  using kw::files::TFileLock;
  QTemporaryDir dir;
  kw::test::WriteFile(dir.filePath("precious"), "the user's file");
  ASSERT_TRUE(QFile::link(dir.filePath("precious"), dir.filePath("link.lock")));
  ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo.lock")).constData(), 0600), 0);
  for (const auto& [name, reason] : {std::pair{"link.lock", "it is a link"}, {"fifo.lock", "it is not a plain file"}}) {
    const TFileLock lock(dir.filePath(name), TFileLock::TWait::No);
    EXPECT_FALSE(lock.Held()) << name;
    EXPECT_EQ(lock.Problem(), reason) << name;
  }
  EXPECT_EQ(kw::test::ReadFile(dir.filePath("precious")), "the user's file");
  const TFileLock own(dir.filePath("own.lock"), TFileLock::TWait::No);
  EXPECT_TRUE(own.Held());
  EXPECT_EQ(own.Problem(), "");
}

TEST(FileLock, OneHolderAtATimeAndNoneLeftByAHolderThatIsKilled) {
  using kw::files::TFileLock;
  QTemporaryDir dir;
  const QString path = dir.filePath("instance.lock");
  {
    const TFileLock first(path, TFileLock::TWait::No);
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(TFileLock(path, TFileLock::TWait::No).Held());
  }
  EXPECT_TRUE(TFileLock(path, TFileLock::TWait::No).Held());

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const TFileLock lock(path, TFileLock::TWait::Yes);
    const char held = lock.Held() ? 'y' : 'n';
    (void)!write(ready[1], &held, 1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  EXPECT_FALSE(TFileLock(path, TFileLock::TWait::No).Held());
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(TFileLock(path, TFileLock::TWait::No).Held());
  close(ready[0]);
  close(ready[1]);
}

// A holder may remove its lock file (a registry file left empty goes with its lock): one who was
// waiting for it then locks the file at the path, so nobody else can hold the lock beside him.
TEST(FileLock, AWaiterWhoseFileWasRemovedLocksTheFileAtThePath) {
  using kw::files::TFileLock;
  QTemporaryDir dir;
  const QString path = dir.filePath("root.lock");
  auto first = std::make_unique<TFileLock>(path, TFileLock::TWait::No);
  ASSERT_TRUE(first->Held());
  bool waiterHeld = false, otherHeld = true;
  std::thread waiter([&] {
    const TFileLock second(path, TFileLock::TWait::Yes);
    waiterHeld = second.Held();
    otherHeld = TFileLock(path, TFileLock::TWait::No).Held();
  });
  // The kernel lists a waiter of this process with "->" once it is blocked.
  const QByteArray blocked = "-> FLOCK  ADVISORY  WRITE " + QByteArray::number(getpid()) + " ";
  while (!kw::test::ReadFile("/proc/locks").contains(blocked)) std::this_thread::yield();
  QFile::remove(path);
  first.reset();
  waiter.join();
  EXPECT_TRUE(waiterHeld);
  EXPECT_FALSE(otherHeld);
}

namespace {

struct stat Lstat(const QString& path) {
  struct stat info{};
  ::lstat(QFile::encodeName(path).constData(), &info);
  return info;
}

}  // namespace

// A save through links reaches the file at the end of the chain; as root over another user's file
// it keeps that file's owner, group and access rights.
TEST(AtomicReplace, FollowsTheWholeLinkChainAndKeepsTheOwner) {
  ASSERT_EQ(::geteuid(), 0u) << "giving a file to another user needs root";
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
  const QString real = dir.filePath("real/letter.kwd");
  kw::test::WriteFile(real, "old");
  ASSERT_EQ(::chown(QFile::encodeName(real).constData(), 12345, 12345), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
  ASSERT_TRUE(QFile::link("real/letter.kwd", dir.filePath("b")));  // relative, read from the link's folder
  ASSERT_TRUE(QFile::link(dir.filePath("b"), dir.filePath("a")));

  WriteFileAtomically(dir.filePath("a"), "saved through two links");
  EXPECT_EQ(kw::test::ReadFile(real), "saved through two links");
  EXPECT_EQ(QFileInfo(dir.filePath("a")).symLinkTarget(), dir.filePath("b"));
  EXPECT_TRUE(S_ISLNK(Lstat(dir.filePath("b")).st_mode));
  for (const QString& saved : {real, dir.filePath("theirs")}) {
    if (saved != real) {
      kw::test::WriteFile(saved, "theirs");
      ASSERT_EQ(::chown(QFile::encodeName(saved).constData(), 12345, 12345), 0);
      ASSERT_EQ(::chmod(QFile::encodeName(saved).constData(), 02750), 0);
      WriteFileAtomically(saved, "saved by root");
    }
    const struct stat info = Lstat(saved);
    EXPECT_EQ(info.st_uid, 12345u) << saved.toStdString();
    EXPECT_EQ(info.st_gid, 12345u) << saved.toStdString();
    EXPECT_EQ(info.st_mode & 07777, saved == real ? 0640u : 02750u) << saved.toStdString();
  }

  EXPECT_EQ(TWriteTarget(dir.filePath("a")).Path(), QFileInfo(real).canonicalFilePath());

  // A chain that goes round is refused, and the links stay.
  ASSERT_TRUE(QFile::link(dir.filePath("loop2"), dir.filePath("loop1")));
  ASSERT_TRUE(QFile::link(dir.filePath("loop1"), dir.filePath("loop2")));
  EXPECT_THROW(WriteFileAtomically(dir.filePath("loop1"), "x"), EFileWriteError);
  EXPECT_TRUE(S_ISLNK(Lstat(dir.filePath("loop1")).st_mode));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{"a", "b", "loop1", "loop2", "real", "theirs"}));
}

// A link's ".." is read as the system reads it: from where the link's folder really is, also when
// that folder is reached through a link of its own. Read by name instead, the save would go to
// another file of the same name.
TEST(AtomicReplace, ALinkLeadingUpOutOfALinkedFolderReachesTheFileTheSystemOpens) {
  QTemporaryDir dir;
  const QDir root(QFileInfo(dir.path()).canonicalFilePath());
  ASSERT_TRUE(root.mkpath("store/docs") && root.mkpath("store/shared") && root.mkpath("shared"));
  ASSERT_TRUE(QFile::link("store/docs", root.filePath("docs")));
  ASSERT_TRUE(QFile::link("../shared/letter.kwd", root.filePath("store/docs/letter.kwd")));
  kw::test::WriteFile(root.filePath("store/shared/letter.kwd"), "old");
  kw::test::WriteFile(root.filePath("shared/letter.kwd"), "another letter");

  EXPECT_EQ(TWriteTarget(root.filePath("docs/letter.kwd")).Path(), root.filePath("store/shared/letter.kwd"));
  WriteFileAtomically(root.filePath("docs/letter.kwd"), "saved");
  EXPECT_EQ(kw::test::ReadFile(root.filePath("store/shared/letter.kwd")), "saved");
  EXPECT_EQ(kw::test::ReadFile(root.filePath("shared/letter.kwd")), "another letter");
  EXPECT_TRUE(S_ISLNK(Lstat(root.filePath("store/docs/letter.kwd")).st_mode));
}

// A save reaches only what the system itself opens for the user: a link another user planted in a
// shared sticky folder is not followed (fs.protected_symlinks), the save is refused with a clear
// message and nothing changes, neither the private file nor the link. A link the user made there
// himself is followed as before, also to a file that does not exist yet.
TEST(AtomicReplace, ALinkAnotherUserPlantedInASharedStickyFolderIsRefused) {
  QString why;
  ASSERT_TRUE(kw::test::ProtectedSymlinksOn(why)) << why.toStdString();
  QTemporaryDir dir;
  const QDir root(QFileInfo(dir.path()).canonicalFilePath());
  ASSERT_TRUE(kw::test::MakeSharedStickyFolder(root.filePath("shared"), root.path()));
  ASSERT_TRUE(root.mkdir("private"));
  ASSERT_EQ(::chmod(QFile::encodeName(root.filePath("private")).constData(), 0700), 0);
  const QString notes = root.filePath("private/notes.txt");
  kw::test::WriteFile(notes, "private notes");
  ASSERT_EQ(::chmod(QFile::encodeName(notes).constData(), 0600), 0);
  const QString planted = root.filePath("shared/report.txt");
  const QString plantedToNew = root.filePath("shared/new.txt");
  ASSERT_TRUE(kw::test::PlantLinkAs(kw::test::OtherUser, notes, planted));
  ASSERT_TRUE(kw::test::PlantLinkAs(kw::test::OtherUser, root.filePath("private/made.txt"), plantedToNew));

  for (const QString& link : {planted, plantedToNew}) {
    try {
      WriteFileAtomically(link, "report text");
      ADD_FAILURE() << "saved through " << link.toStdString();
    } catch (const EFileWriteError& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr("a link that another user made in a shared folder"));
    }
    EXPECT_TRUE(S_ISLNK(Lstat(link).st_mode));
  }
  EXPECT_EQ(kw::test::ReadFile(notes), "private notes");
  EXPECT_EQ(QDir(root.filePath("private")).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});
  EXPECT_EQ(QDir(root.filePath("shared")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{"new.txt", "report.txt"}));

  // The user's own links are followed: to the file, and to a missing file, which is made there.
  ASSERT_TRUE(QFile::link(notes, root.filePath("shared/mine.txt")));
  ASSERT_TRUE(QFile::link(root.filePath("private/later.txt"), root.filePath("shared/later.txt")));
  WriteFileAtomically(root.filePath("shared/mine.txt"), "saved by its owner");
  WriteFileAtomically(root.filePath("shared/later.txt"), "made through a link");
  EXPECT_EQ(kw::test::ReadFile(notes), "saved by its owner");
  EXPECT_EQ(kw::test::ReadFile(root.filePath("private/later.txt")), "made through a link");
  EXPECT_TRUE(S_ISLNK(Lstat(root.filePath("shared/later.txt")).st_mode));
}

// A save through a link to a missing file that fails leaves no empty file behind; one whose
// target another program replaced meanwhile is refused and the other program's file stays.
TEST(AtomicReplace, AFailedOrOvertakenSaveChangesNothing) {
  QTemporaryDir dir;
  const QDir root(QFileInfo(dir.path()).canonicalFilePath());
  ASSERT_TRUE(QFile::link(root.filePath("missing.txt"), root.filePath("link")));
  {
    TFileReplacement dropped(root.filePath("link"));
    dropped.Write("never finished");
    EXPECT_TRUE(QFileInfo::exists(root.filePath("missing.txt")));
  }
  EXPECT_FALSE(QFileInfo::exists(root.filePath("missing.txt")));

  const QString target = root.filePath("letter.kwd");
  kw::test::WriteFile(target, "old");
  TFileReplacement save(target);
  save.Write("mine");
  kw::test::WriteFile(root.filePath("theirs"), "theirs");
  ASSERT_EQ(std::rename(QFile::encodeName(root.filePath("theirs")).constData(), QFile::encodeName(target).constData()), 0);
  EXPECT_THROW(save.Commit(), EFileWriteError);
  EXPECT_EQ(kw::test::ReadFile(target), "theirs");

  // Written in place meanwhile, or made at a name that was free: theirs all the same.
  for (const bool existed : {true, false}) {
    const QString name = root.filePath(existed ? "inplace.kwd" : "new.kwd");
    if (existed) kw::test::WriteFile(name, "old");
    TFileReplacement overtaken(name);
    overtaken.Write("mine");
    QFile file(name);
    ASSERT_TRUE(file.open(existed ? QIODevice::Append : QIODevice::WriteOnly));
    file.write(" theirs");
    file.close();
    EXPECT_THROW(overtaken.Commit(), EFileWriteError) << name.toStdString();
    EXPECT_EQ(kw::test::ReadFile(name), existed ? "old theirs" : " theirs");
  }
}

// A set of files put in place as one, the last of which another program changed meanwhile: none
// of the set stays in place. The files replaced come back, a name that was free is free again, the
// other program's file stays, and no kept copy is left beside them.
TEST(AtomicReplace, ASetIsPutInPlaceAllOrNothing) {
  QTemporaryDir dir;
  const QDir root(QFileInfo(dir.path()).canonicalFilePath());
  kw::test::WriteFile(root.filePath("part1"), "old 1");
  kw::test::WriteFile(root.filePath("part3"), "old 3");
  std::vector<std::unique_ptr<TFileReplacement>> set;
  std::vector<TFileReplacement*> files;
  for (const char* name : {"part1", "part2", "part3"}) {
    set.push_back(std::make_unique<TFileReplacement>(root.filePath(name)));
    set.back()->Write(QByteArray("new ") + name);
    files.push_back(set.back().get());
  }
  kw::test::WriteFile(root.filePath("theirs"), "theirs");
  ASSERT_EQ(std::rename(QFile::encodeName(root.filePath("theirs")).constData(),
                        QFile::encodeName(root.filePath("part3")).constData()), 0);
  EXPECT_THROW(CommitAll(files), EFileWriteError);
  EXPECT_EQ(kw::test::ReadFile(root.filePath("part1")), "old 1");
  EXPECT_FALSE(QFileInfo::exists(root.filePath("part2")));
  EXPECT_EQ(kw::test::ReadFile(root.filePath("part3")), "theirs");
  set.clear();
  EXPECT_EQ(root.entryList(QDir::Files | QDir::Hidden), (QStringList{"part1", "part3"}));

  // Unchanged meanwhile: all are in, and nothing else is left.
  for (const char* name : {"part1", "part2"}) {
    set.push_back(std::make_unique<TFileReplacement>(root.filePath(name)));
    set.back()->Write(QByteArray("new ") + name);
  }
  CommitAll({set[0].get(), set[1].get()});
  EXPECT_EQ(kw::test::ReadFile(root.filePath("part1")), "new part1");
  EXPECT_EQ(kw::test::ReadFile(root.filePath("part2")), "new part2");
  set.clear();
  EXPECT_EQ(root.entryList(QDir::Files | QDir::Hidden), (QStringList{"part1", "part2", "part3"}));
}

// The folder moved away and a link to another put in its name before the rename: the save is
// refused, and its work file goes from the folder it was made in, wherever that is now.
TEST(AtomicReplace, ASaveWhoseFolderWasSwappedForALinkLeavesNoWorkFile) {
  QTemporaryDir dir;
  const QDir root(QFileInfo(dir.path()).canonicalFilePath());
  ASSERT_TRUE(root.mkdir("docs") && root.mkdir("other"));
  kw::test::WriteFile(root.filePath("docs/letter.kwd"), "old");
  {
    TFileReplacement save(root.filePath("docs/letter.kwd"));
    save.Write("new");
    ASSERT_TRUE(QDir(root).rename("docs", "moved"));
    ASSERT_TRUE(QFile::link(root.filePath("other"), root.filePath("docs")));
    EXPECT_THROW(save.Commit(), EFileWriteError);
  }
  EXPECT_EQ(QDir(root.filePath("moved")).entryList(QDir::Files | QDir::Hidden), QStringList{"letter.kwd"});
  EXPECT_EQ(kw::test::ReadFile(root.filePath("moved/letter.kwd")), "old");
  EXPECT_EQ(QDir(root.filePath("other")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// What a user may pick to open: only an ordinary file is read; a pipe must not hang and a device
// must not fill the memory.
struct ReadCase {
  const char* name;
  std::function<QString(const QDir&)> make;
  const char* refusal;  // empty: the content is read
};

void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }

class ReadOrdinary : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadOrdinary, ReadsOnlyAnOrdinaryFile) {
  QTemporaryDir dir;
  const QString path = GetParam().make(QDir(dir.path()));
  if (!*GetParam().refusal) {
    EXPECT_EQ(ReadOrdinaryFile(path), "the text");
    return;
  }
  try {
    ReadOrdinaryFile(path);
    ADD_FAILURE() << GetParam().name << " was read";
  } catch (const EFileReadError& error) {
    EXPECT_EQ(error.Reason(), GetParam().refusal);
    EXPECT_STREQ(error.what(), qPrintable("Cannot open \"" + path + "\": " + GetParam().refusal + "."));
  }
}

QString Text(const QDir& dir) {
  kw::test::WriteFile(dir.filePath("file"), "the text");
  return dir.filePath("file");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadOrdinary,
    testing::Values(ReadCase{"file", Text, ""},
                    ReadCase{"link chain",
                             [](const QDir& d) {
                               QFile::link(Text(d), d.filePath("b"));
                               QFile::link("b", d.filePath("a"));
                               return d.filePath("a");
                             },
                             ""},
                    ReadCase{"missing", [](const QDir& d) { return d.filePath("none"); }, "the file does not exist"},
                    ReadCase{"folder", [](const QDir& d) { return d.path(); }, "it is a folder"},
                    ReadCase{"fifo",
                             [](const QDir& d) {
                               ::mkfifo(QFile::encodeName(d.filePath("fifo")).constData(), 0600);
                               return d.filePath("fifo");
                             },
                             "it is not an ordinary file"},
                    ReadCase{"endless device", [](const QDir&) { return QStringLiteral("/dev/zero"); }, "it is not an ordinary file"},
                    ReadCase{"link to a device",
                             [](const QDir& d) {
                               QFile::link("/dev/urandom", d.filePath("random"));
                               return d.filePath("random");
                             },
                             "it is not an ordinary file"}),
    [](const testing::TestParamInfo<ReadCase>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });
