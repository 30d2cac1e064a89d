// Searches over the code points of a decoded text for the few ASCII
// characters or classes a recognizer skips to (a ':' or '.' in an address,
// an '@' in a handle, a digit, a capital, a line end), forward and, for line
// ends, backward. The recognizers jump there instead of testing every
// position; each search answers exactly what a plain loop over the code
// points would.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dlib::code_point_search
{

// A code point narrowed to a byte, as the byte searches narrow sixteen at
// once: 1 to 0xFE keep their value, 0 and code points from 0x80000000 give
// 0, every other one 0xFF.
constexpr unsigned char narrowed_byte(std::uint32_t c) noexcept
{
    return c < 0xFF ? static_cast<unsigned char>(c) : c < 0x80000000u ? 0xFF : 0;
}

#if defined(__SSE2__)
namespace detail
{
// The searches pack eight code points into 16-bit lanes with signed
// saturation: those above 0x7FFF become 0x7FFF or 0x8000, the others keep
// their value. No search looks for 0x7FFF, 0x8000 or a range holding them.

// All ones in the lanes where low <= v < low + count: v - low is then at
// most count - 1, which the saturating subtraction brings to 0.
inline __m128i in_range(__m128i v, std::uint16_t low, std::uint16_t count) noexcept
{
    const __m128i x = _mm_sub_epi16(v, _mm_set1_epi16(static_cast<short>(low)));
    return _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(static_cast<short>(count - 1))), _mm_setzero_si128());
}

inline __m128i equal(__m128i v, std::uint16_t c) noexcept
{
    return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(c)));
}

// The line ends (U+000A to U+000D, U+2028, U+2029) among packed code points.
inline __m128i line_end_lanes(__m128i v) noexcept
{
    return _mm_or_si128(in_range(v, 0x0A, 4), equal(_mm_or_si128(v, _mm_set1_epi16(1)), 0x2029));
}
}

// The first index in [from, n) whose code point passes the test: matches
// gives all ones in the 16-bit lanes of eight packed code points that
// pass, test answers for one code point.
template <typename Matches, typename Test>
std::size_t next_where(const std::uint32_t* cp, std::size_t from, std::size_t n, Matches matches, Test test) noexcept
{
    std::size_t i = from;
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp + i + 4));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(matches(_mm_packs_epi32(a, b))));
        if (hits != 0)
            return i + static_cast<std::size_t>(std::countr_zero(hits)) / 2;
    }
    for (; i < n; ++i)
        if (test(cp[i]))
            return i;
    return n;
}

namespace detail
{
// The byte searches narrow sixteen code points into bytes: to 16 bits with
// signed saturation, then to bytes with unsigned saturation. A code point
// from 1 to 0xFE keeps its value, 0 and those read negative as 32 bits
// (0x80000000 and above) become 0, every other one 0xFF (narrowed_byte).
// No byte search looks for 0 or a range holding 0 or 0xFF; one that looks
// for 0xFF stops at every code point that narrows to it, and its test asks
// narrowed_byte of each code point alike.
inline __m128i narrow_sixteen(const std::uint32_t* p) noexcept
{
    const auto load = [](const std::uint32_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    return _mm_packus_epi16(_mm_packs_epi32(load(p), load(p + 4)), _mm_packs_epi32(load(p + 8), load(p + 12)));
}

// All ones in the bytes where low <= v < low + count.
inline __m128i byte_in_range(__m128i v, std::uint8_t low, std::uint8_t count) noexcept
{
    const __m128i x = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
    return _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(static_cast<char>(count - 1))), _mm_setzero_si128());
}

inline __m128i byte_equal(__m128i v, std::uint8_t c) noexcept
{
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}
}

// next_where over code points narrowed into bytes (detail::narrow_sixteen):
// matches gives all ones in the bytes of sixteen narrowed code points that
// pass. Sixteen code points first (a mark is often near), then thirty-two a
// step, then sixteen, then one at a time.
template <typename Matches, typename Test>
std::size_t next_byte_where(const std::uint32_t* cp, std::size_t from, std::size_t n, Matches matches,
                            Test test) noexcept
{
    std::size_t i = from;
    if (i + 16 <= n) {
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(matches(detail::narrow_sixteen(cp + i))));
        if (hits != 0)
            return i + static_cast<std::size_t>(std::countr_zero(hits));
        i += 16;
    }
    for (; i + 32 <= n; i += 32) {
        const __m128i low = matches(detail::narrow_sixteen(cp + i));
        const __m128i high = matches(detail::narrow_sixteen(cp + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) {
            const auto hits = static_cast<unsigned>(_mm_movemask_epi8(low)) |
                              static_cast<unsigned>(_mm_movemask_epi8(high)) << 16;
            return i + static_cast<std::size_t>(std::countr_zero(hits));
        }
    }
    if (i + 16 <= n) {
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(matches(detail::narrow_sixteen(cp + i))));
        if (hits != 0)
            return i + static_cast<std::size_t>(std::countr_zero(hits));
        i += 16;
    }
    for (; i < n; ++i)
        if (test(cp[i]))
            return i;
    return n;
}
#define MVT_CODE_POINT_LANES(body) [](__m128i v) { return body; }
#else
template <typename Matches, typename Test>
std::size_t next_byte_where(const std::uint32_t* cp, std::size_t from, std::size_t n, Matches, Test test) noexcept
{
    for (std::size_t i = from; i < n; ++i)
        if (test(cp[i]))
            return i;
    return n;
}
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
// non-ASCII code point never matches an ASCII value. Values from 1 to 0xFE
// are searched in bytes.
template <std::uint32_t... values>
std::size_t next_of(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    static_assert(((values <= 0x7FFE) && ...), "the packed lanes hold values up to 0x7FFE");
    const auto test = [](std::uint32_t c) { return ((c == values) || ...); };
    if constexpr (((values >= 1 && values <= 0xFE) && ...))
        return next_byte_where(
            cp, from, n, MVT_CODE_POINT_LANES((_mm_setzero_si128() | ... | detail::byte_equal(v, values))), test);
    else
        return next_where(cp, from, n, MVT_CODE_POINT_LANES((_mm_setzero_si128() | ... | detail::equal(v, values))),
                          test);
}

// The first index in [from, n) whose code point is an ASCII digit or one of
// the values; n when none is. Values from 1 to 0xFE are searched in bytes.
template <std::uint32_t... values>
std::size_t next_digit_or(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    static_assert(((values <= 0x7FFE) && ...), "the packed lanes hold values up to 0x7FFE");
    const auto test = [](std::uint32_t c) { return is_ascii_digit(c) || ((c == values) || ...); };
    if constexpr (((values >= 1 && values <= 0xFE) && ...))
        return next_byte_where(
            cp, from, n,
            MVT_CODE_POINT_LANES((detail::byte_in_range(v, '0', 10) | ... | detail::byte_equal(v, values))), test);
    else
        return next_where(cp, from, n,
                          MVT_CODE_POINT_LANES((detail::in_range(v, '0', 10) | ... | detail::equal(v, values))),
                          test);
}

// The first index in [from, n) whose code point is an ASCII digit.
inline std::size_t next_digit(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_digit_or<>(cp, from, n);
}

// The first index in [from, n) holding an ASCII digit or capital A-Z.
inline std::size_t next_digit_or_capital(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_byte_where(
        cp, from, n,
        MVT_CODE_POINT_LANES(_mm_or_si128(detail::byte_in_range(v, '0', 10), detail::byte_in_range(v, 'A', 26))),
        is_ascii_digit_or_capital);
}

inline bool is_ascii_letter_or_digit(std::uint32_t c) noexcept { return c - '0' < 10U || (c | 0x20U) - 'a' < 26U; }

// Marks each index of [0, n) holding an ASCII digit or capital A-Z that
// opens a run of letters and digits (at 0, or after a code point that is no
// ASCII letter or digit), save a capital before a small letter a-z, which
// is marked only at an index i with i % 16 == 15. Bit i % 64 of
// bits[i / 64] stands for index i; bits is resized to (n + 63) / 64 words.
// A recognizer that reads codes from the start of a word or number visits
// the marks in order, and still tests the code point before each for the
// letters beyond ASCII (and the one after a capital marked at a last lane).
// Sixteen code points a step, four steps to a word of marks: the letters
// and digits are found once and compared one place on with the step's
// bytes, the last one carried from step to step; the small letters one
// place back, within the step. The capitals and small letters are found
// apart, so that the letters are their union and need no test of their own.
inline void mark_opening_digits_or_lone_capitals(const std::uint32_t* cp, std::size_t n,
                                                 std::vector<std::uint64_t>& bits)
{
    bits.resize((n + 63) / 64);
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i carried = _mm_setzero_si128();
    // The marks of sixteen code points; carried becomes whether the last
    // one is a letter or digit.
    const auto sixteen = [&](const std::uint32_t* p) {
        const __m128i v = detail::narrow_sixteen(p);
        const __m128i digit = detail::byte_in_range(v, '0', 10);
        const __m128i capital = detail::byte_in_range(v, 'A', 26);
        const __m128i small = detail::byte_in_range(v, 'a', 26);
        const __m128i opening = _mm_or_si128(digit, capital);
        const __m128i joins = _mm_or_si128(opening, small);
        const __m128i after_join = _mm_or_si128(_mm_slli_si128(joins, 1), carried);
        carried = _mm_srli_si128(joins, 15);
        const __m128i before_small = _mm_and_si128(capital, _mm_srli_si128(small, 1));
        return std::uint64_t{
            static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(_mm_or_si128(after_join, before_small), opening)))};
    };
    for (; i + 64 <= n; i += 64) {
        // In order: each step carries its last byte to the next.
        const std::uint64_t first = sixteen(cp + i);
        const std::uint64_t second = sixteen(cp + i + 16);
        const std::uint64_t third = sixteen(cp + i + 32);
        const std::uint64_t fourth = sixteen(cp + i + 48);
        bits[i / 64] = first | second << 16 | third << 32 | fourth << 48;
    }
    if (i < n)
        bits[i / 64] = 0;
    for (; i + 16 <= n; i += 16)
        bits[i / 64] |= sixteen(cp + i) << (i % 64);
#else
    bits.assign(bits.size(), 0);
#endif
    for (; i < n; ++i)
        if (is_ascii_digit_or_capital(cp[i]) && (i == 0 || !is_ascii_letter_or_digit(cp[i - 1])) &&
            (is_ascii_digit(cp[i]) || i % 16 == 15 || i + 1 == n || cp[i + 1] - 'a' >= 26U))
            bits[i / 64] |= std::uint64_t{1} << (i % 64);
}

// The first index in [from, n) holding a line end (is_line_end).
inline std::size_t next_line_end(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_where(cp, from, n, MVT_CODE_POINT_LANES(detail::line_end_lanes(v)), is_line_end);
}

// The last index in [from, to) holding a line end; to when none does.
// Eight code points a step backwards, packed as the forward searches pack
// them.
inline std::size_t previous_line_end(const std::uint32_t* cp, std::size_t from, std::size_t to) noexcept
{
    std::size_t i = to;
#if defined(__SSE2__)
    for (; i >= from + 8; i -= 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp + i - 8));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp + i - 4));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(detail::line_end_lanes(_mm_packs_epi32(a, b))));
        if (hits != 0)
            return i - 8 + static_cast<std::size_t>(std::bit_width(hits) - 1) / 2;
    }
#endif
    while (i > from)
        if (is_line_end(cp[--i]))
            return i;
    return to;
}

// The first index in [from, n) holding a line end or a field separator
// (is_line_end_or_separator). Tab and U+000A to U+000D are one range.
inline std::size_t next_line_end_or_separator(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    return next_where(cp, from, n,
                      MVT_CODE_POINT_LANES(_mm_or_si128(
                          _mm_or_si128(detail::in_range(v, 0x09, 5),
                                       detail::equal(_mm_or_si128(v, _mm_set1_epi16(1)), 0x2029)),
                          _mm_or_si128(_mm_or_si128(detail::equal(v, '|'), detail::equal(v, ';')),
                                       _mm_or_si128(detail::equal(v, ','), detail::equal(v, 0x2013))))),
                      is_line_end_or_separator);
}

#undef MVT_CODE_POINT_LANES

}  // namespace dlib::code_point_search
