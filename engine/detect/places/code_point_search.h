// Forward searches over decoded code points for the few classes that the
// place and name recognizers skip to: ASCII digits, ASCII capitals, line
// ends. Where SSE2 is there eight code points are tested at once; the
// answer is the same as that of the plain loop kept for the tail.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dlib::code_point_search
{
#if defined(__SSE2__)
    namespace detail
    {
        // All ones in the 16-bit lanes where low <= v < low + count: v - low
        // is then at most count - 1, which the saturating subtraction
        // brings to 0.
        inline __m128i in_range(__m128i v, std::uint16_t low, std::uint16_t count) noexcept
        {
            const __m128i x = _mm_sub_epi16(v, _mm_set1_epi16(static_cast<short>(low)));
            return _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(static_cast<short>(count - 1))),
                                   _mm_setzero_si128());
        }

        inline __m128i equal(__m128i v, std::uint16_t c) noexcept
        {
            return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(c)));
        }

        // The first index in [from, limit) whose lane test passes; limit
        // when none does. Eight code points are packed into 16-bit lanes
        // with signed saturation: those above 0x7FFF become 0x7FFF or
        // 0x8000, which no search looks for, and the others keep their
        // value. lanes maps the eight lanes to a lane mask and one tests a
        // single code point the same way.
        template <class Lanes, class One>
        inline std::uint64_t find_first(const std::uint32_t* cp, std::uint64_t from, std::uint64_t limit,
                                        Lanes lanes, One one) noexcept
        {
            while (from + 8 <= limit) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp + from));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp + from + 4));
                const auto mask = static_cast<unsigned>(_mm_movemask_epi8(lanes(_mm_packs_epi32(a, b))));
                if (mask != 0)
                    return from + static_cast<unsigned>(std::countr_zero(mask)) / 2;
                from += 8;
            }
            while (from < limit && !one(cp[from]))
                ++from;
            return from;
        }
    }
#endif

    inline bool is_ascii_digit(std::uint32_t c) noexcept { return c - '0' < 10U; }
    inline bool is_ascii_digit_or_capital(std::uint32_t c) noexcept { return c - '0' < 10U || c - 'A' < 26U; }
    // U+000A to U+000D, U+2028 or U+2029.
    inline bool is_line_end(std::uint32_t c) noexcept { return c - 0x0A <= 3U || (c | 1U) == 0x2029; }

    // The first index in [from, limit) holding an ASCII digit, else limit.
    inline std::uint64_t next_ascii_digit(const std::uint32_t* cp, std::uint64_t from, std::uint64_t limit) noexcept
    {
#if defined(__SSE2__)
        return detail::find_first(
            cp, from, limit, [](__m128i v) { return detail::in_range(v, '0', 10); }, is_ascii_digit);
#else
        while (from < limit && !is_ascii_digit(cp[from]))
            ++from;
        return from;
#endif
    }

    // The first index in [from, limit) holding an ASCII digit or capital
    // A-Z, else limit.
    inline std::uint64_t next_ascii_digit_or_capital(const std::uint32_t* cp, std::uint64_t from,
                                                     std::uint64_t limit) noexcept
    {
#if defined(__SSE2__)
        return detail::find_first(
            cp, from, limit,
            [](__m128i v) { return _mm_or_si128(detail::in_range(v, '0', 10), detail::in_range(v, 'A', 26)); },
            is_ascii_digit_or_capital);
#else
        while (from < limit && !is_ascii_digit_or_capital(cp[from]))
            ++from;
        return from;
#endif
    }

    // The first index in [from, limit) holding a line end (is_line_end),
    // else limit.
    inline std::uint64_t next_line_end(const std::uint32_t* cp, std::uint64_t from, std::uint64_t limit) noexcept
    {
#if defined(__SSE2__)
        return detail::find_first(
            cp, from, limit,
            [](__m128i v) {
                return _mm_or_si128(detail::in_range(v, 0x0A, 4),
                                    detail::equal(_mm_or_si128(v, _mm_set1_epi16(1)), 0x2029));
            },
            is_line_end);
#else
        while (from < limit && !is_line_end(cp[from]))
            ++from;
        return from;
#endif
    }

    // A line end or one of the field separators '|', tab, ';', ',' and
    // U+2013.
    inline bool is_line_end_or_separator(std::uint32_t c) noexcept
    {
        return is_line_end(c) || c == '|' || c == '\t' || c == ';' || c == ',' || c == 0x2013;
    }

    // The first index in [from, limit) holding a line end or a field
    // separator (is_line_end_or_separator), else limit.
    inline std::uint64_t next_line_end_or_separator(const std::uint32_t* cp, std::uint64_t from,
                                                    std::uint64_t limit) noexcept
    {
#if defined(__SSE2__)
        return detail::find_first(
            cp, from, limit,
            [](__m128i v) {
                using detail::equal;
                // Tab and U+000A to U+000D are one range.
                return _mm_or_si128(
                    _mm_or_si128(detail::in_range(v, 0x09, 5), equal(_mm_or_si128(v, _mm_set1_epi16(1)), 0x2029)),
                    _mm_or_si128(_mm_or_si128(equal(v, '|'), equal(v, ';')), _mm_or_si128(equal(v, ','), equal(v, 0x2013))));
            },
            is_line_end_or_separator);
#else
        while (from < limit && !is_line_end_or_separator(cp[from]))
            ++from;
        return from;
#endif
    }
}
