/*
 * Turns UTF-8 text into the bytes of another encoding, one code point at a time. The strict reader
 * supplies each code point and moves the position forward; the code point then goes to the UTF-16
 * writer or to the Windows-1252 lookup. The encoder and the fit test share that lookup, so a text
 * that fits is encoded without any replacement '?'.
 */
#include "engine/interface/text_encoding.h"

#include "engine/formats/text/text_decoding.h"
#include "engine/interface/utf8_text.h"

#include <array>

namespace
{
    // The Windows-1252 byte of a code point, or -1; the bytes 80 to 9F come
    // from the table the decoder reads them with.
    int windows_1252_byte(std::uint32_t c) noexcept
    {
        // U+0080 to U+009F are left to the table, because Windows-1252 has other characters at
        // most of those bytes: the euro sign U+20AC is byte 0x80.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            return static_cast<int>(c);
        const std::array<std::uint16_t, 32>& high = dlib::windows1252_high_table();
        for (std::size_t i = 0; i < high.size(); ++i)
            if (high[i] == c)
                return 0x80 + static_cast<int>(i);
        return -1;
    }

    // The unit must fit in 16 bits; 0x20AC is written AC 20 in little-endian order and 20 AC in
    // big-endian.
    void append_unit(std::string& out, std::uint32_t unit, bool big_endian)
    {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out.push_back(big_endian ? high : low);
        out.push_back(big_endian ? low : high);
    }

    std::string to_utf16(std::string_view text, bool big_endian, bool mark)
    {
        std::string out;
        // Enough for any input: no UTF-8 byte gives more than two bytes of output, and the mark
        // takes two.
        out.reserve(text.size() * 2 + 2);
        if (mark)
            append_unit(out, 0xFEFF, big_endian);
        std::size_t position = 0;
        while (position < text.size()) {
            const std::uint32_t c = next_code_point_strict(text, position);
            if (c >= 0x10000) {
                // A surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten bits give D83D
                // and lower ten DE00.
                append_unit(out, 0xD800 + ((c - 0x10000) >> 10), big_endian);
                append_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), big_endian);
            } else {
                append_unit(out, c, big_endian);
            }
        }
        return out;
    }
}

const char* text_encoding_name(std::int32_t code) noexcept
{
    switch (code) {
    case ENCODING_UTF8_BOM: return "utf-8-bom";
    case ENCODING_UTF16LE: return "utf-16le";
    case ENCODING_UTF16BE: return "utf-16be";
    case ENCODING_UTF16LE_NOBOM: return "utf-16le-nobom";
    case ENCODING_UTF16BE_NOBOM: return "utf-16be-nobom";
    case ENCODING_WINDOWS_1252: return "windows-1252";
    default: return "utf-8";
    }
}

std::string encode_from_utf8(std::string_view text, std::int32_t code)
{
    switch (code) {
    case ENCODING_UTF8_BOM: {
        std::string out("\xEF\xBB\xBF");
        out.append(text);
        return out;
    }
    case ENCODING_UTF16LE: return to_utf16(text, false, true);
    case ENCODING_UTF16BE: return to_utf16(text, true, true);
    case ENCODING_UTF16LE_NOBOM: return to_utf16(text, false, false);
    case ENCODING_UTF16BE_NOBOM: return to_utf16(text, true, false);
    case ENCODING_WINDOWS_1252: {
        std::string out;
        out.reserve(text.size());
        std::size_t position = 0;
        while (position < text.size()) {
            const int byte = windows_1252_byte(next_code_point_strict(text, position));
            out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
        }
        return out;
    }
    // Code 0 comes here as well; the text is not decoded, so malformed bytes are copied as they
    // are.
    default: return std::string(text);
    }
}

bool fits_windows_1252(std::string_view text) noexcept
{
    std::size_t position = 0;
    while (position < text.size())
        if (windows_1252_byte(next_code_point_strict(text, position)) < 0)
            return false;
    return true;
}
