#pragma once
// Test-only encoders for the old zip methods, written from the published format note: shrink
// (LZW with code widening and partial clears), implode (Shannon-Fano trees, 4K/8K dictionary) and
// the follower-set layer of reduce. The product only decodes these methods.

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace kw::zip::test {

// Bits least significant first, as the zip methods read them.
class BitWriter {
 public:
  void Put(uint32_t value, int bits);
  QByteArray Finish();

 private:
  QByteArray out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

QByteArray Shrink(const QByteArray& data);

// Flag bits 1 (8K dictionary) and 2 (literal tree) of the entry go with these choices.
QByteArray Implode(const QByteArray& data, bool literalTree, bool dictionary8k);

// Reduce's first layer: the 256 follower sets (written for 255 down to 0), then each byte coded
// against the set of the byte before it.
using FollowerSets = std::array<std::vector<uint8_t>, 256>;
QByteArray ReduceLayer(const FollowerSets& sets, const QByteArray& bytes);

}  // namespace kw::zip::test
