/*
 * Offers the text primitives for decoding, encoding, lowering and folding UTF-8, and for splitting
 * delimited lines. next_code_point_strict is the base: is_valid_utf8 recognises its failures by
 * how far it moved, and fold_text walks a string with it, lowers each code point, strips accents
 * through two tables and writes the result with append_utf8. No state is kept between calls.
 */
#include "engine/formats/text/text_support.h"

namespace dlib::text_support
{
    // Requires pos < text.size(). Malformed input yields U+FFFD and moves pos by one byte, so a
    // loop always advances and picks up again at the next byte.
    std::uint32_t next_code_point_strict(std::string_view text, std::size_t& pos)
    {
        const auto b0 = static_cast<unsigned char>(text[pos]);
        if (b0 < 0x80) {
            ++pos;
            return b0;
        }
        std::size_t length;
        std::uint32_t cp;
        // The smallest code point that needs this length; anything lower is an overlong form. C0
        // 80 decodes to 0, below 0x80, and is refused.
        std::uint32_t least;
        if ((b0 & 0xE0) == 0xC0) {
            length = 2;
            cp = b0 & 0x1F;
            least = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3;
            cp = b0 & 0x0F;
            least = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4;
            cp = b0 & 0x07;
            least = 0x10000;
        } else {
            ++pos;
            return 0xFFFD;
        }
        if (text.size() - pos < length) {
            ++pos;
            return 0xFFFD;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[pos + k]);
            if ((b & 0xC0) != 0x80) {
                ++pos;
                return 0xFFFD;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        // Besides overlong forms, this refuses surrogates and values past the end of Unicode.
        if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            ++pos;
            return 0xFFFD;
        }
        pos += length;
        return cp;
    }

    // ASCII bytes skip the decoder; an empty text is valid.
    bool is_valid_utf8(std::string_view text)
    {
        std::size_t pos = 0;
        while (pos < text.size()) {
            const auto b = static_cast<unsigned char>(text[pos]);
            if (b < 0x80) {
                ++pos;
                continue;
            }
            const std::size_t start = pos;
            const std::uint32_t cp = next_code_point_strict(text, pos);
            // A replacement that consumed one byte is only valid when the
            // text itself spells U+FFFD.
            if (cp == 0xFFFD && pos - start != 3)
                return false;
        }
        return true;
    }

    // Picks the shortest form for the value. Nothing is checked here, so callers must keep out
    // surrogates and values above 0x10FFFF, as decode_utf16 does by passing U+FFFD for a lone
    // surrogate.
    void append_utf8(std::string& out, std::uint32_t cp)
    {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Maps one code point to one code point, independent of locale; whatever no range or case
    // covers comes back unchanged.
    std::uint32_t lower_code_point(std::uint32_t c)
    {
        if (c >= 'A' && c <= 'Z')
            return c + 32;
        // The gaps are deliberate: D7 is the multiplication sign, DF is already lower case and 3A2
        // is unassigned.
        if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE) || (c >= 0x391 && c <= 0x3A1) ||
            (c >= 0x3A3 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F))
            return c + 32;
        if (c >= 0x400 && c <= 0x40F)
            return c + 80;
        // In these blocks capitals and small letters alternate. Here the capital is even, as 0x100
        // to 0x101; in the ranges of the next test it is odd, as 0x139 to 0x13A.
        const bool even = (c % 2) == 0;
        if (even && ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
                     (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF) ||
                     (c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)))
            return c + 1;
        if (!even && ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE)))
            return c + 1;
        // Capitals whose small letter lies at an irregular distance, such as 0x178 to 0xFF, which
        // goes backwards.
        switch (c) {
        case 0x130: return 'i';
        case 0x178: return 0xFF;
        case 0x386: return 0x3AC;
        case 0x388: return 0x3AD;
        case 0x389: return 0x3AE;
        case 0x38A: return 0x3AF;
        case 0x38C: return 0x3CC;
        case 0x38E: return 0x3CD;
        case 0x38F: return 0x3CE;
        default: return c;
        }
    }

    namespace
    {
        // Indexed by code point minus 0xC0, one character each; an asterisk keeps the code point
        // as it is. Lookups come after lowering, so É becomes E9, index 41, and gives "e".
        constexpr std::string_view fold_latin1 =
            "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTsaaaaaaaceeeeiiiidnooooo*ouuuuyty";
        // The same for U+0100 to U+017F, without asterisks. The string must keep its 128
        // characters, or later letters shift.
        constexpr std::string_view fold_latin_a =
            "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

        bool is_invisible(std::uint32_t c)
        {
            return c == 0xAD || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
        }

        bool is_fold_space(std::uint32_t c)
        {
            return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
                   (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                   c == 0x3000;
        }
    }

    // Produces a comparison key: lower case, without the accents of precomposed Latin letters,
    // with blanks collapsed and apostrophes and hyphens unified. "  Zoë  D’Arc " becomes "zoe
    // d'arc". Both sides of a comparison must be folded this way.
    std::string fold_text(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        bool blank = false;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::uint32_t c = next_code_point_strict(text, pos);
            // Dropped before blank is touched, so an invisible character neither splits a word nor
            // lets a second space through.
            if (is_invisible(c))
                continue;
            if (is_fold_space(c)) {
                // Leading blanks add nothing, and a run of them adds one space.
                if (!blank && !out.empty())
                    out.push_back(' ');
                blank = true;
                continue;
            }
            blank = false;
            if (c == 0x27 || c == 0x2019 || c == 0x2BC) {
                out.push_back('\'');
            } else if (c == 0x2D || c == 0x2010 || c == 0x2011) {
                // The ligatures are handled ahead of the tables, which can give just one character
                // per code point.
                out.push_back('-');
            } else if (c == 0x152 || c == 0x153) {
                out += "oe";
            } else if (c == 0xC6 || c == 0xE6) {
                out += "ae";
            } else {
                std::uint32_t lower = lower_code_point(c);
                if (lower >= 0xC0 && lower <= 0xFF) {
                    const char mapped = fold_latin1[lower - 0xC0];
                    if (mapped != '*')
                        lower = static_cast<unsigned char>(mapped);
                } else if (lower >= 0x100 && lower <= 0x17F) {
                    lower = static_cast<unsigned char>(fold_latin_a[lower - 0x100]);
                }
                append_utf8(out, lower);
            }
        }
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    }

    // Always returns at least one field: an empty line gives one empty field, and a delimiter at
    // the end adds an empty last one. With a comma, a,"b,""c""", gives a, then b,"c", then an
    // empty field.
    std::vector<std::string> split_delimited_line(std::string_view line, char delimiter)
    {
        std::vector<std::string> fields;
        std::size_t i = 0;
        while (true) {
            std::string field;
            // A quote has a meaning only as the first character of a field; elsewhere it is
            // ordinary text.
            if (i < line.size() && line[i] == '"') {
                ++i;
                while (i < line.size()) {
                    if (line[i] == '"') {
                        // A doubled quote stands for one quote and does not close the field.
                        // Without a closing quote, the field runs to the end of the line.
                        if (i + 1 < line.size() && line[i + 1] == '"') {
                            field.push_back('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field.push_back(line[i++]);
                }
            }
            // Reads an unquoted field, and also appends whatever follows a closing quote, so "ab"c
            // gives abc.
            while (i < line.size() && line[i] != delimiter)
                field.push_back(line[i++]);
            fields.push_back(std::move(field));
            if (i >= line.size())
                break;
            ++i;  // the delimiter; a field follows it, possibly empty
        }
        return fields;
    }
}
