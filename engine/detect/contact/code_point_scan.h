// Fast searches over the code points of a decoded text for the few ASCII
// characters that every value of a recognizer must contain (a ':' or '.' in
// an address, an '@' in a handle, a digit in a plate). The recognizers jump
// to where such a character is near instead of testing every position; the
// searches answer exactly what a plain loop over the code points would.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dlib::contact_scan
{

#if defined(__SSE2__)
// The first index in [from, n) whose code point passes the test: matches
// gives all ones in the lanes of four code points that pass, test answers
// for one code point.
template <typename Matches, typename Test>
std::size_t next_where(const std::uint32_t* cp, std::size_t from, std::size_t n, Matches matches, Test test) noexcept
{
    std::size_t i = from;
    // Sixteen code points per round; the lane masks give the first match.
    for (; i + 16 <= n; i += 16) {
        const auto lanes = [&](std::size_t k) {
            return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(matches(cp + i + k))));
        };
        const unsigned hits = lanes(0) | lanes(4) << 4 | lanes(8) << 8 | lanes(12) << 12;
        if (hits != 0)
            return i + static_cast<std::size_t>(std::countr_zero(hits));
    }
    for (; i < n; ++i)
        if (test(cp[i]))
            return i;
    return n;
}
#else
template <typename Matches, typename Test>
std::size_t next_where(const std::uint32_t* cp, std::size_t from, std::size_t n, Matches, Test test) noexcept
{
    for (std::size_t i = from; i < n; ++i)
        if (test(cp[i]))
            return i;
    return n;
}
#endif

// The first index in [from, n) whose code point equals one of the values;
// n when none does. Values are compared as whole code points, so a
// non-ASCII code point never matches an ASCII value.
template <std::uint32_t... values>
std::size_t next_of(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_where(
        cp, from, n,
        [](const std::uint32_t* p) {
#if defined(__SSE2__)
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i m = _mm_setzero_si128();
            ((m = _mm_or_si128(m, _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(values))))), ...);
            return m;
#else
            return p;
#endif
        },
        [](std::uint32_t c) { return ((c == values) || ...); });
}

// The first index in [from, n) whose code point is an ASCII digit or one of
// the values; n when none is.
template <std::uint32_t... values>
std::size_t next_digit_or(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_where(
        cp, from, n,
        [](const std::uint32_t* p) {
#if defined(__SSE2__)
            // c - '0' taken modulo 2^32 lies in [0, 9] exactly for the
            // digits, and for those values the signed comparisons agree
            // with the unsigned ones.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i x = _mm_sub_epi32(v, _mm_set1_epi32('0'));
            __m128i m =
                _mm_and_si128(_mm_cmpgt_epi32(x, _mm_set1_epi32(-1)), _mm_cmplt_epi32(x, _mm_set1_epi32(10)));
            ((m = _mm_or_si128(m, _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(values))))), ...);
            return m;
#else
            return p;
#endif
        },
        [](std::uint32_t c) { return c - '0' < 10u || ((c == values) || ...); });
}

// The first index in [from, n) whose code point is an ASCII digit; n when
// none is.
inline std::size_t next_digit(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_digit_or<>(cp, from, n);
}

}  // namespace dlib::contact_scan
