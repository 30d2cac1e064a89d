#include "engine/formats/text/text_decoding.h"

#include "engine/formats/text/text_support.h"

#include <algorithm>

namespace dlib
{
    using text_support::append_utf8;

    std::string_view text_encoding_name(int code)
    {
        switch (code) {
        case text_encoding_utf8: return "utf-8";
        case text_encoding_utf8_bom: return "utf-8-bom";
        case text_encoding_utf16le: return "utf-16le";
        case text_encoding_utf16be: return "utf-16be";
        case text_encoding_utf16le_nobom: return "utf-16le-nobom";
        case text_encoding_utf16be_nobom: return "utf-16be-nobom";
        case text_encoding_windows1252: return "windows-1252";
        default: return "";
        }
    }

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
            if (i < bytes.size())
                append_utf8(out, 0xFFFD);
        }

        void encode_utf16(std::string_view text, bool little_endian, std::string& out)
        {
            out.reserve(out.size() + text.size() * 2);
            auto put = [&](std::uint32_t unit) {
                const char high = static_cast<char>(unit >> 8);
                const char low = static_cast<char>(unit & 0xFF);
                if (little_endian) {
                    out.push_back(low);
                    out.push_back(high);
                } else {
                    out.push_back(high);
                    out.push_back(low);
                }
            };
            std::size_t pos = 0;
            while (pos < text.size()) {
                const std::uint32_t cp = text_support::next_code_point_strict(text, pos);
                if (cp >= 0x10000) {
                    put(0xD800 + ((cp - 0x10000) >> 10));
                    put(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    put(cp);
                }
            }
        }

        char windows1252_byte_of(std::uint32_t cp)
        {
            if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
                return static_cast<char>(cp);
            const auto& table = windows1252_high_table();
            for (std::size_t k = 0; k < table.size(); ++k)
                if (table[k] == cp)
                    return static_cast<char>(0x80 + k);
            return '?';
        }
    }

    std::string decode_text_to_utf8(std::string_view bytes, int& code)
    {
        std::string out;
        const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
        if (bytes.size() >= 3 && starts("\xEF\xBB\xBF")) {
            code = text_encoding_utf8_bom;
            out.assign(bytes.substr(3));
            return out;
        }
        if (bytes.size() >= 2 && (starts("\xFF\xFE") || starts("\xFE\xFF"))) {
            const bool little = starts("\xFF\xFE");
            code = little ? text_encoding_utf16le : text_encoding_utf16be;
            decode_utf16(bytes.substr(2), little, out);
            return out;
        }
        if (const int order = utf16_byte_order(bytes); order != 0) {
            code = order == 1 ? text_encoding_utf16le_nobom : text_encoding_utf16be_nobom;
            decode_utf16(bytes, order == 1, out);
            return out;
        }
        if (text_support::is_valid_utf8(bytes)) {
            code = text_encoding_utf8;
            out.assign(bytes);
            return out;
        }
        code = text_encoding_windows1252;
        out.reserve(bytes.size() + bytes.size() / 8);
        const auto& table = windows1252_high_table();
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            append_utf8(out, b >= 0x80 && b <= 0x9F ? table[b - 0x80] : b);
        }
        return out;
    }

    std::string encode_from_utf8(std::string_view text, int code)
    {
        std::string out;
        switch (code) {
        case text_encoding_utf8_bom:
            out.reserve(text.size() + 3);
            out = "\xEF\xBB\xBF";
            out += text;
            return out;
        case text_encoding_utf16le:
            out = "\xFF\xFE";
            encode_utf16(text, true, out);
            return out;
        case text_encoding_utf16be:
            out = "\xFE\xFF";
            encode_utf16(text, false, out);
            return out;
        case text_encoding_utf16le_nobom:
            encode_utf16(text, true, out);
            return out;
        case text_encoding_utf16be_nobom:
            encode_utf16(text, false, out);
            return out;
        case text_encoding_windows1252: {
            out.reserve(text.size());
            std::size_t pos = 0;
            while (pos < text.size())
                out.push_back(windows1252_byte_of(text_support::next_code_point_strict(text, pos)));
            return out;
        }
        default:
            out.assign(text);
            return out;
        }
    }
}
