// The places of the code points that the recognizers run over a whole text
// jump to (the ASCII digits and a few marks: '+', '.', ':', '-', '/', '\',
// '@'), marked once for them all: the scan of a text before the rule pass
// marks them, and the plate, IBAN, coordinate, French number, address,
// path and handle recognizers then read the marks in place of searching the
// code points again, each for its own.
#pragma once

#include "engine/detect/contact/contact_candidates.h"
#include "engine/detect/frame/code_point_search.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dlib::contact_scan
{

// For each class, bit i % 64 of word i / 64 is set where code point i is of
// it; each holds (n + 63) / 64 words for a text of n code points.
struct text_marks
{
    std::vector<std::uint64_t> digits;       // '0' to '9'
    std::vector<std::uint64_t> plus_signs;   // '+'
    std::vector<std::uint64_t> dots;         // '.'
    std::vector<std::uint64_t> colons;       // ':'
    std::vector<std::uint64_t> hyphens;      // '-'
    std::vector<std::uint64_t> slashes;      // '/'
    std::vector<std::uint64_t> backslashes;  // '\'
    std::vector<std::uint64_t> at_signs;     // '@'
    // With SSE2, the code points narrowed into bytes as the byte searches
    // narrow them (code_point_search::detail::narrow_sixteen), for the
    // searches that read them sixteen a step; the bytes after the text's
    // last, up to a multiple of sixteen, are 0. Empty without SSE2.
    std::vector<unsigned char> narrowed;
};

// The marks of the n code points from cp. Sixteen code points a step,
// narrowed into bytes as the byte searches narrow them (the ASCII code
// points searched keep their value, no other code point takes one); the
// sixteen marks of a class are the 16-bit piece of its word that holds
// their places, stored whole (the words are little-endian where SSE2 is).
// The words are cleared first, so that a step with no marked code point,
// most of them in prose, stores nothing; the last code points go in a
// step of their own, padded with code points that narrow to 0. The bytes
// of each step are kept in marks.narrowed.
inline void mark_text(const std::uint32_t* cp, std::size_t n, text_marks& marks)
{
    constexpr std::size_t classes = 8;
    std::vector<std::uint64_t>* const sets[classes] = {&marks.digits,  &marks.plus_signs, &marks.dots,
                                                       &marks.colons,  &marks.hyphens,    &marks.slashes,
                                                       &marks.backslashes, &marks.at_signs};
    const std::size_t count = (n + 63) / 64;
    std::uint64_t* words[classes];
    for (std::size_t k = 0; k < classes; ++k) {
        sets[k]->assign(count, 0);
        words[k] = sets[k]->data();
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    namespace lanes = code_point_search::detail;
    if (marks.narrowed.size() < (n + 15) / 16 * 16)
        marks.narrowed.resize((n + 15) / 16 * 16);
    unsigned char* const narrowed = marks.narrowed.data();
    const auto step = [&words, narrowed](std::size_t at, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(narrowed + at), v);
        // '-' to '@' hold the digits, '.', '/', ':' and '@' (and no ','):
        // with '+' and '\', every marked code point.
        const __m128i any = _mm_or_si128(lanes::byte_in_range(v, '-', '@' - '-' + 1),
                                         _mm_or_si128(lanes::byte_equal(v, '+'), lanes::byte_equal(v, '\\')));
        if (_mm_movemask_epi8(any) == 0)
            return;
        const auto store = [at](std::uint64_t* set, __m128i found) {
            const auto piece = static_cast<std::uint16_t>(_mm_movemask_epi8(found));
            std::memcpy(reinterpret_cast<unsigned char*>(set) + at / 8, &piece, sizeof piece);
        };
        store(words[0], lanes::byte_in_range(v, '0', 10));
        store(words[1], lanes::byte_equal(v, '+'));
        store(words[2], lanes::byte_equal(v, '.'));
        store(words[3], lanes::byte_equal(v, ':'));
        store(words[4], lanes::byte_equal(v, '-'));
        store(words[5], lanes::byte_equal(v, '/'));
        store(words[6], lanes::byte_equal(v, '\\'));
        store(words[7], lanes::byte_equal(v, '@'));
    };
    for (; i + 16 <= n; i += 16)
        step(i, lanes::narrow_sixteen(cp + i));
    if (i < n) {
        // The piece of the last step lies in the last word.
        std::uint32_t last[16] = {};
        std::memcpy(last, cp + i, (n - i) * sizeof *cp);
        step(i, lanes::narrow_sixteen(last));
        i = n;
    }
#endif
    for (; i < n; ++i) {
        const std::uint32_t c = cp[i];
        const int k = code_point_search::is_ascii_digit(c) ? 0
                      : c == '+'                          ? 1
                      : c == '.'                          ? 2
                      : c == ':'                          ? 3
                      : c == '-'                          ? 4
                      : c == '/'                          ? 5
                      : c == '\\'                         ? 6
                      : c == '@'                          ? 7
                                                          : -1;
        if (k >= 0)
            words[k][i / 64] |= std::uint64_t{1} << (i % 64);
    }
}

// The first index in [from, n) set in the words that word(w) gives for w
// from from / 64 on, n being at most the count of places marked; n when
// none is.
template <typename Word>
std::size_t next_marked(Word word, std::size_t from, std::size_t n) noexcept
{
    if (from >= n)
        return n;
    std::size_t w = from / 64;
    const std::size_t last = (n - 1) / 64;
    std::uint64_t bits = word(w) >> (from % 64) << (from % 64);
    while (bits == 0) {
        if (w == last)
            return n;
        bits = word(++w);
    }
    const std::size_t found = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    return found < n ? found : n;
}

// The first index in [from, n) that is the last place of a run of marked
// places, the one after it unmarked or past the bits; n when none is. A
// run's last place is a marked one whose next is not: each word of bits
// against itself one place on, the first place of the next word carried
// into its last.
inline std::size_t next_run_end(const std::vector<std::uint64_t>& bits, std::size_t from, std::size_t n) noexcept
{
    return next_marked(
        [&bits](std::size_t w) noexcept {
            const std::uint64_t next = w + 1 < bits.size() ? bits[w + 1] << 63 : 0;
            return bits[w] & ~(bits[w] >> 1 | next);
        },
        from, n);
}

// The marks of one of the code points that text_marks holds.
template <std::uint32_t value>
const std::vector<std::uint64_t>& marks_of(const text_marks& marks) noexcept
{
    static_assert(value == '+' || value == '.' || value == ':' || value == '-' || value == '/' || value == '\\' ||
                      value == '@',
                  "text_marks holds the marks of '+', '.', ':', '-', '/', '\\' and '@'");
    if constexpr (value == '+')
        return marks.plus_signs;
    else if constexpr (value == '.')
        return marks.dots;
    else if constexpr (value == ':')
        return marks.colons;
    else if constexpr (value == '-')
        return marks.hyphens;
    else if constexpr (value == '/')
        return marks.slashes;
    else if constexpr (value == '\\')
        return marks.backslashes;
    else
        return marks.at_signs;
}

// code_point_search::next_of over the code points cp of the text that the
// scope is given for, read from the scope's marks when it has them.
template <std::uint32_t... values>
std::size_t next_of(const contact_scope& scope, const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    if (scope.marks == nullptr)
        return code_point_search::next_of<values...>(cp, from, n);
    const text_marks& marks = *scope.marks;
    return next_marked([&marks](std::size_t w) noexcept { return (std::uint64_t{0} | ... | marks_of<values>(marks)[w]); },
                       from, n);
}

// code_point_search::next_digit_or likewise.
template <std::uint32_t... values>
std::size_t next_digit_or(const contact_scope& scope, const std::uint32_t* cp, std::size_t from,
                          std::size_t n) noexcept
{
    if (scope.marks == nullptr)
        return code_point_search::next_digit_or<values...>(cp, from, n);
    const text_marks& marks = *scope.marks;
    return next_marked(
        [&marks](std::size_t w) noexcept { return (marks.digits[w] | ... | marks_of<values>(marks)[w]); }, from, n);
}

// code_point_search::next_digit likewise.
inline std::size_t next_digit(const contact_scope& scope, const std::uint32_t* cp, std::size_t from,
                              std::size_t n) noexcept
{
    return next_digit_or<>(scope, cp, from, n);
}

}  // namespace dlib::contact_scan
