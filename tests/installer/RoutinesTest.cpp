// Field, path, system, registry, INI, component-name and meta-variable routines.

#include "installer/cmp_TTranslator.h"
#include "installer/routines_API.h"
#include "installer/routines_Components.h"
#include "installer/routines_ExpandPaths.h"
#include "installer/routines_INIFiles.h"
#include "installer/routines_Registry.h"
#include "installer/routines_Strings.h"
#include "platform/files/TempFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <unistd.h>

namespace kw::installer::test {
namespace {

// Environment variables set for one test and restored after it.
class EnvGuard {
 public:
  // The first call for a name records the old value and later calls leave that record alone, so a
  // test that sets HOME three times still gets back the value from before the test.
  void Set(const char* name, const QString& value) {
    // An unset variable is saved as nullopt, which differs from one set to an empty string; the
    // destructor needs the difference to know whether to unset or to restore.
    if (!saved_.count(name)) saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    qputenv(name, value.toUtf8());
  }
  // Runs even when a failed assertion leaves the test early, so no changed variable reaches the
  // next test in the same process.
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) value ? qputenv(name.c_str(), *value) : qunsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<QByteArray>> saved_;
};

// One row of the table: piece number n of the semicolon-separated text, counted from 1.
struct PieceCase {
  const char* text;
  int n;
  const char* piece;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const PieceCase& c, std::ostream* os) { *os << '"' << c.text << "\" piece " << c.n; }

class GetPieceTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(GetPieceTest, Answers) {
  EXPECT_EQ(GetPiece(GetParam().text, GetParam().n), GetParam().piece) << GetParam().text << " " << GetParam().n;
}

// An empty piece between two separators counts, so piece 2 of "a;;c" is empty and not "c". Numbers
// outside the list, here 0 and 4 for three pieces, answer an empty string instead of failing.
INSTANTIATE_TEST_SUITE_P(Table, GetPieceTest,
                         ::testing::Values(PieceCase{"a;b;c", 2, "b"}, PieceCase{"a;b;c", 1, "a"},
                                           PieceCase{"a;b;c", 3, "c"}, PieceCase{"a;b;c", 4, ""},
                                           PieceCase{"a;;c", 2, ""}, PieceCase{"", 1, ""},
                                           PieceCase{"a;b;c", 0, ""}));

TEST(Strings, CountsSplitsAndPaths) {
  // A closing semicolon ends the last piece and does not open another, so "a;b;" and "a;b" both
  // count 2.
  EXPECT_EQ(PieceCount("a;b;"), 2);
  EXPECT_EQ(PieceCount("a;b"), 2);
  EXPECT_EQ(PieceCount(""), 0);
  EXPECT_EQ(PieceCount("a"), 1);
  EXPECT_EQ(SplitPieces("x;y;"), (QStringList{"x", "y"}));
  // The slash turns into a hyphen while the colon is dropped without a substitute.
  EXPECT_EQ(MakeValidFileName("ftp.host/dir:1"), "ftp.host-dir1");
  EXPECT_EQ(MakeValidFileName("a\"*:;<>?\\|b\tc"), "ab\tc");  // control characters stay
  EXPECT_EQ(AddBackslash("/opt"), "/opt/");
  EXPECT_EQ(AddBackslash("/opt/"), "/opt/");
  // An empty path stays empty; adding a slash would turn "no folder" into the root folder.
  EXPECT_EQ(AddBackslash(""), "");
  // Just one trailing slash is taken off, so a doubled one leaves a single slash.
  EXPECT_EQ(RemoveBackslash("/opt//"), "/opt/");
  QString result = "unchanged";
  // Without a colon the output argument is not touched, so a caller must give it a sensible value
  // beforehand.
  AfterColon("no colon", result);
  EXPECT_EQ(result, "unchanged");
  // The split is at the first colon; later ones belong to the result.
  AfterColon("ftp:host:21", result);
  EXPECT_EQ(result, "host:21");
}

// A value of nullopt means that the text must be refused.
struct IntCase {
  const char* text;
  std::optional<int> value;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TryStrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(TryStrToIntTest, Converts) { EXPECT_EQ(TryStrToInt(GetParam().text), GetParam().value) << GetParam().text; }

// Hexadecimal text may fill all 32 bits and wraps into the sign, so $FFFFFFFF is -1, while decimal
// 2147483648, one above the largest int, is refused. Leading blanks are accepted but trailing ones
// are not, and a sign may not follow the dollar.
INSTANTIATE_TEST_SUITE_P(Table, TryStrToIntTest,
                         ::testing::Values(IntCase{"42", 42}, IntCase{"-7", -7}, IntCase{"+3", 3}, IntCase{"  5", 5},
                                           IntCase{"$1F", 31}, IntCase{"$FFFFFFFF", -1}, IntCase{"0x10", 16},
                                           IntCase{"5 ", std::nullopt}, IntCase{"", std::nullopt},
                                           IntCase{"$", std::nullopt}, IntCase{"$-1", std::nullopt},
                                           IntCase{"1a", std::nullopt}, IntCase{"2147483648", std::nullopt}));

// Gives each test a private home, with the XDG folders and the registry below it, so that the
// routines neither read nor change those of the account running the tests.
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    env_.Set("HOME", home_.path());
    env_.Set("XDG_CONFIG_HOME", home_.path() + "/cfg");
    env_.Set("XDG_DATA_HOME", home_.path() + "/data");
    // The first entry lies inside the private home because a run as root expects its menu entries
    // there; see the menu path in the shell folder test.
    env_.Set("XDG_DATA_DIRS", home_.path() + "/share:/usr/share");
    env_.Set("KW_REGISTRY_ROOT", home_.path() + "/registry");
    // The machine's registry follows the private one, whatever the caller exported.
    env_.Set("KW_SYSTEM_REGISTRY_ROOT", QString());
    // The configuration folder has to exist on disk, as one test changes its owner; the other
    // folders are only named.
    QDir(home_.path()).mkpath("cfg");
  }
  QString Home(const QString& rest = {}) const { return home_.path() + rest; }

  // Declared before env_ and therefore destroyed after it: the environment is restored before the
  // folder it points to is deleted.
  QTemporaryDir home_;
  EnvGuard env_;
};

struct Folder : TInstallFolderSource {
  Folder(QString dir, const Folder* container) : dir_(std::move(dir)), container_(container) {}
  QString GetFullDestDir() const override { return dir_; }
  const TInstallFolderSource* Container() const override { return container_; }
  QString dir_;
  const Folder* container_;
};

TEST_F(FolderTest, ShellFoldersComeFromTheXdgFolders) {
  // No user-dirs.dirs exists yet, so the answer is the fallback below the home. The same call
  // after the file is written must give the new folder, which rules out remembering the first
  // answer.
  EXPECT_EQ(GetDesktopFolder(), Home("/Desktop"));
  kw::test::WriteFile(Home("/cfg/user-dirs.dirs"),
                      "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(GetDesktopFolder(), Home("/Schreibtisch"));
  // Root installs for every user: its menu entries go where every user's desktop looks.
  const QString menu = (geteuid() == 0 ? Home("/share") : Home("/data")) + "/applications";
  EXPECT_EQ(GetStartMenuFolder(), menu);
  EXPECT_EQ(GetProgramsFolder(), menu);
  EXPECT_EQ(GetStartupFolder(), Home("/cfg/autostart"));
  EXPECT_EQ(GetWindowsFolder(), Home("/data"));
  // The system folder hangs on HOME itself, not on XDG_DATA_HOME, which the fixture points to
  // /data.
  EXPECT_EQ(GetSystemFolder(), Home("/.local/lib"));
  EXPECT_EQ(GetCommonFilesFolder(), GetProgramFilesFolder() + "/Common Files");
  // A path with a blank comes back unchanged; there is no shortened form here.
  EXPECT_EQ(GetShortPath("/opt/Ze Ruzava/kwoffice"), "/opt/Ze Ruzava/kwoffice");
  EXPECT_EQ(GetWindowsPlatform(), 2);
}

struct ExpandCase {
  const char* name;
  const char* text;
  const char* expected;  // with {p} {d} {b} {w} {a} {c} {i} for the folders
};

// Lets GoogleTest print the case by its name when it fails.
std::ostream& operator<<(std::ostream& os, const ExpandCase& c) { return os << c.name; }

// FolderTest is already a Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class ExpandTest : public FolderTest, public ::testing::WithParamInterface<ExpandCase> {};

TEST_P(ExpandTest, Replaces) {
  // The trailing slash is deliberate: {c} below expects the container's folder without it.
  const Folder container("/opt/Ze Ruzava/", nullptr);
  const Folder component("/opt/Ze Ruzava/Data", &container);
  const Folder root("/opt/Ze Ruzava", nullptr);
  // The root component is shared state outside the call, and here it points to a local object. It
  // is cleared again before the check, and the test for missing objects relies on none being set.
  SetRootInstallComponent(&root);
  QString expected = QString::fromUtf8(GetParam().expected);
  // The folders depend on the temporary home, so the table can hold only marks, which are filled
  // in when the test runs. The expected text uses the same folder routines as the expansion; their
  // own answers are checked in the shell folder test.
  expected.replace("{p}", GetProgramFilesFolder())
      .replace("{d}", GetDesktopFolder())
      .replace("{b}", GetProgramsFolder())
      .replace("{w}", GetWindowsFolder())
      .replace("{s}", GetSystemFolder())
      .replace("{f}", GetCommonFilesFolder())
      .replace("{m}", GetStartMenuFolder())
      .replace("{a}", "/opt/Ze Ruzava/Data")
      .replace("{c}", "/opt/Ze Ruzava")
      .replace("{i}", "/opt/Ze Ruzava");
  // Filled beforehand to show that the result is replaced, not appended to: a lone "%" must leave
  // it empty.
  QString result = "before";
  ExpandMetaVariables(GetParam().text, &component, result);
  SetRootInstallComponent(nullptr);
  EXPECT_EQ(result, expected);
}

// The text is read from left to right, two characters per variable: in "%%%p" the first pair gives
// one percent sign and the remaining "%p" the folder. An unknown letter vanishes together with its
// percent sign, and a percent sign at the end vanishes too.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandTest,
    ::testing::Values(ExpandCase{"ProgramFiles", "%p/Tool", "{p}/Tool"}, ExpandCase{"Percent", "100%%", "100%"},
                      ExpandCase{"UnknownLetter", "a%xb", "ab"}, ExpandCase{"LonePercent", "%", ""},
                      ExpandCase{"TrailingPercent", "Setup%", "Setup"},
                      ExpandCase{"UpperCase", "%D|%W|%S|%F|%M|%B", "{d}|{w}|{s}|{f}|{m}|{b}"},
                      ExpandCase{"Objects", "%a;%c;%i", "{a};{c};{i}"}, ExpandCase{"Plain", "Ze Ruzava", "Ze Ruzava"},
                      ExpandCase{"PercentThenVariable", "%%%p", "%{p}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderTest, MissingObjectsRaiseTranslatedErrors) {
  // Catches the common base EAI, so one helper serves the different error types; text that expands
  // without an error gives a marker no message can equal.
  auto messageOf = [](const QString& text, const TInstallFolderSource* component) {
    try {
      QString result;
      ExpandMetaVariables(text, component, result);
    } catch (const EAI& e) {
      return e.Message();
    }
    return QStringLiteral("<no error>");
  };
  const Folder orphan("/x", nullptr);
  EXPECT_EQ(messageOf("%a", nullptr), "Cannot expand the %a meta variable because the component is Nil");
  EXPECT_EQ(messageOf("%c", nullptr), "Cannot expand the %c meta variable because the component is Nil");
  EXPECT_EQ(messageOf("%c", &orphan), "Cannot expand the %c meta variable because the Container property is Nil");
  // The component is present here, yet %i still fails, because it depends on the root component
  // and not on the one passed in.
  EXPECT_EQ(messageOf("%i", &orphan), "Cannot expand the %i meta variable because there is no TInstall component");
  EXPECT_THROW({ QString r; ExpandMetaVariables("%i", nullptr, r); }, EAICannotExpandInstallDirMV);
  // The translator is never handed to ExpandMetaVariables; its existence and chosen language alone
  // change the message. The number before the semicolon links the English and the German text.
  TTranslator translator;
  translator.lgEnglish()->SetStrings({"90;Cannot expand the %i meta variable because there is no TInstall component"});
  translator.lgGerman()->SetStrings({"90;Die Variable %i kann nicht ersetzt werden"});
  translator.TranslateIntoLanguage = brlGerman;
  EXPECT_EQ(messageOf("%i", nullptr), "Die Variable %i kann nicht ersetzt werden");
}

TEST(TempFiles, AreCreatedPrivatelyAndKeptOnlyWhenAsked) {
  const QString kept = GetTempFile(true);
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_TRUE(QFileInfo(kept).fileName().startsWith("bat"));
  EXPECT_EQ(QFileInfo(kept).path(), files::PrivateTempFolder());
  // With false only the name is left: no file exists under it, and the caller has to create one.
  const QString dropped = GetTempFile(false);
  EXPECT_FALSE(QFileInfo::exists(dropped));
  EXPECT_NE(kept, dropped);
  QFile::remove(kept);
}

TEST_F(FolderTest, RegistryValuesRoundTripAndDefault) {
  const QString key = "\\Software\\Varnholt\\Ze Ruzava";
  WriteRegString(2, key, "Path", "/opt/Ze Ruzava");
  WriteRegInteger(2, key, "Count", 3);
  // Value names and keys are matched without regard to letter case, as this line and the next
  // show.
  EXPECT_EQ(ReadRegString(2, key, "path", "none"), "/opt/Ze Ruzava");
  EXPECT_EQ(ReadRegInteger(2, key.toUpper(), "COUNT", -1), 3);
  EXPECT_EQ(ReadRegString(2, key, "Missing", "none"), "none");
  EXPECT_EQ(ReadRegString(4, key, "Path", "none"), "none");  // another root
  EXPECT_EQ(ReadRegInteger(2, key, "Path", -1), -1);          // a string read as an integer
  EXPECT_EQ(ReadRegInteger(2, key + "\\Nothing", "Count", -1), -1);
  EXPECT_EQ(RootIndexOf(RootOfIndex(4)), 4);
  EXPECT_EQ(RootOfIndex(9), registry::RootKey::CurrentUser);
}

TEST_F(FolderTest, DeleteRegKeyTreeLeavesNothingBehind) {
  const QString key = "\\Software\\Varnholt\\Uninstall";
  // B itself gets no value and exists just as the parent of Deep, so the deletion has to go down
  // more than one level.
  for (const char* sub : {"\\A", "\\B\\Deep", "\\C"}) WriteRegString(4, key + sub, "x", "1");
  DeleteRegKeyTree(4, key);
  TbrkwRegistry reg(4);
  EXPECT_FALSE(reg.KeyExists(key));
  // The deletion stops at the named key and leaves its parent.
  EXPECT_TRUE(reg.KeyExists("\\Software\\Varnholt"));
  DeleteRegKeyTree(4, key);  // a missing key does nothing
}

TEST_F(FolderTest, FailingWritesNameKeyIdentAndValue) {
  // A plain file in the place of a parent folder makes the write fail even for root, whom folder
  // permissions would not stop.
  kw::test::WriteFile(Home("/blocker"), "a file where the registry folder should be");
  env_.Set("KW_REGISTRY_ROOT", Home("/blocker/registry"));
  try {
    WriteRegInteger(2, "\\Software\\X", "Count", 1);
    ADD_FAILURE() << "no error";
  } catch (const EIRCannotWriteValue& e) {
    EXPECT_EQ(e.Message(), "\\Software\\X");
  }
  try {
    WriteRegString(2, "\\Software\\X", "Name", "V");
    ADD_FAILURE() << "no error";
  } catch (const EIRCannotWriteValue& e) {
    EXPECT_EQ(e.Message(), "Cannot install into registry. Key: \\Software\\X Ident: Name Value V");
  }
  // AddRunOnce reports the failed write by its result, where the WriteReg routines throw.
  EXPECT_FALSE(AddRunOnce("BrackwellUnfinished", "kwinstall -r", true));
}

TEST_F(FolderTest, RunOnceTakesTheFirstFreeNameAndStartsAtLogin) {
  // The plain name and the one with 1 are taken, so a unique entry must become
  // BrackwellUnfinished2 and leave both old values alone.
  WriteRegString(4, kRunOnceKey, "BrackwellUnfinished", "old");
  WriteRegString(4, kRunOnceKey, "BrackwellUnfinished1", "old");
  const QString command = "\"/opt/Ze Ruzava/kwinstall\" -r \"-s/media/cdrom\" 100%";
  ASSERT_TRUE(AddRunOnce("BrackwellUnfinished", command, true));
  EXPECT_EQ(ReadRegString(4, kRunOnceKey, "BrackwellUnfinished2", ""), command);
  const QString entry = QString::fromUtf8(kw::test::ReadFile(RunOnceAutostartPath("BrackwellUnfinished2")));
  EXPECT_EQ(QFileInfo(RunOnceAutostartPath("BrackwellUnfinished2")).path(), Home("/cfg/autostart"));
  // In a desktop entry a percent sign starts a field code, so the file holds "100%%" while the
  // registry keeps the command as given, "100%".
  EXPECT_TRUE(entry.contains("Exec=\"/opt/Ze Ruzava/kwinstall\" -r \"-s/media/cdrom\" 100%%\n")) << entry.toStdString();
  ASSERT_TRUE(AddRunOnce("Other", "kwinstall", false));
  ASSERT_TRUE(AddRunOnce("Other", "kwinstall -r", false));  // without Unique the value is replaced
  EXPECT_EQ(ReadRegString(4, kRunOnceKey, "Other", ""), "kwinstall -r");
  // Clearing takes away both halves, the registry value and the autostart file; one left behind
  // would still announce the run.
  ClearRunOnce("BrackwellUnfinished2");
  EXPECT_EQ(ReadRegString(4, kRunOnceKey, "BrackwellUnfinished2", "gone"), "gone");
  EXPECT_FALSE(QFileInfo::exists(RunOnceAutostartPath("BrackwellUnfinished2")));
  // A line break is refused because the entry file is read line by line and the rest of the
  // command would become a line of its own.
  EXPECT_FALSE(AddRunOnce("Bad", "kwinstall\nrm -rf /", true));
}

// A shell that kept another user's config folder (su without "-"): the entry goes to the session of
// the account that runs, which alone can complete the run, never among that user's files.
TEST_F(FolderTest, RunOnceNeverGoesIntoAnotherUsersConfigFolder) {
  ASSERT_EQ(::geteuid(), 0u) << "another user's folder is made by root";
  // Only cfg changes hands; the home around it still belongs to the running account, which is why
  // the first answer stays inside that home.
  ASSERT_EQ(::chown(QFile::encodeName(Home("/cfg")).constData(), 65534, 65534), 0);
  const passwd* account = ::getpwuid(::geteuid());
  ASSERT_NE(account, nullptr);
  // The home is this user's own: his configuration folder there.
  EXPECT_EQ(QFileInfo(RunOnceAutostartPath("BrackwellUnfinished")).path(), Home("/.config/autostart"));
  // The home is the other user's too: the account's own.
  env_.Set("HOME", Home("/cfg"));
  // With both variables pointing into the other user's folder, the environment is no help and the
  // home comes from the account's passwd record.
  EXPECT_EQ(QFileInfo(RunOnceAutostartPath("BrackwellUnfinished")).path(),
            QFile::decodeName(account->pw_dir) + "/.config/autostart");
  env_.Set("HOME", Home());
  env_.Set("XDG_CONFIG_HOME", Home("/mine"));  // not made yet: the home it would be made in is ours
  EXPECT_EQ(QFileInfo(RunOnceAutostartPath("BrackwellUnfinished")).path(), Home("/mine/autostart"));
}

TEST_F(FolderTest, ReadIniStringAnswersValueOrEmpty) {
  // Windows line ends are used on purpose: the carriage return must not end up in the value.
  kw::test::WriteFile(Home("/win.ini"), "[IDAPI]\r\nCONFIGFILE01=C:\\IDAPI\\IDAPI.CFG\r\n");
  EXPECT_EQ(ReadIniString(Home("/win.ini"), "idapi", "configfile01"), "C:\\IDAPI\\IDAPI.CFG");
  EXPECT_EQ(ReadIniString(Home("/win.ini"), "IDAPI", "Missing"), "");
  // A missing file answers like a missing ident, so a caller cannot tell the two apart.
  EXPECT_EQ(ReadIniString(Home("/none.ini"), "IDAPI", "CONFIGFILE01"), "");
}

TEST(Components, SetUniqueNameAppendsTheFirstFreeNumber) {
  // Declared first so that its children on the stack are destroyed before it and detach
  // themselves; a parent destroyed earlier would try to delete them.
  QObject form;
  QObject existing(&form);
  existing.setObjectName("MainTranslator");
  TTranslator translator(&form);
  SetUniqueName(translator, "MainTranslator");
  EXPECT_EQ(translator.objectName(), "MainTranslator1");
  QObject third(&form);
  third.setObjectName("maintranslator2");
  TTranslator another(&form);
  SetUniqueName(another, "MainTranslator");
  // Number 1 belongs to the first translator and 2 to "maintranslator2", since letter case does
  // not make a name different; 3 is the first one free.
  EXPECT_EQ(another.objectName(), "MainTranslator3");
  SetUniqueName(another, "MainTranslator3");  // its own name does not count
  EXPECT_EQ(another.objectName(), "MainTranslator3");
  // A name that begins with a digit is refused with an exception, not repaired.
  EXPECT_THROW(SetUniqueName(another, "1Translator"), kw::Exception);
}

TEST(Exceptions, UserAbortCarriesItsMessage) {
  EXPECT_EQ(EAIUserAbort().Message(), "Installation aborted by the user");
  // Checks the inheritance that handlers depend on: catching the base type must also catch the
  // special error.
  EXPECT_THROW(throw EbrcDiskFull("The disk is full"), EBrkwCompress);
  EXPECT_THROW(throw EAPIRoutines("x"), EBrackwellAbnormal);
}

}  // namespace
}  // namespace kw::installer::test
