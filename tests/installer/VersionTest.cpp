// Version records stamped into ELF files, version comparison and the overwrite decisions.

#include "installer/FileDates.h"
#include "installer/VersionNote.h"
#include "installer/cmp_TVersion.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kw::installer::test {
namespace {

// Stamps version records into copies of a real program and checks what the installer reads back
// from them, how it ranks version texts and whether it replaces an existing file. MakeProgram and
// Stamp build the files on disk. One table feeds the comparison test, and another feeds two
// decision tests that reach the same answer by different routes, from a given version and date and
// from two files. The later tests follow a record through encoding, reading by language, damage
// and the stamping tool. File dates are set relative to the fixed date here, so no result depends
// on when the tests run.
const QDateTime kExistingDate(QDate(2023, 6, 1), QTime(8, 0, 0));

// A copy of a small real program, stamped with `stamp` through objcopy unless it is null.
QString MakeProgram(const QString& path, const std::optional<TVersionStamp>& stamp) {
  // QFile::copy does not overwrite, so the path must be free; a second call with the same path
  // fails here.
  EXPECT_TRUE(QFile::copy("/usr/bin/true", path));
  if (stamp) {
    const QString note = path + ".note";
    kw::test::WriteFile(note, EncodeVersionNote(*stamp));
    // Given a single file, objcopy rewrites it in place, taking the section's bytes from the note
    // file, which can be removed afterwards.
    const auto result = kw::test::RunProgram("objcopy", {"--add-section", ".note.kwversion=" + note, path});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    QFile::remove(note);
  }
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadWrite));
  // The date is set last because copying and objcopy both change it, and the file has to be open
  // for setFileTime to work.
  file.setFileTime(kExistingDate, QFileDevice::FileModificationTime);
  return path;
}

TVersionStamp Stamp(std::array<uint16_t, 4> version) {
  TVersionStamp stamp;
  stamp.FileVersion = version;
  // The fixed product version differs from the file versions used here, so a test can tell which
  // of the two it got back.
  stamp.ProductVersion = {1, 5, 0, 0};
  return stamp;
}

struct CompareCase {
  const char* first;
  const char* second;
  // 0 when both are equal, 1 when the first is higher, 2 when the second is.
  int expected;
};

// Lets a failing case print as its two versions instead of raw bytes.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.first << " vs " << c.second; }

class CompareVersionsTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareVersionsTest, Answers) {
  EXPECT_EQ(CompareVersions(GetParam().first, GetParam().second), GetParam().expected)
      << GetParam().first << " vs " << GetParam().second;
}

// Fields are compared from the left and the first difference decides: "1.10" against "1.9" ties on
// 1, then 10 beats 9. When one text runs out after a tie, the longer one is higher even if its
// extra field is 0, so "1.2.0" beats "1.2" and "0" beats "".
INSTANTIATE_TEST_SUITE_P(Table, CompareVersionsTest,
                         ::testing::Values(CompareCase{"1.2.0", "1.2", 1},      // the second runs out first
                                           CompareCase{"1.2", "1.2.0", 2},
                                           CompareCase{"1.10", "1.9", 1},       // numbers, not texts
                                           CompareCase{"1.a", "1.b", 2},        // texts by character code
                                           CompareCase{"a", "B", 1},            // with case: 'a' > 'B'
                                           CompareCase{"1.5.0.3", "1.5.0.3", 0},
                                           CompareCase{"", "", 0},              // two files without versions
                                           CompareCase{"1", "", 1},
                                           CompareCase{"", "0", 2},
                                           CompareCase{"$10", "16", 0},         // hexadecimal field
                                           CompareCase{"2.-1", "2.0", 2},
                                           CompareCase{"1.10a", "1.9", 2}));    // "10a" is a text: '1' < '9'

struct DecisionCase {
  const char* name;
  TOverwriteType mode;
  // Either empty, for a stored file without a record, or exactly four numbers, which the by-name
  // test splits and indexes.
  const char* storedVersion;
  std::optional<std::array<uint16_t, 4>> existingVersion;  // none: the existing file has no record
  int storedDateSeconds;  // the stored file's date relative to the existing file's
  TFileDecision expected;
};

std::ostream& operator<<(std::ostream& os, const DecisionCase& c) { return os << c.name; }

class DecisionTest : public ::testing::TestWithParam<DecisionCase> {
 protected:
  // Each case gets a fixture and folder of its own, so the names "existing" and "source" are free
  // every time.
  QTemporaryDir dir_;
};

TEST_P(DecisionTest, IsFileNewer) {
  const DecisionCase& c = GetParam();
  const QString existing = MakeProgram(
      dir_.filePath("existing"), c.existingVersion ? std::optional(Stamp(*c.existingVersion)) : std::nullopt);
  // The stored file is not on disk in this test; its date is passed as a number. An offset of
  // -3600 stands for 07:00 against the existing file's 08:00.
  const double storedDate = DateTimeToNumber(kExistingDate.addSecs(c.storedDateSeconds));
  EXPECT_EQ(TVersionResource::IsFileNewer(c.storedVersion, existing, c.mode, storedDate), c.expected);
}

TEST_P(DecisionTest, IsFileNewerByName) {
  const DecisionCase& c = GetParam();
  const QString existing = MakeProgram(
      dir_.filePath("existing"), c.existingVersion ? std::optional(Stamp(*c.existingVersion)) : std::nullopt);
  // Stays empty when the case has no stored version, so the source is then a program without a
  // record.
  std::optional<TVersionStamp> sourceStamp;
  if (*c.storedVersion) {
    const QStringList parts = QString(c.storedVersion).split(u'.');
    sourceStamp = Stamp({uint16_t(parts[0].toUInt()), uint16_t(parts[1].toUInt()), uint16_t(parts[2].toUInt()),
                         uint16_t(parts[3].toUInt())});
  }
  const QString source = MakeProgram(dir_.filePath("source"), sourceStamp);
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Replaces the date MakeProgram gave the source, so that the two files differ by the case's
  // offset.
  file.setFileTime(kExistingDate.addSecs(c.storedDateSeconds), QFileDevice::FileModificationTime);
  file.close();
  EXPECT_EQ(TVersionResource::IsFileNewerByName(source, existing, c.mode), c.expected);
}

constexpr std::array<uint16_t, 4> k1203{1, 2, 0, 3};

INSTANTIATE_TEST_SUITE_P(
    Table, DecisionTest,
    ::testing::Values(DecisionCase{"AlwaysReplacesANewerFile", owAlways, "1.0.0.0", k1203, -3600, fdNewer},
                      DecisionCase{"NeverKeepsAnOlderFile", owNever, "9.0.0.0", k1203, 3600, fdKeepExisting},
                      DecisionCase{"VersionNewer", owVersion, "1.2.0.4", k1203, -3600, fdNewer},
                      DecisionCase{"VersionSame", owVersion, "1.2.0.3", k1203, 3600, fdSame},
                      DecisionCase{"VersionOlder", owVersion, "1.2.0.2", k1203, 3600, fdKeepExisting},
                      DecisionCase{"VersionBothWithoutRecords", owVersion, "", std::nullopt, 3600, fdSame},
                      DecisionCase{"VersionOnlyExistingHasOne", owVersion, "", k1203, 3600, fdKeepExisting},
                      DecisionCase{"DateLater", owDate, "", std::nullopt, 2, fdNewer},
                      DecisionCase{"DateEqual", owDate, "", std::nullopt, 0, fdSame},
                      DecisionCase{"DateEarlier", owDate, "1.2.0.9", k1203, -2, fdKeepExisting},
                      DecisionCase{"VersionDateVersionsDecide", owVersionDate, "1.2.0.2", k1203, 3600, fdKeepExisting},
                      DecisionCase{"VersionDateEqualLaterDate", owVersionDate, "1.2.0.3", k1203, 3600, fdNewer},
                      DecisionCase{"VersionDateEqualEarlierDate", owVersionDate, "1.2.0.3", k1203, -3600, fdKeepExisting},
                      DecisionCase{"VersionDateNoRecordsSameDate", owVersionDate, "", std::nullopt, 0, fdSame}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecisionEdges, UnreadableOrMissingFiles) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("locked");
  QDir().mkpath(folder);  // a folder never opens as a file: it cannot be read for its date
  EXPECT_EQ(TVersionResource::IsFileNewer("", folder, owDate, 45000.0), fdFailed);
  // With no file in place there is nothing to keep, so even owNever lets the stored file in; a
  // blank name counts as no file.
  EXPECT_EQ(TVersionResource::IsFileNewer("", dir.filePath("missing"), owNever, 45000.0), fdNewer);
  EXPECT_EQ(TVersionResource::IsFileNewer("", "  ", owNever, 45000.0), fdNewer);
  const QString plain = dir.filePath("plain.txt");
  kw::test::WriteFile(plain, "x");
  EXPECT_EQ(TVersionResource::IsFileNewerByName(dir.filePath("missing"), plain, owDate), fdFailed);
  EXPECT_EQ(TVersionResource::IsFileNewerByName(plain, folder, owDate), fdFailed);
}

TEST(VersionRecord, StringsFollowLanguageAndCharacterSet) {
  QTemporaryDir dir;
  TVersionStamp stamp = Stamp({1, 5, 0, 3});
  stamp.FileType = 3;
  stamp.FileSubType = 6;
  // The key's first four hexadecimal digits are the language and the next four the character set:
  // 0409 is 1033, 0413 is 1043 and 04E4 is 1252.
  stamp.Strings = {{"040904E4\\CompanyName", "Varnholt"},
                   {"040904E4\\ProductVersion", "1.5 beta"},
                   {"041304E4\\CompanyName", "Varnholt NL"}};
  const QString program = MakeProgram(dir.filePath("kwoffice"), stamp);
  TVersionResource resource;
  resource.SetFileName(program);
  // Read only until the language changes; later checks ask for VersionInfo again.
  const TVersionInfo& info = resource.VersionInfo();
  EXPECT_EQ(info.FileVersion, "1.5.0.3");
  EXPECT_EQ(info.ProductVersion, "1.5 beta");  // the string replaces the fixed value
  EXPECT_EQ(info.CompanyName, "Varnholt");
  EXPECT_EQ(info.FileOS, "32 bit Windows");
  EXPECT_EQ(info.FileType, "Device Driver");
  EXPECT_EQ(info.FileSubType, "Network");
  resource.SetLanguage(TVersionResource::lnDutch);
  EXPECT_EQ(resource.VersionInfo().CompanyName, "Varnholt NL");
  resource.SetCharacterSet(TVersionResource::csLatin2);  // no table for 1043/1250
  EXPECT_EQ(resource.VersionInfo().CompanyName, "");
  EXPECT_EQ(resource.VersionInfo().ProductVersion, "1.5.0.0");
  EXPECT_EQ(resource.VersionInfo().FileVersion, "1.5.0.3");

  // The new file replaces all values of the previous one, while the language and character set
  // chosen above stay in force.
  resource.SetFileName(MakeProgram(dir.filePath("plain"), std::nullopt));
  EXPECT_EQ(resource.VersionInfo().FileVersion, "");
  EXPECT_EQ(resource.VersionInfo().FileType, "");
  resource.SetLanguage(TVersionResource::lnGerman);
  EXPECT_EQ(resource.VersionInfo().CompanyName, "");
}

TEST(VersionRecord, DamagedFilesHaveNoVersionAndNeverCrash) {
  QTemporaryDir dir;
  TVersionStamp stamp = Stamp({2, 0, 0, 1});
  stamp.Strings = {{"040904E4\\Comment", "c"}};
  const QByteArray program = kw::test::ReadFile(MakeProgram(dir.filePath("stamped"), stamp));
  // The undamaged file must be readable, or the failures expected below would prove nothing.
  ASSERT_TRUE(ReadVersionNote(dir.filePath("stamped")).has_value());
  // Every cut of the file, and a few bytes of the section header table overwritten with 0xFF.
  const QString damaged = dir.filePath("damaged");
  // The added 1 keeps the step above zero and the number of cuts at 97 or fewer: 35000 bytes give
  // a step of 361 and 97 cuts, the first an empty file.
  for (qsizetype cut = 0; cut < program.size(); cut += program.size() / 97 + 1) {
    kw::test::WriteFile(damaged, program.left(cut));
    EXPECT_FALSE(ReadVersionNote(damaged).has_value()) << cut;
  }
  for (int field : {0x28, 0x3A, 0x3C, 0x3E}) {  // section table offset, entry size, count, names index
    // A fresh copy each time, so only one header field is wrong. The two bytes read as 0x7FFF, or
    // 32767, in little-endian order; as a count of 64-byte entries that needs about 2 MB, far past
    // the end of the file.
    QByteArray bytes = program;
    bytes[field] = char(0xFF);
    bytes[field + 1] = char(0x7F);
    kw::test::WriteFile(damaged, bytes);
    EXPECT_FALSE(ReadVersionNote(damaged).has_value()) << field;
  }
  EXPECT_FALSE(DecodeVersionNote(EncodeVersionNote(stamp).left(40)).has_value());
  EXPECT_EQ(DecodeVersionNote(EncodeVersionNote(stamp))->Strings, stamp.Strings);
}

TEST(VersionStampTool, StampsAndRestampsAProgram) {
  QTemporaryDir dir;
  const QString program = MakeProgram(dir.filePath("kwoffice"), std::nullopt);
  // Stamps the same program in place on each call, so the order of the calls matters.
  auto stamp = [&](const QStringList& args) {
    const auto result = kw::test::RunProgram(KW_VERSIONSTAMP, QStringList{program} + args);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  };
  stamp({"1.5", "--string", "CompanyName=Varnholt", "--string", "041304E4\\ProductName=Ze Ruzava"});
  stamp({"1.5.0.7", "--product", "1.5", "--string", "CompanyName=Varnholt"});  // replaces the first record
  EXPECT_EQ(kw::test::RunProgram(program, {}).exitCode, 0);  // still runs
  TVersionResource resource;
  resource.SetFileName(program);
  EXPECT_EQ(resource.VersionInfo().FileVersion, "1.5.0.7");
  // The short "1.5" is filled up with zeros to four fields.
  EXPECT_EQ(resource.VersionInfo().ProductVersion, "1.5.0.0");
  EXPECT_EQ(resource.VersionInfo().CompanyName, "Varnholt");
  resource.SetLanguage(TVersionResource::lnDutch);
  // The Dutch name came from the first stamp only; it is gone because stamping replaces the whole
  // record and does not merge strings.
  EXPECT_EQ(resource.VersionInfo().ProductName, "");
  EXPECT_EQ(kw::test::RunProgram(KW_VERSIONSTAMP, {program, "1.x"}).exitCode, 2);
}

}  // namespace
}  // namespace kw::installer::test
