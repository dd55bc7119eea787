// Extraction: overwrite modes, passwords, selection, output paths, failed entries and progress.
#include "tests/zip/UnZipTestTools.h"

#include "platform/text/CodePages.h"
#include "zip/KwZip.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace kw::zip::test {
namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;

// Each test gets its own temporary folder and its own component. Options, masks and handlers set
// on zip_ stay in force for later runs in the same test, so a second UnZip() starts from what the
// first one left.
class ExtractTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }
  // The archive has a fixed name, so a second call in one test overwrites the first archive. Tests
  // that need two at once write the other one themselves.
  QString Archive(const std::vector<TinyEntry>& entries) {
    WriteFile(Path("x.zip"), BuildZip(entries));
    return Path("x.zip");
  }
  // Extracts into out/ with the component as the test set it up.
  int Extract(const QString& archive) {
    // Only the archive and the destination are set here. DoAll or the masks, the overwrite mode
    // and the handlers must be in place before the call.
    zip_.SetZipName(archive);
    zip_.SetDestDir(Path("out"));
    // The count is the component's own: an entry skipped in OnStartUnZip is still in it, one
    // refused by the overwrite mode or a bad password is not.
    return zip_.UnZip();
  }

  QTemporaryDir dir_;
  TKwUnZip zip_;
  // Pairs of reason and entry index, in the order reported. It stays empty unless the test calls
  // RecordSkips() before extracting.
  std::vector<std::pair<TSkipReason, int>> skips_;
  void RecordSkips() {
    zip_.OnSkippingFile = [this](QObject*, TSkipReason reason, int index) { skips_.emplace_back(reason, index); };
  }
};

// One row of the overwrite table: the mode and the prompt's answer go in, the file's content and
// the returned count must come out.
struct OverwriteCase {
  const char* name;
  TUZOverwriteMode mode;
  bool answer;        // of the prompt handler
  const char* content;
  // What UnZip() returns. The test also derives the expected skips from it: 1 means none reported,
  // 0 means exactly one.
  int result;
};

// GoogleTest finds this function by its argument type and prints the row's name in a failure
// message instead of the bytes of the struct.
void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring a second testing::Test
// base beside the one ExtractTest already has.
class OverwriteTest : public ExtractTest, public testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteTest, ExistingFileFollowsTheMode) {
  const OverwriteCase& c = GetParam();
  QDir().mkpath(Path("out"));
  WriteFile(Path("out/a.txt"), "old");
  RecordSkips();
  int prompts = 0;
  // The handler is set in every mode, so the count of prompts below also proves that Always and
  // Never do not ask.
  zip_.OnPromptForOverwrite = [&](QObject*, bool& overwrite, int, QString& name) {
    ++prompts;
    // The handler is given the full target path, not the name stored in the archive.
    EXPECT_EQ(name, Path("out/a.txt"));
    overwrite = c.answer;
  };
  zip_.DoAll = true;
  zip_.OverwriteMode = c.mode;
  EXPECT_EQ(Extract(Archive({{"a.txt", "new"}})), c.result);
  EXPECT_EQ(ReadFile(Path("out/a.txt")), QByteArray(c.content));
  EXPECT_EQ(prompts, c.mode == TUZOverwriteMode::Prompt ? 1 : 0);
  EXPECT_EQ(skips_.size(), c.result ? 0u : 1u);
  // Whichever way the mode decides, no temporary file may stay beside a.txt.
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{"a.txt"});
}

// The last argument turns each row's name into the test's name, as in
// Modes/OverwriteTest.ExistingFileFollowsTheMode/never. GoogleTest wants these names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, OverwriteTest,
                         testing::Values(OverwriteCase{"always", TUZOverwriteMode::Always, false, "new", 1},
                                         OverwriteCase{"never", TUZOverwriteMode::Never, false, "old", 0},
                                         OverwriteCase{"promptYes", TUZOverwriteMode::Prompt, true, "new", 1},
                                         OverwriteCase{"promptNo", TUZOverwriteMode::Prompt, false, "old", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtractTest, ALinkInTheWayIsReplacedNotWrittenThrough) {
  QDir().mkpath(Path("out"));
  WriteFile(Path("elsewhere.txt"), "keep me");
  // The first argument is the file pointed to, the second the link. Opening out/a.txt for writing
  // would follow the link and overwrite elsewhere.txt.
  ASSERT_TRUE(QFile::link(Path("elsewhere.txt"), Path("out/a.txt")));
  zip_.DoAll = true;
  zip_.OverwriteMode = TUZOverwriteMode::Always;
  EXPECT_EQ(Extract(Archive({{"a.txt", "new"}})), 1);
  // The name must now belong to a file of its own. Content alone would not show this, as reading
  // through a link gives the same bytes.
  EXPECT_FALSE(QFileInfo(Path("out/a.txt")).isSymLink());
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "new");
  EXPECT_EQ(ReadFile(Path("elsewhere.txt")), "keep me");
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{"a.txt"});
}

TEST_F(ExtractTest, PromptWithoutHandlerAsksThroughThePromptsAndRenameWritesElsewhere) {
  QDir().mkpath(Path("out"));
  WriteFile(Path("out/a.txt"), "old");
  RecordingPrompts prompts;
  prompts.answerYes = true;
  zip_.Prompts = &prompts;
  // No overwrite mode is set in this test: a component left as it was made asks before it replaces
  // a file.
  zip_.DoAll = true;
  EXPECT_EQ(Extract(Archive({{"a.txt", "new"}})), 1);
  EXPECT_EQ(prompts.questions, QStringList{"Replace existing file a.txt?"});
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "new");

  // With the prompts gone the event handler has to answer. The first run left out/a.txt in place,
  // so the second run meets an existing file again.
  zip_.Prompts = nullptr;
  zip_.OnPromptForOverwrite = [&](QObject*, bool& overwrite, int, QString& name) {
    // The name is passed by reference, and the path left in it is the one written.
    name = Path("out/renamed.txt");
    overwrite = true;
  };
  EXPECT_EQ(zip_.UnZip(), 1);
  EXPECT_EQ(ReadFile(Path("out/renamed.txt")), "new");
}

TEST_F(ExtractTest, WrongPasswordAsksForANewOneThatThenStays) {
  // One deflated and one stored entry under the same password, so that the second shows whether
  // the password given for the first is kept.
  const QString archive = Archive({{"a.txt", "first secret", 8, 0, 0, 20, 32, {}, -1, "right"},
                                   {"b.txt", "second secret", 0, 0, 0, 20, 32, {}, -1, "right"}});
  zip_.DoAll = true;
  zip_.Password = "wrong";
  QStringList asked;
  zip_.OnBadPassword = [&](QObject*, int index, QString& password) {
    asked << QString::number(index) + ":" + password;
    // Changing the text asks for another try at the same entry; leaving it unchanged gives the
    // entry up, as the next test shows.
    password = "right";
  };
  EXPECT_EQ(Extract(archive), 2);
  // Asked once, for entry 0 with the password that failed. Entry 1 already opens with the new one,
  // which has been stored in Password.
  EXPECT_EQ(asked, QStringList{"0:wrong"});
  EXPECT_EQ(zip_.Password, "right");
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "first secret");
  EXPECT_EQ(ReadFile(Path("out/b.txt")), "second secret");
}

TEST_F(ExtractTest, WrongPasswordWithoutANewOneSkipsAndLeavesTheOldFile) {
  QDir().mkpath(Path("out"));
  WriteFile(Path("out/a.txt"), "old");
  zip_.DoAll = true;
  zip_.OverwriteMode = TUZOverwriteMode::Always;
  zip_.Password = "wrong";
  RecordSkips();
  zip_.OnBadPassword = [](QObject*, int, QString&) {};  // keeps the same text: no retry
  EXPECT_EQ(Extract(Archive({{"a.txt", "secret", 8, 0, 0, 20, 32, {}, -1, "right"}})), 0);
  ASSERT_EQ(skips_.size(), 1u);
  EXPECT_EQ(skips_[0].first, TSkipReason::srBadPassword);
  // The old file survives although the mode is Always: a password that fails must be noticed
  // before anything is replaced.
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "old");
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{"a.txt"});
}

TEST_F(ExtractTest, CheckByteOfAnEntryWithDescriptorIsTheTimeHighByte) {
  TZipHeaderInfo header;
  header.BitFlag = FlagDataDescriptor;
  // The low 16 bits, 0x7A3C, are the time, so its high byte is 0x7A. With a data descriptor the
  // CRC is not yet known when the encryption header is written, so the time stands in for it.
  header.DosDateTime = 0x12347A3C;
  header.Crc32 = 0xAB000000;
  EXPECT_EQ(header.CheckByte(), 0x7A);
  header.BitFlag = 0;
  // Without the descriptor flag the check byte is the top byte of the CRC: 0xAB000000 gives 0xAB.
  EXPECT_EQ(header.CheckByte(), 0xAB);
  zip_.DoAll = true;
  zip_.Password = "pw";
  // The same rule through a whole run: if the wrong byte were compared, the right password would
  // be refused here.
  EXPECT_EQ(Extract(Archive({{"d.txt", "with descriptor", 8, FlagDataDescriptor, 0, 20, 32, {}, -1, "pw"}})), 1);
  EXPECT_EQ(ReadFile(Path("out/d.txt")), "with descriptor");
}

TEST_F(ExtractTest, DamagedDataNeverTouchesTheExistingFile) {
  QDir().mkpath(Path("out"));
  WriteFile(Path("out/a.txt"), "old");
  WriteFile(Path("out/b.txt"), "old b");
  zip_.DoAll = true;
  zip_.OverwriteMode = TUZOverwriteMode::Always;
  std::vector<std::pair<uint32_t, uint32_t>> crcs;
  // The event passes both CRCs as int, so a value from 0x80000000 up arrives negative. Casting
  // back to uint32_t makes it comparable with Crc32Of().
  zip_.OnBadCRC = [&](QObject*, int calc, int stored, int) { crcs.emplace_back(uint32_t(calc), uint32_t(stored)); };
  QByteArray text;
  for (int i = 0; i < 500; ++i) text += "some text to deflate " + QByteArray::number(i);
  // The 3 and the 40 stand where sound entries pass -1, and mark the damage. One entry is stored
  // and one deflated, so both ways of reading are covered.
  EXPECT_EQ(Extract(Archive({{"a.txt", "stored new", 0, 0, 0, 20, 32, {}, 3}, {"b.txt", text, 8, 0, 0, 20, 32, {}, 40}})), 0);
  ASSERT_EQ(crcs.size(), 2u);
  // The stored CRC is still that of the undamaged text; the calculated one differs because the
  // data changed.
  EXPECT_EQ(crcs[0].second, Crc32Of("stored new"));
  EXPECT_NE(crcs[0].first, crcs[0].second);
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "old");
  EXPECT_EQ(ReadFile(Path("out/b.txt")), "old b");
  EXPECT_EQ(FilesBelow(Path("out")), (QStringList{"a.txt", "b.txt"}));
}

TEST_F(ExtractTest, TruncatedEntryRaisesAndLeavesNoPartialFile) {
  QByteArray text;
  // The remainders run through all 1000 values before they repeat (0, 919, 838 and so on), so the
  // text stays well over 200 bytes when deflated and the cut falls inside the data.
  for (int i = 0; i < 5000; ++i) text += QByteArray::number(i * 7919 % 1000) + ",";
  QByteArray archive = BuildZip({{"a.txt", text, 8}});
  // The entry's data are cut to 200 bytes; the central directory moves up with its offset.
  const int cut = 30 + 5 + 200;
  // This keeps 235 bytes: the 30 fixed bytes of the local header, the 5 of the name a.txt, and 200
  // of data.
  QByteArray damaged = archive.left(cut);
  const QByteArray tail = archive.mid(archive.indexOf(QByteArray("PK\x01\x02", 4)));
  damaged += tail;
  // The end record is exactly 22 bytes long because the archive has no comment.
  QByteArray end = damaged.right(22);
  const uint32_t start = static_cast<uint32_t>(cut);
  // Bytes 16 to 19 of the end record hold the offset of the central directory, lowest byte first.
  // 235 becomes EB 00 00 00; with the old offset the directory itself would not be found, and the
  // test would fail for another reason.
  end[16] = char(start & 0xFF);
  end[17] = char((start >> 8) & 0xFF);
  end[18] = char((start >> 16) & 0xFF);
  end[19] = char(start >> 24);
  damaged = damaged.left(damaged.size() - 22) + end;
  WriteFile(Path("x.zip"), damaged);
  zip_.DoAll = true;
  zip_.SetZipName(Path("x.zip"));
  zip_.SetDestDir(Path("out"));
  try {
    zip_.UnZip();
    ADD_FAILURE() << "no exception";
  } catch (const EFatalUnzipError& e) {
    EXPECT_EQ(e.Message(), "Premature end of file reached");
  }
  // The exception must not leave the unfinished file behind, under its own name or a temporary
  // one.
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{});
}

TEST_F(ExtractTest, NamesNeverLeadOutsideTheDestination) {
  const QString archive = Archive({{"../evil1.txt", "1"},
                                   {"/abs/evil2.txt", "2"},
                                   {"C:/drive/evil3.txt", "3"},
                                   {"a/../../evil4.txt", "4"},
                                   {"..\\..\\evil5.txt", "5"},
                                   {"//server/share/evil6.txt", "6"},
                                   {"sub/..", "7"}});
  zip_.DoAll = true;
  zip_.RecreateDirs = true;
  // The destination lies two levels down, so that a name climbing out with ".." would land in a
  // folder the test owns.
  QDir().mkpath(Path("deep/out"));
  zip_.SetZipName(archive);
  zip_.SetDestDir(Path("deep/out"));
  zip_.UnZip();
  // Drive letters, leading slashes and ".." parts are dropped, not resolved: a/../../evil4.txt
  // becomes a/evil4.txt. The entry "sub/.." has no file name left and writes nothing.
  EXPECT_EQ(FilesBelow(Path("deep/out")),
            (QStringList{"a/evil4.txt", "abs/evil2.txt", "drive/evil3.txt", "evil1.txt", "evil5.txt", "server/share/evil6.txt"}));
  // Six files below deep/ are the six in out/, so nothing was written beside it.
  EXPECT_EQ(FilesBelow(Path("deep")).size(), 6);
  // Without folders only the last part of each name counts, and the same six files end up side by
  // side.
  zip_.RecreateDirs = false;
  zip_.SetDestDir(Path("deep/flat"));
  zip_.UnZip();
  EXPECT_EQ(FilesBelow(Path("deep/flat")),
            (QStringList{"evil1.txt", "evil2.txt", "evil3.txt", "evil4.txt", "evil5.txt", "evil6.txt"}));
}

TEST_F(ExtractTest, ControlCharactersInNamesBecomeUnderscores) {
  // The literal is split after \x07 because a hex escape takes every hex digit that follows, and
  // the b would become part of it.
  const QString archive = Archive({{QByteArray("a\x1b[2J\x07" "b\tc\rd\ne\x7f.txt"), "1"},
                                   {QByteArray("di\x1br/cut") + '\0' + "here.txt", "2"}});
  zip_.DoAll = true;
  zip_.RecreateDirs = true;
  EXPECT_EQ(Extract(archive), 2);
  // Each control character, DEL and NUL included, becomes one underscore. Printable characters
  // such as "[2J" stay, so the escape sequence loses only its first byte.
  EXPECT_EQ(FilesBelow(Path("out")), (QStringList{"a_[2J_b_c_d_e_.txt", "di_r/cut_here.txt"}));
}

// A symbolic link is stored as a file holding its target; an entry below it must not end the run.
TEST_F(ExtractTest, AFileWhereAFolderBelongsSkipsOnlyThatEntry) {
  const QString archive = Archive({{"link", "/etc"},
                                   {"link/passwd", "x"},
                                   {"link/", ""},
                                   {"dir/a.txt", "A"},
                                   {"dir", "file over a folder"},
                                   {"ok.txt", "O"}});
  zip_.DoAll = true;
  zip_.RecreateDirs = true;
  RecordSkips();
  // Entries 0, 3 and 5 are written. Entries 1 and 2 need a folder where the file "link" stands,
  // and entry 4 is a file where the folder "dir" stands.
  EXPECT_EQ(Extract(archive), 3);
  EXPECT_EQ(skips_, (std::vector<std::pair<TSkipReason, int>>{
                        {TSkipReason::srNoOverwrite, 1}, {TSkipReason::srNoOverwrite, 2}, {TSkipReason::srNoOverwrite, 4}}));
  EXPECT_EQ(FilesBelow(Path("out")), (QStringList{"dir/a.txt", "link", "ok.txt"}));
  // The target is the content of an ordinary file. Had a real link been made, this would be the
  // folder /etc.
  EXPECT_EQ(ReadFile(Path("out/link")), "/etc");
}

// A name the file system cannot hold (a component over 255 bytes, a path over 4095) skips its own
// entry, as unzip does; the entries after it are extracted. Bytes count, not characters.
TEST_F(ExtractTest, NamesTooLongForTheFileSystemSkipOnlyTheirEntries) {
  const QByteArray e = "\xC3\xA9";  // é: two bytes in UTF-8
  QByteArray deep;
  // 21 folders of 201 bytes each, slash included, make 4221 bytes. Each name alone is short
  // enough, so only the limit on the whole path is exceeded.
  for (int i = 0; i < 21; ++i) deep += QByteArray(200, 'd') + '/';
  std::vector<TinyEntry> entries = {{"a.txt", "A"},
                                    {QByteArray(256, 'x') + "/b.txt", "B"},
                                    {"c/" + QByteArray(255, 'y'), "C"},
                                    {"d/" + e.repeated(128), "D"},
                                    {"e/" + e.repeated(127) + "z", "E"},
                                    {deep + "f.txt", "F"},
                                    {"g.txt", "G"}};
  // Flag 0x800 marks the names as UTF-8; without it the two bytes of é would be read in a DOS code
  // page.
  for (TinyEntry& entry : entries) entry.flags = 0x800;
  zip_.DoAll = true;
  zip_.RecreateDirs = true;
  RecordSkips();
  // Exactly 255 bytes still fit: entry 2 has 255 letters, entry 4 has 127 times two bytes plus
  // one. Entry 3 has only 128 characters but 256 bytes and is skipped.
  EXPECT_EQ(Extract(Archive(entries)), 4);
  EXPECT_EQ(skips_, (std::vector<std::pair<TSkipReason, int>>{
                        {TSkipReason::srNameTooLong, 1}, {TSkipReason::srNameTooLong, 3}, {TSkipReason::srNameTooLong, 5}}));
  EXPECT_EQ(FilesBelow(Path("out")),
            (QStringList{"a.txt", "c/" + QString(255, 'y'), "e/" + QString::fromUtf8(e.repeated(127) + "z"), "g.txt"}));
}

// On Unix a backslash is part of a name; DOS and Windows archivers used it between folders.
TEST_F(ExtractTest, UnixNamesKeepTheirBackslashAsUnzipDoes) {
  TinyEntry unixMade{"dir\\name.txt", "U"};
  // The high byte names the system the archive was made on, and that decides how a backslash is
  // read. The low byte, 20, is version 2.0 of the format.
  unixMade.madeBy = HostUnix << 8 | 20;
  // The upper half of the external attributes holds the Unix mode: a regular file with rights
  // 0644.
  unixMade.externalAttr = 0100644u << 16;
  const QString archive = Archive({unixMade, {"dos\\sub.txt", "D"}});
  zip_.DoAll = true;
  zip_.RecreateDirs = true;
  EXPECT_EQ(Extract(archive), 2);
  EXPECT_EQ(FilesBelow(Path("out")), (QStringList{"dir\\name.txt", "dos/sub.txt"}));
  // unzip warns about the DOS name (exit code 1) and splits it there too.
  const auto peer = kw::test::RunProgram("unzip", {"-q", archive, "-d", Path("peer")});
  EXPECT_LE(peer.exitCode, 1) << peer.err.toStdString();
  // The folder made by unzip must hold the same names, so the expectation does not rest on this
  // test's own list alone.
  EXPECT_EQ(FilesBelow(Path("peer")), FilesBelow(Path("out")));
}

// DOS and Windows archivers wrote names in the OEM code page 850; these letters have other
// bytes (or none) in code page 437. Info-ZIP's unzip reads them alike (it lists them in Latin-1).
TEST_F(ExtractTest, DosNamesReadInCodePage850AsInfoZipReadsThem) {
  // For instance 0x9D is Ø in code page 850 but a yen sign in 437, so a mix-up of the two shows in
  // the name.
  const QByteArray oem("A\x87\xC6o \xB5\xB6\xB7\xC7\xE5\xE4\xD6\xE0\xE2\xE3\xE9\x9D\x9B.txt");
  const QString expected = QString::fromUtf8("Ação ÁÂÀÃÕõÍÓÔÒÚØø.txt");
  const QString archive = Archive({{"dir/" + oem, "D"}});
  const auto listed = kw::test::RunProgram("zipinfo", {"-1", archive});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  EXPECT_EQ(QString::fromLatin1(listed.out.trimmed()), "dir/" + expected);
  zip_.DoAll = true;
  zip_.RecreateDirs = true;
  EXPECT_EQ(Extract(archive), 1);
  // EntryFileName() gives the last part only, without "dir/".
  EXPECT_EQ(zip_.EntryFileName(0), expected);
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{"dir/" + expected});
}

TEST_F(ExtractTest, EmptyDestinationIsTheCurrentFolder) {
  const QString archive = Archive({{"docs/a.txt", "A"}});
  // The current folder belongs to the whole process. It is put back before the results are
  // checked, so a failed expectation cannot leave later tests in the wrong place.
  const QString previous = QDir::currentPath();
  QDir().mkpath(Path("here"));
  ASSERT_TRUE(QDir::setCurrent(Path("here")));
  zip_.SetZipName(archive);
  zip_.DoAll = true;
  const int result = zip_.UnZip();
  QDir::setCurrent(previous);
  EXPECT_EQ(result, 1);
  // RecreateDirs is not set, so docs/ is left out and the file lands directly in the current
  // folder.
  EXPECT_EQ(ReadFile(Path("here/a.txt")), "A");
}

TEST_F(ExtractTest, SkippedFileLeavesNothingBehindAndStillCounts) {
  zip_.DoAll = true;
  zip_.OnStartUnZip = [](QObject*, int index, const QString&, bool& skip) { skip = index == 0; };
  EXPECT_EQ(Extract(Archive({{"a.txt", "A"}, {"b.txt", "B"}})), 2);
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{"b.txt"});
}

TEST_F(ExtractTest, SelectionByPatternsAndRootDir) {
  const QString archive = Archive({{"docs/", ""}, {"docs/sub/a.txt", "A"}, {"docs/b.doc", "B"}, {"c.txt", "C"}});
  int announced = -1;
  zip_.OnStartUnZipInfo = [&](QObject*, int files, qint64, bool&) { announced = files; };
  // With neither DoAll nor a mask nothing is selected, yet the start is still announced: announced
  // goes from -1 to 0.
  EXPECT_EQ(Extract(archive), 0);
  EXPECT_EQ(announced, 0);

  // A mask without a folder also matches entries inside folders, so docs/sub/a.txt is taken as
  // well as c.txt.
  zip_.FilesList() = QStringList{"*.txt"};
  zip_.RecreateDirs = true;
  zip_.SetRootDir("docs");
  EXPECT_EQ(zip_.RootDir(), "docs/");
  EXPECT_EQ(zip_.UnZip(), 2);
  EXPECT_EQ(announced, 2);
  // The root folder is only cut off the front of names. It does not select: c.txt lies outside
  // docs/ and is extracted all the same.
  EXPECT_EQ(FilesBelow(Path("out")), (QStringList{"c.txt", "sub/a.txt"}));

  // "*.*" takes names without an extension too, as the folder search does; a name is still itself.
  WriteFile(Path("plain.zip"), BuildZip({{"README", "R"}, {"src/Makefile", "M"}, {"a.txt", "A"}}));
  zip_.SetZipName(Path("plain.zip"));
  zip_.SetDestDir(Path("all"));
  zip_.SetRootDir({});
  zip_.FilesList() = QStringList{"*.*"};
  EXPECT_EQ(zip_.UnZip(), 3);
  EXPECT_EQ(FilesBelow(Path("all")), (QStringList{"README", "a.txt", "src/Makefile"}));
  zip_.SetDestDir(Path("one"));
  // Masks ignore letter case, so "readme" finds README.
  zip_.FilesList() = QStringList{"readme"};
  EXPECT_EQ(zip_.UnZip(), 1);
}

// Picked entries are taken by their place, also when two share a name; typed masks stay patterns
// where an entry has exactly that name, and the root folder is stripped with letter case.
TEST_F(ExtractTest, PickedEntriesByPlaceTypedMasksAsPatterns) {
  const QString archive = Archive({{"a.txt", "first"}, {"a.txt", "second"}, {"*.txt", "literal"}, {"q1.txt", "1"},
                                   {"qz.txt", "z"}, {"DOCS/x.txt", "X"}, {"docs/y.txt", "Y"}});
  zip_.SetZipName(archive);
  zip_.SetDestDir(Path("out"));
  zip_.ReadZip();
  // Places count from 0, so this is the second a.txt, which no mask could tell from the first.
  zip_.SetPickedEntries({1});
  EXPECT_EQ(zip_.UnZip(), 1);
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{"a.txt"});
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "second");

  // An empty pick hands the selection back to the masks.
  zip_.SetPickedEntries({});
  zip_.SetDestDir(Path("masks"));
  zip_.FilesList() = {"q?.txt"};
  EXPECT_EQ(zip_.UnZip(), 2);
  zip_.FilesList() = {"*.txt"};
  // Needed because q1.txt and qz.txt are already there from the run before, and the two a.txt
  // entries share one target.
  zip_.OverwriteMode = TUZOverwriteMode::Always;
  zip_.RecreateDirs = true;
  zip_.SetRootDir("docs");
  // All seven entries match. Taken as a plain name, "*.txt" would find only the entry called that.
  EXPECT_EQ(zip_.UnZip(), 7);
  // Six files from seven entries, as the second a.txt replaces the first. Only docs/y.txt loses
  // its folder; DOCS/x.txt differs in case and keeps it.
  EXPECT_EQ(FilesBelow(Path("masks")), (QStringList{"*.txt", "DOCS/x.txt", "a.txt", "q1.txt", "qz.txt", "y.txt"}));
}

// A name written on DOS in code page 852 carries Info-ZIP's Unicode path block: it reads as unzip
// reads it, a block made for another name is ignored, and a rewrite of the archive keeps it.
TEST_F(ExtractTest, UnicodePathBlockNamesTheEntryWhenItsCrcMatches) {
  const QString name = QString::fromUtf8("Příliš žluťoučký.txt");
  const QByteArray cp852("P\xfd\xa1li\xe7 \xa7lu\x9cou\x9fk\xec.txt");
  // The block holds a version byte of 1, the CRC of the name as stored in the header, and the
  // UTF-8 name. The size after the tag counts these data only, not the four bytes of tag and size.
  auto block = [&](const QByteArray& stored) {
    QByteArray data;
    data.append(char(1));
    PutU32(data, Crc32Of(stored));
    data.append(name.toUtf8());
    QByteArray extra;
    PutU16(extra, UnicodePathExtraTag);
    PutU16(extra, uint16_t(data.size()));
    return extra + data;
  };
  TinyEntry good{cp852, "good"};
  good.extra = block(cp852);
  TinyEntry stale{"other" + cp852, "stale"};
  // The CRC is that of cp852 while the stored name starts with "other". They disagree, as after a
  // rename by a tool that does not know the block, so the stored name is decoded instead.
  stale.extra = block(cp852);
  const QString archive = Archive({good, stale});
  zip_.SetZipName(archive);
  zip_.ReadZip();
  EXPECT_EQ(zip_.EntryFullName(0), name);
  EXPECT_EQ(zip_.EntryFullName(1), "other" + kw::text::OemToUnicode(cp852));
  auto listed = [&] {
    // The UTF-8 locale lets unzip print the name in full. The list has one name to a line, and the
    // first is that of entry 0.
    const auto peer = kw::test::RunProgram("env", {"LANG=C.UTF-8", "unzip", "-Z1", archive});
    EXPECT_EQ(peer.exitCode, 0) << peer.err.toStdString();
    return QString::fromUtf8(peer.out).split('\n').first();
  };
  EXPECT_EQ(listed(), name);

  TKwZip writer;
  writer.SetZipName(archive);
  WriteFile(Path("added.txt"), "added");
  writer.FilesList() = {Path("added.txt")};
  ASSERT_EQ(writer.Zip(), 1);
  EXPECT_EQ(listed(), name);
  // The name is cleared and set again so that the check reads the rewritten archive, not the
  // entries read before.
  zip_.SetZipName({});
  zip_.SetZipName(archive);
  zip_.ReadZip();
  EXPECT_EQ(zip_.EntryFullName(0), name);
}

TEST_F(ExtractTest, FolderEntriesAnnounceTheirFolderWhenRecreatingDirs) {
  const QString archive = Archive({{"docs/", ""}, {"docs/a.txt", "A"}});
  zip_.DoAll = true;
  zip_.RecreateDirs = true;
  QStringList started;
  // The handler gets full paths. They are made relative to out/ to be compared, and the folder
  // arrives without its closing slash.
  zip_.OnStartUnZip = [&](QObject*, int, const QString& name, bool&) { started << QDir(Path("out")).relativeFilePath(name); };
  EXPECT_EQ(Extract(archive), 2);
  EXPECT_EQ(started, (QStringList{"docs", "docs/a.txt"}));
  EXPECT_TRUE(QFileInfo(Path("out/docs")).isDir());
}

TEST_F(ExtractTest, StoredEntryReportsProgressPerPiece) {
  QByteArray data(40000, 'x');
  std::vector<int> file, total;
  zip_.OnFilePercentDone = [&](QObject*, int p) { file.push_back(p); };
  zip_.OnTotalPercentDone = [&](QObject*, int p) { total.push_back(p); };
  zip_.DoAll = true;
  EXPECT_EQ(Extract(Archive({{"a.bin", data}, {"b.bin", data}})), 2);
  // The figures fit pieces of 16000 bytes: 16000, 32000 and 40000 of 40000 give 40, 80 and 100.
  EXPECT_EQ(file, (std::vector<int>{40, 80, 100, 40, 80, 100}));
  // The total runs over both files, 80000 bytes: the first piece of b.bin makes 56000, which is
  // 70.
  EXPECT_EQ(total, (std::vector<int>{20, 40, 50, 70, 90, 100}));
}

TEST_F(ExtractTest, CancelDuringExtractionEndsTheRunAndKeepsTheOldFile) {
  QByteArray text;
  for (int i = 0; i < 20000; ++i) text += QByteArray::number(i * 7919 % 10007) + ";";
  QDir().mkpath(Path("out"));
  WriteFile(Path("out/a.txt"), "old");
  zip_.DoAll = true;
  zip_.OverwriteMode = TUZOverwriteMode::Always;
  // Cancelling from within a progress event stops the run in the middle of an entry, when part of
  // its data may already be written.
  zip_.OnFilePercentDone = [this](QObject*, int) { zip_.Cancel(); };
  try {
    Extract(Archive({{"a.txt", text, 8}}));
    ADD_FAILURE() << "no exception";
  } catch (const EUserCanceled& e) {
    EXPECT_EQ(e.Message(), "User Aborted Operation");
  }
  // The flag is cleared as the run ends, so the request does not carry over into the next run.
  EXPECT_FALSE(zip_.Canceled);
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "old");
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{"a.txt"});
}

TEST_F(ExtractTest, AttributesAndDateAreRetained) {
  const uint32_t unixExec = (0100755u << 16);
  zip_.DoAll = true;
  // The 3 in the high byte of the made-by value is Unix, so the mode in the upper attribute half
  // applies. The second entry is DOS-made: 33 is archive (32) plus read-only (1).
  EXPECT_EQ(Extract(Archive({{"run.sh", "#!/bin/sh\n", 0, 0, 0, 3 << 8 | 20, unixExec},
                             {"ro.txt", "read only", 0, 0, 0, 20, 33}})),
            2);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(Path("out/run.sh")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat(QFile::encodeName(Path("out/ro.txt")).constData(), &st), 0);
  // The DOS read-only bit must take the write right from everyone, not just the owner.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(QFileInfo(Path("out/ro.txt")).lastModified(), SampleDate());
}

TEST_F(ExtractTest, UnknownMethodsOfSevenZipAreReportedAndWriteNothing) {
  MakeSampleTree(dir_.path());
  for (const char* method : {"BZip2", "LZMA"}) {
    const QString name = QString("m%1.zip").arg(method);
    RunPeer("7z", {"a", "-bd", "-tzip", QString("-mm=%1").arg(method), name, "src/letter.txt"}, dir_.path());
    RecordingPrompts prompts;
    zip_.Prompts = &prompts;
    zip_.DoAll = true;
    int badCrc = 0;
    // The handler is set anew in each round because it refers to that round's badCrc.
    zip_.OnBadCRC = [&](QObject*, int, int, int) { ++badCrc; };
    zip_.SetZipName(Path(name));
    zip_.SetDestDir(Path(QString("out%1").arg(method)));
    EXPECT_EQ(zip_.UnZip(), 0) << method;
    EXPECT_EQ(prompts.messages, QStringList{"Zip Error: Unknown Compression Method"}) << method;
    // An unknown method writes nothing, so the CRC check fails as well and the entry is reported
    // both ways.
    EXPECT_EQ(badCrc, 1);
    EXPECT_EQ(FilesBelow(Path(QString("out%1").arg(method))), QStringList{});
    // A method without a name of its own is shown as M and its number in the zip format: 12 is
    // BZip2, 14 is LZMA.
    EXPECT_EQ(zip_.EntryMethod(0), method == QString("BZip2") ? "M12" : "M14");
  }
}

// AES entries (AE-2) store a CRC of 0, the CRC of the nothing an unknown method writes: the
// uncompressed size must match too.
TEST_F(ExtractTest, UnknownMethodWithAZeroCrcWritesNothing) {
  TinyEntry entry;
  entry.name = "a.txt";
  entry.data = "hello";
  entry.method = 99;
  entry.packed = "not data of ours";
  QByteArray archive = BuildZip({entry});
  // The CRC stands twice, 14 bytes into the local header and 16 bytes into the central one. Both
  // are cleared, so that no copy left over can make the check fail.
  for (qsizetype at : {qsizetype(14), archive.indexOf("PK\x01\x02") + 16}) archive.replace(at, 4, QByteArray(4, '\0'));
  WriteFile(Path("x.zip"), archive);
  int badCrc = 0;
  zip_.OnBadCRC = [&](QObject*, int, int, int) { ++badCrc; };
  zip_.DoAll = true;
  EXPECT_EQ(Extract(Path("x.zip")), 0);
  // The CRC of no data is 0 and matches here; the entry is refused because 0 bytes were written
  // where 5 are promised.
  EXPECT_EQ(badCrc, 1);
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{});
}

}  // namespace
}  // namespace kw::zip::test
