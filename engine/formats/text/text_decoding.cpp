/*
 * Turns the bytes of a text into UTF-8 by trying encodings from the most to the least certain. A
 * byte order mark settles the matter; next comes the zero-byte statistic of utf16_byte_order, then
 * strict UTF-8 validation, and Windows-1252 takes what is left because it gives every byte a code
 * point.
 */
#include "engine/formats/text/text_decoding.h"

#include "engine/interface/utf8_text.h"

#include <algorithm>

namespace dlib
{
    const std::array<std::uint16_t, 32>& windows1252_high_table()
    {
        static constexpr std::array<std::uint16_t, 32> table = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
        };
        return table;
    }

    int utf16_byte_order(std::string_view bytes)
    {
        // Rounded down to an even count so that bytes[i + 1] below stays in range; fewer than four
        // units are too little evidence.
        const std::size_t n = std::min<std::size_t>(bytes.size(), 4096) & ~std::size_t{1};
        if (n < 8)
            return 0;
        std::size_t even_zeros = 0;
        std::size_t odd_zeros = 0;
        for (std::size_t i = 0; i < n; i += 2) {
            even_zeros += bytes[i] == '\0';
            odd_zeros += bytes[i + 1] == '\0';
        }
        const std::size_t units = n / 2;
        // Mostly Latin text has zero high bytes, at odd offsets in little-endian. At least 40%
        // zeros on that side and under 5% on the other are required: "Test" has 4 units and 4 odd
        // zeros, so 40 >= 16 and 0 < 4 hold.
        if (odd_zeros * 10 >= units * 4 && even_zeros * 20 < units)
            return 1;
        if (even_zeros * 10 >= units * 4 && odd_zeros * 20 < units)
            return 2;
        return 0;
    }

    namespace
    {
        void decode_utf16(std::string_view bytes, bool little_endian, std::string& out)
        {
            // A two-byte unit becomes at most three bytes of UTF-8, hence half as much again.
            out.reserve(bytes.size() + bytes.size() / 2);
            auto unit_at = [&](std::size_t i) -> std::uint32_t {
                const auto a = static_cast<unsigned char>(bytes[i]);
                const auto b = static_cast<unsigned char>(bytes[i + 1]);
                return little_endian ? (std::uint32_t{b} << 8) | a : (std::uint32_t{a} << 8) | b;
            };
            std::size_t i = 0;
            while (i + 1 < bytes.size()) {
                const std::uint32_t unit = unit_at(i);
                i += 2;
                // A high surrogate needs a low one after it: D83D DE00 gives 10000 + 3D * 400 +
                // 200 = 1F600, all in hexadecimal. If the next unit is not a low surrogate it is
                // not consumed, and the loop decodes it by itself.
                if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
                    const std::uint32_t low = unit_at(i);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        i += 2;
                        append_utf8(out, 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00));
                        continue;
                    }
                }
                append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
            }
            // An odd last byte is half a unit and leaves a replacement character.
            if (i < bytes.size())
                append_utf8(out, 0xFFFD);
        }
    }

    std::string decode_text_to_utf8(std::string_view bytes, int& code)
    {
        std::string out;
        const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
        if (bytes.size() >= 3 && starts("\xEF\xBB\xBF")) {
            code = ENCODING_UTF8_BOM;
            out.assign(bytes.substr(3));
            return out;
        }
        if (bytes.size() >= 2 && (starts("\xFF\xFE") || starts("\xFE\xFF"))) {
            const bool little = starts("\xFF\xFE");
            code = little ? ENCODING_UTF16LE : ENCODING_UTF16BE;
            decode_utf16(bytes.substr(2), little, out);
            return out;
        }
        // This must precede the UTF-8 test: ASCII text stored as UTF-16 is also valid UTF-8, with
        // its zero bytes read as U+0000.
        if (const int order = utf16_byte_order(bytes); order != 0) {
            code = order == 1 ? ENCODING_UTF16LE_NOBOM : ENCODING_UTF16BE_NOBOM;
            decode_utf16(bytes, order == 1, out);
            return out;
        }
        if (is_valid_utf8(bytes)) {
            code = ENCODING_UTF8;
            out.assign(bytes);
            return out;
        }
        code = ENCODING_WINDOWS_1252;
        out.reserve(bytes.size() + bytes.size() / 8);
        const auto& table = windows1252_high_table();
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            // Outside 80 to 9F a Windows-1252 byte equals its code point; byte 80 becomes U+20AC
            // through the table.
            append_utf8(out, b >= 0x80 && b <= 0x9F ? table[b - 0x80] : b);
        }
        return out;
    }
}
