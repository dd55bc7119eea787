// Net distributions: archives on an HTTP server (python3's http.server) and an FTP server
// (pyftpdlib) are downloaded with progress, checked against the digest the build recorded, and
// installed; a missing file, a dropped connection, a changed file and a cancel install nothing.

#include "installer/cmp_TNetInstallLocation.h"
#include "installer/exceptions_Brackwell.h"
#include "tests/installer/InputDuringRun.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <memory>
#include <optional>

namespace kw::installer::test {
namespace {

// A python peer of tests/peers/.
kw::test::PeerProcess Python(const char* script, const QStringList& args = {}) {
  return kw::test::PeerProcess("/usr/bin/python3", QStringList{kw::test::SourcePath(QString("tests/peers/") + script)} + args);
}

// The servers of the whole test program, stopped at its end.
struct Servers {
  QTemporaryDir served;
  kw::test::PeerProcess http{Python("http_files.py", {served.path()})};
  kw::test::PeerProcess ftp{Python("ftp_files.py", {served.path()})};
  kw::test::PeerProcess dropping{Python("http_drop.py")};
  kw::test::PeerProcess hostileFtp{Python("ftp_hostile.py")};
  kw::test::PeerProcess moved{Python("http_moved.py", {"http://" + http.Host()})};
};
std::unique_ptr<Servers> gServers;

class NetInstallTest : public InstallFixture {
 protected:
  static void SetUpTestSuite() { gServers = std::make_unique<Servers>(); }
  static void TearDownTestSuite() { gServers.reset(); }

  struct NetScript {
    TInstall* root;
    TInstallGroup* group;
    TNetInstallLocation* location;
  };

  // A root whose one group holds two net files; its archive lies on the server as NetGroup.1.
  NetScript MakeScript(TInternetProtocol protocol, const QString& host) {
    QObject* script = NewScript();
    NetScript s;
    s.location = new TNetInstallLocation(script);
    s.location->LoginInformation.Hostname = host;
    s.location->LoginInformation.Protocol = protocol;
    s.location->TimeoutMs = 10000;
    s.root = LoadedRoot(script, s.location, dtTraditionalNet);
    s.root->Information.ProductName = "Net product";
    s.root->SetDestDir("/Net product");
    s.root->SourceFolder = Path("build");
    s.group = new TInstallGroup(script);
    s.group->SetName("NetGroup");
    s.group->SetContainer(s.root);
    for (const char* name : {"one.txt", "two.bin"}) {
      TInstallFile* file = AddFile(s.group, Path(QString("src/") + name));
      file->SetNet(true);
    }
    // A name beyond Latin-1 travels in the remote list whole.
    s.group->Files(0)->SetName(QString::fromUtf8("FileŽelvaOne"));
    return s;
  }

  // Builds the net archive and puts it on the servers; answers the digests the build recorded.
  QHash<QString, QString> Publish() {
    MakeSource("one.txt", "first file\n");
    QByteArray big(300000, '\0');
    QRandomGenerator noise(7);
    for (char& c : big) c = char(noise.bounded(256));
    MakeSource("two.bin", big);
    NetScript build = MakeScript(ipHTTP, gServers->http.Host());
    build.root->Compress(coMirrorArchives | coBuild | coIncludeAll);
    build.root->WriteRemoteFileList(Path("build"));
    EXPECT_TRUE(QFile::exists(build.group->LocalArchive)) << build.group->LocalArchive.toStdString();
    for (const QString& file : {build.group->LocalArchive, Path("build/") + build.root->NetPath() + "/filelist.lst"}) {
      QFile::remove(gServers->served.filePath(QFileInfo(file).fileName()));
      EXPECT_TRUE(QFile::copy(file, gServers->served.filePath(QFileInfo(file).fileName()))) << file.toStdString();
    }
    return build.root->ArchiveDigests;
  }

  bool PrefixEmpty() const {
    return !QDirIterator(Prefix(), QDir::Files, QDirIterator::Subdirectories).hasNext();
  }

  template <typename E>
  QString RunExpecting(NetScript& s) {
    try {
      s.root->Process();
    } catch (const E& e) {
      return e.Message();
    } catch (const std::exception& e) {
      return QString("wrong exception: ") + e.what();
    }
    return "no exception";
  }
};

TEST_F(NetInstallTest, DownloadsOverHttpAndFtpWithProgressAndInstalls) {
  const auto digests = Publish();
  ASSERT_EQ(digests.size(), 2);
  for (const auto& [protocol, host] : {std::pair{ipHTTP, gServers->http.Host()}, std::pair{ipFTP, gServers->ftp.Host()}}) {
    QDir(Prefix()).removeRecursively();
    NetScript s = MakeScript(protocol, host);
    s.root->ArchiveDigests = digests;
    std::vector<std::pair<int, int>> progress;
    QByteArray received;
    s.group->OnDataReceived = [&](TObject*, const QString& file, int, int total, int size, const QByteArray* buffer) {
      EXPECT_EQ(file, "NetGroup.1");
      progress.emplace_back(total, size);
      if (buffer) received += *buffer;
    };
    s.root->Process();
    EXPECT_EQ(kw::test::ReadFile(Prefix() + "/Net product/one.txt"), "first file\n") << protocol;
    EXPECT_EQ(kw::test::ReadFile(Prefix() + "/Net product/two.bin"), kw::test::ReadFile(Path("src/two.bin")));
    const qint64 size = QFileInfo(gServers->served.filePath("NetGroup.1")).size();
    ASSERT_GT(progress.size(), 1u);
    EXPECT_EQ(progress.back(), std::pair(int(size), int(size)));
    // Each block is handed over as it arrives.
    EXPECT_EQ(received, kw::test::ReadFile(gServers->served.filePath("NetGroup.1")));
    // The downloaded copy is removed with the run's bookkeeping.
    EXPECT_FALSE(QFile::exists(s.group->LocalArchive));
  }
}

TEST_F(NetInstallTest, MissingDroppedAndChangedArchivesInstallNothing) {
  const auto digests = Publish();
  {
    NetScript s = MakeScript(ipHTTP, gServers->http.Host());
    s.root->ArchiveDigests = digests;
    s.group->SetName("Missing");  // asks for Missing.1
    EXPECT_TRUE(RunExpecting<ENIL_FileNotFound>(s).startsWith(
        "Could not find the file Missing.1 on the server. Error message Unregistered error code. Server " + gServers->http.Host()));
    EXPECT_TRUE(PrefixEmpty());
  }
  {
    NetScript s = MakeScript(ipFTP, gServers->ftp.Host());
    s.root->ArchiveDigests = digests;
    s.group->SetName("Missing");
    EXPECT_TRUE(RunExpecting<ENIL_FTPOpenFile>(s).startsWith("Cannot open file Missing.1 on server. Error message"));
    EXPECT_TRUE(PrefixEmpty());
  }
  {
    NetScript s = MakeScript(ipHTTP, gServers->dropping.Host());
    s.root->ArchiveDigests = digests;
    EXPECT_TRUE(RunExpecting<ENIL_ReadFile>(s).startsWith(
        "Could not read from file filelist.lst on the server. Error message ERROR_INTERNET_CONNECTION_ABORTED"));
    EXPECT_TRUE(PrefixEmpty());
  }
  {
    QFile served(gServers->served.filePath("NetGroup.1"));
    ASSERT_TRUE(served.open(QIODevice::ReadWrite));
    served.seek(served.size() - 10);
    served.write("XXXX");
    served.close();
    NetScript s = MakeScript(ipHTTP, gServers->http.Host());
    s.root->ArchiveDigests = digests;
    EXPECT_EQ(RunExpecting<ENIL_DigestMismatch>(s),
              "The file NetGroup.1 from the server is not the one this installation was built with");
    EXPECT_TRUE(PrefixEmpty());
    NetScript unsigned_ = MakeScript(ipHTTP, gServers->http.Host());
    unsigned_.root->ArchiveDigests = {{"filelist.lst", digests["filelist.lst"]}};
    EXPECT_EQ(RunExpecting<ENIL_DigestMismatch>(unsigned_), "No digest is recorded for the file NetGroup.1");
  }
}

// A distribution that moved to another server is followed there; endless moves, moves away from
// the web and a server's "404" page in place of the file are refused.
TEST_F(NetInstallTest, AMovedDistributionIsFollowedAndANotFoundPageIsNoFile) {
  const auto digests = Publish();
  NetScript s = MakeScript(ipHTTP, gServers->moved.Host());
  s.location->LoginInformation.Directory = "moved";
  s.root->ArchiveDigests = digests;
  s.root->Process();
  EXPECT_EQ(kw::test::ReadFile(Prefix() + "/Net product/one.txt"), "first file\n");

  const QString local = Path("downloaded");
  const auto download = [&](const QString& directory) {
    s.location->LoginInformation.Directory = directory;
    s.location->Download("page.txt", local, 1 << 20);
  };
  EXPECT_THROW(download("loop"), ENIL_HTTPOpenFile);
  EXPECT_THROW(download("away"), ENIL);
  EXPECT_FALSE(kw::test::ReadFile(local).contains("root:"));
  try {
    download("soft404");
    ADD_FAILURE() << "the page was taken for the file";
  } catch (const ENIL_FileNotFound& e) {
    EXPECT_TRUE(e.Message().startsWith("Could not find the file page.txt on the server.")) << e.Message().toStdString();
  }
  download("late404");
  EXPECT_EQ(kw::test::ReadFile(local), "A file whose first line is plain,\nthen names room 404.\n");
}

TEST_F(NetInstallTest, CancelDuringTheDownloadIsTheUsersAbort) {
  const auto digests = Publish();
  NetScript s = MakeScript(ipHTTP, gServers->http.Host());
  s.root->ArchiveDigests = digests;
  QString partial;
  s.group->OnDataReceived = [&](TObject*, const QString&, int, int, int, const QByteArray*) {
    partial = s.group->LocalArchive;
    NetDownloadAborted = true;
  };
  EXPECT_EQ(RunExpecting<EAIUserAbort>(s), "Installation aborted by the user");
  EXPECT_TRUE(s.root->InstallAborted);
  EXPECT_TRUE(PrefixEmpty());
  ASSERT_FALSE(partial.isEmpty());
  EXPECT_FALSE(QFile::exists(partial));
  EXPECT_TRUE(s.group->LocalArchive.isEmpty());
}

// Input sent into the backdrop and the copy window while an archive downloads: the backdrop takes
// none, Escape or a close cancels and installs nothing, anything else leaves the install whole.
class InputDuringTheDownloadTest : public NetInstallTest, public ::testing::WithParamInterface<TInputDuringRun> {};

TEST_P(InputDuringTheDownloadTest, TheBackdropTakesNoneAndACancelInstallsNothing) {
  const TInputDuringRun& input = GetParam();
  const auto digests = Publish();
  NetScript s = MakeScript(ipHTTP, gServers->http.Host());
  s.root->ArchiveDigests = digests;
  auto* manager = new TDialogManager(s.root->parent());
  manager->ManagerType = dmDuringCopyFiles;
  manager->SetContainer(s.root);
  (new TCopyFileDlg(s.root->parent()))->SetContainer(s.root);
  TKwInstForm backdrop;
  backdrop.show();
  const TPressWitness witness(backdrop);
  bool sent = false;
  s.group->OnDataReceived = [&](TObject*, const QString&, int, int, int, const QByteArray*) {
    TCopyFileForm* copy = VisibleCopyWindow();
    if (sent || !copy) return;
    sent = true;
    input.send(backdrop, *copy);
  };
  if (input.cancels) {
    EXPECT_EQ(RunExpecting<EAIUserAbort>(s), "Installation aborted by the user");
    EXPECT_TRUE(PrefixEmpty());
  } else {
    s.root->Process();
    EXPECT_EQ(kw::test::ReadFile(Prefix() + "/Net product/two.bin"), kw::test::ReadFile(Path("src/two.bin")));
  }
  EXPECT_TRUE(sent);
  EXPECT_EQ(witness.Presses(), 0);
  QCoreApplication::processEvents();  // a close put off while the download ran
  EXPECT_EQ(backdrop.isVisible(), std::string(input.name) != "CloseOfTheBackdrop");
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputDuringTheDownloadTest, ::testing::ValuesIn(kInputsDuringRun), InputName);

// A server that takes the connection and then says nothing: the user's Cancel ends the wait at
// once, as his abort, not at the time-out as a failure.
class SilentServerTest : public NetInstallTest, public ::testing::WithParamInterface<TInternetProtocol> {};

TEST_P(SilentServerTest, CancelEndsTheWaitAsTheUsersAbort) {
  const auto digests = Publish();
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  std::vector<std::unique_ptr<QTcpSocket>> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* peer = silent.nextPendingConnection()) held.emplace_back(peer);
    NetDownloadAborted = true;  // as the copy window's Cancel does
  });
  NetScript s = MakeScript(GetParam(), "127.0.0.1:" + QString::number(silent.serverPort()));
  s.root->ArchiveDigests = digests;
  s.location->TimeoutMs = 120000;
  EXPECT_EQ(RunExpecting<EAIUserAbort>(s), "Installation aborted by the user");
  EXPECT_EQ(held.size(), 1u);
  EXPECT_TRUE(PrefixEmpty());
}

INSTANTIATE_TEST_SUITE_P(Protocols, SilentServerTest, ::testing::Values(ipHTTP, ipFTP),
                         [](const auto& info) { return std::string(info.param == ipHTTP ? "Http" : "Ftp"); });

// The time the user takes, in the handler before connecting or at the password question, is not
// the transfer's: a login answered after the time-out still downloads.
enum class TSlowStep { BeforeConnect, PasswordQuestion };

class SlowUserTest : public NetInstallTest, public ::testing::WithParamInterface<TSlowStep> {};

TEST_P(SlowUserTest, TheTimeOutStartsAfterTheUser) {
  Publish();
  TNetInstallLocation location(nullptr);
  location.LoginInformation.Hostname = gServers->ftp.Host();
  location.LoginInformation.Protocol = ipFTP;
  location.LoginInformation.Anonymous = false;
  location.LoginInformation.Username = "me";
  location.TimeoutMs = 2000;
  // The user thinks for longer than the time-out, the window alive meanwhile.
  const auto think = [&] { QTest::qWait(location.TimeoutMs * 5 / 2); };
  if (GetParam() == TSlowStep::BeforeConnect) {
    location.LoginInformation.Password = "pw";
    location.BeforeConnect = [&](TCustomNetInstallLocation&) { think(); };
  }
  int asked = 0;
  const TPasswordQuery saved = NetPasswordQuery;
  NetPasswordQuery = [&](const QString&, const QString&, QString& password) {
    ++asked;
    think();
    password = "pw";
    return true;
  };
  QString error;
  try {
    location.Download("NetGroup.1", Path("download.1"));
  } catch (const ENIL& e) {
    error = e.Message();
  }
  NetPasswordQuery = saved;
  EXPECT_EQ(error, QString());
  EXPECT_EQ(asked, GetParam() == TSlowStep::PasswordQuestion ? 1 : 0);
  EXPECT_EQ(kw::test::ReadFile(Path("download.1")), kw::test::ReadFile(gServers->served.filePath("NetGroup.1")));
}

INSTANTIATE_TEST_SUITE_P(Steps, SlowUserTest, ::testing::Values(TSlowStep::BeforeConnect, TSlowStep::PasswordQuestion),
                         [](const auto& info) {
                           return std::string(info.param == TSlowStep::BeforeConnect ? "BeforeConnect" : "PasswordQuestion");
                         });

// A server that answers a byte every half second, forever: its head (or, past a whole head, its
// body) never comes at a modem's pace, and the transfer ends as timed out, nothing installed.
struct TDrip {
  const char* name;
  TInternetProtocol protocol;
  QByteArray sentAtOnce;
};

class DrippingServerTest : public NetInstallTest, public ::testing::WithParamInterface<TDrip> {};

TEST_P(DrippingServerTest, TheTransferIsTimedOutByItsPace) {
  const auto digests = Publish();
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  std::vector<std::unique_ptr<QTcpSocket>> peers;
  QTimer drip;
  QObject::connect(&drip, &QTimer::timeout, [&] {
    for (const auto& peer : peers) peer->write("x");
  });
  drip.start(500);
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* peer = server.nextPendingConnection()) {
      peer->write(GetParam().sentAtOnce);
      peers.emplace_back(peer);
    }
  });
  NetScript s = MakeScript(GetParam().protocol, "127.0.0.1:" + QString::number(server.serverPort()));
  s.root->ArchiveDigests = digests;
  s.location->TimeoutMs = 1500;
  const QString message = RunExpecting<ENIL>(s);
  EXPECT_TRUE(message.contains("Error message ERROR_INTERNET_TIMEOUT")) << message.toStdString();
  EXPECT_FALSE(peers.empty());
  EXPECT_TRUE(PrefixEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, DrippingServerTest,
                         ::testing::Values(TDrip{"HttpHead", ipHTTP, "HTTP/1.0 200 OK\r\nX-Slow: "},
                                           TDrip{"HttpBody", ipHTTP, "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n"},
                                           TDrip{"FtpGreeting", ipFTP, "220-"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetInstallTest, RemoteListGivesTheNetFilesTheirSizeDateAndVersion) {
  const auto digests = Publish();
  const QByteArray list = kw::test::ReadFile(gServers->served.filePath("filelist.lst"));
  ASSERT_EQ(list.size(), 4 + 2 * 72);
  EXPECT_EQ(qFromLittleEndian<qint32>(list.constData()), 2);
  NetScript s = MakeScript(ipHTTP, gServers->http.Host());
  s.root->ArchiveDigests = digests;
  const auto file = [&](const QString& name) {
    for (int i = 0; i < s.group->FileCount(); ++i)
      if (s.group->Files(i)->FileName() == name) return s.group->Files(i);
    return static_cast<TCustomInstallFile*>(nullptr);
  };
  TCustomInstallFile* listed = file("one.txt");
  TCustomInstallFile* unlisted = file("two.bin");
  ASSERT_TRUE(listed && unlisted);
  EXPECT_EQ(QByteArray(list.constData() + 4 + 12), listed->Name().toUtf8());
  EXPECT_EQ(QByteArray(list.constData() + 4 + 72 + 12), unlisted->Name().toUtf8());
  // A file the list does not name keeps what it has.
  unlisted->SetName("NotListed");
  unlisted->Size = 17;
  listed->Size = 0;
  s.root->ReadArchiveInfo();
  EXPECT_EQ(listed->Size, 11);
  EXPECT_GT(listed->FileDate, 40000.0);
  EXPECT_EQ(unlisted->Size, 17);
  // Names compare with case: the same letters in capitals name another file.
  unlisted->SetName(listed->Name().toUpper());
  listed->SetName("NotListed");
  s.root->ReadRemoteFileList();
  EXPECT_EQ(unlisted->Size, 17);
}

TEST_F(NetInstallTest, AShortOrChangedRemoteListIsRefused) {
  auto digests = Publish();
  QFile served(gServers->served.filePath("filelist.lst"));
  ASSERT_TRUE(served.open(QIODevice::ReadWrite));
  served.resize(40);
  served.close();
  {
    NetScript s = MakeScript(ipHTTP, gServers->http.Host());
    s.root->ArchiveDigests = digests;
    EXPECT_EQ(RunExpecting<ENIL_DigestMismatch>(s),
              "The file filelist.lst from the server is not the one this installation was built with");
  }
  digests["filelist.lst"] = FileDigest(gServers->served.filePath("filelist.lst"));
  NetScript s = MakeScript(ipHTTP, gServers->http.Host());
  s.root->ArchiveDigests = digests;
  const QString shortList = RunExpecting<IEInstall>(s);
  EXPECT_TRUE(shortList.startsWith("Cannot read the remote list of files: ")) << shortList.toStdString();
  EXPECT_TRUE(PrefixEmpty());
}

// A server that sends an endless reply line, a passive port that wraps past 65535, or more data
// than SIZE announced: each download fails at once, with nothing more taken from it.
TEST_F(NetInstallTest, HostileFtpRepliesFailTheDownload) {
  const struct {
    const char* mode;
    const char* error;
  } cases[] = {{"longline", "Cannot connect to host"},
               {"pasvwrap", "Cannot open file NetGroup.1 on server"},
               {"oversize", "Could not read from file NetGroup.1 on the server"}};
  for (const auto& c : cases) {
    TNetInstallLocation location(nullptr);
    location.LoginInformation.Hostname = gServers->hostileFtp.Host();
    location.LoginInformation.Protocol = ipFTP;
    location.LoginInformation.Anonymous = false;
    location.LoginInformation.Username = c.mode;
    location.LoginInformation.Password = "pw";
    location.TimeoutMs = 10000;
    int received = 0;
    location.DataReceived = [&](const QString&, const QByteArray&, int, int, int soFar) { received = soFar; };
    QString error = "no exception";
    try {
      location.Download("NetGroup.1", Path("download.1"));
    } catch (const ENIL& e) {
      error = e.Message();
    }
    EXPECT_TRUE(error.startsWith(c.error)) << c.mode << ": " << error.toStdString();
    EXPECT_LE(received, 10) << c.mode;
  }
}

// Servers that send a file forever, announcing no size, a negative, an unreadable or a huge one:
// without a limit of the caller the download fails, saying so, once it passes the largest file an
// archive can be (lowered here to 32 MB), no more of it is written, and it holds little of the data
// at any time, however fast they send.
TEST_F(NetInstallTest, EndlessDownloadsFailPastTheLargestArchiveInLittleMemory) {
  for (const char* mode : {"http", "nosize", "negsize", "badsize", "hugesize"}) {
    TNetInstallLocation location(nullptr);
    if (QByteArray(mode) == "http") {
      location.LoginInformation.Protocol = ipHTTP;
      location.LoginInformation.Hostname = gServers->dropping.Host();
      location.LoginInformation.Directory = "endless";
    } else {
      location.LoginInformation.Protocol = ipFTP;
      location.LoginInformation.Hostname = gServers->hostileFtp.Host();
      location.LoginInformation.Anonymous = false;
      location.LoginInformation.Username = mode;
      location.LoginInformation.Password = "pw";
    }
    location.TimeoutMs = 10000;
    location.MaxFileSize = 32 << 20;
    // Measured from the first block on: setting up the connection (and the network thread's own
    // start) allocates as much as the threads happen to be scheduled, the data held after it does not.
    std::optional<kw::test::THeapWatch> heap;
    location.DataReceived = [&](const QString&, const QByteArray&, int, int, int) {
      if (!heap) heap.emplace();
    };
    QString error = "no exception";
    try {
      location.Download("NetGroup.1", Path("download.1"));
    } catch (const ENIL& e) {
      error = e.Message();
    }
    EXPECT_TRUE(error.startsWith("Could not read from file NetGroup.1 on the server: the server sent more than 33554432 bytes"))
        << mode << ": " << error.toStdString();
    EXPECT_LE(QFileInfo(Path("download.1")).size(), 32 << 20) << mode;
    ASSERT_TRUE(heap) << mode;
    EXPECT_LT(heap->Peak(), size_t(8) << 20) << mode << ": " << heap->Peak() << " bytes held";
  }
}

// An installation downloads no more than its own files can need, with a margin: the list of files
// one record for each file of the script, an archive their worst-case compressed size.
TEST_F(NetInstallTest, AnEndlessServerIsStoppedAtWhatTheScriptsFilesCanNeed) {
  MakeSource("one.txt", "first file\n");
  MakeSource("two.bin", QByteArray(3 << 20, 'x'));
  NetScript s = MakeScript(ipHTTP, gServers->dropping.Host());
  s.location->LoginInformation.Directory = "endless";
  const auto limitOf = [](const QString& file, const QString& error) {
    const QString reason = "Could not read from file " + file + " on the server: the server sent more than ";
    EXPECT_TRUE(error.startsWith(reason)) << error.toStdString();
    return error.startsWith(reason) ? error.mid(reason.size()).section(' ', 0, 0).toLongLong() : -1;
  };
  const qint64 list = limitOf("filelist.lst", RunExpecting<ENIL_ReadFile>(s));
  EXPECT_GE(list, 4 + 2 * 72);
  EXPECT_LE(list, 2 << 20);

  for (TCustomInstallFile* file : InstallFiles()) file->Size = 3 << 20;
  QString error = "no exception";
  try {
    s.group->DownloadArchive();
  } catch (const ENIL_ReadFile& e) {
    error = e.Message();
  }
  const qint64 archive = limitOf("NetGroup.1", error);
  EXPECT_GT(archive, 6 << 20);
  EXPECT_LT(archive, 8 << 20);
  EXPECT_TRUE(s.group->LocalArchive.isEmpty());
  EXPECT_TRUE(PrefixEmpty());
}

TEST_F(NetInstallTest, FreeingTheLocationMakesTheDistributionTraditionalAgain) {
  QObject* script = NewScript();
  auto* location = new TNetInstallLocation(script);
  TInstall* root = OneFileScript(script, location, dtWeb);
  EXPECT_EQ(root->DistributeType(), dtWeb);
  // Only the script's loading sets the distribution type.
  try {
    root->SetDistributeType(dtTraditional);
    ADD_FAILURE() << "set at run time";
  } catch (const IEInstall& e) {
    EXPECT_EQ(e.Message(), "DistributeType can only be set at design-time");
  }
  EXPECT_EQ(root->DistributeType(), dtWeb);
  delete location;
  EXPECT_EQ(root->NetLocation(), nullptr);
  EXPECT_EQ(root->DistributeType(), dtTraditional);
  root->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  root->Process();
  EXPECT_EQ(kw::test::ReadFile(Prefix() + "/Ve Ruvevu/readme.txt"), "Read me\n");
}

// The digests beside the installer read back as written, names with blanks included; a name with a
// line break, which would forge a line of its own, leaves no file.
TEST_F(NetInstallTest, ArchiveDigestsAreWrittenLineByLine) {
  auto* root = new TInstall(NewScript());
  const QString folder = Path("digests");
  QDir().mkpath(folder);
  const QHash<QString, QString> digests = {{"Net Group.1", "ab12"}, {"filelist.lst", "cd34"}};
  root->ArchiveDigests = digests;
  root->WriteArchiveDigests(folder);
  root->ArchiveDigests.clear();
  root->ReadArchiveDigests(folder);
  EXPECT_EQ(root->ArchiveDigests, digests);

  root->ArchiveDigests.insert("x\nNetGroup.1", "ffff");
  QString error = "no exception";
  try {
    root->WriteArchiveDigests(folder);
  } catch (const IEInstall& e) {
    error = e.Message();
  }
  EXPECT_EQ(error, "The archive name x\nNetGroup.1 holds a line break");
  EXPECT_FALSE(QFile::exists(folder + "/netdigests.txt"));
}

TEST(NetLocationTest, LoginAndServerPathRules) {
  TLoginInformation login;
  EXPECT_FALSE(IsLoginFilled(login));
  login.Hostname = "host";
  EXPECT_TRUE(IsLoginFilled(login));
  login = {};
  login.Anonymous = false;
  login.Username = "me";
  EXPECT_TRUE(IsLoginFilled(login));
  EXPECT_EQ(ServerPath("  "), "/");
  EXPECT_EQ(ServerPath("sub\\dir"), "sub/dir");
  EXPECT_EQ(InternetErrorName(12029), "ERROR_INTERNET_CANNOT_CONNECT");
  EXPECT_EQ(InternetErrorName(99), "Unregistered error code");
}

// A line break in a value of an FTP command is refused before any connection (no server listens
// at the address, so a connection would fail otherwise).
TEST(NetLocationTest, FtpValuesWithLineBreaksAreRefusedBeforeConnecting) {
  QTemporaryDir dir;
  const struct {
    const char* user;
    const char* password;
    const char* directory;
    const char* file;
    const char* error;
  } cases[] = {{"me\r\nDELE x", "pw", "", "a.1", "The user name for the server holds a line break"},
               {"me", "pw", "sub\nDELE x", "a.1", "The directory on the server holds a line break"},
               {"me", "pw", "", "a.1\r\nDELE x", "The file name on the server holds a line break"}};
  for (const auto& c : cases) {
    TNetInstallLocation location(nullptr);
    location.LoginInformation.Hostname = "127.0.0.1:1";
    location.LoginInformation.Protocol = ipFTP;
    location.LoginInformation.Anonymous = false;
    location.LoginInformation.Username = c.user;
    location.LoginInformation.Password = c.password;
    location.LoginInformation.Directory = c.directory;
    QString error = "no exception";
    try {
      location.Download(c.file, dir.filePath("download.1"));
    } catch (const ENIL& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.error);
  }
}

// An FTP server of the test's own on a loopback port: it takes every command and records the
// lines that arrive, until the client goes.
class RecordingFtp {
 public:
  RecordingFtp() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      QTcpSocket* peer = server_.nextPendingConnection();
      QObject::connect(peer, &QTcpSocket::readyRead, [this, peer] {
        while (peer->canReadLine()) {
          const QByteArray line = peer->readLine();
          lines_ << QString::fromUtf8(line);
          peer->write(line.startsWith("USER") ? "331 password\r\n" : line.startsWith("PASS") ? "230 in\r\n" : "250 ok\r\n");
        }
      });
      QObject::connect(peer, &QTcpSocket::disconnected, [this] { closed_ = true; });
      peer->write("220 ready\r\n");
    });
  }
  QString Host() const { return "127.0.0.1:" + QString::number(server_.serverPort()); }
  // The lines that arrived, once the client has closed the connection.
  QStringList Received() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return closed_; }, 60000));
    return lines_;
  }

 private:
  QTcpServer server_;
  QStringList lines_;
  bool closed_ = false;
};

// A script's handler may change a value after the checks before connecting; the command holding a
// line break is still refused, and nothing of it reaches the server.
TEST(NetLocationTest, AnFtpCommandHoldingALineBreakIsNeverSent) {
  QTemporaryDir dir;
  const auto set = [](QString TLoginInformation::*field) {
    return [field](TCustomNetInstallLocation& l) { l.LoginInformation.*field += "\r\nDELE x"; };
  };
  const char* const writer = "A command for the server holds a line break";
  const struct {
    const char* command;
    bool beforeConnect;
    QString TLoginInformation::*field;
    QStringList received;
    const char* error;
  } cases[] = {
      {"USER", true, &TLoginInformation::Username, {}, writer},
      {"PASS", true, &TLoginInformation::Password, {"USER me\r\n"}, "The password for the server holds a line break"},
      {"CWD", false, &TLoginInformation::Directory, {"USER me\r\n", "PASS pw\r\n"}, writer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    RecordingFtp server;
    TNetInstallLocation location(nullptr);
    location.LoginInformation.Hostname = server.Host();
    location.LoginInformation.Protocol = ipFTP;
    location.LoginInformation.Anonymous = false;
    location.LoginInformation.Username = "me";
    location.LoginInformation.Password = "pw";
    location.LoginInformation.Directory = "sub";
    (c.beforeConnect ? location.BeforeConnect : location.AfterConnect) = set(c.field);
    QString error = "no exception";
    try {
      location.Download("a.1", dir.filePath("download.1"));
    } catch (const ENIL& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(server.Received(), c.received);
  }
}

}  // namespace
}  // namespace kw::installer::test
