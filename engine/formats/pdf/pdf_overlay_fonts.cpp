// The thirteen overlay fonts of the layout reconstruction: the twelve
// standard faces in WinAnsiEncoding and a Helvetica font whose codes from
// 33 carry the Latin letters WinAnsi lacks; the encoding of UTF-8 into
// their codes with widths, and the writers of content text.
#include "engine/formats/pdf/pdf_rewriter.h"

#include "engine/formats/pdf/pdf_font_codes.h"

#include "engine/interface/utf8_text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dlib::pdf_impl
{
    namespace
    {
        // Indexed by code point less 0x0100, so the order must not change. The table is complete:
        // the seven letters that WinAnsi has, such as OE and Scaron, are held back by
        // is_extra_candidate, not by gaps here.
        constexpr const char* latin_extended_a_names[128] = {
            "Amacron", "amacron", "Abreve", "abreve", "Aogonek", "aogonek", "Cacute", "cacute", "Ccircumflex",
            "ccircumflex", "Cdotaccent", "cdotaccent", "Ccaron", "ccaron", "Dcaron", "dcaron", "Dcroat", "dcroat",
            "Emacron", "emacron", "Ebreve", "ebreve", "Edotaccent", "edotaccent", "Eogonek", "eogonek", "Ecaron",
            "ecaron", "Gcircumflex", "gcircumflex", "Gbreve", "gbreve", "Gdotaccent", "gdotaccent", "Gcommaaccent",
            "gcommaaccent", "Hcircumflex", "hcircumflex", "Hbar", "hbar", "Itilde", "itilde", "Imacron", "imacron",
            "Ibreve", "ibreve", "Iogonek", "iogonek", "Idotaccent", "dotlessi", "IJ", "ij", "Jcircumflex",
            "jcircumflex", "Kcommaaccent", "kcommaaccent", "kgreenlandic", "Lacute", "lacute", "Lcommaaccent",
            "lcommaaccent", "Lcaron", "lcaron", "Ldot", "ldot", "Lslash", "lslash", "Nacute", "nacute", "Ncommaaccent",
            "ncommaaccent", "Ncaron", "ncaron", "napostrophe", "Eng", "eng", "Omacron", "omacron", "Obreve", "obreve",
            "Ohungarumlaut", "ohungarumlaut", "OE", "oe", "Racute", "racute", "Rcommaaccent", "rcommaaccent", "Rcaron",
            "rcaron", "Sacute", "sacute", "Scircumflex", "scircumflex", "Scedilla", "scedilla", "Scaron", "scaron",
            "Tcommaaccent", "tcommaaccent", "Tcaron", "tcaron", "Tbar", "tbar", "Utilde", "utilde", "Umacron",
            "umacron", "Ubreve", "ubreve", "Uring", "uring", "Uhungarumlaut", "uhungarumlaut", "Uogonek", "uogonek",
            "Wcircumflex", "wcircumflex", "Ycircumflex", "ycircumflex", "Ydieresis", "Zacute", "zacute", "Zdotaccent",
            "zdotaccent", "Zcaron", "zcaron", "longs",
        };

        // Both ends of the range are included. The text holds WinAnsi bytes, not UTF-8, so "\x95"
        // is a bullet. An empty text means that the character is dropped without a replacement.
        struct fallback
        {
            std::uint32_t first, last;
            const char* text;
        };

        // In code-point order, for a binary search.
        constexpr fallback fallbacks[] = {
            {0x0009, 0x0009, " "},     {0x2000, 0x200A, " "},     {0x200B, 0x200F, ""},     {0x2010, 0x2012, "-"},
            {0x2015, 0x2015, "\x97"},  {0x2023, 0x2023, "\x95"},  {0x2027, 0x2027, "\xB7"}, {0x202F, 0x202F, " "},
            {0x2032, 0x2032, "'"},     {0x2033, 0x2033, "\""},    {0x2043, 0x2043, "-"},    {0x2044, 0x2044, "/"},
            {0x205F, 0x205F, " "},     {0x2060, 0x2060, ""},      {0x2116, 0x2116, "No"},   {0x2190, 0x2190, "<-"},
            {0x2192, 0x2192, "->"},    {0x2194, 0x2194, "<->"},   {0x21D0, 0x21D0, "<="},   {0x21D2, 0x21D2, "=>"},
            {0x2212, 0x2212, "-"},     {0x2215, 0x2215, "/"},     {0x2219, 0x2219, "\xB7"}, {0x2248, 0x2248, "~"},
            {0x2260, 0x2260, "!="},    {0x2264, 0x2264, "<="},    {0x2265, 0x2265, ">="},   {0x22C5, 0x22C5, "\xB7"},
            {0x25A0, 0x25A1, "\x95"},  {0x25AA, 0x25AA, "\x95"},  {0x25CB, 0x25CB, "\x95"}, {0x25CF, 0x25CF, "\x95"},
            {0x25E6, 0x25E6, "\x95"},  {0x2610, 0x2610, "[ ]"},   {0x2611, 0x2612, "[x]"},  {0x2705, 0x2705, "v"},
            {0x2713, 0x2714, "v"},     {0x2717, 0x2718, "x"},     {0x3000, 0x3000, " "},    {0xF076, 0xF076, "\x95"},
            {0xF0A7, 0xF0A8, "\x95"},  {0xF0B7, 0xF0B7, "\x95"},  {0xF0D8, 0xF0D8, "\x95"}, {0xF0FC, 0xF0FC, "\x95"},
            {0xFB00, 0xFB00, "ff"},    {0xFB01, 0xFB01, "fi"},    {0xFB02, 0xFB02, "fl"},   {0xFB03, 0xFB03, "ffi"},
            {0xFB04, 0xFB04, "ffl"},   {0xFB05, 0xFB06, "st"},    {0xFEFF, 0xFEFF, ""},
        };

        // The widths of the bytes in the twelve standard faces, looked up
        // for every character the overlay draws or measures.
        using width_table = std::array<std::array<double, 256>, 12>;

        // Filled during static initialisation, whose order across source files is not fixed, so no
        // static initialiser elsewhere may measure text.
        const width_table standard_widths = [] {
            width_table t{};
            for (std::int32_t style = 0; style < 12; ++style)
                for (int byte = 0; byte < 256; ++byte)
                    t[static_cast<std::size_t>(style)][static_cast<std::size_t>(byte)] =
                        standard_width_of_byte(style, static_cast<unsigned char>(byte));
            return t;
        }();

        // The range is checked before the cast, which would turn a negative style into a huge
        // index. Other styles are left to standard_width_of_byte.
        double byte_width(std::int32_t style, unsigned char byte)
        {
            if (style >= 0 && style < 12) return standard_widths[static_cast<std::size_t>(style)][byte];
            return standard_width_of_byte(style, byte);
        }

        // True only for a named letter that neither WinAnsi nor a fallback covers. This agrees
        // with encode_other_code_point, which tries the extra font after those two, so no code is
        // spent on a letter that would not use it.
        bool is_extra_candidate(std::uint32_t c)
        {
            std::string unused;
            return extra_glyph_name(c) != nullptr && win_ansi_byte_of(c) < 0 && !fallback_text_of(c, unused);
        }
    }

    // Maps any value to 0 to 11, the range of the width table. Bits 2 and 3 choose the family,
    // with 3 folded onto 0, and the low two bits are kept: 9 stays 9, while 14 has family 3 and
    // becomes 2.
    std::int32_t overlay_style(std::int32_t font_style)
    {
        std::int32_t family = (font_style >> 2) & 3;
        if (family == 3) family = 0;
        return 4 * family + (font_style & 3);
    }

    // False leaves the text untouched; true with an empty text means that the character is to be
    // dropped, so callers must test the result and not the text.
    bool fallback_text_of(std::uint32_t c, std::string& text)
    {
        // Finds the first range that starts after c, so only the one before it can hold c. For
        // 0x2011 that is 0x2010 to 0x2012, a match; for 0x2013 it is the same range, which ends
        // too early.
        const auto it = std::upper_bound(std::begin(fallbacks), std::end(fallbacks), c,
                                         [](std::uint32_t v, const fallback& f) { return v < f.first; });
        if (it == std::begin(fallbacks)) return false;
        const fallback& f = *(it - 1);
        if (c > f.last) return false;
        text = f.text;
        return true;
    }

    // Returns nullptr for a code point that the extra font cannot name.
    const char* extra_glyph_name(std::uint32_t c)
    {
        if (c >= 0x0100 && c <= 0x017F) return latin_extended_a_names[c - 0x0100];
        switch (c) {
        case 0x0218: return "Scommaaccent";
        case 0x0219: return "scommaaccent";
        // Tcommaaccent already stands for U+0162 in the table, so this letter takes the uni form,
        // spelled from its code point.
        case 0x021A: return "uni021A";
        case 0x021B: return "uni021B";
        default: return nullptr;
        }
    }

    // Splits the text into pieces of one font each, with their codes and widths. The text must
    // have gone through register_extra_glyphs first, or its extra letters come out as question
    // marks. Empty text gives no pieces.
    std::vector<font_piece> pdf_rewriter::encode_text(std::string_view text, std::int32_t style)
    {
        // The first piece, in the style's own font, is made room for the
        // whole text; it is dropped when its font draws none of it.
        std::vector<font_piece> pieces(1, font_piece{style, {}, 0});
        pieces.back().codes.reserve(text.size());
        for (std::size_t at = 0; at < text.size();) encode_code_point(next_code_point(text, at), style, &pieces);
        if (pieces.front().codes.empty()) pieces.erase(pieces.begin());
        return pieces;
    }

    // Returns the width in thousandths of the font size. With null pieces it only measures, so
    // measuring and drawing share one set of rules and cannot disagree.
    double pdf_rewriter::encode_code_point(std::uint32_t d, std::int32_t style, std::vector<font_piece>* pieces)
    {
        // Printable ASCII is its own WinAnsi byte.
        if (d >= 32 && d <= 126 && style >= 0 && style < 12) {
            const double width = standard_widths[static_cast<std::size_t>(style)][d];
            if (pieces) append_code(*pieces, style, static_cast<unsigned char>(d), width);
            return width;
        }
        return encode_other_code_point(d, style, pieces);
    }

    // Tries in turn a space for line breaks, the WinAnsi byte, the fallback text, the extra font
    // and at last a question mark. Only the extra font departs from the style asked for.
    double pdf_rewriter::encode_other_code_point(std::uint32_t d, std::int32_t style, std::vector<font_piece>* pieces)
    {
        // Without pieces the width alone is asked, and nothing is counted.
        const auto put = [&](std::int32_t font, unsigned char code, double width) {
            if (pieces) append_code(*pieces, font, code, width);
            return width;
        };
        if (d == '\n' || d == '\r') return put(style, ' ', byte_width(style, ' '));
        if (const int code = win_ansi_byte_of(d); code >= 0)
            return put(style, static_cast<unsigned char>(code), byte_width(style, static_cast<unsigned char>(code)));
        std::string fallback_bytes;
        // A fallback can be several bytes, so their widths are added up: U+2260 is drawn as "!="
        // and measures as both characters together. An empty fallback measures 0.
        if (fallback_text_of(d, fallback_bytes)) {
            double width = 0;
            for (const char b : fallback_bytes)
                width += put(style, static_cast<unsigned char>(b), byte_width(style, static_cast<unsigned char>(b)));
            return width;
        }
        if (const auto it = extra_glyph_codes.find(d); it != extra_glyph_codes.end())
            return put(extra_glyph_font, static_cast<unsigned char>(it->second), default_width_of_code_point(d));
        if (pieces && counters) ++counters->characters_replaced;
        return put(style, '?', byte_width(style, '?'));
    }

    // Gives each new extra letter the next code, in order of first appearance. Letters seen before
    // are skipped, so calls for several texts add up and codes already given stay valid.
    void pdf_rewriter::register_extra_glyphs(std::string_view text)
    {
        for (std::size_t at = 0; at < text.size();) {
            const std::uint32_t c = next_code_point(text, at);
            if (!is_extra_candidate(c) || extra_glyph_codes.count(c)) continue;
            // There are 125 candidates for 223 codes, so every one finds a
            // code; the check only keeps the font's range.
            if (extra_glyphs.size() >= extra_glyph_capacity) continue;
            // The size is read before the letter is appended, so it is the letter's own index.
            // Swapping the two statements would shift every code by one against the font's
            // encoding and character map.
            extra_glyph_codes.emplace(c, static_cast<std::int32_t>(extra_glyph_first_code + extra_glyphs.size()));
            extra_glyphs.push_back(c);
        }
    }

    // PDF numbers have no exponent form, so the value is written in plain decimals with at most
    // six places. Not-a-number and infinities become 0, and the clamp keeps the conversions to 64
    // bits in range.
    std::string pdf_number_text(double x)
    {
        if (!std::isfinite(x)) x = 0;
        x = std::clamp(x, -1e15, 1e15);
        const double r = std::round(x);
        // Beyond 9e12 a millionth no longer fits 64 bits: such values are
        // written as their nearest integer.
        if (std::fabs(x - r) < 1e-9 || std::fabs(x) >= 9e12) return std::to_string(static_cast<long long>(r));
        long long n = std::llround(x * 1000000.0);
        std::string out;
        // The sign is taken off before the split, because for -0.5 the whole part -500000 /
        // 1000000 is 0 and would lose it.
        if (n < 0) {
            out = "-";
            n = -n;
        }
        // The six digits of the millionths, trailing zeros dropped.
        char fraction[6];
        long long rest = n % 1000000;
        for (int i = 5; i >= 0; --i) {
            fraction[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        // -2.5 has the fraction 500000, is cut to one digit and gives "-2.5". All six can go:
        // 2.0000004 rounds to 2000000 millionths and gives "2.", which PDF accepts as a number.
        std::size_t digits = 6;
        while (digits > 0 && fraction[digits - 1] == '0') --digits;
        out += std::to_string(n / 1000000);
        out += '.';
        out.append(fraction, digits);
        return out;
    }

    std::string pdf_hex_string(std::string_view bytes)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        // Filled with the closing bracket, so the last character is already right once the loop
        // has overwritten the rest. Empty input gives <>.
        std::string out(bytes.size() * 2 + 2, '>');
        out[0] = '<';
        char* at = out.data() + 1;
        for (const char c : bytes) {
            *at++ = digits[static_cast<unsigned char>(c) >> 4];
            *at++ = digits[static_cast<unsigned char>(c) & 15];
        }
        return out;
    }

    // Six numbers in the order that the cm and Tm operators take, without the operator.
    std::string pdf_matrix_text(const matrix& m)
    {
        return pdf_number_text(m.a) + " " + pdf_number_text(m.b) + " " + pdf_number_text(m.c) + " " + pdf_number_text(m.d) +
               " " + pdf_number_text(m.e) + " " + pdf_number_text(m.f);
    }

    // Draws the text so that it fills the width w, starting x along the baseline of the recorded
    // string. The result starts with a space, so it can be appended to other operators, and must
    // stand inside a text object, as no BT or ET is written. Empty text, a font size near zero or
    // a width near zero gives an empty string.
    std::string pdf_rewriter::draw_text_segment(const shown_string_record& g, std::string_view t, double x, double w,
                                                std::int32_t style, bool visible)
    {
        if (t.empty() || std::fabs(g.font_size) < 1e-6) return {};
        const std::vector<font_piece> pieces = encode_text(t, style);
        // A scale that is not above 1e-6 counts as 1, so an unset one does not shrink the text to
        // nothing.
        const double z = (g.glyph_unit_scale > 1e-6 ? g.glyph_unit_scale : 1) * g.font_size;
        double natural = 0;
        for (const font_piece& p : pieces) natural += p.width;
        natural = natural / 1000 * z;
        if (std::fabs(natural) < 1e-9 || std::fabs(w) < 1e-9) return {};
        // Tz takes a percentage: 2500 thousandths at size 12 are 30 units, and a width of 36 gives
        // 120. The value is capped at 2000 here and raised to at least 1 where it is written.
        const double h = std::min(w * 100 / natural, 2000.0);
        const matrix& m = g.text_matrix;
        // Moves the start by x in text space, before the matrix applies: with 2 0 0 2 100 50 and x
        // = 10 the origin becomes 120, 50.
        const matrix placed{m.a, m.b, m.c, m.d, m.a * x + m.e, m.b * x + m.f};
        // When not visible, no mode is written and the one in force stays.
        std::string out = visible ? " 0 Tr " : " ";
        out += pdf_number_text(std::max(h, 1.0));
        out += " Tz ";
        out += pdf_number_text(g.rise);
        // Character and word spacing are reset because the natural width was measured without
        // them; leftover values would make the text miss its width.
        out += " Ts 0 Tc 0 Tw ";
        out += pdf_matrix_text(placed);
        out += " Tm";
        const std::string size = pdf_number_text(z);
        // Each Tj leaves the text position at its end, so the next piece follows on without a new
        // Tm. The page's resources must name the fonts DlibF and their number.
        for (const font_piece& p : pieces) {
            out += " /DlibF";
            out += std::to_string(p.font);
            out += ' ';
            out += size;
            out += " Tf ";
            out += pdf_hex_string(p.codes);
            out += " Tj";
        }
        return out;
    }
}
