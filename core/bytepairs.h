// Finding a short byte string by two of its bytes at once: the positions whose byte is one of a
// pair of values and whose byte `anchor` places further on is one of another pair (the two cases
// of a letter, or one value twice) are tried, 32 positions at a time where the processor has AVX2
// (asked once at run time), else 16 where it has SSE2, and each is handed to a check of the whole
// string.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QDR_BYTEPAIRS_AVX2 1
#endif

struct BYTEPAIRS {
  BYTE abFirst[2];   // the values of the string's first byte
  BYTE abAnchor[2];  // the values of its byte at `anchor`
  size_t anchor;
};

constexpr size_t BYTEPAIRS_NONE = ~size_t(0);

#if defined(QDR_BYTEPAIRS_AVX2)
namespace bytepairs_detail {

inline bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// The scan 32 positions at a time from `pos` while a whole run of 32 lies within [pos, last]:
// the position where the runs ended, and in `found` the first position that verified or
// BYTEPAIRS_NONE.
template <class Verify>
__attribute__((target("avx2"))) size_t scan32(const BYTEPAIRS& pairs, const BYTE* p, size_t pos, size_t last,
                                              Verify& verify, size_t* found) {
  const __m256i f0 = _mm256_set1_epi8(char(pairs.abFirst[0])), f1 = _mm256_set1_epi8(char(pairs.abFirst[1]));
  const __m256i a0 = _mm256_set1_epi8(char(pairs.abAnchor[0])), a1 = _mm256_set1_epi8(char(pairs.abAnchor[1]));
  *found = BYTEPAIRS_NONE;
  for (; pos + 32 <= last + 1; pos += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pos));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pos + pairs.anchor));
    __m256i hit = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, f0), _mm256_cmpeq_epi8(a, f1)),
                                   _mm256_or_si256(_mm256_cmpeq_epi8(b, a0), _mm256_cmpeq_epi8(b, a1)));
    for (unsigned mask = unsigned(_mm256_movemask_epi8(hit)); mask; mask &= mask - 1) {
      size_t at = pos + unsigned(__builtin_ctz(mask));
      if (verify(p + at)) {
        *found = at;
        return pos;
      }
    }
  }
  return pos;
}

}  // namespace bytepairs_detail
#endif

// The first position in [from, last] where both bytes fit and verify(p + position) holds, or
// BYTEPAIRS_NONE. p + last + anchor must be readable. vector 0 forces the byte-by-byte scan.
template <class Verify>
size_t FindBytePairs(const BYTEPAIRS& pairs, const BYTE* p, size_t from, size_t last, bool vector, Verify&& verify) {
  size_t pos = from;
  if (pos > last) return BYTEPAIRS_NONE;
#if defined(QDR_BYTEPAIRS_AVX2)
  if (vector && bytepairs_detail::haveAvx2()) {
    size_t found;
    pos = bytepairs_detail::scan32(pairs, p, pos, last, verify, &found);
    if (found != BYTEPAIRS_NONE) return found;
  }
#endif
#if defined(__SSE2__)
  if (vector) {
    const __m128i f0 = _mm_set1_epi8(char(pairs.abFirst[0])), f1 = _mm_set1_epi8(char(pairs.abFirst[1]));
    const __m128i a0 = _mm_set1_epi8(char(pairs.abAnchor[0])), a1 = _mm_set1_epi8(char(pairs.abAnchor[1]));
    for (; pos + 16 <= last + 1; pos += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos + pairs.anchor));
      __m128i hit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1)),
                                  _mm_or_si128(_mm_cmpeq_epi8(b, a0), _mm_cmpeq_epi8(b, a1)));
      for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask; mask &= mask - 1) {
        size_t at = pos + unsigned(__builtin_ctz(mask));
        if (verify(p + at)) return at;
      }
    }
  }
#else
  (void)vector;
#endif
  for (; pos <= last; ++pos) {
    BYTE b = p[pos], c = p[pos + pairs.anchor];
    if ((b == pairs.abFirst[0] || b == pairs.abFirst[1]) && (c == pairs.abAnchor[0] || c == pairs.abAnchor[1]) &&
        verify(p + pos))
      return pos;
  }
  return BYTEPAIRS_NONE;
}
