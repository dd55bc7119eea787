// Shrink, implode and reduce: archives our test encoders make are first checked by unzip -t and
// 7z t, then decoded through our extraction; reduce (no peer writes or reads it) by hand-worked
// fixtures.
#include "tests/zip/OldMethodEncoders.h"
#include "tests/zip/UnZipTestTools.h"
#include "zip/KwUnZipDecompress.h"

#include <QRandomGenerator>
#include <cstring>

namespace kw::zip::test {
namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;

QByteArray TextInput() {
  QByteArray text;
  // The first number repeats after 313 lines and the second much later, so the text offers both
  // long matches and fresh digits.
  for (int i = 0; text.size() < 60000; ++i)
    text += "Dear customer " + QByteArray::number(i * 7 % 313) + ", your order " + QByteArray::number(i * 131 % 9973) +
            " left our store.\n";
  return text;
}

QByteArray BinaryInput() {
  QRandomGenerator random(99);
  QByteArray data(20000, Qt::Uninitialized);
  // About half the bytes are drawn from 0 to 15 and the rest from the full range, which gives
  // uneven frequencies with few long repeats.
  for (char& c : data) c = static_cast<char>(random.bounded(random.bounded(2) ? 256 : 16));
  return data;
}

struct OldMethodCase {
  const char* name;
  int method;
  uint16_t flags;  // implode: bit 1 8K dictionary, bit 2 literal tree
};

void PrintTo(const OldMethodCase& c, std::ostream* os) { *os << c.name; }

QByteArray Encode(const OldMethodCase& c, const QByteArray& data) {
  if (c.method == 1) return Shrink(data);
  // Flag value 4 is bit 2, the literal tree, and value 2 is bit 1, the 8K dictionary. The entry
  // carries the same flags, so the decoder expects the trees and window used here.
  return Implode(data, c.flags & 4, c.flags & 2);
}

class OldMethodTest : public testing::TestWithParam<OldMethodCase> {};

TEST_P(OldMethodTest, PeersAcceptWhatTheTestEncoderWroteAndWeDecodeItByteExact) {
  const OldMethodCase& c = GetParam();
  QTemporaryDir dir;
  const std::vector<std::pair<QByteArray, QByteArray>> inputs = {
      {"text.txt", TextInput()}, {"binary.bin", BinaryInput()}, {"empty.txt", {}}, {"tiny.txt", "aaaaaaaaaaaaaaab"}};
  std::vector<TinyEntry> entries;
  for (const auto& [name, data] : inputs) {
    TinyEntry e{name, data, c.method, c.flags};
    // For the empty input Shrink returns no bytes at all, while Implode still writes its two or
    // three trees.
    e.packed = Encode(c, data);
    entries.push_back(e);
  }
  WriteFile(dir.path() + "/old.zip", BuildZip(entries));
  RunPeer("unzip", {"-t", "-q", "old.zip"}, dir.path());
  RunPeer("7z", {"t", "-bd", "old.zip"}, dir.path());

  TKwUnZip zip;
  int badCrc = 0;
  zip.OnBadCRC = [&](QObject*, int, int, int) { ++badCrc; };
  EXPECT_EQ(ExtractAll(zip, dir.path() + "/old.zip", dir.path() + "/out"), 4);
  EXPECT_EQ(badCrc, 0);
  for (const auto& [name, data] : inputs) EXPECT_TRUE(ReadFile(dir.path() + "/out/" + name) == data) << name.constData();
  EXPECT_EQ(zip.EntryMethod(0), c.method == 1 ? "SHR" : "IMP");
}

INSTANTIATE_TEST_SUITE_P(Methods, OldMethodTest,
                         testing::Values(OldMethodCase{"shrink", 1, 0}, OldMethodCase{"implode2Trees4K", 6, 0},
                                         OldMethodCase{"implode2Trees8K", 6, 2}, OldMethodCase{"implode3Trees4K", 6, 4},
                                         OldMethodCase{"implode3Trees8K", 6, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reduce ----

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

TEST(ReduceTest, HandMadeBitsWithOneFollowerSet) {
  // Sets for 255..1 empty (6 zero bits each), set 0 = {'A'}; then "A" by index 0, "B" plain.
  QByteArray packed(191, '\0');
  // The 255 empty sets take 1530 bits, which is 191 bytes and 2 bits. The count 1 therefore starts
  // at bit 2 and gives 0x04, and 0x41 is the follower. A zero flag and a one-bit index 0 come
  // next, then 0x42 shifted up by two, which spreads over 0x08 and 0x01.
  packed += Bytes({0x04, 0x41, 0x08, 0x01});
  // Neither output byte is 144, the marker for copies, so the factor makes no difference and all
  // four methods must agree.
  for (int method = 2; method <= 5; ++method) {
    const Decoded d = Decode(method, 0, packed, 2);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.out, "AB") << method;
  }
}

struct ReduceCase {
  const char* name;
  int factor;
  QByteArray tokens;    // the bytes the follower layer carries
  QByteArray expected;  // worked out by hand
  int setsKind;         // 0 all empty, 1 a full set, 2 small sets with misses
};

void PrintTo(const ReduceCase& c, std::ostream* os) { *os << c.name; }

// The sets are chosen to reach each branch of the follower layer. In kind 1, 'y' is the last of 32
// followers and needs the five-bit index 31, and 'q' after a zero byte is a miss. In kind 2 the
// first byte is found in the set of 0, because that is the starting context.
FollowerSets MakeSets(int kind) {
  FollowerSets sets;
  if (kind == 1) {
    for (int i = 0; i < 32; ++i) sets['x'].push_back(static_cast<uint8_t>(200 + i));
    sets['x'][31] = 'y';
    sets['y'] = {144};
    sets[144] = {0, 66, 63};
    sets[0] = {'x'};
  }
  if (kind == 2) {
    sets[0] = {'h', 'A'};
    sets['h'] = {'e'};
    sets['l'] = {'l', 'o'};
    sets['o'] = {' ', 144};
    sets[144] = {2, 31};
  }
  return sets;
}

class ReduceFixtureTest : public testing::TestWithParam<ReduceCase> {};

TEST_P(ReduceFixtureTest, DecodesToTheHandWorkedOutput) {
  const ReduceCase& c = GetParam();
  const QByteArray packed = ReduceLayer(MakeSets(c.setsKind), c.tokens);
  // Reduce with factor 1 to 4 is zip method 2 to 5.
  const Decoded d = Decode(c.factor + 1, 0, packed, c.expected.size());
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.out, c.expected);
}

// Built by count because a string literal turned into a QByteArray would end at its first zero
// byte.
const QByteArray Nul(int n) { return QByteArray(n, '\0'); }

// The byte after 144 is split by factor: the low 8 - factor bits are the length, the rest the
// upper part of the distance. For factor 2, 66 is 64 + 2, so length 2 + 3 and distance 1 * 256 + 0
// + 1 = 257. When the length bits are all ones, an extra length byte comes before the distance
// byte.
INSTANTIATE_TEST_SUITE_P(
    Factors, ReduceFixtureTest,
    testing::Values(
        // Factor 1: 144 1 2 copies 4 from 3 back; 144 0 is 144; 144 127 10 0 copies 127+10+3 from 1 back.
        ReduceCase{"factor1", 1, "abc" + Bytes({144, 1, 2, 144, 0, 144, 127, 10, 0}) + "z",
                   "abcabca" + QByteArray(141, '\x90') + "z", 0},
        // Factor 2: 144 66 0 is length 5 from 257 back (before the start: zeros); 144 3 5 copies 6
        // from 6 back; 144 63 2 0 copies 63+2+3 from 1 back.
        ReduceCase{"factor2", 2, "xy" + Bytes({144, 66, 0}) + "q" + Bytes({144, 3, 5, 144, 0, 144, 63, 2, 0}),
                   "xy" + Nul(5) + "q" + Nul(5) + "q" + QByteArray(69, '\x90'), 1},
        // Factor 3: 144 2 5 copies 5 from 6 back; 144 31 1 5 copies 31+1+3 from 6 back.
        ReduceCase{"factor3", 3, "hello " + Bytes({144, 2, 5, 144, 31, 1, 5}),
                   "hello hello hello hello hello hello hello hell", 2},
        // Factor 4: 144 17 255 is length 4 from 1*256+255+1 back (zeros); 144 15 255 7 copies
        // 15+255+3 from 8 back; 144 0 is 144.
        ReduceCase{"factor4", 4, "ABCD" + Bytes({144, 17, 255, 144, 15, 255, 7, 144, 0}),
                   "ABCD" + Nul(4) + QByteArray("ABCD\0\0\0\0", 8).repeated(34) + "A" + "\x90", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReduceTest, EmptyFileAndDamagedSetsEndSafely) {
  // No input still produces 192 bytes of zero counts, and decoding them to a size of 0 counts as
  // success.
  EXPECT_TRUE(Decode(2, 0, ReduceLayer(FollowerSets{}, {}), 0).ok);
  // A follower count of 33: sets are at most 32 long.
  BitWriter bad;
  bad.Put(33, 6);
  EXPECT_FALSE(Decode(3, 0, bad.Finish() + QByteArray(100, '\0'), 10).ok);
  // An index beyond a set of 3.
  FollowerSets sets;
  sets[0] = {'a', 'b', 'c'};
  BitWriter index;
  // Written by hand because ReduceLayer only emits indexes of followers it has found. A set of 3
  // uses two index bits, so the value 3 can be written though only 0 to 2 exist.
  for (int v = 255; v >= 1; --v) index.Put(0, 6);
  index.Put(3, 6);
  for (char ch : QByteArray("abc")) index.Put(static_cast<uint8_t>(ch), 8);
  index.Put(0, 1);
  index.Put(3, 2);
  EXPECT_FALSE(Decode(2, 0, index.Finish() + QByteArray(8, '\0'), 5).ok);
}

TEST(ShrinkTest, DamagedCodesEndSafely) {
  // A first code above 255, and a code that refers to a free code.
  BitWriter first;
  // No entry can exist before the first code, so it has to be a plain byte.
  first.Put(300, 9);
  EXPECT_FALSE(Decode(1, 0, first.Finish(), 10).ok);
  BitWriter chain;
  chain.Put('a', 9);
  // After a single 'a' the dictionary has nothing near 400; the first entry would be 257.
  chain.Put(400, 9);
  EXPECT_FALSE(Decode(1, 0, chain.Finish(), 10).ok);
}

TEST(ExplodeTest, TreeThatDoesNotCoverItsCodesIsRejected) {
  // Length tree of 63 codes (one byte: 16 codes x4 minus one) instead of 64.
  QByteArray packed = Bytes({3, 0xF5, 0xF5, 0xF5, 0xE5});
  // This distance tree is complete, with 64 codes of 6 bits, which leaves the length tree before
  // it as the one at fault: 63 codes of 6 bits leave one bit pattern without a symbol.
  packed += Bytes({3, 0xF5, 0xF5, 0xF5, 0xF5});
  EXPECT_FALSE(Decode(6, 0, packed + QByteArray(10, '\0'), 10).ok);
}

TEST(ExplodeTest, EntryOfMoreThan200000BytesDecodesWithTheWiderDistanceLookup) {
  QRandomGenerator random(5);
  QByteArray data(260000, Qt::Uninitialized);
  for (char& c : data) c = static_cast<char>(random.bounded(256));
  data += data.left(20000);
  const QByteArray packed = Implode(data, false, true);
  // The size that matters is the packed one. Random bytes mostly go out as literals of nine bits,
  // flag included, so the stream stays large; the assertion stops the test if a changed input no
  // longer passes the threshold.
  ASSERT_GT(packed.size(), 200000);
  // Flag value 2 has to match the Implode call above: 8K dictionary and no literal tree.
  const Decoded d = Decode(6, 2, packed, data.size());
  EXPECT_TRUE(d.ok);
  EXPECT_TRUE(d.out == data);
}

TEST(OldMethodFuzzTest, MutatedStreamsOfTheThreeDecodersEnd) {
  // The fixed seed makes each run apply the same mutations, so a failing round can be repeated.
  QRandomGenerator random(4242);
  const QByteArray text = TextInput().left(6000);
  struct Seed {
    int method;
    uint16_t flags;
    QByteArray packed;
  };
  const std::vector<Seed> seeds = {{1, 0, Shrink(text)},
                                   {6, 0, Implode(text, false, false)},
                                   {6, 6, Implode(text, true, true)},
                                   {3, 0, ReduceLayer(MakeSets(2), "hello " + Bytes({144, 2, 5, 144, 31, 1, 5}))}};
  for (int round = 0; round < 2000; ++round) {
    // Taking the seeds in turn gives each of the four streams 500 rounds.
    const Seed& seed = seeds[static_cast<size_t>(round) % seeds.size()];
    QByteArray packed = seed.packed;
    // The limit is drawn again on each pass, so a stream gets one to three changes, and three are
    // rarer than two.
    for (int e = 0; e < 1 + random.bounded(3); ++e) {
      const int at = random.bounded(static_cast<int>(packed.size()));
      if (random.bounded(4) == 0)
        packed.truncate(at);
      else
        packed[at] = static_cast<char>(packed[at] ^ (1 << random.bounded(8)));
      // A cut at position 0 leaves nothing, and the next pass would have no position to draw.
      if (packed.isEmpty()) break;
    }
    try {
      const Decoded d = Decode(seed.method, seed.flags, packed, 1 << 16);
      // A damaged stream may fail or decode to other bytes, so ok is not checked. What must hold
      // is that decoding ends and gives at most the declared 65536 bytes; raising because the
      // output would pass that size is accepted too.
      ASSERT_LE(d.out.size(), 1 << 16);
    } catch (const EBiggerThanUncompressed&) {
    }
  }
}

}  // namespace
}  // namespace kw::zip::test
