// Writing a UTF-8 text back in the encoding its document came in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text encoding codes and the names the report gives them.
enum text_encoding : std::int32_t
{
    ENCODING_UTF8 = 0,
    ENCODING_UTF8_BOM = 1,
    ENCODING_UTF16LE = 2,
    ENCODING_UTF16BE = 3,
    ENCODING_UTF16LE_NOBOM = 4,
    ENCODING_UTF16BE_NOBOM = 5,
    ENCODING_WINDOWS_1252 = 6,
};

// "utf-8", "utf-8-bom", "utf-16le", "utf-16be", "utf-16le-nobom",
// "utf-16be-nobom" or "windows-1252"; "utf-8" for an unknown code.
const char* text_encoding_name(std::int32_t code) noexcept;

// The bytes to write for a UTF-8 text in an encoding: 0 the text unchanged,
// 1 with the UTF-8 mark, 2 and 3 UTF-16 little- and big-endian with their
// mark, 4 and 5 without it, 6 Windows-1252 with '?' for what it cannot hold.
// For 2 to 6 malformed UTF-8 reads as U+FFFD one byte at a time. An unknown
// code writes the text unchanged.
std::string encode_from_utf8(std::string_view text, std::int32_t code);

// True when every code point of the text has a Windows-1252 byte; malformed
// UTF-8 makes it false.
bool fits_windows_1252(std::string_view text) noexcept;
