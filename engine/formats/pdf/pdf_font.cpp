/*
 * Builds from a font dictionary what is needed to read text shown with it: how codes split, their
 * widths, their Unicode values and a rough style. load_font reads the style and the ToUnicode map
 * for every font, then hands Type0 fonts to load_composite and treats the rest as simple fonts
 * with 256 codes. Most entries are optional, and one that is missing or of the wrong kind leaves a
 * default in place instead of failing. For simple fonts the base encoding must be filled in before
 * the Differences are laid over it.
 */
#include "engine/formats/pdf/pdf_font.h"

#include "engine/formats/pdf/pdf_cmap.h"
#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_font_tables.h"
#include "engine/formats/pdf/pdf_reader.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace dlib::pdf_impl
{
    namespace
    {
        // The position in this table is the index that standard_font_index_of returns and that the
        // aliases below spell out as numbers, so reordering it means changing them too.
        const char* const standard_names[12] = {
            "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
            "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
            "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
        };

        struct font_alias
        {
            const char* name;
            std::int32_t index;
        };

        const font_alias aliases[] = {
            {"Arial", 0},         {"ArialMT", 0},           {"Arial,Bold", 1},
            {"Arial-BoldMT", 1},  {"TimesNewRoman", 4},     {"TimesNewRomanPSMT", 4},
            {"TimesNewRoman,Bold", 5}, {"TimesNewRomanPS-BoldMT", 5},
        };

        bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

        bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts)
        {
            for (const std::string_view p : parts)
                if (contains(text, p)) return true;
            return false;
        }

        // Follows a reference; anything but a number counts as 0.
        double number_of(pdf_reader& reader, const object& o)
        {
            const object& r = reader.resolve(o, 1);
            return r.is_number() ? r.number : 0;
        }

        // Saturates instead of casting directly, because converting a double outside the target's
        // range is undefined. The negated test also sends not-a-number to 0.
        std::uint32_t to_u32(double x)
        {
            if (!(x > 0)) return 0;
            if (x >= 4294967295.0) return 4294967295u;
            return static_cast<std::uint32_t>(x);
        }

        // The /W array of a descendant font.
        void read_cid_widths(pdf_reader& reader, const object& w, pdf_font& font)
        {
            // Two forms may alternate: a first code with an array of widths, or a first code, a
            // last code and one width for all. In [10 [500 600] 20 30 700] codes 10 and 11 get 500
            // and 600, and 20 to 30 get 700. A malformed entry ends the reading, since the next
            // start is then unknown; ranges read before it stay.
            const std::size_t n = w.items.size();
            std::size_t i = 0;
            while (i < n) {
                const object& first = reader.resolve(w.items[i], 1);
                if (!first.is_number() || i + 1 >= n) return;
                const std::uint32_t c = to_u32(first.number);
                const object& next = reader.resolve(w.items[i + 1], 1);
                if (next.is_array()) {
                    // An empty array is passed over; it has no last code, and size() - 1 would
                    // wrap around.
                    if (!next.items.empty()) {
                        pdf_code_range range;
                        for (const object& e : next.items) range.widths.push_back(number_of(reader, e));
                        // Added in 64 bits and then capped, so a first code near the top of the
                        // range cannot wrap to a small last code.
                        const std::uint64_t last = std::uint64_t{c} + (next.items.size() - 1);
                        range.last = last >= 4294967295u ? 4294967295u : static_cast<std::uint32_t>(last);
                        font.cid_widths[c] = std::move(range);
                    }
                    i += 2;
                    continue;
                }
                if (i + 2 >= n) return;
                const std::uint32_t c_last = to_u32(next.is_number() ? next.number : 0);
                const double width = number_of(reader, w.items[i + 2]);
                // A range that runs backwards is dropped, but its three items are still consumed
                // so the next entry is read in step.
                if (c_last >= c) {
                    pdf_code_range range;
                    range.last = c_last;
                    range.width = width;
                    font.cid_widths[c] = std::move(range);
                }
                i += 3;
            }
        }

        // Decides how codes are cut from the string and reads the widths of the first descendant
        // font. It runs after load_font has read ToUnicode into the same font, so it must not
        // clear what is already there.
        void load_composite(pdf_reader& reader, const object& dictionary, pdf_font& font)
        {
            font.composite = true;
            const object* encoding = reader.lookup(dictionary, "Encoding");
            if (encoding && encoding->is_name()) {
                const std::string& name = encoding->text;
                font.utf16_codes = contains(name, "UCS2") || contains(name, "UTF16");
                // Names beginning with Identity and the UCS2 and UTF16 ones use two bytes per
                // code; for other names both flags are false.
                font.two_byte_codes = name.rfind("Identity", 0) == 0 || font.utf16_codes;
            } else if (encoding && encoding->is_stream()) {
                // An embedded CMap is read into a scratch font, so its other mappings do not mix
                // with those from ToUnicode. Only the code ranges and CID ranges are taken over,
                // and the code ranges only if it declares some.
                pdf_font embedded;
                read_cmap(decode_stream(reader, *encoding), embedded);
                if (!embedded.codespace_ranges.empty()) font.codespace_ranges = std::move(embedded.codespace_ranges);
                font.cid_ranges = std::move(embedded.cid_ranges);
            } else {
                // Without a usable Encoding, codes are taken as two bytes each.
                font.two_byte_codes = true;
            }
            const object* descendants = reader.lookup(dictionary, "DescendantFonts");
            if (!descendants || !descendants->is_array() || descendants->items.empty()) return;
            const object& cid_font = reader.resolve(descendants->items[0], 1);
            if (!cid_font.is_dictionary()) return;
            if (const object* dw = reader.lookup(cid_font, "DW"); dw && dw->is_number()) font.default_width = dw->number;
            if (const object* w = reader.lookup(cid_font, "W"); w && w->is_array()) read_cid_widths(reader, *w, font);
        }
    }

    // Compares whole names with case, so a subset name such as ABCDEF+Helvetica is not found and
    // gives -1, as any other font does.
    std::int32_t standard_font_index_of(const std::string& base_font)
    {
        for (std::int32_t i = 0; i < 12; ++i)
            if (base_font == standard_names[i]) return i;
        for (const font_alias& a : aliases)
            if (base_font == a.name) return a.index;
        return -1;
    }

    // Maps each of the 256 codes to a Unicode value, where 0 means the code has none. A name not
    // listed here falls back to the standard encoding.
    std::array<std::uint32_t, 256> base_encoding(const std::string& name)
    {
        std::array<std::uint32_t, 256> cps{};
        if (name == "WinAnsiEncoding") {
            for (std::uint32_t c = 32; c < 256; ++c) cps[c] = c;
            // Must follow the loop above, which has filled 128 to 159 with the plain code values
            // this table replaces.
            for (std::uint32_t c = 128; c < 160; ++c) cps[c] = tables::win_ansi_upper[c - 128];
        } else if (name == "MacRomanEncoding") {
            for (std::uint32_t c = 32; c < 128; ++c) cps[c] = c;
            for (std::uint32_t c = 128; c < 256; ++c) cps[c] = tables::mac_roman_upper[c - 128];
        } else if (name == "PDFDocEncoding") {
            for (std::uint32_t c = 0; c < 256; ++c)
                cps[c] = (c >= 32 && c <= 127) || c >= 161 ? c : tables::pdf_doc_encoding[c];
        } else {
            for (std::uint32_t c = 0; c < 256; ++c) cps[c] = tables::standard_encoding[c];
        }
        return cps;
    }

    // Judges family and style from three sources, the name, the descriptor's flags and its weight
    // and angle, because any of them may be missing. One sign of bold or italic is enough.
    std::uint32_t pdf_reader::font_style(const object& font_dictionary)
    {
        std::string name;
        if (const object* base = lookup(font_dictionary, "BaseFont"); base && base->is_name()) name = base->text;
        const object* descriptor = lookup(font_dictionary, "FontDescriptor");
        // A composite font keeps its descriptor on the descendant font, so that is tried when the
        // dictionary has none itself.
        if (!descriptor) {
            const object* descendants = lookup(font_dictionary, "DescendantFonts");
            if (descendants && descendants->is_array() && !descendants->items.empty()) {
                const object& first = resolve(descendants->items[0], 1);
                if (first.is_dictionary()) descriptor = lookup(first, "FontDescriptor");
            }
        }
        std::int64_t flags = 0;
        double weight = 0;
        double italic_angle = 0;
        if (descriptor && descriptor->is_dictionary()) {
            if (const object* f = lookup(*descriptor, "Flags"); f && f->is_number()) flags = clamp_to_int(f->number);
            if (const object* f = lookup(*descriptor, "FontWeight"); f && f->is_number()) weight = f->number;
            if (const object* f = lookup(*descriptor, "ItalicAngle"); f && f->is_number()) italic_angle = f->number;
            if (name.empty())
                if (const object* f = lookup(*descriptor, "FontName"); f && f->is_name()) name = f->text;
        }
        // Removes a subset tag of six characters and a plus sign: ABCDEF+Times-Bold becomes
        // Times-Bold. Otherwise the random letters could match one of the words searched below.
        if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
        // The words searched for are in lower case, so the name must be lowered first.
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        std::uint32_t style = 0;
        if (contains_any(name, {"bold", "black", "heavy", "demi", "semibold"}) || weight >= 600 || (flags & 0x40000))
            style |= style_bold;
        // The absolute value is taken because a slant to the right is given as a negative angle.
        if (contains_any(name, {"italic", "oblique"}) || (flags & 0x40) || std::fabs(italic_angle) > 1)
            style |= style_italic;
        std::uint32_t family = family_sans;
        // The order of the tests matters. Fixed width wins over all, and sans is tested before
        // serif because a name with sansserif contains both words; it also overrides the serif
        // flag.
        if ((flags & 0x1) || contains_any(name, {"courier", "mono", "consolas", "menlo", "fixed"}))
            family = family_mono;
        else if (contains(name, "sans"))
            family = family_sans;
        else if ((flags & 0x2) || contains_any(name, {"times", "serif", "georgia", "garamond", "cambria", "book",
                                                      "minion", "palatino", "century", "roman"}))
            family = family_serif;
        // The factor 4 leaves room below the family for the two style flags, so both can be read
        // back from one number.
        return family * 4 + style;
    }

    pdf_font load_font(pdf_reader& reader, const object& dictionary)
    {
        pdf_font font;
        font.style = reader.font_style(dictionary);
        std::string subtype;
        if (const object* s = reader.lookup(dictionary, "Subtype"); s && s->is_name()) subtype = s->text;
        // Read for every subtype, and before the branch for Type0 returns.
        if (const object* tu = reader.lookup(dictionary, "ToUnicode"); tu && tu->is_stream())
            read_cmap(decode_stream(reader, *tu), font);
        if (subtype == "Type0") {
            load_composite(reader, dictionary, font);
            return font;
        }
        if (subtype == "Type3") {
            const object* m = reader.lookup(dictionary, "FontMatrix");
            // Type3 widths are in the font's own glyph space, so the first matrix element is kept
            // as their horizontal scale.
            if (m && m->is_array() && !m->items.empty()) font.glyph_scale = number_of(reader, m->items[0]);
        }
        if (const object* base = reader.lookup(dictionary, "BaseFont"); base && base->is_name()) {
            // Looks for the word anywhere in the name, so subset and styled variants count here,
            // although the exact comparison of the next line misses them.
            font.is_courier = contains(base->text, "Courier");
            font.standard_font_index = standard_font_index_of(base->text);
        }
        if (const object* w = reader.lookup(dictionary, "Widths"); w && w->is_array()) {
            int first_char = 0;
            if (const object* fc = reader.lookup(dictionary, "FirstChar"); fc && fc->is_number())
                first_char = clamp_to_int(fc->number);
            for (std::size_t i = 0; i < 256 && i < w->items.size(); ++i) {
                // Widths are listed from FirstChar on: with FirstChar 32 the first one belongs to
                // code 32. The 64-bit sum cannot overflow even for an extreme FirstChar, and codes
                // outside 0 to 255 are skipped.
                const std::int64_t code = std::int64_t{first_char} + static_cast<std::int64_t>(i);
                if (code < 0 || code > 255) continue;
                font.widths[static_cast<std::size_t>(code)] = number_of(reader, w->items[i]);
                // Tells a stated width of 0 apart from a code without any width.
                font.has_width[static_cast<std::size_t>(code)] = true;
            }
        }
        if (const object* fd = reader.lookup(dictionary, "FontDescriptor"); fd && fd->is_dictionary())
            if (const object* mw = reader.lookup(*fd, "MissingWidth"); mw && mw->is_number())
                font.missing_width = mw->number;
        // The default when the dictionary names no encoding; an Encoding dictionary without a
        // BaseEncoding keeps it as well.
        std::string encoding_name = subtype == "TrueType" ? "WinAnsiEncoding" : "StandardEncoding";
        const object* differences = nullptr;
        if (const object* e = reader.lookup(dictionary, "Encoding")) {
            if (e->is_name()) {
                encoding_name = e->text;
            } else if (e->is_dictionary()) {
                if (const object* b = reader.lookup(*e, "BaseEncoding"); b && b->is_name()) encoding_name = b->text;
                differences = reader.lookup(*e, "Differences");
            }
        }
        font.unicode_of_code = base_encoding(encoding_name);
        // A number sets the current code, and each name takes that code and moves on by one: [65
        // /B /C 97 /d] assigns B to 65, C to 66 and d to 97.
        if (differences && differences->is_array()) {
            std::int64_t code = 0;
            for (const object& item : differences->items) {
                const object& e = reader.resolve(item, 1);
                if (e.is_number()) {
                    code = clamp_to_int(e.number);
                } else if (e.is_name()) {
                    if (code >= 0 && code <= 255) {
                        font.unicode_of_code[static_cast<std::size_t>(code)] = glyph_name_to_unicode(e.text);
                        // Marks the code as named explicitly, which the Unicode table alone would
                        // not show, since the base encoding fills it too.
                        font.named_by_differences[static_cast<std::size_t>(code)] = true;
                    }
                    // Advances also for codes out of range, so names after a negative start still
                    // land on their proper codes.
                    ++code;
                }
            }
        }
        return font;
    }
}
