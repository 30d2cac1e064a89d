// Decoding, encoding and validation of UTF-8 text. Nothing here fails on bad
// input: a malformed sequence reads as U+FFFD and consumes one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The normalisation of decoded_text, one code point at a time: whether it
// leaves the code point out, and else the code point it keeps in its place.
inline bool is_dropped_when_normalised(std::uint32_t c) noexcept
{
    return c == 0x00AD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

inline std::uint32_t normalised_code_point(std::uint32_t c) noexcept
{
    if (c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000)
        return 0x20;
    if (c >= 0x2010 && c <= 0x2012)
        return '-';
    return c;
}

// The code points of a text with the byte offset at which each one starts.
// offsets has one element more than code_points: the text's byte length, so
// the bytes of code points [a, b) are [offsets[a], offsets[b]).
struct decoded_text
{
    std::vector<std::uint32_t> code_points;
    std::vector<std::uint64_t> offsets;

    decoded_text() = default;

    // With normalise, the unusual blanks become U+0020, U+2010 to U+2012
    // become '-', and the soft hyphen, zero-width characters and byte-order
    // mark are left out (their bytes fall inside the code point before them).
    decoded_text(std::string_view text, bool normalise);

    // Decodes text as the constructor does, into this object's storage:
    // a caller that decodes text after text keeps the room of the last.
    void assign(std::string_view text, bool normalise);

    std::size_t size() const noexcept { return code_points.size(); }
};

// One code point by the strict rule (shortest form, no surrogate, at most
// U+10FFFF), advancing position; a malformed sequence gives U+FFFD and
// advances by one byte. position must be below text.size().
std::uint32_t next_code_point_strict_beyond_ascii(std::string_view text, std::size_t& position) noexcept;

// ASCII read inline, anything else by the rule's own reader.
template <std::uint32_t (*beyond_ascii)(std::string_view, std::size_t&) noexcept>
inline std::uint32_t next_code_point_by(std::string_view text, std::size_t& position) noexcept
{
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    return beyond_ascii(text, position);
}

inline std::uint32_t next_code_point_strict(std::string_view text, std::size_t& position) noexcept
{
    return next_code_point_by<next_code_point_strict_beyond_ascii>(text, position);
}

// One code point by the lenient rule: overlong forms, surrogates and values
// above U+10FFFF are accepted; a stray continuation byte or a bad following
// byte gives U+FFFD and one byte, a sequence cut by the end of the text gives
// U+FFFD and moves position to the end.
std::uint32_t next_code_point_beyond_ascii(std::string_view text, std::size_t& position) noexcept;
inline std::uint32_t next_code_point(std::string_view text, std::size_t& position) noexcept
{
    return next_code_point_by<next_code_point_beyond_ascii>(text, position);
}

// Appends the UTF-8 form of the value without any check.
void append_utf8_beyond_ascii(std::string& out, std::uint32_t code_point);
inline void append_utf8(std::string& out, std::uint32_t code_point)
{
    if (code_point < 0x80)
        out.push_back(static_cast<char>(code_point));
    else
        append_utf8_beyond_ascii(out, code_point);
}

// The same, writing U+FFFD for a surrogate or a value above U+10FFFF.
void append_code_point(std::string& out, std::uint32_t code_point);

// True when the whole text decodes by the strict rule without a replacement.
bool is_valid_utf8(std::string_view text) noexcept;

// UTF-8 of big-endian UTF-16 bytes; a lone surrogate becomes U+FFFD and a
// last odd byte is ignored.
std::string utf16be_to_utf8(std::string_view bytes);
