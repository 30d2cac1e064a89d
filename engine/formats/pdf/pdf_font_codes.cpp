/*
 * Splits the bytes of a shown string into codes and finds the text and advance width of each in a
 * loaded font. The length comes first, since it decides which bytes form the code that the other
 * lookups take. Composite fonts go through codespace, CID and width ranges, simple fonts through
 * arrays indexed by one byte, and the range lookups share one search. The font is not changed, and
 * a miss gives no text, a null range, -1 or a fallback width.
 */
#include "engine/formats/pdf/pdf_font_codes.h"

#include "engine/formats/pdf/pdf_font_tables.h"

#include "engine/interface/utf8_text.h"

namespace dlib::pdf_impl
{
    namespace
    {
        // Each byte is held to its own bounds, not the code as one number: with low 8140 and high
        // 9FFC in hex, 9030 lies between them as a number but fails, because 30 is below 40.
        bool in_codespace(const std::string& low, const std::string& high, std::string_view bytes)
        {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const auto b = static_cast<unsigned char>(bytes[i]);
                if (b < static_cast<unsigned char>(low[i]) || b > static_cast<unsigned char>(high[i])) return false;
            }
            return true;
        }

        std::size_t composite_length(const pdf_font& font, std::string_view s, std::size_t p)
        {
            if (font.two_byte_codes || font.codespace_ranges.empty()) return 2;
            for (std::size_t n = 1; n <= 4; ++n) {
                if (s.size() - p < n) return 2;
                const std::string_view bytes = s.substr(p, n);
                for (const auto& [low, high] : font.codespace_ranges)
                    if (low.size() == n && in_codespace(low, high, bytes)) return n;
            }
            return 2;
        }
    }

    std::size_t code_length_at(const pdf_font& font, std::string_view s, std::size_t p)
    {
        if (!font.composite) return 1;
        // Returns before the subtractions of the position, which would wrap around past the end.
        if (p >= s.size()) return 0;
        std::size_t n = composite_length(font, s, p);
        const std::size_t remaining = s.size() - p;
        if (n > remaining) n = remaining;
        // A UTF-16 surrogate pair is one code of four bytes: D8 3D DE 00 has a high surrogate
        // first and a low one third, so n becomes 4.
        if (font.utf16_codes && n == 2 && remaining >= 4) {
            const auto first = static_cast<unsigned char>(s[p]);
            const auto third = static_cast<unsigned char>(s[p + 2]);
            if (first >= 0xD8 && first <= 0xDB && third >= 0xDC && third <= 0xDF) n = 4;
        }
        return n;
    }

    const pdf_code_range* find_code_range(const pdf_code_ranges& ranges, std::uint32_t code, std::uint32_t& first)
    {
        // upper_bound gives the first range that starts after code, so the step back lands on the
        // candidate. With ranges 10 to 19 and 40 to 49, code 25 lands on the first and is refused
        // because 19 is below 25.
        auto it = ranges.upper_bound(code);
        if (it == ranges.begin()) return nullptr;
        --it;
        if (it->second.last < code) return nullptr;
        first = it->first;
        return &it->second;
    }

    std::optional<std::string> text_of_code(const pdf_font& font, std::uint32_t code, std::string_view code_bytes)
    {
        if (const auto it = font.to_unicode.find(code); it != font.to_unicode.end()) return it->second;
        std::uint32_t first = 0;
        if (const pdf_code_range* range = find_code_range(font.to_unicode_ranges, code, first)) {
            std::string bytes = range->text;
            // Adds the distance from the first code to the text as one big-endian number, from the
            // last byte up. If the first code stands for 00 FF, the next one adds 1: FF becomes 00
            // with carry 1, and the result is 01 00.
            std::uint64_t carry = code - first;
            for (std::size_t i = bytes.size(); i-- > 0 && carry != 0;) {
                const std::uint64_t sum = static_cast<unsigned char>(bytes[i]) + (carry & 0xFF);
                bytes[i] = static_cast<char>(sum & 0xFF);
                carry = (carry >> 8) + (sum >> 8);
            }
            return utf16be_to_utf8(bytes);
        }
        if (font.composite) {
            if (font.utf16_codes) return utf16be_to_utf8(code_bytes);
            return std::nullopt;
        }
        if (code < 256) {
            if (const std::uint32_t cp = font.unicode_of_code[code]) {
                std::string text;
                append_code_point(text, cp);
                return text;
            }
            // Printable ASCII stands for itself only where named_by_differences is not set; a
            // flagged code without a code point yields no text rather than a wrong letter.
            if (code >= 32 && code <= 126 && !font.named_by_differences[code]) return std::string(1, static_cast<char>(code));
        }
        return std::nullopt;
    }

    int win_ansi_byte_of(std::uint32_t u)
    {
        if ((u >= 32 && u <= 126) || (u >= 160 && u <= 255)) return static_cast<int>(u);
        for (int i = 0; i < 32; ++i)
            if (tables::win_ansi_upper[i] == u && u != 0) return 128 + i;
        return -1;
    }

    int standard_width_of_byte(std::int32_t index, unsigned char byte)
    {
        if (byte < 32) return 0;
        if (index >= 8) return 600;
        // Upright and oblique Helvetica share widths, so 0 to 3 fold onto tables 0 and 1, and the
        // Times faces 4 to 7 move down to 2 to 5; index 6 reads table 4.
        const int table = index > 3 ? index - 2 : index % 2;
        return tables::standard_widths[table][byte - 32];
    }

    int default_width_of_code_point(std::uint32_t u)
    {
        if ((u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFF)) return tables::standard_widths[0][u - 32];
        if (u >= 0x100 && u <= 0x17F) return tables::latin_extended_a_widths[u - 0x100];
        switch (u) {
        case 0x218: return tables::standard_widths[0]['S' - 32];
        case 0x219: return tables::standard_widths[0]['s' - 32];
        case 0x21A: return tables::standard_widths[0]['T' - 32];
        case 0x21B: return tables::standard_widths[0]['t' - 32];
        case 0x2C6: case 0x2DC: case 0x201C: case 0x201D: case 0x201E: case 0x2039: case 0x203A: return 333;
        case 0x2018: case 0x2019: case 0x201A: return 222;
        case 0x2022: return 350;
        case 0x2014: case 0x2026: case 0x2030: case 0x2122: return 1000;
        default: return 556;
        }
    }

    double width_of_code(const pdf_font& font, std::uint32_t code, std::uint32_t code_point)
    {
        if (font.composite) {
            std::uint32_t cid = code;
            std::uint32_t first = 0;
            if (const pdf_code_range* r = find_code_range(font.cid_ranges, code, first))
                cid = code - first + r->first_cid;
            double w = font.default_width;
            if (const pdf_code_range* r = find_code_range(font.cid_widths, cid, first)) {
                if (r->widths.empty())
                    w = r->width;
                else if (cid - first < r->widths.size())
                    w = r->widths[cid - first];
            }
            return w * 0.001;
        }
        const std::uint32_t u = code_point != 0 ? code_point : code;
        double w;
        if (code < 256 && font.has_width[code]) {
            w = font.widths[code];
        } else if (font.missing_width > 0) {
            w = font.missing_width;
        } else if (font.is_courier) {
            w = 600;
        } else if (font.standard_font_index < 0) {
            w = default_width_of_code_point(u);
        } else {
            // A code point outside WinAnsi, such as U+0141, has no slot in the standard tables and
            // takes Helvetica's width instead.
            const int byte = win_ansi_byte_of(u);
            w = byte < 0 ? default_width_of_code_point(u)
                         : standard_width_of_byte(font.standard_font_index, static_cast<unsigned char>(byte));
        }
        return w * font.glyph_scale;
    }
}
