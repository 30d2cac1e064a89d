// The jump of the identifier scans to their next possible start: an ASCII
// code point that may open a value and that does not follow one that would
// make it start inside a word or a number. Both tests are on ASCII only; a
// code point beyond ASCII before a start is left to the scan to judge.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dlib::value_start_search
{

#if defined(__SSE2__)
namespace lanes
{
// The sixteen code points from p narrowed into bytes: a code point below
// 0x80 is that byte, every other one the byte 0x80, which is no ASCII value.
inline __m128i narrow_sixteen(const std::uint32_t* p) noexcept
{
    // Signed saturation keeps 0 to 0x7FFF and sends the rest to 0x7FFF or
    // 0x8000, all at least 0x80 read unsigned; x - (x -sat 0x80) is then the
    // smaller of x and 0x80.
    const __m128i ceiling = _mm_set1_epi16(0x80);
    const auto narrow_eight = [ceiling](const std::uint32_t* q) noexcept {
        const __m128i x = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 4)));
        return _mm_sub_epi16(x, _mm_subs_epu16(x, ceiling));
    };
    return _mm_packus_epi16(narrow_eight(p), narrow_eight(p + 8));
}
}
#endif

// The first index i in [from, n) where starts(cp[i], next) holds, next
// being cp[i + 1] or 0 at the end, and either i is 0, cp[i - 1] is beyond
// ASCII or joins(cp[i - 1]) does not hold; n when there is none. starts must
// be false for a code point beyond ASCII; joins is asked of ASCII code
// points only. A starts that takes three code points is asked
// starts(cp[i], next, next_two), next_two being cp[i + 2] or 0 past the end.
//
// With SSE2, start_lanes(v) and join_lanes(v) answer the same for the
// sixteen code points from i - 1 on narrowed into bytes (lanes::
// narrow_sixteen), all ones where the test holds: start_lanes in each lane
// j from 1 to 14 (to 13 when starts reads two code points after), for the
// code point of lane j, reading those after it in the lanes after j;
// join_lanes for the code point of each lane, told one lane on, and none
// in a lane of a code point beyond ASCII (the byte 0x80). The classes
// of the code points are worked out once and shifted to their neighbours,
// and fourteen (or thirteen) starts are read a step.
//
// The starts of the block of code points in which the search last found
// one: bit j of hits is set when first + j is a start, for the places
// [first, end) that the block answers for. A scan that asks for its starts
// in increasing order over one text keeps one record for all its searches;
// a search from a place inside that block answers from the bits, and one
// past its starts goes on after the block, without narrowing the same code
// points again.
struct found_block
{
    std::size_t first = static_cast<std::size_t>(-1);  // none yet
    std::size_t end = 0;
    unsigned hits = 0;
};

// The search first reads the block that kept holds, and keeps the block of
// the start it finds by the lanes (the bits are those lanes' answers, which
// are the tests' own).
//
// narrowed, when not null, holds the n code points already narrowed into
// bytes, each ASCII code point its own byte and every other one a byte
// beyond ASCII or 0, as code_point_search's byte searches narrow them: the
// lanes read sixteen of those bytes a step in place of narrowing the code
// points again. Only lanes that answer alike for each of those bytes and
// for 0x80 may be given them.
template <typename Starts, typename Joins, typename StartLanes, typename JoinLanes>
std::size_t next_start(const std::uint32_t* cp, std::size_t from, std::size_t n, Starts starts, Joins joins,
                       [[maybe_unused]] StartLanes start_lanes, [[maybe_unused]] JoinLanes join_lanes,
                       [[maybe_unused]] found_block& kept,
                       [[maybe_unused]] const unsigned char* narrowed = nullptr) noexcept
{
    constexpr bool reads_two = std::is_invocable_v<Starts&, std::uint32_t, std::uint32_t, std::uint32_t>;
    const auto starts_at = [&](std::size_t k) noexcept {
        const std::uint32_t next = k + 1 < n ? cp[k + 1] : 0;
        if constexpr (reads_two)
            return starts(cp[k], next, k + 2 < n ? cp[k + 2] : 0);
        else
            return starts(cp[k], next);
    };
    std::size_t i = from;
    if (i == 0) {
        if (n == 0 || starts_at(0))
            return 0;
        i = 1;
    }
#if defined(__SSE2__)
    if (i >= kept.first && i < kept.end) {
        const unsigned left = kept.hits >> (i - kept.first) << (i - kept.first);
        if (left != 0)
            return kept.first + static_cast<std::size_t>(std::countr_zero(left));
        i = kept.end;
    }
    // Lane 0 is the code point before the first start read, the last
    // one or two those after the last.
    constexpr std::size_t step = reads_two ? 13 : 14;
    // The start that the steps find, or n when they end without one (no
    // start they find is n).
    const auto by_lanes = [&](auto sixteen_from) noexcept {
        for (; i + 15 <= n; i += step) {
            const __m128i v = sixteen_from(i - 1);
            const __m128i refused = _mm_slli_si128(join_lanes(v), 1);
            const auto open = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(refused, start_lanes(v))));
            const unsigned hits = open >> 1 & ((1u << step) - 1);
            if (hits != 0) {
                kept = found_block{i, i + step, hits};
                return i + static_cast<std::size_t>(std::countr_zero(hits));
            }
        }
        return n;
    };
    const std::size_t found =
        narrowed != nullptr
            ? by_lanes([narrowed](std::size_t at) noexcept {
                  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(narrowed + at));
              })
            : by_lanes([cp](std::size_t at) noexcept { return lanes::narrow_sixteen(cp + at); });
    if (found != n)
        return found;
#endif
    for (; i < n; ++i)
        if (starts_at(i) && (cp[i - 1] >= 0x80 || !joins(cp[i - 1])))
            return i;
    return n;
}

#if defined(__SSE2__)
namespace lanes
{
// All ones in the lanes where low <= v < low + count (count >= 1, and
// low + count at most 0x80).
inline __m128i in_range(__m128i v, std::uint8_t low, std::uint8_t count) noexcept
{
    const __m128i x = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
    return _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(static_cast<char>(count - 1))), _mm_setzero_si128());
}

inline __m128i equal(__m128i v, std::uint8_t c) noexcept
{
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}

// An ASCII hex digit: '0' to '9', 'a' to 'f' or 'A' to 'F'.
inline __m128i hex_digit(__m128i v) noexcept
{
    return _mm_or_si128(in_range(v, '0', 10), in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 6));
}

// An ASCII letter: v | 0x20 in 'a' to 'z' holds for no lane of 0x80.
inline __m128i ascii_letter(__m128i v) noexcept
{
    return in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
}

// The lanes one lane on: lane j of the answer is lane j + 1 of v (a code
// point's next), and of v two lanes on (the one after that).
inline __m128i next_lane(__m128i v) noexcept { return _mm_srli_si128(v, 1); }
inline __m128i lane_after_next(__m128i v) noexcept { return _mm_srli_si128(v, 2); }
}
#define MVT_VALUE_START_LANES(body) [](__m128i v) noexcept { return body; }
#else
#define MVT_VALUE_START_LANES(body) nullptr
#endif

}  // namespace dlib::value_start_search
