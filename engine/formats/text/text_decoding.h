// Reading the bytes of a text document as UTF-8, naming the encoding that was
// found, and writing UTF-8 back in that encoding.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dlib
{
    // Text encoding codes; the code is what travels, the name is what the
    // report shows.
    constexpr int text_encoding_utf8 = 0;            // "utf-8"
    constexpr int text_encoding_utf8_bom = 1;        // "utf-8-bom"
    constexpr int text_encoding_utf16le = 2;         // "utf-16le"
    constexpr int text_encoding_utf16be = 3;         // "utf-16be"
    constexpr int text_encoding_utf16le_nobom = 4;   // "utf-16le-nobom"
    constexpr int text_encoding_utf16be_nobom = 5;   // "utf-16be-nobom"
    constexpr int text_encoding_windows1252 = 6;     // "windows-1252"

    // The fixed name of an encoding code; an unknown code gives "".
    std::string_view text_encoding_name(int code);

    // The code points of the Windows-1252 bytes 80 to 9F, from the WHATWG
    // windows-1252 index; the five bytes the code page leaves unassigned stand
    // for the C1 control of the same value.
    const std::array<std::uint16_t, 32>& windows1252_high_table();

    // 0 when the bytes do not look like UTF-16 without a mark, 1 for
    // little-endian, 2 for big-endian. Reads at most the first 4,096 bytes.
    int utf16_byte_order(std::string_view bytes);

    // The text as UTF-8 and, in code, the encoding it was read in. Never
    // fails: what cannot be read becomes U+FFFD (UTF-16) or its Windows-1252
    // code point. After a UTF-8 mark the bytes are passed on unvalidated.
    std::string decode_text_to_utf8(std::string_view bytes, int& code);

    // The bytes to write for a UTF-8 text in the encoding of code: the marks
    // of codes 1 to 3 are written again. A sequence that is not UTF-8 is read
    // as U+FFFD; in Windows-1252 a code point that has no byte becomes "?".
    std::string encode_from_utf8(std::string_view text, int code);
}
