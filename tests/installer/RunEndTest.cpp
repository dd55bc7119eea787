// The end of an install run: the program ends itself (unless the before-shutdown handler keeps it
// running) after a good run with RunAutomatic, after the user's abort with RunAutomatic and after
// any error; an installer that runs from a temporary copy (switch c) removes the copy afterwards.

#include "installer/exceptions_Brackwell.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>

namespace kw::installer::test {
namespace {

// Notes the application's request to quit and keeps it from closing anything.
class QuitSpy : public QObject {
 public:
  QuitSpy() { qApp->installEventFilter(this); }
  ~QuitSpy() override { qApp->removeEventFilter(this); }
  bool quitAsked = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != qApp || event->type() != QEvent::Quit) return false;
    quitAsked = true;
    return true;
  }
};

// Runs the installation inside the application's message loop, as the installer does; true when
// the run asked the program to end.
bool RunInMessageLoop(TInstall& root) {
  QuitSpy spy;
  QMetaObject::invokeMethod(
      qApp,
      [&root] {
        try {
          root.Process();
        } catch (...) {
        }
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
  QCoreApplication::exec();
  return spy.quitAsked;
}

enum class Outcome { Good, Error, UserAbort };

struct EndCase {
  const char* name;
  Outcome outcome;
  bool runAutomatic;
  bool handlerQuits;
  QStringList calls;  // the hooks and the error shown, in their order
  bool programEnds;
};

class RunEndTest : public InstallFixture, public ::testing::WithParamInterface<EndCase> {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    OneFileScript(NewScript())->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  }
};

TEST_P(RunEndTest, TheProgramEndsAsTheRunAndTheHandlerSay) {
  const EndCase& c = GetParam();
  TInstall* root = OneFileScript(NewScript());
  root->RunAutomatic = c.runAutomatic;
  QStringList calls;
  root->OnAfterInitialized = [&](TCustomInstall&) {
    if (c.outcome == Outcome::Error) throw IEInstall(QStringLiteral("The archive is damaged"));
    if (c.outcome == Outcome::UserAbort) throw EAIUserAbort();
  };
  root->OnAfterNotifyGoodInstall = [&](TCustomInstall&) { calls << "good"; };
  root->OnAfterNotifyBadInstall = [&](TCustomInstall&) { calls << "bad"; };
  root->ShowError = [&](const QString& message) { calls << message; };
  root->OnBeforeShutdown = [&](TCustomInstall&, bool& quitOut) {
    EXPECT_TRUE(quitOut);
    calls << "shutdown";
    quitOut = c.handlerQuits;
  };
  EXPECT_EQ(RunInMessageLoop(*root), c.programEnds);
  EXPECT_EQ(calls, c.calls);
  EXPECT_EQ(root->InstallAborted, c.outcome != Outcome::Good);
  EXPECT_FALSE(root->InstallRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEndTest,
    ::testing::Values(EndCase{"GoodRunEnds", Outcome::Good, true, true, {"good", "shutdown"}, true},
                      EndCase{"HandlerKeepsItRunning", Outcome::Good, true, false, {"good", "shutdown"}, false},
                      EndCase{"GoodRunWithoutRunAutomaticStays", Outcome::Good, false, true, {"good"}, false},
                      EndCase{"ErrorShownThenEndsEvenWithoutRunAutomatic", Outcome::Error, false, true,
                              {"bad", "The archive is damaged", "shutdown"}, true},
                      EndCase{"UserAbortEnds", Outcome::UserAbort, true, true, {"bad", "shutdown"}, true},
                      EndCase{"UserAbortWithoutRunAutomaticStays", Outcome::UserAbort, false, true, {"bad"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The loader passes the folder it unpacked into (switch s); started without it the run refuses to
// begin, and debugging (switch d) needs the folder of the build named.
struct SourceCase {
  const char* name;
  QStringList switches;
  bool useLoadingProgram;
  QString error;  // of the command line ("parse: ...") or of the run; empty: installs
};

class SourceFolderTest : public InstallFixture, public ::testing::WithParamInterface<SourceCase> {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    OneFileScript(NewScript())->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  }
};

const QString kForgotBuild = "parse: You forgot to pass in the build directory. In Run | Parameters, follow this format: -d \"-sC:\\My Build\"";

TEST_P(SourceFolderTest, TheRunNeedsTheLoadersSourceFolder) {
  const SourceCase& c = GetParam();
  TInstall* root = OneFileScript(NewScript());
  root->OnBeforeShutdown = [](TCustomInstall&, bool& quitOut) { quitOut = false; };
  root->UseLoadingProgram = c.useLoadingProgram;
  QStringList switches;
  for (const QString& s : c.switches) switches << QString(s).replace("BUILD", Path("build"));
  QStringList shown;
  root->ShowError = [&](const QString& message) { shown << message; };
  try {
    root->ParseCommandLine(switches);
  } catch (const IEInstall& e) {
    EXPECT_EQ("parse: " + e.Message(), c.error);
    return;
  }
  try {
    root->Process();
    EXPECT_EQ(c.error, "");
  } catch (const IEInstall& e) {
    EXPECT_EQ(e.Message(), c.error);
    EXPECT_EQ(shown, QStringList({c.error}));
  }
  EXPECT_EQ(QFile::exists(Prefix() + "/Ve Ruvevu/readme.txt"), c.error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SourceFolderTest,
    ::testing::Values(
        SourceCase{"FromTheLoader", {"-sBUILD"}, true, ""},
        SourceCase{"WithoutTheLoaderNoFolderIsNeeded", {}, false, ""},
        SourceCase{"LoaderFolderMissing", {"-c"}, true,
                   "The path of the loading program was not passed correctly. If you are running your install project in the IDE, then you need to add two command line parameters. In Run | Parameters | \"Run Parameters\", type in: -d \"-sBUILDPATH\" where BUILDPATH is the path into which you built the distributables. Example: -d \"-sC:\\My Build\"."},
        SourceCase{"DebugWithTheBuildFolder", {"-d", "-sBUILD"}, true, ""},
        SourceCase{"DebugWithoutFolder", {"-d"}, true, kForgotBuild},
        SourceCase{"DebugWithABlankFolder", {"-s  ", "-D"}, false, kForgotBuild}),
    [](const auto& info) { return std::string(info.param.name); });

// The temporary copy: the installer program, beside it the files the loader unpacked for it, and
// maybe a file that is not ours.
struct CleanupCase {
  const char* name;
  QStringList switches;
  bool handlerContinues;
  bool foreignFile;
  bool handlerCalled;
  bool copyRemoved;
};

class CleanupTest : public InstallFixture, public ::testing::WithParamInterface<CleanupCase> {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    OneFileScript(NewScript())->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  }
  QString Copy(const QString& name) const { return Path("kwsetup-copy/" + name); }
};

TEST_P(CleanupTest, TheTemporaryCopyGoesAfterTheRun) {
  const CleanupCase& c = GetParam();
  QDir().mkpath(Path("kwsetup-copy"));
  ASSERT_TRUE(QFile::copy("/usr/bin/true", Copy("kwinstall")));
  for (const char* presetup : {"kwuninstall", "engine.cnf"}) kw::test::WriteFile(Copy(presetup), "unpacked");
  if (c.foreignFile) kw::test::WriteFile(Copy("notes.txt"), "not ours");
  TInstall* root = OneFileScript(NewScript());
  root->ProgramFile = Copy("kwinstall");
  root->PresetupFiles = {"/build/library/kwuninstall", "engine.cnf"};
  root->ParseCommandLine(c.switches + QStringList{"-s" + Path("build")});
  bool called = false;
  root->OnBeforeCleanup = [&](TCustomInstall&, bool& proceed) {
    EXPECT_TRUE(proceed);
    called = true;
    proceed = c.handlerContinues;
  };
  root->Process();
  EXPECT_EQ(called, c.handlerCalled);
  const bool cleaned = called && c.handlerContinues;
  for (const char* presetup : {"kwuninstall", "engine.cnf"}) EXPECT_NE(QFile::exists(Copy(presetup)), cleaned) << presetup;
  const QString batch = root->CleanupBatch;
  EXPECT_EQ(root->RunCleanupBatch, cleaned);

  // The script runs once the installer's root is gone; it removes the program and itself.
  script_.reset();
  if (cleaned) {
    QDeadlineTimer deadline(60000);
    while ((QFile::exists(Copy("kwinstall")) || QFile::exists(batch)) && !deadline.hasExpired())
      QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(batch));
  }
  EXPECT_NE(QFile::exists(Copy("kwinstall")), cleaned);
  EXPECT_EQ(QDir(Path("kwsetup-copy")).exists(), !c.copyRemoved);
  if (c.foreignFile) {
    EXPECT_EQ(kw::test::ReadFile(Copy("notes.txt")), "not ours");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CleanupTest,
    ::testing::Values(CleanupCase{"CopyRemoved", {"-c"}, true, false, true, true},
                      CleanupCase{"ForeignFileKeepsTheFolder", {"-c"}, true, true, true, false},
                      CleanupCase{"HandlerKeepsTheCopy", {"-c"}, false, false, true, false},
                      CleanupCase{"NoCopyWithoutSwitchC", {}, true, false, false, false},
                      CleanupCase{"NoCleanupWhenDebugging", {"-c", "-d"}, true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw::installer::test
