// The zip support units: wildcard matcher, sorted lists, buffered stream, DOS date repair, CRC and keys.
#include "zip/KzLib.h"
#include "zip/kzCntn.h"
#include "zip/kzCrypt.h"
#include "zip/kzMatch.h"

#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

namespace kw::zip {
namespace {

// A pattern, a text and the code that Match must return for them.
struct MatchCase {
  const char* pattern;
  const char* text;
  int result;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << '"' << c.pattern << "\" on \"" << c.text << '"'; }

class MatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, GivesTheResultCode) {
  EXPECT_EQ(Match(QString::fromLatin1(GetParam().pattern), QString::fromLatin1(GetParam().text)), GetParam().result)
      << GetParam().pattern << " against " << GetParam().text;
}

// As the cases show, 1 is a match, 2 means text was left over, 3 that the text ended too early, 4
// that a character was not in its set, and 6 that the set in the pattern is malformed. Letter case
// is ignored, "*" also takes a slash or nothing at all, "!" negates a set, and a reversed range
// such as c-a holds no character.
INSTANTIATE_TEST_SUITE_P(Cases, MatchTest,
                         testing::Values(MatchCase{"*.txt", "readme.TXT", 1}, MatchCase{"a?c", "abc", 1},
                                         MatchCase{"a?c", "ab", 3}, MatchCase{"abc", "ab", 3},
                                         MatchCase{"ab", "abc", 2}, MatchCase{"<a-c>x", "bx", 1},
                                         MatchCase{"<a-c>x", "dx", 4}, MatchCase{"<!a-c>x", "dx", 1},
                                         MatchCase{"<c-a>x", "bx", 4}, MatchCase{"a<b", "ab", 6},
                                         MatchCase{"<>", "abc", 6}, MatchCase{"a*c", "abbbc", 1},
                                         MatchCase{"a*b*c", "axbyc", 1}, MatchCase{"*.txt", "docs/a.txt", 1},
                                         MatchCase{"*", "", 1}));

// A file name without an extension is also tried with "." added: "*.*" is every file.
TEST(MatchTest, MasksTakeNamesWithoutAnExtension) {
  // "*." takes README because the name is tried as "README.", and it refuses a.txt, so it selects
  // just the names without an extension.
  const struct {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {{"*.*", "README", true},       {"*.*", "src/Makefile", true}, {"readm?", "README", true},
               {"README", "README", true},     {"*.txt", "README", false},    {"*.", "a.txt", false},
               {"*.*", "docs.d/README", true}, {"*.", "README", true}};
  for (const auto& c : cases)
    EXPECT_EQ(IsMaskMatch(QString::fromLatin1(c.mask), QString::fromLatin1(c.name)), c.match) << c.mask << " on " << c.name;
}

TEST(MatchTest, StarThatCannotMatchFails) { EXPECT_FALSE(IsMatch(QStringLiteral("a*d"), QStringLiteral("abc"))); }

// The lists sort by value; tag tells items of equal value apart, so a test can see which of them
// went where.
struct Number {
  int value;
  int tag;
};
class NumberList : public TSortedObjectList<Number> {
 public:
  using TSortedObjectList::TSortedObjectList;
  // A result of 0 marks a duplicate. The subtraction cannot overflow with the small values used
  // here.
  int Compare(const Number& a, const Number& b) const override { return a.value - b.value; }
};

TEST(SortedListTest, AcceptedDuplicateGoesBeforeTheEqualOnes) {
  NumberList list(TDuplicates::dupAccept);
  list.Add(std::make_shared<Number>(Number{1, 0}));
  list.Add(std::make_shared<Number>(Number{2, 1}));
  // Equal to the item already at index 1, so it takes that place and moves the older one to index
  // 2.
  list.Add(std::make_shared<Number>(Number{2, 2}));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[1]->tag, 2);
  EXPECT_EQ(list[2]->tag, 1);
}

TEST(SortedListTest, DuplicatePoliciesIgnoreOrRaise) {
  NumberList ignore(TDuplicates::dupIgnore);
  ignore.Add(std::make_shared<Number>(Number{5, 0}));
  ignore.Add(std::make_shared<Number>(Number{5, 1}));
  EXPECT_EQ(ignore.Count(), 1);
  NumberList error(TDuplicates::dupError);
  error.Add(std::make_shared<Number>(Number{5, 0}));
  EXPECT_THROW(error.Add(std::make_shared<Number>(Number{5, 1})), EListError);
  // Index 0 exists, yet Put raises. Get(1) raises because the refused duplicate was not added,
  // which leaves one item.
  EXPECT_THROW(error.Put(0, nullptr), EListError);
  EXPECT_THROW(error.Get(1), EListError);
}

// Load sorts once what Add places one at a time: the same order, ties and duplicates included,
// for an order that puts equal items newest first and for one that keeps them in adding order.
struct LoadCase {
  TDuplicates duplicates;
  // Picks one of the two orders in LoadList::Compare.
  bool tiesInAddingOrder;
  const char* input;  // "reverse", "shuffled" or "ascending"
};

void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << int(c.duplicates) << (c.tiesInAddingOrder ? " ties kept " : " ties reversed ") << c.input;
}

class LoadList : public TSortedObjectList<Number> {
 public:
  LoadList(TDuplicates duplicates, bool tiesInAddingOrder) : TSortedObjectList(duplicates), keep_(tiesInAddingOrder) {}
  int Compare(const Number& a, const Number& b) const override {
    // Equal values give -1 and not 0, so this order knows no duplicates, and dupIgnore and
    // dupError find nothing to act on.
    if (keep_) return b.value > a.value ? 1 : -1;  // largest first, as the zip list's size orders
    return a.value - b.value;
  }

 private:
  bool keep_;
};

class SortedListLoadTest : public testing::TestWithParam<LoadCase> {};

// Fills one list with Add and another with Load from the same items, then compares them, including
// whether they raise.
TEST_P(SortedListLoadTest, GivesWhatAddingOneByOneGives) {
  std::vector<std::shared_ptr<Number>> items;
  const int count = 3000;
  // Items 0, 1 and 2 get value 0, the next three value 1, and so on: 1000 different values, each
  // three times, with tags in adding order.
  for (int i = 0; i < count; ++i) items.push_back(std::make_shared<Number>(Number{i / 3, i}));  // runs of three
  if (QByteArray(GetParam().input) == "reverse") std::reverse(items.begin(), items.end());
  // The fixed seed gives the same order in each run, so a failure can be repeated.
  if (QByteArray(GetParam().input) == "shuffled") std::shuffle(items.begin(), items.end(), std::mt19937(7));
  // Values alone would look the same however ties were placed, so the tags are compared.
  const auto tags = [](const LoadList& list) {
    std::vector<int> tags;
    for (const auto& item : list) tags.push_back(item->tag);
    return tags;
  };
  LoadList added(GetParam().duplicates, GetParam().tiesInAddingOrder);
  LoadList loaded(GetParam().duplicates, GetParam().tiesInAddingOrder);
  bool addRaised = false, loadRaised = false;
  try {
    for (const auto& item : items) added.Add(item);
  } catch (const EListError&) {
    addRaised = true;
  }
  try {
    loaded.Load(items);
  } catch (const EListError&) {
    loadRaised = true;
  }
  EXPECT_EQ(loadRaised, addRaised);
  if (loadRaised) {
    // The list filled by Add keeps what went in before the exception, so in this case the contents
    // of the two are not compared.
    EXPECT_EQ(loaded.Count(), 0) << "nothing is loaded when it raises";
    return;
  }
  EXPECT_EQ(tags(loaded), tags(added));
  // Only dupIgnore with an order that returns 0 drops items, leaving one of every three: 1000 of
  // 3000.
  EXPECT_EQ(loaded.Count(), GetParam().duplicates == TDuplicates::dupIgnore && !GetParam().tiesInAddingOrder ? count / 3 : count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortedListLoadTest,
    testing::Values(LoadCase{TDuplicates::dupAccept, false, "reverse"}, LoadCase{TDuplicates::dupAccept, false, "shuffled"},
                    LoadCase{TDuplicates::dupAccept, true, "shuffled"}, LoadCase{TDuplicates::dupAccept, true, "reverse"},
                    LoadCase{TDuplicates::dupIgnore, false, "shuffled"}, LoadCase{TDuplicates::dupIgnore, false, "ascending"},
                    LoadCase{TDuplicates::dupError, false, "reverse"}, LoadCase{TDuplicates::dupError, true, "shuffled"}));

TEST(SortedListTest, HoldsTheMostAZipDirectoryCounts) {
  NumberList list(TDuplicates::dupAccept);
  std::vector<std::shared_ptr<Number>> items;
  // The values run down from 65535 to 1, so the last item added must end up first.
  for (int i = 0; i < 65535; ++i) items.push_back(std::make_shared<Number>(Number{65535 - i, i}));
  list.Load(items);
  EXPECT_EQ(list.Count(), 65535);
  EXPECT_EQ(list.First()->value, 1);
  // The list is full at 65535. Add refuses one more, and Load refuses the 65536 items built next.
  EXPECT_THROW(list.Add(std::make_shared<Number>(Number{0, 0})), EListError);
  items.push_back(std::make_shared<Number>(Number{0, 0}));
  EXPECT_THROW(list.Load(items), EListError);
}

TEST(SortedListTest, GrowsBy4Then8Then16) {
  NumberList list(TDuplicates::dupAccept);
  std::vector<int> capacities;
  for (int i = 0; i < 40; ++i) {
    const int before = list.Capacity();
    list.Add(std::make_shared<Number>(Number{i, i}));
    // Records a size only when it changes. Growth happens at items 1, 5, 9, 17 and 33: by 4 twice,
    // then by 8, then by 16 each time.
    if (list.Capacity() != before) capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 16, 32, 48}));
}

TEST(BufferStreamTest, SeekFromEndUsesTheDistance) {
  QByteArray data(100, 'x');
  QBuffer buffer(&data);
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  TS_BufferStream stream(&buffer);
  // The sign is ignored: both -10 and 10 from the end of 100 bytes give position 90. Line by line
  // below, 7 is no valid origin and raises.
  EXPECT_EQ(stream.Seek(-10, soFromEnd), 90);
  EXPECT_EQ(stream.Seek(10, soFromEnd), 90);
  EXPECT_THROW(stream.Seek(0, 7), EStreamError);
}

TEST(BufferStreamTest, WritesThenReadsBackAcrossTheBuffer) {
  QByteArray data;
  QBuffer buffer(&data);
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  TS_BufferStream stream(&buffer);
  QByteArray text;
  // The numbers with their commas make 13890 bytes.
  for (int i = 0; i < 3000; ++i) text += QByteArray::number(i) + ',';
  stream.WriteAll(text.constData(), text.size());
  EXPECT_EQ(stream.Position(), text.size());
  // Reading starts here, so bytes still waiting in the buffer must not be lost when the stream
  // turns from writing to reading.
  stream.Seek(0, soFromBeginning);
  QByteArray back(text.size(), 0);
  char first = 0;
  ASSERT_EQ(stream.Read(&first, 1), 1);
  // The byte goes back in front, so the next Read delivers the text from its very first byte, not
  // from the second.
  stream.PutBack(first);
  EXPECT_EQ(stream.Read(back.data(), back.size()), text.size());
  EXPECT_EQ(back, text);
  EXPECT_EQ(stream.Read(back.data(), 1), 0);
}

// A write the disk cannot take names the file and the cause.
TEST(BufferStreamTest, AFullDiskIsNamedWithTheFile) {
  // On Linux this device opens normally and fails each write with "no space left".
  TLFNFileStream stream(QStringLiteral("/dev/full"), QIODevice::WriteOnly);
  // Has to be more than the stream keeps in memory, as the failure is expected from WriteAll
  // itself.
  const QByteArray data(200000, 'x');
  try {
    stream.WriteAll(data.constData(), data.size());
    ADD_FAILURE() << "the write did not fail";
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Cannot write \"/dev/full\": the disk is full.");
  }
}

TEST(DosDateTest, RepairClampsOnlyWhatIsOutOfRange) {
  // The date is in the upper 16 bits: years since 1980 from bit 9, month from bit 5, then the day.
  // The time below has hours from bit 11, minutes from bit 5 and seconds halved, so this is
  // 2024-05-17 13:45:20.
  const uint32_t valid = (uint32_t((2024 - 1980) << 9 | 5 << 5 | 17) << 16) | (13 << 11 | 45 << 5 | 10);
  EXPECT_EQ(RepairDosDateTime(valid), valid);
  const uint32_t hour25 = (valid & ~uint32_t(0x1F << 11)) | (25 << 11);
  EXPECT_EQ((RepairDosDateTime(hour25) >> 11) & 0x1F, 23u);
  // The month starts at bit 5 of the date, which is bit 21 of the whole value.
  const uint32_t month0 = valid & ~(uint32_t(0x0F) << 21);
  EXPECT_EQ((RepairDosDateTime(month0) >> 21) & 0x0F, 1u);
  // Day 30 is within the range of its field, so the repair leaves it alone; whether the month has
  // such a day shows only in the conversion, which then gives an invalid date.
  const uint32_t feb30 = (uint32_t((2024 - 1980) << 9 | 2 << 5 | 30) << 16);
  EXPECT_EQ(RepairDosDateTime(feb30), feb30);
  EXPECT_FALSE(DosDateTimeToDateTime(feb30).isValid());
}

TEST(RateTest, RoundsHalvesToEvenAndCapsAt100) {
  // The result is the second number as a percentage of the first. A first number of 0 gives 0
  // instead of a division by zero.
  EXPECT_EQ(CompressRate(0, 10), 0);
  EXPECT_EQ(CompressRate(200, 1), 0);   // 0.5 -> 0
  EXPECT_EQ(CompressRate(200, 3), 2);   // 1.5 -> 2
  EXPECT_EQ(CompressRate(10, 20), 100);
}

TEST(CrcTest, KnownValueAndTraditionalKeysRoundTrip) {
  // The published check value of CRC-32 for these nine digits.
  EXPECT_EQ(Crc32Of("123456789"), 0xCBF43926u);
  QByteArray data = "secret data that goes through the keys";
  // The keys work in place, so the original is kept for comparison; data.data() gives data its own
  // bytes and leaves this copy unchanged.
  const QByteArray plain = data;
  TZipKeys enc;
  enc.InitKeys("pw");
  enc.EncryptBuffer(reinterpret_cast<uint8_t*>(data.data()), data.size());
  EXPECT_NE(data, plain);
  // The keys change with each byte processed, so decrypting needs a fresh set started from the
  // same password.
  TZipKeys dec;
  dec.InitKeys("pw");
  dec.DecryptBuffer(reinterpret_cast<uint8_t*>(data.data()), data.size());
  EXPECT_EQ(data, plain);
}

// Next returns an empty name when nothing is left. The names are sorted, as a folder may list its
// files in any order, and made relative to root so that the temporary path does not matter.
QStringList SearchAll(const QString& folder, bool recurse, const QString& mask, const QString& root) {
  TDirSearch search(folder, recurse, mask);
  QStringList found;
  for (QString name = search.Next(); !name.isEmpty(); name = search.Next()) found << QDir(root).relativeFilePath(name);
  found.sort();
  return found;
}

TEST(DirSearchTest, WildcardFoldersPerLevelAndRecursion) {
  QTemporaryDir dir;
  const QString root = dir.path();
  // Seven of the nine files end in .txt, one of them in a hidden folder; the recursive search
  // below must find all seven.
  for (const char* file : {"a1/b2/x.txt", "a1/b2/y.doc", "a2/bb/z.txt", "a2/b/w.txt", "a2/bb/deep/v.txt", "c/b1/u.txt",
                           "top.txt", "README", "a1/.hidden/h.txt"}) {
    QDir().mkpath(QFileInfo(root + "/" + file).absolutePath());
    kw::test::WriteFile(root + "/" + file, "x");
  }
  // Each level is matched by its own wildcard: a2/b is left out because "?" needs a character, and
  // c/b1 because of "a*". With recursion, only folders below a matching one are added, here
  // a2/bb/deep.
  EXPECT_EQ(SearchAll(root + "/a*/b?/", false, "*.txt", root), (QStringList{"a1/b2/x.txt", "a2/bb/z.txt"}));
  EXPECT_EQ(SearchAll(root + "/a*/b?", true, "*.txt", root), (QStringList{"a1/b2/x.txt", "a2/bb/deep/v.txt", "a2/bb/z.txt"}));
  EXPECT_EQ(SearchAll(root, false, "*.*", root), (QStringList{"README", "top.txt"}));
  EXPECT_EQ(SearchAll(root, false, "READM?", root), QStringList{"README"});
  // Hidden folders are searched too; only "." and ".." are not.
  EXPECT_EQ(SearchAll(root, true, "*.txt", root).size(), 7);
  EXPECT_THAT(SearchAll(root, true, "h.txt", root), testing::ElementsAre("a1/.hidden/h.txt"));
}

}  // namespace
}  // namespace kw::zip
