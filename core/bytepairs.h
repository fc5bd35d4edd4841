// Finding a short byte string by two of its bytes at once: the positions whose byte is one of a
// pair of values and whose byte `anchor` places further on is one of another pair (the two cases
// of a letter, or one value twice) are tried, 16 positions at a time where the processor has
// SSE2, and each is handed to a check of the whole string.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct BYTEPAIRS {
  BYTE abFirst[2];   // the values of the string's first byte
  BYTE abAnchor[2];  // the values of its byte at `anchor`
  size_t anchor;
};

constexpr size_t BYTEPAIRS_NONE = ~size_t(0);

// The first position in [from, last] where both bytes fit and verify(p + position) holds, or
// BYTEPAIRS_NONE. p + last + anchor must be readable. vector 0 forces the byte-by-byte scan.
template <class Verify>
size_t FindBytePairs(const BYTEPAIRS& pairs, const BYTE* p, size_t from, size_t last, bool vector, Verify&& verify) {
  size_t pos = from;
  if (pos > last) return BYTEPAIRS_NONE;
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
