// Forward searches over the code points of a decoded text for the few
// ASCII characters or classes a recognizer skips to (a ':' or '.' in an
// address, an '@' in a handle, a digit, a capital, a line end). The
// recognizers jump there instead of testing every position; each search
// answers exactly what a plain loop over the code points would.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dlib::code_point_search
{

#if defined(__SSE2__)
namespace detail
{
// All ones in the lanes where low <= v < low + count. v - low is negative
// as a signed number below low; a code point of 2^31 or more gives a
// negative or a huge difference, so it never counts as in the range.
inline __m128i in_range(__m128i v, std::uint32_t low, std::uint32_t count) noexcept
{
    const __m128i x = _mm_sub_epi32(v, _mm_set1_epi32(static_cast<int>(low)));
    return _mm_and_si128(_mm_cmpgt_epi32(x, _mm_set1_epi32(-1)),
                         _mm_cmplt_epi32(x, _mm_set1_epi32(static_cast<int>(count))));
}

inline __m128i equal(__m128i v, std::uint32_t c) noexcept
{
    return _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(c)));
}

inline __m128i load(const std::uint32_t* p) noexcept
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
}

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
            return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(matches(detail::load(cp + i + k)))));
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
#define MVT_CODE_POINT_LANES(body) [](__m128i v) { return body; }
#else
template <typename Matches, typename Test>
std::size_t next_where(const std::uint32_t* cp, std::size_t from, std::size_t n, Matches, Test test) noexcept
{
    for (std::size_t i = from; i < n; ++i)
        if (test(cp[i]))
            return i;
    return n;
}
#define MVT_CODE_POINT_LANES(body) nullptr
#endif

inline bool is_ascii_digit(std::uint32_t c) noexcept { return c - '0' < 10U; }
inline bool is_ascii_digit_or_capital(std::uint32_t c) noexcept { return c - '0' < 10U || c - 'A' < 26U; }
// U+000A to U+000D, U+2028 or U+2029.
inline bool is_line_end(std::uint32_t c) noexcept { return c - 0x0A <= 3U || (c | 1U) == 0x2029; }
// A line end or one of the field separators '|', tab, ';', ',' and U+2013.
inline bool is_line_end_or_separator(std::uint32_t c) noexcept
{
    return is_line_end(c) || c == '|' || c == '\t' || c == ';' || c == ',' || c == 0x2013;
}

// The first index in [from, n) whose code point equals one of the values;
// n when none does. Values are compared as whole code points, so a
// non-ASCII code point never matches an ASCII value.
template <std::uint32_t... values>
std::size_t next_of(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_where(
        cp, from, n, MVT_CODE_POINT_LANES((_mm_setzero_si128() | ... | detail::equal(v, values))),
        [](std::uint32_t c) { return ((c == values) || ...); });
}

// The first index in [from, n) whose code point is an ASCII digit or one of
// the values; n when none is.
template <std::uint32_t... values>
std::size_t next_digit_or(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_where(
        cp, from, n, MVT_CODE_POINT_LANES((detail::in_range(v, '0', 10) | ... | detail::equal(v, values))),
        [](std::uint32_t c) { return is_ascii_digit(c) || ((c == values) || ...); });
}

// The first index in [from, n) whose code point is an ASCII digit.
inline std::size_t next_digit(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_digit_or<>(cp, from, n);
}

// The first index in [from, n) holding an ASCII digit or capital A-Z.
inline std::size_t next_digit_or_capital(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_where(cp, from, n,
                      MVT_CODE_POINT_LANES(_mm_or_si128(detail::in_range(v, '0', 10), detail::in_range(v, 'A', 26))),
                      is_ascii_digit_or_capital);
}

// The first index in [from, n) holding a line end (is_line_end).
inline std::size_t next_line_end(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_where(cp, from, n,
                      MVT_CODE_POINT_LANES(_mm_or_si128(detail::in_range(v, 0x0A, 4),
                                                        detail::equal(_mm_or_si128(v, _mm_set1_epi32(1)), 0x2029))),
                      is_line_end);
}

// The first index in [from, n) holding a line end or a field separator
// (is_line_end_or_separator). Tab and U+000A to U+000D are one range.
inline std::size_t next_line_end_or_separator(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_where(cp, from, n,
                      MVT_CODE_POINT_LANES(_mm_or_si128(
                          _mm_or_si128(detail::in_range(v, 0x09, 5),
                                       detail::equal(_mm_or_si128(v, _mm_set1_epi32(1)), 0x2029)),
                          _mm_or_si128(_mm_or_si128(detail::equal(v, '|'), detail::equal(v, ';')),
                                       _mm_or_si128(detail::equal(v, ','), detail::equal(v, 0x2013))))),
                      is_line_end_or_separator);
}

#undef MVT_CODE_POINT_LANES

}  // namespace dlib::code_point_search
