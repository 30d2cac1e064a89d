// Detection of encoded parts inside a text: base64 and its URL form,
// hexadecimal dumps, quoted-printable and uuencode announcements, ASCII85,
// MIME encoded words, armored blocks, RTF, vCard, iCalendar, LDIF values in
// base64, PostScript and registry exports. The personal values inside such a
// part cannot be read, so a text holding one is refused.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace dlib
{
    // Bits of the character class table.
    constexpr std::uint8_t char_class_base64 = 1;      // A-Z a-z 0-9 + / =
    constexpr std::uint8_t char_class_base64url = 2;   // - _
    constexpr std::uint8_t char_class_hex = 4;         // 0-9 A-F a-f
    constexpr std::uint8_t char_class_alnum = 8;       // A-Z a-z 0-9

    // One bit set per byte value, built once.
    const std::array<std::uint8_t, 256>& encoding_char_classes();

    // Distinct-byte counting without clearing: a byte is new to the current
    // run when its stamp differs from the run's stamp.
    struct run_scratch
    {
        std::array<std::uint32_t, 256> stamps{};
        std::uint32_t stamp = 0;
        std::uint32_t distinct = 0;
    };

    // Announcements, headers and markers of encoded content, line by line.
    bool has_encoded_part(std::string_view text);

    // Long or repeated runs of base64 or hexadecimal characters, tokens,
    // data URLs; ends with has_hex_block.
    bool has_base64_block(std::string_view text);

    // Hexadecimal dumps and byte arrays.
    bool has_hex_block(std::string_view text);

    // Whether the run [start, end) of length run characters reads as an
    // encoded line: at least 60 characters mixing upper case, lower case and
    // digits over 16 distinct bytes, or all hexadecimal over 10 distinct.
    bool is_encoded_run(std::string_view text, std::size_t start, std::size_t end, std::size_t length,
                        run_scratch& scratch);
}
