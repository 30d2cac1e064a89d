#include "engine/interface/text_encoding.h"

#include "engine/interface/utf8_text.h"

namespace
{
    // Code points of the bytes 0x80 to 0x9F (WHATWG windows-1252 index); the
    // five bytes the code page leaves free stand for the C1 code point of
    // their own value.
    constexpr std::uint16_t windows_1252_high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };

    // The Windows-1252 byte of a code point, or -1.
    int windows_1252_byte(std::uint32_t c) noexcept
    {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            return static_cast<int>(c);
        for (int i = 0; i < 32; ++i)
            if (windows_1252_high[i] == c)
                return 0x80 + i;
        return -1;
    }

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
        out.reserve(text.size() * 2 + 2);
        if (mark)
            append_unit(out, 0xFEFF, big_endian);
        std::size_t position = 0;
        while (position < text.size()) {
            const std::uint32_t c = next_code_point_strict(text, position);
            if (c >= 0x10000) {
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
