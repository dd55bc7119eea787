// The install object tree: child order, the walk with its install-type filter and events, the bands,
// component calls, path specifiers and the order trace files.

#include "installer/cmp_TInstallAlias.h"
#include "installer/cmp_TInstallShellLink.h"
#include "installer/cmp_TUninstallEXE.h"
#include "installer/routines_API.h"
#include "installer/routines_ExpandPaths.h"
#include "installer/routines_Registry.h"
#include "platform/core/Exception.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>

namespace kw::installer::test {
namespace {

// The engine installer's place in the order is all these tests need of it.
class FakeEngineInstaller : public TFileContainer {
 public:
  explicit FakeEngineInstaller(QObject* owner) : TFileContainer(owner) {}
  // Returning true moves this container ahead of ordinary directories among its siblings; the
  // group in the first test still sorts before it.
  bool IsEngineInstaller() const override { return true; }
};

// A container that counts its installs.
class CountingDirectory : public TInstallDirectory {
 public:
  explicit CountingDirectory(QObject* owner) : TInstallDirectory(owner) {}
  // Counts before calling the base, so an install that throws halfway is still counted.
  void Install() override {
    ++installs;
    TInstallDirectory::Install();
  }
  // Does not call the base, so a test sees that the entry was requested without one being written.
  void WriteUninstallInfo(const QString&) override { ++uninstallEntries; }
  int installs = 0;
  int uninstallEntries = 0;
};

class InstallTreeTest : public InstallFixture {};

// The children are attached in a mixed order, links first and the subgroup last, so the expected
// list can only come from sorting on insertion. Among equals the newest leads: link2 was attached
// after link1 and stands before it.
TEST_F(InstallTreeTest, ChildrenStandByRegisteredTypeNewestFirstWithTheEngineInFront) {
  QObject* script = NewScript();
  auto* group = new TInstallGroup(script);
  auto* link1 = new TInstallShellLink(script);
  auto* link2 = new TInstallShellLink(script);
  auto* file = new TInstallFile(script);
  auto* dir = new TInstallDirectory(script);
  link1->SetContainer(group);
  link2->SetContainer(group);
  file->SetContainer(group);
  dir->SetContainer(group);
  auto* engine = new FakeEngineInstaller(script);
  engine->SetContainer(group);
  auto* subgroup = new TInstallGroup(script);
  subgroup->SetContainer(group);
  std::vector<TInstallObject*> order;
  for (int i = 0; i < group->ObjectCount(); ++i) order.push_back(group->Objects(i));
  EXPECT_EQ(order, (std::vector<TInstallObject*>{subgroup, engine, dir, file, link2, link1}));
  // The index of Comp counts children of the asked type only: link1 is number 1 among the shell
  // links but number 5 in Objects.
  EXPECT_EQ(group->Comp<TInstallShellLink>(1), link1);
  // The subgroup, the engine and the directory count as file containers; the file and the two
  // links do not.
  EXPECT_EQ(group->FileContainerCount(), 3);
  // Six children make 0 to 5 the valid indexes, so 6 is the first one refused.
  EXPECT_THROW(group->Objects(6), IEInstallContainer);

  delete file;  // leaves its parent's list
  EXPECT_EQ(group->ObjectCount(), 5);
}

TEST_F(InstallTreeTest, CircularAttachmentIsRefusedAndChangesNothing) {
  QObject* script = NewScript();
  auto* top = new TInstallGroup(script);
  auto* middle = new TInstallGroup(script);
  auto* bottom = new TInstallGroup(script);
  middle->SetContainer(top);
  bottom->SetContainer(middle);
  // bottom is a grandchild of top, so the check has to follow the whole chain of containers, not
  // just the direct parent.
  EXPECT_THROW(top->SetContainer(bottom), IEInstallContainer);
  EXPECT_THROW(top->SetContainer(top), IEInstallContainer);
  EXPECT_EQ(top->Container(), nullptr);
  EXPECT_EQ(bottom->ObjectCount(), 0);
  auto* file = new TInstallFile(script);
  // A group cannot hang under a file. This refusal has its own exception type, and middle must
  // keep the parent it had before the call.
  EXPECT_THROW(middle->SetContainer(file), IEInstallGroup);
  EXPECT_EQ(middle->Container(), top);
}

TEST_F(InstallTreeTest, InstallTypesFilterKeepsEventsAndCallsButSkipsTheInstall) {
  QObject* script = NewScript();
  auto* root = new TInstall(script);
  auto* dir = new CountingDirectory(script);
  dir->SetContainer(root);
  dir->SetInstallTypes({itFull});
  std::vector<int> calls;
  auto* grab = new TGrabCall(script);
  grab->SetContainer(dir);
  grab->OnCall = [&](TInstallContainer*, int code, TObject*) { calls.push_back(code); };
  int before = 0, after = 0;
  dir->OnBeforeProcess = [&](TInstallContainer&) { ++before; };
  dir->OnAfterProcess = [&](TInstallContainer&) { ++after; };

  // The directory is listed for itFull only, so choosing itCompact filters it out.
  root->SelectInstallType(itCompact);
  dir->Process();
  EXPECT_EQ(dir->installs, 0);
  EXPECT_EQ(dir->uninstallEntries, 0);
  EXPECT_EQ(before, 1);
  // The before event has already fired when the filter applies, but the after event belongs to a
  // completed install and stays silent.
  EXPECT_EQ(after, 0);
  // A filtered pass sends the child exactly these two calls. A pass that installs also opens with
  // -990 but closes with -989, as checked below.
  EXPECT_EQ(calls, (std::vector<int>{-990, -999}));
  EXPECT_FALSE(dir->Processed);

  // Emptied so that front and back below describe the second pass alone. The install counters are
  // not reset, so a total of 1 also shows that the first pass added nothing.
  calls.clear();
  // The directory's set still holds only itFull, yet under itCustom it is installed.
  root->SelectInstallType(itCustom);
  dir->Process();
  EXPECT_EQ(dir->installs, 1);
  EXPECT_EQ(dir->uninstallEntries, 1);
  EXPECT_TRUE(dir->Processed);
  EXPECT_EQ(calls.front(), -990);
  EXPECT_EQ(calls.back(), -989);

  // An empty set is ignored and the previous one kept, so an object cannot end up belonging to no
  // install type.
  dir->SetInstallTypes({});
  EXPECT_EQ(dir->InstallTypes(), TInstallTypeSet{itFull});
}

TEST_F(InstallTreeTest, AbortInBeforeProcessSkipsTheObjectAndItsBandChildren) {
  QObject* script = NewScript();
  auto* root = new TInstall(script);
  root->SourceFolder = Path("build");
  auto* group = new TInstallGroup(script);
  group->SetContainer(root);
  // The abort ends the processing of this group only: root->Process() below returns normally
  // instead of passing the exception on.
  group->OnBeforeProcess = [](TInstallContainer&) { throw kw::EAbort(); };
  auto* alias = new TInstallAlias(script);
  alias->SetContainer(group);
  alias->AliasName = "Skipped";
  alias->Params()[0].Value = Path("data");
  std::vector<QString> status;
  auto* grab = new TGrabCall(script);
  grab->SetContainer(root);
  grab->OnCall = [&](TInstallContainer*, int code, TObject* po) {
    // Only a ccPushStatus call is taken to carry a TMessageParameter, so the code is tested before
    // the cast.
    if (code == ccPushStatus) status.push_back(dynamic_cast<TMessageParameter*>(po)->Text);
  };
  root->Process();
  EXPECT_FALSE(group->Processed);
  EXPECT_FALSE(alias->Processed);
  // The band's text is pushed for its first object all the same.
  EXPECT_NE(std::find(status.begin(), status.end(), "Installing Borland Database Engine aliases..."), status.end());
  // The tree holds no shell link, so that band has no first object and its text is never pushed.
  EXPECT_EQ(std::find(status.begin(), status.end(), "Installing shell links..."), status.end());
  // The alias would have been written to this file; its absence shows that the skipped group took
  // its child with it.
  EXPECT_FALSE(QFile::exists(EngineConfigFile()));
  // The running flag must be cleared at the end even when an object aborted on the way.
  EXPECT_FALSE(root->InstallRunning);
}

TEST_F(InstallTreeTest, StandardSpecifiersAreMadeOnceAndAnswerTheirFolders) {
  QObject* script = NewScript();
  new TInstallGroup(script);
  // Counted after the first group exists, because creating it also brings the standard specifiers
  // into being; from then on a new group adds one entry.
  const size_t count = AllSpecifiers().size();
  new TInstallGroup(script);
  // Each file container adds only its own specifier.
  EXPECT_EQ(AllSpecifiers().size(), count + 1);
  EXPECT_EQ(FindStandardSpecifier<TpsProgramFiles>()->GetPath(nullptr), Prefix());
  EXPECT_EQ(FindStandardSpecifier<TpsDesktopMenu>()->GetPath(nullptr), Path("home/Desktop"));
  EXPECT_EQ(FindStandardSpecifier<TpsBDEDLL>()->GetPath(nullptr), Prefix() + "/Borland/Common Files/BDE");
  // The value may list several folders separated by semicolons, and the first one is the answer.
  // Without the value, the folder under the prefix checked above is used.
  WriteRegString(kLocalMachineRoot, "\\Software\\Borland\\Database Engine", "DLLPath", "/bde/one;/bde/two");
  EXPECT_EQ(FindStandardSpecifier<TpsBDEDLL>()->GetPath(nullptr), "/bde/one");
  EXPECT_THROW(FindStandardSpecifier<TpsMainInstall>()->GetPath(nullptr), IEPathSpecifier);

  auto* own = new TPathSpecifier(script);
  auto* dir = new TInstallDirectory(script);
  dir->SetDestDirType(own);
  dir->SetDestDir("/relative");
  // A specifier without a handler contributes no base path, so the destination folder stands alone
  // with its leading slash.
  EXPECT_EQ(dir->GetFullDestDir(), "/relative");
  own->OnGetPath = [](TComponent*, QString& path) { path = "/base/"; };
  // Base and folder are joined with a single slash although "/base/" ends with one and "/relative"
  // begins with one.
  EXPECT_EQ(dir->GetFullDestDir(), "/base/relative");
  delete own;
  // Deleting a specifier clears the reference in the directories that use it, so no dangling
  // pointer remains.
  EXPECT_EQ(dir->DestDirType(), nullptr);

  auto* root = new TInstall(script);
  root->SourceFolder = "/media/cd";
  auto* main = FindStandardSpecifier<TpsMainArchiveFile>();
  EXPECT_EQ(main->GetPath(root), "/media/cd/files.1");
  // A current folder takes precedence over the root's SourceFolder, and its trailing slash is not
  // doubled in the result.
  main->CurrentFolder = "/media/disk2/";
  EXPECT_EQ(main->GetPath(root), "/media/disk2/files.1");
  EXPECT_THROW(FindStandardSpecifier<TpsMainInstall>()->GetPath(root), IEPathSpecifier);
  // The directory's own specifier stands for the directory's path, so using it as the destination
  // would make the path depend on itself.
  EXPECT_THROW(dir->SetDestDirType(dir->PathSpecifier()), IEPathSpecifier);
}

struct MacroCase {
  const char* text;
  const char* expanded;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of
// MacroCase. Failures then show the macro text rather than raw bytes.
void PrintTo(const MacroCase& c, std::ostream* os) { *os << c.text; }

class PathMacroTest : public ::testing::TestWithParam<MacroCase> {};

TEST_P(PathMacroTest, Expands) { EXPECT_EQ(ExpandPathMacro(GetParam().text, "/app"), GetParam().expanded); }

// Either case of the letter P gives the folder, and a doubled percent sign gives one. An unknown
// letter keeps only itself, so "%Q" becomes "Q", and a lone percent sign at the end is dropped.
INSTANTIATE_TEST_SUITE_P(Texts, PathMacroTest,
                         ::testing::Values(MacroCase{"%P/DATA%%X", "/app/DATA%X"}, MacroCase{"%p", "/app"},
                                           MacroCase{"%Q", "Q"}, MacroCase{"end%", "end"}, MacroCase{"", ""}));

TEST_F(InstallTreeTest, ContainerDescriptionsNameTheirParent) {
  QObject* script = NewScript();
  auto* root = new TInstall(script);
  auto* group = new TInstallGroup(script);
  group->Description = "Program files";
  group->SetContainer(root);
  auto* file = new TInstallFile(script);
  file->SetContainer(group);
  auto* spec = FindStandardSpecifier<TpsContainerDestDir>();
  // The wording depends on the container of the object passed in: the file sits in a described
  // group, the group sits in the root, and null gives the general text.
  EXPECT_EQ(spec->GetDescriptionFor(file), "Path of the <Program files> group");
  EXPECT_EQ(spec->GetShortNameFor(file), "<Program files>");
  EXPECT_EQ(spec->GetDescriptionFor(group), "Main installation directory");
  EXPECT_EQ(spec->GetDescriptionFor(nullptr), "Path of the group (container)");
  EXPECT_EQ(group->PathSpecifier()->GetDescription(), "Path into which Program files will be installed");
}

TEST_F(InstallTreeTest, FileSettingsFollowNameTypeAndFolder) {
  QObject* script = NewScript();
  auto* root = new TInstall(script);
  auto* dir = new TInstallDirectory(script);
  dir->SetContainer(root);
  auto* help = AddFile(dir, "/build/suite.hlp");
  EXPECT_TRUE(help->RegisterAsHelp);
  EXPECT_EQ(help->DestName(), "suite.hlp");
  // The extension alone sets off a chain: the file becomes ActiveX, then a system-wide DLL with
  // usage counting, version checking and the system folder as destination, with no subfolder.
  auto* control = AddFile(dir, "/build/grid.ocx");
  EXPECT_TRUE(control->ActiveX());
  EXPECT_EQ(control->FileType(), iftSystemWideDLL);
  EXPECT_TRUE(control->UpdateDLLCounter);
  EXPECT_EQ(control->OverwriteMode, owVersionDate);
  EXPECT_TRUE(dynamic_cast<TpsSystem*>(control->DestDirType()));
  EXPECT_EQ(control->DestDir(), "");
  EXPECT_THROW(AddFile(dir, "/build/suite.hlp"), IEfcDuplicateFile);
  EXPECT_EQ(AddFile(dir, "/build/SUITE.hlp")->DestName(), "SUITE.hlp") << "another file on Linux";
  auto* shared = AddFile(dir, "/build/libshared.so");
  // Changing the type by hand also moves the destination, here to the shared folder below the
  // prefix.
  shared->SetFileType(iftVendorSharedDLL);
  EXPECT_EQ(shared->GetFullDestDir(), Prefix() + "/Common Files/System");
}

TEST_F(InstallTreeTest, UniqueIdsRunOutAfterTwoThousandFiles) {
  QObject* script = NewScript();
  std::vector<TInstallFile*> files;
  for (int i = 0; i < kUniqueIDs; ++i) files.push_back(new TInstallFile(script));
  EXPECT_EQ(files.back()->UniqueID, kUniqueIDs - 1);
  auto* extra = new TInstallFile(script);
  // With every number taken, a further file gets 0 instead of an error, so 0 is not unique from
  // here on.
  EXPECT_EQ(extra->UniqueID, 0);
  delete files[5];
  // Deleting a file frees its number; 5 is the only free one, so the next file must receive it.
  EXPECT_EQ((new TInstallFile(script))->UniqueID, 5);
}

// The root sits on a form or a data module only; it adds a presetup file once when asked to.
TEST_F(InstallTreeTest, TheRootsOwnerAndPresetupFiles) {
  QObject plain;
  try {
    TInstall stray(&plain);
    ADD_FAILURE() << "a root on a plain object";
  } catch (const IEInstall& e) {
    EXPECT_EQ(e.Message(), "The TInstall component must be placed on a form or a data module");
  }
  // The constructor threw, so the failed object must not remain registered as the root.
  EXPECT_EQ(RootInstall(), nullptr);
  auto* root = new TInstall(NewScript());
  EXPECT_EQ(RootInstall(), root);
  // Names compare with case: README.TXT is another file than readme.txt.
  root->AddPresetupFile("/build/library/readme.txt", true);
  // With true, the name without its folder decides: readme.txt is already listed from another
  // folder, so this call adds nothing. With false, as in the last call, the file is added
  // regardless.
  root->AddPresetupFile("/elsewhere/readme.txt", true);
  root->AddPresetupFile("/elsewhere/README.TXT", true);
  root->AddPresetupFile("/elsewhere/kwuninstall", true);
  root->AddPresetupFile("/elsewhere/readme.txt", false);
  EXPECT_EQ(root->PresetupFiles, QStringList({"/build/library/readme.txt", "/elsewhere/README.TXT", "/elsewhere/kwuninstall",
                                              "/elsewhere/readme.txt"}));
}

// The upward channel refuses a parameter of the wrong kind with a message that says which.
TEST_F(InstallTreeTest, InformationEventsRefuseParametersOfTheWrongKind) {
  auto* group = new TInstallGroup(NewScript());
  group->SetName("Group");
  group->Activity = TFileContainer::acInstalling;
  // A valid object that is not a file, so the kind check is exercised separately from the nil
  // check.
  TObjectList notAFile({});
  const std::tuple<int, TObject*, QString> cases[] = {
      {ieReplacing, nullptr, "Group got a nil PO parameter"},
      {ieReplacing, &notAFile, "DoInformationEventControl parameter is not TInstallFile"},
      {ieInstallSkipped, &notAFile, "DoInformationEventControl says bad first parameter"}};
  for (const auto& [code, po, message] : cases) {
    try {
      group->DoInformationEventControl(nullptr, code, po);
      ADD_FAILURE() << code;
    } catch (const IEFileContainer& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

TEST_F(InstallTreeTest, TraceFilesAppendLineByLine) {
  AppendInstallOrder("first");
  AppendInstallOrder("second");
  // A name holding a line break cannot make a line of its own.
  AppendInstallOrder("CompName: x, File: a\nCompName: forged");
  // A lone carriage return is refused as well, so the file below still holds just the first two
  // entries, each ended by CR and LF.
  AppendInstallOrder("CompName: x, File: a\rb");
  EXPECT_EQ(kw::test::ReadFile(InstallOrderFile()), "first\r\nsecond\r\n");
  EXPECT_TRUE(InstallOrderFile().startsWith(GetWindowsFolder()));
}

TEST_F(InstallTreeTest, ShortcutNamesFollowTheirTarget) {
  QObject* script = NewScript();
  auto* root = new TInstall(script);
  auto* dir = new TInstallDirectory(script);
  dir->SetContainer(root);
  auto* file = AddFile(dir, "/build/kwoffice");
  auto* link = new TInstallShellLink(script);
  // Linking does two things: it names the shortcut after the target and makes the target its
  // container, without a call to SetContainer.
  link->SetObjectLink(file);
  EXPECT_EQ(link->LinkName(), "kwoffice.lnk");
  EXPECT_EQ(link->Container(), file);
  auto* web = new TInstallShellLink(script);
  web->SetContainer(root);
  // For a web address the name drops the scheme, turns the slash into a hyphen and takes the URL
  // extension.
  web->SetObjectLocation("http://example.org/kwoffice");
  EXPECT_EQ(web->LinkName(), "example.org-kwoffice.URL");
  web->SetLinkName("Home page");
  EXPECT_EQ(web->LinkName(), "Home page.URL");
  delete file;  // the link to it goes with it
  // Taken after the delete; of the two links made so far only the web one may be left.
  const QObjectList children = script->children();
  EXPECT_EQ(std::count_if(children.begin(), children.end(), [](QObject* o) { return dynamic_cast<TInstallShellLink*>(o); }), 1);
  // A folder's description names its shortcut, a file in the shortcut folder whatever it holds.
  auto* letters = new TInstallDirectory(script);
  // The slash would split the shortcut's file name into a folder and a file, so it comes out as a
  // hyphen.
  letters->Description = "Letters/2026";
  letters->SetContainer(root);
  auto* folder = new TInstallShellLink(script);
  folder->SetObjectLink(letters);
  folder->SetDestDirType(FindStandardSpecifier<TpsDesktopMenu>());
  EXPECT_EQ(folder->FullLinkPath(), GetDesktopFolder() + "/Letters-2026.desktop");
  // A script's own uninstaller keeps the build from adding one.
  EXPECT_TRUE(root->BuildInfo.AddUninstallOnCreate);
  // The uninstaller is deleted at once, yet the flag stays off: removing the object does not
  // switch it back on.
  delete new TUninstallEXE(script);
  EXPECT_FALSE(root->BuildInfo.AddUninstallOnCreate);
}

}  // namespace
}  // namespace kw::installer::test
