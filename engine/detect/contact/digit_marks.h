// The places of the ASCII digits of one text, marked once for the
// recognizers that each jump from digit to digit over the whole text (the
// plate shapes, French and other vehicle plates, IBANs, and coordinates,
// from run of digits to run): the scan of a text before the rule pass marks
// them, and those recognizers then read the marks in place of the code
// points.
#pragma once

#include "engine/detect/contact/contact_candidates.h"
#include "engine/detect/frame/code_point_search.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dlib::contact_scan
{

// Sets bit i % 64 of bits[i / 64] where cp[i] is an ASCII digit, for i in
// [0, n); bits is resized to (n + 63) / 64 words. Sixteen code points a
// step, narrowed into bytes as the byte searches narrow them (a digit keeps
// its value, no other code point takes one).
inline void mark_digits(const std::uint32_t* cp, std::size_t n, std::vector<std::uint64_t>& bits)
{
    bits.assign((n + 63) / 64, 0);
    std::size_t i = 0;
#if defined(__SSE2__)
    namespace lanes = code_point_search::detail;
    const auto sixteen = [](const std::uint32_t* p) {
        return std::uint64_t{
            static_cast<unsigned>(_mm_movemask_epi8(lanes::byte_in_range(lanes::narrow_sixteen(p), '0', 10)))};
    };
    for (; i + 64 <= n; i += 64)
        bits[i / 64] = sixteen(cp + i) | sixteen(cp + i + 16) << 16 | sixteen(cp + i + 32) << 32 |
                       sixteen(cp + i + 48) << 48;
    for (; i + 16 <= n; i += 16)
        bits[i / 64] |= sixteen(cp + i) << (i % 64);
#endif
    for (; i < n; ++i)
        if (code_point_search::is_ascii_digit(cp[i]))
            bits[i / 64] |= std::uint64_t{1} << (i % 64);
}

// The first index in [from, n) set in bits, n being at most the count of
// places marked; n when none is.
inline std::size_t next_marked(const std::vector<std::uint64_t>& bits, std::size_t from, std::size_t n) noexcept
{
    if (from >= n)
        return n;
    std::size_t w = from / 64;
    const std::size_t last = (n - 1) / 64;
    std::uint64_t word = bits[w] >> (from % 64) << (from % 64);
    while (word == 0) {
        if (w == last)
            return n;
        word = bits[++w];
    }
    const std::size_t found = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
    return found < n ? found : n;
}

// The first index in [from, n) that is the last place of a run of marked
// places, the one after it unmarked or past the bits; n when none is. A
// run's last place is a marked one whose next is not: each word of bits
// against itself one place on, the first place of the next word carried
// into its last.
inline std::size_t next_run_end(const std::vector<std::uint64_t>& bits, std::size_t from, std::size_t n) noexcept
{
    if (from >= n)
        return n;
    const auto ends = [&bits](std::size_t w) noexcept {
        const std::uint64_t next = w + 1 < bits.size() ? bits[w + 1] << 63 : 0;
        return bits[w] & ~(bits[w] >> 1 | next);
    };
    std::size_t w = from / 64;
    const std::size_t last = (n - 1) / 64;
    std::uint64_t word = ends(w) >> (from % 64) << (from % 64);
    while (word == 0) {
        if (w == last)
            return n;
        word = ends(++w);
    }
    const std::size_t found = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
    return found < n ? found : n;
}

// code_point_search::next_digit over the code points cp of the text that
// the scope is given for, read from the scope's digit marks when it has
// them.
inline std::size_t next_digit(const contact_scope& scope, const std::uint32_t* cp, std::size_t from,
                              std::size_t n) noexcept
{
    return scope.digit_marks != nullptr ? next_marked(*scope.digit_marks, from, n)
                                        : code_point_search::next_digit(cp, from, n);
}

}  // namespace dlib::contact_scan
