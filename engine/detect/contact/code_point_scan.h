// Fast searches over the code points of a decoded text for the few ASCII
// characters that every value of a recognizer must contain (a ':' or '.' in
// an address, an '@' in a handle, a digit in a plate). The recognizers jump
// to where such a character is near instead of testing every position; the
// searches answer exactly what a plain loop over the code points would.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dlib::contact_scan
{

// The first index in [from, n) whose code point equals one of the values;
// n when none does. Values are compared as whole code points, so a
// non-ASCII code point never matches an ASCII value.
template <std::uint32_t... values>
std::size_t next_of(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    std::size_t i = from;
#if defined(__SSE2__)
    // Four code points per comparison, sixteen per round.
    const auto matches = [](const std::uint32_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i m = _mm_setzero_si128();
        ((m = _mm_or_si128(m, _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(values))))), ...);
        return m;
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i hit = _mm_or_si128(_mm_or_si128(matches(cp + i), matches(cp + i + 4)),
                                         _mm_or_si128(matches(cp + i + 8), matches(cp + i + 12)));
        if (_mm_movemask_epi8(hit) != 0)
            break;
    }
#endif
    for (; i < n; ++i)
        if (((cp[i] == values) || ...))
            return i;
    return n;
}

// The first index in [from, n) whose code point is an ASCII digit or one of
// the values; n when none is.
template <std::uint32_t... values>
std::size_t next_digit_or(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    std::size_t i = from;
#if defined(__SSE2__)
    // c - '0' taken modulo 2^32 lies in [0, 9] exactly for the digits, and
    // for those values the signed comparisons agree with the unsigned ones.
    const auto matches = [](const std::uint32_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i x = _mm_sub_epi32(v, _mm_set1_epi32('0'));
        __m128i m = _mm_and_si128(_mm_cmpgt_epi32(x, _mm_set1_epi32(-1)), _mm_cmplt_epi32(x, _mm_set1_epi32(10)));
        ((m = _mm_or_si128(m, _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(values))))), ...);
        return m;
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i hit = _mm_or_si128(_mm_or_si128(matches(cp + i), matches(cp + i + 4)),
                                         _mm_or_si128(matches(cp + i + 8), matches(cp + i + 12)));
        if (_mm_movemask_epi8(hit) != 0)
            break;
    }
#endif
    for (; i < n; ++i)
        if (cp[i] - '0' < 10u || ((cp[i] == values) || ...))
            return i;
    return n;
}

// The first index in [from, n) whose code point is an ASCII digit; n when
// none is.
inline std::size_t next_digit(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_digit_or<>(cp, from, n);
}

}  // namespace dlib::contact_scan
