// A cheap test run before has_cue_before, whose fold of the window is the
// costly part: most windows of plain ASCII text hold no word that starts
// like one of the cues.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/interface/utf8_text.h"

namespace dlib::contact_scan
{

constexpr bool is_small_letter(std::uint32_t c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_letter(std::uint32_t c) noexcept { return (c | 0x20) - 'a' < 26u; }

// True when every cue starts with three small ASCII letters, as
// may_hold_cue needs.
constexpr bool cues_start_with_three_letters(std::span<const std::string_view> cues) noexcept
{
    for (std::string_view cue : cues)
        if (cue.size() < 3 || !is_small_letter(static_cast<unsigned char>(cue[0])) ||
            !is_small_letter(static_cast<unsigned char>(cue[1])) || !is_small_letter(static_cast<unsigned char>(cue[2])))
            return false;
    return true;
}

// The fold of a letter of Latin-1 (U+00C0 to U+00FF but U+00D7 and
// U+00F7): one small ASCII letter, or "ae" for U+00C6 and U+00E6; nullptr
// for any other code point. The prefilters read these letters alone and
// leave a window holding any other code point beyond ASCII to the full
// test.
inline const latin_fold* latin1_letter_fold(std::uint32_t c) noexcept
{
    if (c - 0xC0 >= 0x40u)
        return nullptr;
    const latin_fold& f = latin_folds[c - 0x80];
    return f.how == latin_fold::kind::letters ? &f : nullptr;
}

// An ASCII letter or a letter of Latin-1: each folds to small ASCII
// letters alone, which continue a word of the folded window.
inline bool is_folding_letter(std::uint32_t c) noexcept
{
    return c < 0x80 ? is_ascii_letter(c) : latin1_letter_fold(c) != nullptr;
}

// True when the first three small letters that the letters from k (before
// index) fold to start a cue. The folded window spells a cue only where
// three such letters come first: a blank, a digit or any other code point
// gives no small letter.
template <typename StartsCue>
bool folded_word_starts_cue(const std::uint32_t* cp, std::size_t k, std::size_t index, StartsCue starts_cue) noexcept
{
    char letters[4];
    std::size_t count = 0;
    for (std::size_t j = k; j < index && count < 3; ++j) {
        const std::uint32_t c = cp[j];
        if (c < 0x80) {
            if (!is_ascii_letter(c))
                break;
            letters[count++] = static_cast<char>(c | 0x20);
            continue;
        }
        const latin_fold* f = latin1_letter_fold(c);
        if (f == nullptr)
            break;
        letters[count++] = f->bytes[0];
        if (f->length == 2)
            letters[count++] = f->bytes[1];
    }
    return count >= 3 && starts_cue(letters[0], letters[1], letters[2]);
}

// The test of one word start k of a window ending at index: true when the
// word's first three folded letters start a cue.
template <typename StartsCue>
bool word_start_may_hold_cue(const std::uint32_t* cp, std::size_t k, std::size_t index, StartsCue starts_cue) noexcept
{
    // Three ASCII code points, lowered by | 0x20: those that are no letters
    // give no small letter.
    if (k + 2 < index && (cp[k] | cp[k + 1] | cp[k + 2]) < 0x80)
        return starts_cue(static_cast<char>(cp[k] | 0x20), static_cast<char>(cp[k + 1] | 0x20),
                          static_cast<char>(cp[k + 2] | 0x20));
    return folded_word_starts_cue(cp, k, index, starts_cue);
}

// The walk of the prefilters over the window of code points before index
// (from the start of the text when it is closer): at each code point that
// follows no letter in the window (or starts it), at_start(cp, k, index,
// letter) tells whether a cue may start there, letter whether that code
// point is one, and the first true ends the walk with true. A code point
// beyond ASCII is a letter where letter_beyond_ascii(c) holds; any other
// ends the walk with what other_beyond_ascii(from, index) answers for the
// window [from, index). A walk that ends neither way answers false. With
// letters_only, at_start answers false at every code point that is no
// letter, and is asked at letters alone.
//
// Sixteen code points of ASCII are read a step, narrowed into bytes
// (code_point_search::detail::narrow_sixteen: a code point of a decoded
// text, at most U+10FFFF, beyond ASCII gives a byte with its top bit set,
// the others their own byte); the starts among them are those of the one
// at a time walk, asked in the same order. From the first code point
// beyond ASCII on, and in a window shorter than sixteen, the walk goes one
// code point at a time.
template <bool letters_only = false, typename LetterBeyondAscii, typename OtherBeyondAscii, typename AtStart>
bool walk_window_starts(const decoded_text& text, std::size_t index, std::size_t window,
                        LetterBeyondAscii letter_beyond_ascii, OtherBeyondAscii other_beyond_ascii,
                        AtStart at_start)
{
    if (index > text.size())
        index = text.size();
    const std::size_t from = window < index ? index - window : 0;
    const std::uint32_t* cp = text.code_points.data();
    bool after_letter = false;
    std::size_t k = from;
#if defined(__SSE2__)
    if (index - from >= 16) {
        while (k < index) {
            // The last step reads the sixteen before index, the code points
            // before k among them already walked.
            const std::size_t base = k + 16 <= index ? k : index - 16;
            const unsigned skip = static_cast<unsigned>(k - base);
            const __m128i bytes = code_point_search::detail::narrow_sixteen(cp + base);
            const auto beyond = static_cast<unsigned>(_mm_movemask_epi8(bytes)) >> skip << skip;
            const auto letters = static_cast<unsigned>(_mm_movemask_epi8(code_point_search::detail::byte_in_range(
                _mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26)));
            const unsigned stop = beyond != 0 ? static_cast<unsigned>(std::countr_zero(beyond)) : 16;
            const unsigned walked = (0xFFFFu << skip) & ((1u << stop) - 1);
            const unsigned after = letters << 1 | (after_letter ? 1u << skip : 0u);
            unsigned starts = walked & ~after;
            if constexpr (letters_only)
                starts &= letters;
            for (; starts != 0; starts &= starts - 1) {
                const auto j = static_cast<unsigned>(std::countr_zero(starts));
                if (at_start(cp, base + j, index, (letters >> j & 1u) != 0))
                    return true;
            }
            if (stop > skip)
                after_letter = (letters >> (stop - 1) & 1u) != 0;
            k = base + stop;
            if (stop < 16)
                break;
        }
    }
#endif
    for (; k < index; ++k) {
        const std::uint32_t c = cp[k];
        if (c >= 0x80 && !letter_beyond_ascii(c))
            return other_beyond_ascii(from, index);
        const bool letter = c >= 0x80 || is_ascii_letter(c);
        if (!after_letter && (letter || !letters_only) && at_start(cp, k, index, letter))
            return true;
        after_letter = letter;
        // The ASCII letters after a letter start nothing and answer nothing.
        if (letter)
            while (k + 1 < index && is_ascii_letter(cp[k + 1]))
                ++k;
    }
    return false;
}

// The walk of may_hold_cue, with the test of a word's first three code
// points (each lowered by | 0x20) given: true when the window holds a code
// point beyond ASCII other than a letter of Latin-1, or a word start whose
// first three folded letters start a cue. The letters of Latin-1 fold to
// small letters alone, so a window of them and of ASCII folds to its code
// points folded one by one, the blanks joined and trimmed: a cue starts
// there only at a letter that follows no letter in the window (or starts
// it), with its first three letters folded from the next letters. One
// pass answers both: either finding ends it with true, whichever comes
// first (a start whose letters run into another code point beyond ASCII
// is in a window that answers true anyway), and a pass that finds neither
// answers false.
template <typename StartsCue>
bool may_hold_cue_with(const decoded_text& text, std::size_t index, std::size_t window, StartsCue starts_cue) noexcept
{
    return walk_window_starts<true>(
        text, index, window, [](std::uint32_t c) { return latin1_letter_fold(c) != nullptr; },
        [](std::size_t, std::size_t) { return true; },
        [starts_cue](const std::uint32_t* cp, std::size_t k, std::size_t index, bool letter) {
            return letter && word_start_may_hold_cue(cp, k, index, starts_cue);
        });
}

// False only when has_cue_before(text, index, cues, window) is false, for
// cues that each start with three small letters. A window of ASCII code
// points and letters of Latin-1 folds to the same code points with the
// capitals lowered, the Latin-1 letters folded to their ASCII letters and
// the blanks joined and trimmed, so a cue found in it starts at a letter
// that follows no letter in the window (or starts the window), with its
// first three letters folded from the next code points. A window holding
// any other code point is left to the full test.
inline bool may_hold_cue(const decoded_text& text, std::size_t index, std::span<const std::string_view> cues,
                         std::size_t window) noexcept
{
    return may_hold_cue_with(text, index, window, [cues](char a, char b, char c) {
        for (std::string_view cue : cues)
            if (cue[0] == a && cue[1] == b && cue[2] == c)
                return true;
        return false;
    });
}

// The first three letters of a list's cues (each starting with three small
// letters) as bits of the 26 x 26 x 26 triples: one bit read answers what
// the walk over the list answers, for a long list asked at every word.
class cue_heads
{
public:
    constexpr explicit cue_heads(std::span<const std::string_view> cues) noexcept
    {
        for (std::string_view cue : cues) {
            const std::size_t i = slot(cue[0], cue[1], cue[2]);
            bits_[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    }

    // True when a cue starts with a, b, c. Three code points lowered by
    // | 0x20 are small letters only where they were letters, and every cue
    // starts with small letters: a triple out of range starts none.
    constexpr bool starts_cue(char a, char b, char c) const noexcept
    {
        const auto x = static_cast<unsigned>(static_cast<unsigned char>(a)) - 'a';
        const auto y = static_cast<unsigned>(static_cast<unsigned char>(b)) - 'a';
        const auto z = static_cast<unsigned>(static_cast<unsigned char>(c)) - 'a';
        if (x >= 26 || y >= 26 || z >= 26)
            return false;
        const std::size_t i = (x * 26 + y) * 26 + z;
        return (bits_[i / 64] >> (i % 64) & 1U) != 0;
    }

private:
    static constexpr std::size_t slot(char a, char b, char c) noexcept
    {
        return (static_cast<std::size_t>(a - 'a') * 26 + static_cast<std::size_t>(b - 'a')) * 26 +
               static_cast<std::size_t>(c - 'a');
    }
    std::uint64_t bits_[(26 * 26 * 26 + 63) / 64] = {};
};

// may_hold_cue for the list the heads were made from.
inline bool may_hold_cue(const decoded_text& text, std::size_t index, const cue_heads& heads,
                         std::size_t window) noexcept
{
    return may_hold_cue_with(text, index, window,
                             [&heads](char a, char b, char c) { return heads.starts_cue(a, b, c); });
}

// may_hold_cue for the list the heads were made from, over one text, asked
// at indexes that do not go back (an index before the last one asked is
// answered as well, by reading its window again). The window before index
// may hold a cue where it holds a code point beyond ASCII other than a
// letter of Latin-1, or a word start whose first three letters, folded and
// read up to index, start a cue; a word start is a letter first in the
// window or after a code point that is no letter (of ASCII or Latin-1).
// The word starts after such a code point are those of every window that
// holds them: each is read once, when the asks pass it, and kept when its
// letters read on to the end of the text start a cue (read up to an index
// they are the same letters or fewer than three), then asked again with
// each index. The window's first code point, where it follows a letter,
// is asked alone.
template <std::size_t window>
class cue_heads_along
{
public:
    cue_heads_along(const decoded_text& text, const cue_heads& heads) noexcept : text_(text), heads_(heads) {}

    bool may_hold_cue(std::size_t index) noexcept
    {
        const std::uint32_t* cp = text_.code_points.data();
        if (index > text_.size())
            index = text_.size();
        const std::size_t from = window < index ? index - window : 0;
        if (index < read_to_) {
            kept_count_ = 0;
            other_ = none;
            read_to_ = from;
        }
        std::size_t left = 0;
        while (left < kept_count_ && kept_[left] < from)
            ++left;
        if (left != 0) {
            for (std::size_t j = left; j < kept_count_; ++j)
                kept_[j - left] = kept_[j];
            kept_count_ -= left;
        }
        const auto starts = [this](char a, char b, char c) { return heads_.starts_cue(a, b, c); };
        // The code points from read_to_ (or from) up to index, walked as a
        // window of their own from the first letter or code point beyond
        // ASCII on (those before start no word): its first code point is a
        // word start of the text only where it follows no letter.
        const std::size_t unread = read_to_ > from ? read_to_ : from;
        std::size_t first = unread;
        while (first < index && cp[first] < 0x80 && !is_ascii_letter(cp[first]))
            ++first;
        const bool first_continues = first == unread && first > 0 && is_folding_letter(cp[first - 1]);
        const bool other = first < index && walk_window_starts<true>(
            text_, index, index - first, [](std::uint32_t c) { return latin1_letter_fold(c) != nullptr; },
            [](std::size_t, std::size_t) { return true; },
            [&](const std::uint32_t* p, std::size_t k, std::size_t, bool) {
                if ((k != first || !first_continues) && word_start_may_hold_cue(p, k, text_.size(), starts))
                    kept_[kept_count_++] = k;
                return false;
            });
        if (other) {
            // The walk stopped at that code point: the next ask reads on
            // after it.
            std::size_t k = first;
            while (cp[k] < 0x80 || latin1_letter_fold(cp[k]) != nullptr)
                ++k;
            other_ = k;
            read_to_ = k + 1;
            return true;
        }
        read_to_ = index > read_to_ ? index : read_to_;
        if (other_ != none && other_ >= from)
            return true;
        if (from > 0 && from < index && is_folding_letter(cp[from]) && is_folding_letter(cp[from - 1]) &&
            word_start_may_hold_cue(cp, from, index, starts))
            return true;
        for (std::size_t j = 0; j < kept_count_; ++j)
            if (word_start_may_hold_cue(cp, kept_[j], index, starts))
                return true;
        return false;
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    const decoded_text& text_;
    const cue_heads& heads_;
    // The word starts before read_to_ have been read, and those of the last
    // window asked that may start a cue kept, in order: one word start
    // follows another by two code points at least.
    std::size_t read_to_ = 0;
    std::size_t kept_[window / 2 + 1] = {};
    std::size_t kept_count_ = 0;
    // The last code point before read_to_ beyond ASCII and no letter of
    // Latin-1, or none.
    std::size_t other_ = none;
};

}  // namespace dlib::contact_scan

namespace dlib::contact_scan
{

// False only when has_cue_before(text, index, cues, window) is false, for
// any cues. A window of ASCII code points and letters of Latin-1 folds to
// its code points with the capitals lowered and the Latin-1 letters folded
// to their small letters, each run of blanks (U+0020, U+0009 to U+000D) one
// space, none first or last; a cue is found there only where its first
// byte follows no small letter, that is at a code point that follows no
// letter in the window (or starts it), and its first two bytes are there:
// its first byte that code point folded, its second the next byte of that
// fold ("ae") or of the next code point folded, or a blank for a space. A
// window holding another code point beyond ASCII, and a cue shorter than
// two bytes or starting with a blank, a capital or a control code point,
// is left to the full test.
inline bool may_hold_any_cue(const decoded_text& text, std::size_t index, std::span<const std::string_view> cues,
                             std::size_t window) noexcept
{
    // The first bytes of the cues as bits of the 128 ASCII bytes.
    std::uint64_t firsts[2] = {0, 0};
    for (std::string_view cue : cues) {
        if (!cue.empty() && cue.back() == '*')
            cue.remove_suffix(1);
        if (cue.empty())
            continue;  // never found
        const auto c0 = static_cast<unsigned char>(cue[0]);
        if (cue.size() < 2 || c0 <= 0x20 || c0 >= 0x80 || (c0 >= 'A' && c0 <= 'Z'))
            return true;
        firsts[c0 >> 6] |= std::uint64_t{1} << (c0 & 63);
    }
    const auto lower = [](std::uint32_t c) { return c - 'A' < 26u ? c + 32 : c; };
    const auto blank = [](std::uint32_t c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); };
    const auto pair_starts_cue = [cues](std::uint32_t a, std::uint32_t b) {
        for (std::string_view cue : cues)
            if (cue.size() >= 2 && static_cast<unsigned char>(cue[0]) == a && static_cast<unsigned char>(cue[1]) == b)
                return true;
        return false;
    };
    const auto at_start = [&](const std::uint32_t* cp, std::size_t k, std::size_t end, bool) {
        // The first byte of the code point's fold, and its second when the
        // fold has two ("ae"); 0 for none. The walk has read a code point
        // beyond ASCII as a letter of Latin-1.
        const std::uint32_t c = cp[k];
        std::uint32_t a = 0;
        std::uint32_t second = 0;
        if (c >= 0x80) {
            const latin_fold& f = *latin1_letter_fold(c);
            a = static_cast<unsigned char>(f.bytes[0]);
            second = f.length == 2 ? static_cast<unsigned char>(f.bytes[1]) : 0;
        } else {
            a = lower(c);
        }
        if ((firsts[a >> 6] >> (a & 63) & 1U) == 0)
            return false;
        if (second != 0)
            return pair_starts_cue(a, second);
        if (k + 1 == end)
            return false;
        const std::uint32_t next = cp[k + 1];
        std::uint32_t b = 0;
        if (next >= 0x80) {
            const latin_fold* f = latin1_letter_fold(next);
            if (f == nullptr)
                return true;
            b = static_cast<unsigned char>(f->bytes[0]);
        } else {
            b = blank(next) ? 0x20 : lower(next);
        }
        return pair_starts_cue(a, b);
    };
    return walk_window_starts(
        text, index, window, [](std::uint32_t c) { return latin1_letter_fold(c) != nullptr; },
        [](std::size_t, std::size_t) { return true; }, at_start);
}

}  // namespace dlib::contact_scan
