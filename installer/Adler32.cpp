#include "installer/Adler32.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kw::installer {
namespace {

#if defined(__x86_64__)

constexpr uint32_t kBase = 65521;
// The most bytes after which both sums must be reduced before they can overflow 32 bits.
constexpr size_t kMostBetweenReductions = 5552;
constexpr size_t kVector = 32;

__attribute__((target("avx2"))) uint64_t LaneSum(__m256i lanes) {
  alignas(32) uint32_t values[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(values), lanes);
  uint64_t sum = 0;
  for (uint32_t value : values) sum += value;
  return sum;
}

// 32 bytes a step: the first sum gathers each step's bytes, the second their bytes weighted 32 down
// to 1 plus 32 times the first sum as it stood before the step.
__attribute__((target("avx2"))) uint32_t Adler32Avx2(uint32_t adler, const unsigned char* data, size_t size) {
  uint32_t s1 = adler & 0xffff;
  uint32_t s2 = adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  for (size_t vectors = size / kVector; vectors > 0;) {
    size_t steps = std::min(vectors, kMostBetweenReductions / kVector);
    vectors -= steps;
    __m256i firstSums = zero;
    __m256i earlierFirstSums = _mm256_setr_epi32(int(s1 * steps), 0, 0, 0, 0, 0, 0, 0);
    __m256i secondSums = _mm256_setr_epi32(int(s2), 0, 0, 0, 0, 0, 0, 0);
    do {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
      earlierFirstSums = _mm256_add_epi32(earlierFirstSums, firstSums);
      firstSums = _mm256_add_epi32(firstSums, _mm256_sad_epu8(bytes, zero));
      secondSums = _mm256_add_epi32(secondSums, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
      data += kVector;
    } while (--steps > 0);
    secondSums = _mm256_add_epi32(secondSums, _mm256_slli_epi32(earlierFirstSums, 5));
    s1 = uint32_t((s1 + LaneSum(firstSums)) % kBase);
    s2 = uint32_t(LaneSum(secondSums) % kBase);
  }
  return uint32_t(adler32(s2 << 16 | s1, data, uInt(size % kVector)));
}

#endif

}  // namespace

uint32_t Adler32(uint32_t adler, const unsigned char* data, size_t size) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return Adler32Avx2(adler, data, size);
#endif
  return uint32_t(adler32_z(adler, data, size));
}

}  // namespace kw::installer
