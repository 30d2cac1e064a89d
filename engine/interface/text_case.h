// Letters, case maps and the matching form of words. The maps cover ASCII,
// Latin-1, Latin Extended-A, Greek, Cyrillic and Latin Extended Additional;
// every other code point maps to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The maps beyond ASCII; the inline forms below call them.
std::uint32_t lower_code_point_beyond_ascii(std::uint32_t c) noexcept;
std::uint32_t upper_code_point_beyond_ascii(std::uint32_t c) noexcept;
bool is_letter_beyond_ascii(std::uint32_t c) noexcept;

// The small-letter form of a code point, or the code point itself.
inline std::uint32_t lower_code_point(std::uint32_t c) noexcept
{
    if (c < 0x80)
        return c - 'A' < 26u ? c + 32 : c;
    return lower_code_point_beyond_ascii(c);
}

// The capital form of a code point, or the code point itself (U+00DF,
// U+0138, U+0149, U+017F and U+03C2 have none).
inline std::uint32_t upper_code_point(std::uint32_t c) noexcept
{
    if (c < 0x80)
        return c - 'a' < 26u ? c - 32 : c;
    return upper_code_point_beyond_ascii(c);
}

// The letter classes of the engine's scripts; false for U+FFFD.
inline bool is_letter(std::uint32_t c) noexcept
{
    if (c < 0x80)
        return (c | 0x20) - 'a' < 26u;
    return is_letter_beyond_ascii(c);
}

// is_letter, or an ASCII digit.
inline bool is_letter_or_digit(std::uint32_t c) noexcept
{
    return c - '0' < 10u || is_letter(c);
}

// The text with every code point mapped; malformed bytes become U+FFFD.
std::string to_lower_utf8(std::string_view text);
std::string to_upper_utf8(std::string_view text);

// The first letter of the whole text raised, everything else lowered.
std::string capitalize_utf8(std::string_view text);

// The matching form of a text: lower case, Latin diacritics removed, the
// ligatures oe and ae spelled out, apostrophes and hyphens unified, invisible
// characters dropped, white space collapsed to single blanks and trimmed.
// It is the key of every word list and imposed-term lookup.
std::string fold_text(std::string_view text);
// fold_text written into out, whose storage is reused.
void fold_text_into(std::string_view text, std::string& out);
// fold_text of the UTF-8 form of count code points, written into out
// without that form.
void fold_code_points_into(const std::uint32_t* first, std::size_t count, std::string& out);

// The shape of a word for the tagger: 'X' capital, 'x' small letter, 'd'
// digit, other ASCII as itself, '?' otherwise. With collapse a repeated shape
// byte is written once, without it at most twice in a row.
std::string word_shape(std::string_view text, bool collapse);
