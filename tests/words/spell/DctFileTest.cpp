// The .DCT reader: lookups through the page cache, and damaged files refused with an error.
#include "tests/support/TestSupport.h"
#include "tests/words/spell/SpellTestSupport.h"
#include "words/spell/DctBuild.h"
#include "words/spell/LexDCTD3.h"

#include <gtest/gtest.h>

namespace kw::spell::test {
namespace {

TEST(DctFile, FindsExactlyTheStoredWords) {
  QTemporaryDir dir;
  TDCTFile file(MakeDictionary(dir, {"a", "an", "and", "ant", "bee", "don't", "Élan"}));
  for (const char* word : {"a", "an", "and", "ant", "bee", "don't"}) EXPECT_TRUE(file.FindWord(word)) << word;
  EXPECT_TRUE(file.FindWord("\x90lan"));  // É in code page 850, kept as written
  for (const char* word : {"", "b", "be", "bees", "anda", "x", "And", "\x82lan"})
    EXPECT_FALSE(file.FindWord(word)) << word;
}

TEST(DctFile, OneLetterDictionaryOfOneEdgeIsValid) {
  QTemporaryDir dir;
  const QByteArray bytes = DctFileOfEdges({MakeEdge('i', true, true, 0)});
  ASSERT_EQ(bytes.size(), 83 + 4);
  TDCTFile file(WriteBytes(dir, "i.dct", bytes));
  EXPECT_TRUE(file.FindWord("i"));
  EXPECT_FALSE(file.FindWord("ii"));
  EXPECT_EQ(file.EdgeCount(), 1u);
}

TEST(DctFile, WordsLongerThanFiftyAreLookedUpByTheirFirstFifty) {
  QTemporaryDir dir;
  const QString fifty(50, QLatin1Char('k'));
  TDCTFile file(MakeDictionary(dir, {fifty}));
  EXPECT_TRUE(file.FindWord(QByteArray(50, 'k')));
  EXPECT_TRUE(file.FindWord(QByteArray(60, 'k')));
  EXPECT_FALSE(file.FindWord(QByteArray(49, 'k')));
}

TEST(DctFile, ReadsALargeTree) {
  QTemporaryDir dir;
  QStringList words;
  for (int i = 0; i < 3000; ++i) words << QString::number(i * 7919 % 100000) + "x";
  TDCTFile file(MakeDictionary(dir, words));
  ASSERT_GT(file.EdgeCount(), 512u);
  for (const QString& w : words) ASSERT_TRUE(file.FindWord(w.toLatin1())) << w.toStdString();
  EXPECT_FALSE(file.FindWord("7919"));
  EXPECT_EQ(DumpWords(file), ConvertWordList(words));
}

TEST(DctFile, MissingFileIsAnOpenError) {
  try {
    TDCTFile file("/nonexistent/english.dct");
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Dictionary not found : /nonexistent/english.dct");
  }
}

TEST(DctFile, FileShorterThanTheHeaderIsAnInputOutputError) {
  QTemporaryDir dir;
  EXPECT_THROW(TDCTFile(WriteBytes(dir, "short.dct", Signature().toByteArray())), EInOutError);
}

struct DamagedCase {
  const char* name;
  QByteArray bytes;
  const char* detail;  // part of the reason given
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedFile : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFile, IsRefusedAsCorrupt) {
  QTemporaryDir dir;
  try {
    TDCTFile file(WriteBytes(dir, "bad.dct", GetParam().bytes));
    FAIL() << "opened a damaged file";
  } catch (const TEDictionaryCorrupt& e) {
    EXPECT_EQ(e.Message(), "Dictionary Corrupt.");
    EXPECT_TRUE(e.Detail().contains(GetParam().detail)) << e.Detail().toStdString();
  }
}

QByteArray WithSignatureByte(int at, char value) {
  QByteArray bytes = DctFileOfEdges({MakeEdge('a', true, true, 0)});
  bytes[at] = value;
  return bytes;
}

// A chain of `length` letters, one edge each.
std::vector<uint32_t> Chain(int length) {
  std::vector<uint32_t> edges;
  for (int i = 1; i <= length; ++i) edges.push_back(MakeEdge('a', true, i == length, i < length ? i + 1 : 0));
  return edges;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedFile,
    testing::Values(
        DamagedCase{"other signature text", WithSignatureByte(3, 'X'), "signature"},
        DamagedCase{"signature zero byte set", WithSignatureByte(46, 1), "signature"},
        DamagedCase{"no edges", DctFileOfEdges({}), "0 edges"},
        DamagedCase{"ends inside an edge", DctFileOfEdges({MakeEdge('a', true, true, 0)}) + "xy", "inside an edge"},
        DamagedCase{"child beyond the end", DctFileOfEdges({MakeEdge('a', true, false, 2)}), "beyond the last edge"},
        DamagedCase{"last run never ends", DctFileOfEdges({MakeEdge('a', false, true, 0)}), "does not end its run"},
        DamagedCase{"edge is its own child", DctFileOfEdges({MakeEdge('a', true, true, 1)}), "loops back"},
        DamagedCase{"two runs name each other",
                    DctFileOfEdges({MakeEdge('a', true, false, 2), MakeEdge('b', true, true, 1)}), "loops back"},
        DamagedCase{"path of 51 letters", DctFileOfEdges(Chain(51)), "longer than 50"}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(DctFile, PathOfFiftyLettersIsValid) {
  QTemporaryDir dir;
  TDCTFile file(WriteBytes(dir, "fifty.dct", DctFileOfEdges(Chain(50))));
  EXPECT_TRUE(file.FindWord(QByteArray(50, 'a')));
}

TEST(DctFile, SharedChildRunIsNoCycle) {
  // "ab", "cb": both first letters name the same run {b}.
  QTemporaryDir dir;
  TDCTFile file(WriteBytes(dir, "dag.dct", DctFileOfEdges({MakeEdge('a', false, false, 3), MakeEdge('c', true, false, 3),
                                                           MakeEdge('b', true, true, 0)})));
  EXPECT_EQ(DumpWords(file), (QByteArrayList{"ab", "cb"}));
}

TEST(DctFile, ChildIntoTheTailOfItsOwnRunIsNoCycle) {
  // The root run a b c; a's children are the tail b c.
  QTemporaryDir dir;
  TDCTFile file(WriteBytes(dir, "tail.dct", DctFileOfEdges({MakeEdge('a', false, true, 2), MakeEdge('b', false, true, 0),
                                                            MakeEdge('c', true, true, 0)})));
  EXPECT_EQ(DumpWords(file), (QByteArrayList{"a", "ab", "ac", "b", "c"}));
  EXPECT_TRUE(file.FindWord("ac"));
}

}  // namespace
}  // namespace kw::spell::test
