// The vocabulary of written dates: the month names of five languages, the
// matching of a month name in a text, the move of a matched name into
// another language, and the number readers of the date finder (digits, the
// end of a number, the second year of a period).
//
// The index of a month name is stored in the layout code of DATE tags, so the
// order and contents of the table never change: an index written today names
// the same entry tomorrow. Positions are code-point indexes into a decoded
// text.
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Language codes of the date vocabulary.
inline constexpr int date_language_french = 0;
inline constexpr int date_language_english = 1;
inline constexpr int date_language_italian = 2;
inline constexpr int date_language_spanish = 3;
inline constexpr int date_language_german = 4;

struct month_name_entry
{
    std::int32_t month;     // 1 to 12
    std::string_view name;  // UTF-8, small letters
};

// The language blocks of month_names(): language L holds the indexes
// [month_block_begin[L], month_block_begin[L + 1]).
inline constexpr int month_block_begin[6] = {0, 29, 65, 89, 113, 138};
inline constexpr int month_name_count = 138;

// The table, built once: French 0-28, English 29-64, Italian 65-88, Spanish
// 89-112, German 113-137.
const std::vector<month_name_entry>& month_names();

// The language of a table index, or -1 outside the table.
int month_name_language(int index) noexcept;

// The table index of the month name written at position, or -1. end receives
// the position after the name; case_class 0 small letters, 1 capitalised,
// 2 capitals (0 when nothing matched, end then untouched). The longest
// matching name wins, the earlier one on equal length.
int match_month_name(const decoded_text& text, std::size_t position, std::size_t& end, int& case_class);

// The small ASCII letters that start a month name, bit k for 'a' + k: 'a',
// 'd' to 'g', 'j', 'l' to 'o' and 's' (month_names.cpp checks it against the
// table).
inline constexpr std::uint32_t month_name_initials = [] {
    std::uint32_t mask = 0;
    for (const char c : std::string_view("adefgjlmnos"))
        mask |= 1u << (c - 'a');
    return mask;
}();

// The most bytes of a month name of the table, which bound the code points
// of a name matched in a text (month_names.cpp checks it against the table).
inline constexpr std::size_t longest_month_name_bytes = 10;

// False when no month name can start with the ASCII code point c: it is no
// letter, or no name starts with its small form. Always true beyond ASCII
// (a code point there may lower to a letter).
bool may_start_month_name(std::uint32_t c) noexcept;

// False when no name starts with these two code points once lowered: the
// first is no small ASCII letter, or no name goes on with the second (any
// code point beyond ASCII standing for all of them). match_month_name finds
// nothing where this is false.
bool may_start_month_name_with(std::uint32_t first_lowered, std::uint32_t second_lowered) noexcept;

// For the names of each first small ASCII letter and second code point
// (its small ASCII letter, or one slot for every code point beyond ASCII),
// their letter counts (all code points but a last '.'), bit k for k letters,
// and their third code points: bit k for the small ASCII letter 'a' + k, bit
// 26 for any code point beyond ASCII, bit 27 for any other ASCII one.
struct month_letter_counts
{
    std::uint64_t by_first_second[26][27] = {};
    std::uint32_t thirds[26][27] = {};
};
const month_letter_counts& month_name_letter_counts();

// The letter counts of the names that start with these two lowered code
// points (bit k for k letters), 0 when no name does.
inline std::uint64_t month_name_lengths(const month_letter_counts& counts, std::uint32_t first_lowered,
                                        std::uint32_t second_lowered) noexcept
{
    if (first_lowered - 'a' >= 26u)
        return 0;
    std::size_t slot = 26;
    if (second_lowered - 'a' < 26u)
        slot = second_lowered - 'a';
    else if (second_lowered < 0x80)
        return 0;
    return counts.by_first_second[first_lowered - 'a'][slot];
}

// False when no name starts with these two lowered code points and has as
// many letters as the run of letters that begins with them: match_month_name
// finds nothing at the start of such a run.
inline bool may_hold_month_name(const month_letter_counts& counts, std::uint32_t first_lowered,
                                std::uint32_t second_lowered, std::size_t letters) noexcept
{
    if (letters >= 64)
        return false;
    return ((month_name_lengths(counts, first_lowered, second_lowered) >> letters) & 1u) != 0;
}

// False when no name starts with these three lowered code points, the first
// two of which start a name (month_name_lengths is not 0): match_month_name
// finds nothing there.
inline bool may_go_on_month_name(const month_letter_counts& counts, std::uint32_t first_lowered,
                                 std::uint32_t second_lowered, std::uint32_t third_lowered) noexcept
{
    const std::size_t slot = second_lowered - 'a' < 26u ? second_lowered - 'a' : 26;
    const std::uint32_t bit = third_lowered - 'a' < 26u ? third_lowered - 'a' : third_lowered >= 0x80 ? 26 : 27;
    return ((counts.thirds[first_lowered - 'a'][slot] >> bit) & 1u) != 0;
}

// An index of the same name (byte for byte) in that language; the given index
// when it is negative, already of that language, or has no such twin.
int month_name_in_language(int index, int language);

// Reads 1 to n ASCII digits from position (advanced past them, also on
// failure); false when none was read or a further digit follows. Inline: the
// date scan reads one to four digits many times a text, and the call cost
// more than the reading.
inline bool read_digits(const decoded_text& text, std::size_t& position, int n, std::int32_t& value, int& count)
{
    const std::uint32_t* const cp = text.code_points.data();
    const std::size_t size = text.size();
    std::size_t p = position;
    std::int32_t v = 0;
    int k = 0;
    while (k < n && p < size && cp[p] - '0' < 10u) {
        v = v * 10 + static_cast<std::int32_t>(cp[p] - '0');
        ++p;
        ++k;
    }
    position = p;
    value = v;
    count = k;
    if (p < size && cp[p] - '0' < 10u)
        return false;
    return k >= 1;
}

// True when a number may end at position: not before a letter or digit, not
// before ",", "-", "." or "/" followed by a digit, not before ":" followed by
// a letter or digit.
bool is_number_boundary(const decoded_text& text, std::size_t position);

// The second year of a period after a four-digit year ending at position
// ("2019-2021", "2019 – 2021", "2019 to 2021", "2019 bis 2021"): true with
// its range [start, end) and value.
bool parse_period_bound(const decoded_text& text, std::size_t position, std::size_t& start, std::size_t& end,
                        std::int32_t& year);
