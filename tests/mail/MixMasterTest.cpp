// Mixmaster: the installation test, the remailer list, the kept chain and the recorded run.
#include "mail/MixMaster.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using namespace kw::mail;

namespace {

// A Mixmaster folder with its program and files, MIXPATH set as the test asks and restored after.
class MixInstall : public testing::Test {
 protected:
  // One byte of content is enough for each file, so the tests below turn on the folder, the names
  // and MIXPATH.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.path() + "/Mix/";
    QDir().mkpath(folder_);
    for (const char* name : {"mix", "type2.lis", "pubring.mix", "mixrand.bin"}) kw::test::WriteFile(folder_ + name, "x");
    old_ = qgetenv("MIXPATH");
    // qgetenv gives an empty array both for an unset variable and for an empty one. The flag keeps
    // the two apart, so TearDown knows whether to put a value back or remove the variable.
    hadOld_ = qEnvironmentVariableIsSet("MIXPATH");
  }
  void TearDown() override {
    if (hadOld_) qputenv("MIXPATH", old_);
    else qunsetenv("MIXPATH");
  }
  QTemporaryDir dir_;
  QString folder_;
  QByteArray old_;
  bool hadOld_ = false;
};

// The paths are chosen so that one thing changes at a time: the folder of exe is fixed, and
// MIXPATH has to equal it without the slash at the end. With MIXPATH unset, the four files alone
// are not enough.
TEST_F(MixInstall, NeedsMixpathOnTheProgramFolderAndEveryFile) {
  const QString exe = folder_ + "mix";
  qunsetenv("MIXPATH");
  EXPECT_FALSE(MixInstalled(exe));
  qputenv("MIXPATH", (dir_.path() + "/Mix").toUtf8());
  EXPECT_TRUE(MixInstalled(exe));
  // Letter case matters, as it does to the file system; so does a trailing slash on MIXPATH.
  qputenv("MIXPATH", (dir_.path() + "/MIX").toUtf8());
  EXPECT_FALSE(MixInstalled(exe));
  qputenv("MIXPATH", (dir_.path() + "/Mix/").toUtf8());
  EXPECT_FALSE(MixInstalled(exe));
  qputenv("MIXPATH", (dir_.path() + "/Mix").toUtf8());
  // Each file is put back before the next one goes, so a failure points to that one missing name,
  // and the program itself counts as one of the four.
  for (const char* name : {"mixrand.bin", "pubring.mix", "type2.lis", "mix"}) {
    QFile::remove(folder_ + name);
    EXPECT_FALSE(MixInstalled(exe)) << name;
    kw::test::WriteFile(folder_ + name, "x");
  }
  // MIXPATH and the files are right again here, so it is the empty program path that is refused.
  EXPECT_FALSE(MixInstalled(QString()));
}

// Five lines give five entries. A line without a second word, or an empty one, becomes a pair of
// empty strings instead of being skipped, because a remailer is later named by its position in
// this list and a skipped line would shift those after it.
TEST(MixRemailers, LinesGiveNameAndAddressByPosition) {
  QTemporaryDir dir;
  const QString list = dir.path() + "/type2.lis";
  kw::test::WriteFile(list,
                      "austria mix@remailer.at 4f2c1d 2.9 C\r\n"
                      "nameonly\r\n"
                      "bunker   bunker@example.net   aa\r\n"
                      "x " + QByteArray(70, 'a') + "@far.example\n"
                      "\n");
  // Runs of blanks separate like one, and words after the second are dropped. The fourth address
  // is 70 letters and a domain, 82 characters, and is cut to its first 64, so the domain is lost.
  EXPECT_EQ(ReadRemailerList(list), (QList<TRemailer>{{"austria", "mix@remailer.at"},
                                                      {"", ""},
                                                      {"bunker", "bunker@example.net"},
                                                      {"x", QString(64, 'a')},
                                                      {"", ""}}));
  EXPECT_TRUE(ReadRemailerList(dir.path() + "/missing").isEmpty());
}

TEST(MixChain, KeptAsNamesEachFollowedByABlank) {
  const QStringList chain{"austria", "bunker", "austria"};
  EXPECT_EQ(ChainToLine(chain), "austria bunker austria ");
  EXPECT_EQ(ChainFromLine(ChainToLine(chain)), chain);
  EXPECT_EQ(ChainFromLine("a b"), (QStringList{"a", "b"}));
  EXPECT_EQ(ChainFromLine(" "), QStringList());
  // A chain holds six names at most: the seventh is dropped and the first six keep their order.
  EXPECT_EQ(ChainFromLine("1 2 3 4 5 6 7 "), (QStringList{"1", "2", "3", "4", "5", "6"}));
}

// Positions count from 1 in list order, not chain order: cat is the third entry, anon the first
// and dog the fourth, which gives 3, 1, 4.
TEST(MixChain, RouteGivesPositionsAndTheFirstAddress) {
  const QList<TRemailer> list{{"anon", "anon@a.example"}, {"bunker", "b@b.example"}, {"cat", "c@c.example"},
                              {"dog", "d@d.example"}};
  TMixRoute route = RouteOfChain({"cat", "anon", "dog"}, list);
  EXPECT_EQ(route.Positions, (QStringList{"3", "1", "4"}));
  EXPECT_EQ(route.FirstAddress, "c@c.example");
  route = RouteOfChain({"cat", "gone", "bunk"}, list);  // whole names only
  EXPECT_EQ(route.Positions, QStringList{"3"});
  // The address belongs to the first name of the chain, not to the first one found. Here anon
  // still gets its position, but the address stays empty.
  route = RouteOfChain({"gone", "anon"}, list);
  EXPECT_EQ(route.Positions, QStringList{"1"});
  EXPECT_TRUE(route.FirstAddress.isEmpty());
}

// The recording Mixmaster in a recording terminal: the exact arguments, the input it was given,
// the packet read back, and no file left behind.
class MixRun : public testing::Test {
 protected:
  // Child processes inherit the environment, which is how the recording scripts learn where to
  // write. MIX_RECORD is a path prefix: Record() adds a suffix such as ".args" to it.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    work_ = dir_.path() + "/work";
    QDir().mkpath(work_);
    qputenv("MIX_RECORD", (dir_.path() + "/record").toUtf8());
    qputenv("KW_TERMINAL", kw::test::SourcePath("tests/peers/terminal_record.sh").toUtf8());
    qputenv("TERMINAL_RECORD", (dir_.path() + "/terminal").toUtf8());
  }
  void TearDown() override {
    // MIX_NO_OUTPUT is set by a single test but cleared here, so it cannot leak into a later one
    // even when that test stops early.
    for (const char* name : {"MIX_RECORD", "KW_TERMINAL", "TERMINAL_RECORD", "MIX_NO_OUTPUT"}) qunsetenv(name);
  }
  QByteArray Record(const char* suffix) { return kw::test::ReadFile(dir_.path() + "/record" + suffix); }
  QTemporaryDir dir_;
  QString work_;
  const QString mix_ = kw::test::SourcePath("tests/peers/mix_record.sh");
};

TEST_F(MixRun, WrapsTheTextForTheRouteInATerminal) {
  const QByteArray text = "-----BEGIN PGP MESSAGE-----\nabc\n-----END PGP MESSAGE-----\n";
  // The subject holds quotes, a semicolon and a shell command on purpose. It must arrive as one
  // unchanged argument although the run goes through a terminal.
  const QByteArray packet = MixWrap(mix_, work_, text, {{"3", "1", "4"}, "c@c.example"}, "Re: \"x\"; rm -rf ~",
                                    "bob@example.org");
  // The record has one argument to a line, so each route position after -l is shown to be an
  // argument of its own.
  EXPECT_EQ(Record(".args"), (work_ + "/theFile\n-s\nRe: \"x\"; rm -rf ~\n-o\n" + work_ +
                              "/MixFile\n-to\nbob@example.org\n-l\n3\n1\n4\n").toUtf8());
  EXPECT_EQ(Record(".input"), text);
  EXPECT_EQ(packet, "::\nRemailer-Type: Mixmaster 2.9\n\n-----BEGIN REMAILER MESSAGE-----\n" + text +
                        "-----END REMAILER MESSAGE-----\n");
  EXPECT_EQ(kw::test::ReadFile(dir_.path() + "/terminal"), "ran\n");
  EXPECT_TRUE(QDir(work_).isEmpty());
}

TEST_F(MixRun, NoOutputFileIsReportedAndNothingIsLeft) {
  qputenv("MIX_NO_OUTPUT", "1");
  try {
    MixWrap(mix_, work_, "text", {{"1"}, "a@a.example"}, "s", "t@t.example");
    // FAIL returns from the test, so it is reached just when MixWrap came back without throwing.
    FAIL() << "no error";
  } catch (const EMixError& e) {
    EXPECT_EQ(e.Message(), "MixMaster could not create output file");
  }
  EXPECT_TRUE(QDir(work_).isEmpty());
  // A program that does not exist ends in the same exception type as a run without output, so
  // callers need one handler.
  EXPECT_THROW(MixWrap(dir_.path() + "/no-such-mix", work_, "t", {{"1"}, "a"}, "s", "t"), EMixError);
}

}  // namespace
