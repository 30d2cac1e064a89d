// Position operations on a decoded text shared by the recognizers: the code
// point at or before an index, word boundaries, the start of a field, the
// conversion of a code-point range back to bytes, the test that the text
// spells an ASCII word, the split of a range into words, and the search for
// a cue word shortly before a candidate.
//
// Indexes are code-point indexes from 0 to the number of code points n; n is
// the end of the text. All operations only read; none fails.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interface/utf8_text.h"

// An ordered list of cue words in matching form. A cue ending in '*' is a
// prefix cue: it matches every word that begins with it.
using cue_list = std::span<const std::string_view>;

// A word as a code-point range [first, end).
struct word_range
{
    std::size_t first;
    std::size_t end;
};

// The code point at the index; 0 at or beyond n.
std::uint32_t char_at(const decoded_text& text, std::size_t index) noexcept;

// The code point before the index; 0 at 0 and beyond n.
std::uint32_t char_before(const decoded_text& text, std::size_t index) noexcept;

// The first index at or after from whose code point passes the test; n when
// none does. The scans use it to jump to where a value can start.
template <typename Test>
std::size_t next_index_where(const decoded_text& text, std::size_t from, Test test)
{
    const std::vector<std::uint32_t>& cp = text.code_points;
    from = std::min(from, cp.size());
    return static_cast<std::size_t>(std::find_if(cp.begin() + static_cast<std::ptrdiff_t>(from), cp.end(), test) -
                                    cp.begin());
}

// The end of the run of letters that starts at the index (the index itself
// when no letter stands there).
std::size_t letter_run_end(const decoded_text& text, std::size_t index) noexcept;

// The start of the run of letters that ends at the index (the index itself
// when no letter stands before it).
std::size_t letter_run_start(const decoded_text& text, std::size_t index) noexcept;

// True at or beyond the end, and on a code point that is neither a letter nor
// an ASCII digit.
bool is_boundary_at(const decoded_text& text, std::size_t index) noexcept;

// True when only blanks (space, tab, no-break space) stand between the index
// and the start of the text or one of the code points that open a field
// (full stop, line ends, '!', '"', '(', '-', ':', '?', U+201C, U+2022,
// U+2028, U+2029, U+00AB).
bool at_field_start(const decoded_text& text, std::size_t index) noexcept;

// The bytes of utf8 (the text decoded) from code point first to end.
std::string utf8_range(const decoded_text& text, std::string_view utf8, std::size_t first, std::size_t end);
// The same bytes as utf8_range, as a view of utf8.
std::string_view utf8_view(const decoded_text& text, std::string_view utf8, std::size_t first,
                           std::size_t end) noexcept;

// One byte per code point of [first, end): the code point below 128, '?'
// otherwise. Empty when first is not below end.
std::string ascii_range(const decoded_text& text, std::size_t first, std::size_t end);

// True when the code points from the index, each lowered, spell the ASCII
// word; true for an empty word.
bool matches_ascii_at(const decoded_text& text, std::size_t index, std::string_view word) noexcept;

// True when [first, end) is one or more words separated by single spaces; a
// word is letters, with an apostrophe or hyphen inside it when a letter
// follows. words receives the word ranges found, also those before a refusal.
bool split_words(const decoded_text& text, std::size_t first, std::size_t end, std::vector<word_range>& words);

// True when one of the cues stands as a word in the folded text: the byte
// before is no small ASCII letter or non-ASCII byte, and, unless the cue ends
// with '*', neither is the byte after nor an ASCII digit.
bool has_cue_in_folded(const std::string& folded, cue_list cues);

// fold_text of the UTF-8 form of count code points, into folded.
void fold_code_points(const std::uint32_t* first, std::size_t count, std::string& folded);

// How fold_code_points folds one code point from U+0080 to U+017F between
// other code points: dropped, a blank (a run of them folds to one space),
// or one or two bytes, which are all small ASCII letters or not.
struct latin_fold
{
    enum class kind : std::uint8_t
    {
        unread,  // none of the others: left to the full fold
        dropped,
        blank,
        letters,
        other,
    };
    kind how = kind::unread;
    std::uint8_t length = 0;  // the bytes of a fold of letters or other bytes
    char bytes[2] = {};
};

// The folds of U+0080 to U+017F, by code point less 0x80, read from
// fold_code_points: the prefilters of the cue tests and the fold of short
// windows read them by index.
extern const std::array<latin_fold, 0x180 - 0x80> latin_folds;

// True when one of the cues stands as a word in the matching form of the
// window code points before the index (from the start of the text when the
// index is closer to it).
bool has_cue_before(const decoded_text& text, std::size_t index, cue_list cues, std::size_t window);

// The matching form of that window, as has_cue_before folds it (and from the
// same folds kept on this thread): valid until the next call of either on
// this thread.
const std::string& folded_window_before(const decoded_text& text, std::size_t index, std::size_t window);
