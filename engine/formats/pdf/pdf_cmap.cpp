/*
 * Turns CMap text and glyph names into the tables a font uses to decode its strings. read_cmap
 * works as a small stack machine: operands pile up until a keyword arrives, act reads the pile for
 * the five keywords that end a mapping section, and the pile is dropped after each keyword, known
 * or not. Codes become integers through code_of_bytes, so the byte length of a code survives only
 * in the codespace ranges. Those ranges are appended, while a later mapping replaces an earlier
 * one stored under the same code.
 */
#include "engine/formats/pdf/pdf_cmap.h"

#include "engine/formats/pdf/pdf_font.h"
#include "engine/formats/pdf/pdf_font_tables.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_parser.h"

#include "engine/interface/utf8_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dlib::pdf_impl
{
    namespace
    {
        // The binary search works only while glyph_list is sorted by name in byte order; a new
        // entry put in the wrong place could make names unreachable.
        std::uint32_t list_lookup(std::string_view name)
        {
            const auto* first = tables::glyph_list;
            const auto* last = tables::glyph_list + tables::glyph_list_size;
            const auto* at = std::lower_bound(first, last, name, [](const tables::glyph_list_entry& e, std::string_view n) {
                return std::string_view(e.name) < n;
            });
            // lower_bound yields the first name not less than the wanted one, which may be a
            // different name, so equality must still be tested.
            return at != last && std::string_view(at->name) == name ? at->code_point : 0;
        }

        // The value of hexadecimal digits, or -1 when one is not a digit.
        std::int64_t hex_value(std::string_view digits)
        {
            // The callers pass at most six digits, so the value stays below 2^24 and cannot
            // overflow.
            std::int64_t value = 0;
            for (const char c : digits) {
                const int d = pdf_hex_digit(static_cast<unsigned char>(c));
                if (d < 0) return -1;
                value = value * 16 + d;
            }
            return value;
        }

        // The fixed list wins over the numeric forms. "uni20AC" takes exactly four digits and
        // gives 0x20AC; "u1F600" takes four to six and gives 0x1F600. Any other name gives 0.
        std::uint32_t by_rules(std::string_view name)
        {
            if (const std::uint32_t cp = list_lookup(name)) return cp;
            if (name.size() == 7 && name.substr(0, 3) == "uni") {
                const std::int64_t v = hex_value(name.substr(3));
                if (v >= 0) return static_cast<std::uint32_t>(v);
            }
            if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
                const std::int64_t v = hex_value(name.substr(1));
                if (v >= 0) return static_cast<std::uint32_t>(v);
            }
            return 0;
        }

        // The negated comparison sends NaN to 0 along with negative numbers. The upper clamp
        // matters because converting a double outside the target's range is undefined behaviour.
        std::uint32_t cid_of(double x)
        {
            if (!(x > 0)) return 0;
            if (x >= 4294967295.0) return 4294967295u;
            return static_cast<std::uint32_t>(x);
        }

        bool is_string(const object& o) { return o.kind == string_kind; }

        // Operands are read from the bottom of the stack in groups of two or three, and an
        // incomplete last group is ignored. The count written before a "begin" keyword never mixes
        // with the mappings, because read_cmap clears the stack after that keyword too.
        void act(const std::string& keyword, const std::vector<object>& stack, pdf_font& font)
        {
            const std::size_t n = stack.size();
            if (keyword == "endcodespacerange") {
                for (std::size_t i = 0; i + 1 < n; i += 2) {
                    const object& low = stack[i];
                    const object& high = stack[i + 1];
                    // Both ends need the same length of one to four bytes, since a code here holds
                    // at most four bytes.
                    if (is_string(low) && is_string(high) && low.text.size() == high.text.size() && !low.text.empty() &&
                        low.text.size() <= 4)
                        font.codespace_ranges.emplace_back(low.text, high.text);
                }
            } else if (keyword == "endbfchar") {
                for (std::size_t i = 0; i + 1 < n; i += 2) {
                    if (!is_string(stack[i])) continue;
                    const std::uint32_t code = code_of_bytes(stack[i].text);
                    const object& target = stack[i + 1];
                    if (is_string(target)) {
                        font.to_unicode[code] = utf16be_to_utf8(target.text);
                    } else if (target.is_name()) {
                        // A name without a code point leaves any earlier mapping of the code in
                        // place.
                        if (const std::uint32_t cp = glyph_name_to_unicode(target.text)) {
                            std::string text;
                            append_code_point(text, cp);
                            font.to_unicode[code] = text;
                        }
                    }
                }
            } else if (keyword == "endbfrange") {
                for (std::size_t i = 0; i + 2 < n; i += 3) {
                    if (!is_string(stack[i]) || !is_string(stack[i + 1])) continue;
                    const std::uint32_t first = code_of_bytes(stack[i].text);
                    const std::uint32_t last = code_of_bytes(stack[i + 1].text);
                    // Dropping reversed ranges also keeps last - first below from wrapping around
                    // to a huge unsigned number.
                    if (last < first) continue;
                    const object& target = stack[i + 2];
                    if (is_string(target)) {
                        // The range stays a single entry under its first code, however wide it is.
                        // Its text is kept as the raw string operand, not converted to UTF-8 as
                        // for single codes.
                        pdf_code_range range;
                        range.last = last;
                        range.text = target.text;
                        font.to_unicode_ranges[first] = std::move(range);
                    } else if (target.is_array()) {
                        // An array gives each code its own text, up to the shorter of array and
                        // range. For <05> <07> with four items, last - first is 2, so codes 5, 6
                        // and 7 are set and the fourth item is ignored.
                        for (std::size_t k = 0; k < target.items.size() && k <= last - first; ++k)
                            if (is_string(target.items[k]))
                                font.to_unicode[first + static_cast<std::uint32_t>(k)] =
                                    utf16be_to_utf8(target.items[k].text);
                    }
                }
            } else if (keyword == "endcidrange") {
                for (std::size_t i = 0; i + 2 < n; i += 3) {
                    if (!is_string(stack[i]) || !is_string(stack[i + 1]) || !stack[i + 2].is_number()) continue;
                    const std::uint32_t low = code_of_bytes(stack[i].text);
                    const std::uint32_t high = code_of_bytes(stack[i + 1].text);
                    if (high < low) continue;
                    pdf_code_range range;
                    range.last = high;
                    // The CID belongs to the low code of the range.
                    range.first_cid = cid_of(stack[i + 2].number);
                    font.cid_ranges[low] = std::move(range);
                }
            } else if (keyword == "endcidchar") {
                for (std::size_t i = 0; i + 1 < n; i += 2) {
                    if (!is_string(stack[i]) || !stack[i + 1].is_number()) continue;
                    const std::uint32_t code = code_of_bytes(stack[i].text);
                    // A single code is stored as a range of one, so that both kinds of CID mapping
                    // share one table.
                    pdf_code_range range;
                    range.last = code;
                    range.first_cid = cid_of(stack[i + 1].number);
                    font.cid_ranges[code] = std::move(range);
                }
            }
        }
    }

    // The whole name is tried first, then the part before the first dot: "uni0041.alt" fails as a
    // whole but "uni0041" gives 0x41. A dot in first place, as in ".notdef", leaves no base name
    // and gives 0.
    std::uint32_t glyph_name_to_unicode(std::string_view name)
    {
        if (const std::uint32_t cp = by_rules(name)) return cp;
        const std::size_t dot = name.find('.');
        if (dot != std::string_view::npos && dot > 0) return by_rules(name.substr(0, dot));
        return 0;
    }

    // The bytes 01 02 give 0x0102, or 258. Bytes after the fourth are ignored, an empty string
    // gives 0, and leading zero bytes make no difference: 41 and 00 41 are both 65.
    std::uint32_t code_of_bytes(std::string_view bytes)
    {
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(bytes[i]);
        return code;
    }

    void read_cmap(std::string_view bytes, pdf_font& font)
    {
        pdf_parser parser(bytes, 0, nullptr);
        std::vector<object> stack;
        // Mappings stored before a parse failure stay in the font.
        for (;;) {
            parser.skip_space();
            if (parser.at_end()) break;
            object o;
            if (!parser.parse_stream_value(o)) break;
            if (o.kind != keyword_kind) {
                stack.push_back(std::move(o));
                // The cap bounds memory: a section with more operands than this loses those
                // gathered so far.
                if (stack.size() > limits::cmap_operands) stack.clear();
                continue;
            }
            act(o.text, stack, font);
            stack.clear();
        }
    }
}
