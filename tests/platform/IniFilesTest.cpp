/*
 * Drives TIniFile against real files in temporary folders. Each test writes exact bytes, acts
 * through the class, then checks both what it reads back and, after writes, usually the raw bytes
 * on disk. The byte checks pin what a read cannot show: comments, blank lines, line breaks and
 * encoding. They follow the writes with no flush or close between, so a change must be on disk
 * when its call returns.
 */
#include "platform/inifiles/IniFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using kw::inifiles::TIniFile;

TEST(IniFiles, ReadsAsTheProfileFunctions) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.ini");
  // The lone E9 bytes are not valid UTF-8, so the text has to be taken as ANSI, where E9 is é.
  kw::test::WriteFile(path,
                      "; comment=not a value\r\n[Main]\r\nName = \"  quoted  \" \r\nCount=010\r\nHex=$1F\r\n"
                      "Flag=1\r\n\r\n[Other]\r\nname=second\r\nCaf\xe9=\xe9t\xe9\r\n");
  TIniFile ini(path);
  // Blanks around the equals sign and after the closing quote go, and so do the quotes; the blanks
  // inside them stay.
  EXPECT_EQ(ini.ReadString("main", "NAME"), "  quoted  ");
  // A leading zero does not mean octal: 010 is 10, not 8.
  EXPECT_EQ(ini.ReadInteger("Main", "Count"), 10);
  // The dollar sign marks hexadecimal: 1F is 16 + 15 = 31.
  EXPECT_EQ(ini.ReadInteger("Main", "Hex"), 31);
  // Text that is no number gives the default, just as a missing key does.
  EXPECT_EQ(ini.ReadInteger("Main", "Name", -1), -1);
  EXPECT_TRUE(ini.ReadBool("Main", "Flag"));
  EXPECT_EQ(ini.ReadString("Other", "name"), "second");
  EXPECT_EQ(ini.ReadString(QString::fromUtf8("Other"), QString::fromUtf8("Café")), QString::fromUtf8("été"));
  EXPECT_EQ(ini.ReadString("Missing", "x", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Main", "Other"}));
  EXPECT_EQ(ini.ReadSection("MAIN"), (QStringList{"Name", "Count", "Hex", "Flag"}));
  EXPECT_FALSE(ini.ValueExists("Main", "comment"));
}

TEST(IniFiles, WritesKeepTheRestOfTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("b.ini");
  kw::test::WriteFile(path, "; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  TIniFile ini(path);
  ini.WriteString("a", "X", "one");   // existing key, other case
  ini.WriteString("A", "z", "3");     // new key in an existing section
  ini.WriteInteger("C", "w", 4);      // new section
  ini.DeleteKey("B", "y");
  // The old key keeps its own spelling, x; z goes above the blank line that ends [A]; and [B]
  // keeps its header after losing its last key.
  EXPECT_EQ(kw::test::ReadFile(path), "; keep me\r\n[A]\r\nx=one\r\nz=3\r\n\r\n[B]\r\n\r\n[C]\r\nw=4\r\n");
  ini.EraseSection("b");
  EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "C"}));
  // The folder "none" does not exist: reading falls back to the default, but writing throws.
  TIniFile missing(dir.filePath("none/c.ini"));
  EXPECT_EQ(missing.ReadString("A", "x", "d"), "d");
  EXPECT_THROW(missing.WriteString("A", "x", "1"), std::runtime_error);
}

// A folder named in any language (an installation's alias path) comes back whole, beside the
// file's older ANSI text; a file of Western letters only stays in the ANSI code page.
TEST(IniFiles, ValuesInAnyLanguageComeBackWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath("engine.cfg");
  kw::test::WriteFile(path, "[Aliases]\r\nCaf\xe9=\xe9t\xe9\r\n");
  TIniFile ini(path);
  ini.WriteString("Aliases", "OTHER", QString::fromUtf8("/opt/Caf\xc3\xa9"));
  EXPECT_EQ(kw::test::ReadFile(path), "[Aliases]\r\nCaf\xe9=\xe9t\xe9\r\nOTHER=/opt/Caf\xe9\r\n");
  // Neither ř, the Japanese letters nor the emoji fit the Western code page, and the emoji takes
  // two QString units, so a conversion by single units would break it.
  const QString folder = QString::fromUtf8("/opt/Kancel\xc3\xa1\xc5\x99 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80/Data");
  ini.WriteString("Aliases", "ZAZIZO", folder);
  EXPECT_EQ(ini.ReadString("Aliases", "ZAZIZO"), folder);
  EXPECT_EQ(ini.ReadString("Aliases", QString::fromUtf8("Caf\xc3\xa9")), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(ini.ReadString("Aliases", "OTHER"), QString::fromUtf8("/opt/Caf\xc3\xa9"));
}

TEST(IniFiles, AKeyPresentTwiceIsReadAndWrittenOnItsFirstLine) {
  QTemporaryDir dir;
  const QString path = dir.filePath("d.ini");
  kw::test::WriteFile(path, "[A]\r\nx=1\r\ny=2\r\nX=3\r\n");
  TIniFile ini(path);
  // Names match without regard to case, so X=3 is a duplicate of x. Reading and writing must pick
  // the same line, or a value just written would seem lost.
  ini.WriteString("A", "x", "new");
  EXPECT_EQ(ini.ReadString("A", "x"), "new");
  EXPECT_EQ(kw::test::ReadFile(path), "[A]\r\nx=new\r\ny=2\r\nX=3\r\n");
}

struct InjectionCase {
  const char* section;
  const char* ident;
  const char* value;
};

// GoogleTest finds this by argument type when it prints a parameter. Line breaks are shown as
// escapes so that a case stays on one line.
void PrintTo(const InjectionCase& c, std::ostream* os) {
  const auto shown = [](const char* text) {
    return QString::fromUtf8(text).replace('\r', "\\r").replace('\n', "\\n").toStdString();
  };
  *os << shown(c.section) << '|' << shown(c.ident) << '|' << shown(c.value);
}

class IniInjection : public ::testing::TestWithParam<InjectionCase> {};

TEST_P(IniInjection, IsRefusedAndTheFileStays) {
  QTemporaryDir dir;
  const QString path = dir.filePath("e.ini");
  const QByteArray before = "[A]\r\na=1\r\n";
  kw::test::WriteFile(path, before);
  TIniFile ini(path);
  EXPECT_THROW(ini.WriteString(GetParam().section, GetParam().ident, GetParam().value), std::runtime_error);
  // Names and value must be checked before the file is touched, since a refused write leaves every
  // byte as it was.
  EXPECT_EQ(kw::test::ReadFile(path), before);
}

// Each text would read back as something else: a line break starts a new line, "b=c" with value 1
// becomes key b with value "c=1", " ;b" turns into a comment once trimmed, and " " trims to no
// name.
INSTANTIATE_TEST_SUITE_P(Names, IniInjection,
                         ::testing::Values(InjectionCase{"A", "b", "b\n[Evil]\nx=2"}, InjectionCase{"A", "b", "x\ry=2"},
                                           InjectionCase{"A", "b=c", "1"}, InjectionCase{"A", "b\r\nc", "1"},
                                           InjectionCase{"A", "[Evil]", "1"}, InjectionCase{"A", " ;b", "1"},
                                           InjectionCase{"A", " ", "1"}, InjectionCase{"A]\r\n[Evil", "b", "1"},
                                           InjectionCase{"Ev]il", "b", "1"}, InjectionCase{"A\nB", "b", "1"}));

// A write elsewhere in the file neither changes what the rest reads as nor the file's encoding
// and line breaks.
struct IniKeepCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  QByteArray before;
  QByteArray after;  // once "New=1" is written to [B]
};

class IniKeepsTheFile : public testing::TestWithParam<IniKeepCase> {};

TEST_P(IniKeepsTheFile, ThroughAnUnrelatedWrite) {
  QTemporaryDir dir;
  const QString path = dir.filePath("keep.ini");
  kw::test::WriteFile(path, GetParam().before);
  TIniFile ini(path);
  QStringList before;
  for (const QString& section : ini.ReadSections()) before += ini.ReadSectionValues(section);
  ini.WriteString("B", "New", "1");
  // Compared as hex so that a failure shows differences in line breaks or the byte order mark.
  EXPECT_EQ(kw::test::ReadFile(path).toHex(' '), GetParam().after.toHex(' '));
  QStringList after;
  for (const QString& section : ini.ReadSections()) after += ini.ReadSectionValues(section);
  // With the one added entry removed, the rest must match in text and order.
  after.removeAll("New=1");
  EXPECT_EQ(after, before);
}

// In AnsiKeyLikeUtf8 the bytes C3 A9 alone would pass for a UTF-8 é, but the lone E9 further down
// makes the whole file ANSI. In MixedLineBreaks the last line has no break, so the write first
// ends [B], using LF like the file's first line.
INSTANTIATE_TEST_SUITE_P(
    IniFiles, IniKeepsTheFile,
    testing::Values(
        IniKeepCase{"AnsiKeyLikeUtf8", "[A]\r\nK\xc3\xa9=1\r\n[B]\r\nOld=\xe9\r\n",
                    "[A]\r\nK\xc3\xa9=1\r\n[B]\r\nOld=\xe9\r\nNew=1\r\n"},
        IniKeepCase{"AnsiStaysAnsi", "[A]\r\nCaf\xe9=1\r\n[B]\r\n", "[A]\r\nCaf\xe9=1\r\n[B]\r\nNew=1\r\n"},
        IniKeepCase{"Utf8WithLineFeeds", "[A]\nCaf\xc3\xa9=1\n[B]\n", "[A]\nCaf\xc3\xa9=1\n[B]\nNew=1\n"},
        IniKeepCase{"Utf8WithMark", "\xef\xbb\xbf[A]\r\nCaf\xc3\xa9=1\r\n[B]\r\n",
                    "\xef\xbb\xbf[A]\r\nCaf\xc3\xa9=1\r\n[B]\r\nNew=1\r\n"},
        IniKeepCase{"MixedLineBreaks", "[A]\nx=1\r\n[B]", "[A]\nx=1\r\n[B]\nNew=1\n"}),
    [](const testing::TestParamInfo<IniKeepCase>& info) { return std::string(info.param.name); });

TEST(IniFiles, AKeyThatLooksLikeUtf8SurvivesTheLossOfTheFilesOtherLetters) {
  QTemporaryDir dir;
  const QString path = dir.filePath("k.ini");
  kw::test::WriteFile(path, "[A]\r\nK\xc3\xa9=1\r\nOld=\xe9\r\n");
  TIniFile ini(path);
  // The two ANSI letters that the bytes C3 A9 stand for, Ã and ©, here spelled in UTF-8.
  const QString key = QString::fromUtf8("K\xc3\x83\xc2\xa9");
  ASSERT_EQ(ini.ReadString("A", key), "1");
  ini.DeleteKey("A", "Old");  // the last byte that was no UTF-8
  EXPECT_EQ(ini.ReadSection("A"), QStringList{key});
  EXPECT_EQ(ini.ReadString("A", key), "1");
  // Left as C3 A9, the key would now read as é, because nothing else in the file rules out UTF-8.
  // It is therefore stored as real UTF-8: Ã becomes C3 83 and © becomes C2 A9.
  EXPECT_EQ(kw::test::ReadFile(path), "[A]\r\nK\xc3\x83\xc2\xa9=1\r\n");
}
