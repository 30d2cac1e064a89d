// The output writer of the layout reconstruction: the table of output
// objects, source objects numbered when first referred to and copied
// later, source values written as PDF text (fonts, stripped keys and
// whatever cannot be written left out), stream objects, text strings, the
// information dictionary, and the file with its classic cross-reference
// table. Everything is built in memory.
#include "engine/formats/pdf/pdf_rewriter.h"

#include "engine/formats/archive/deflate.h"
#include "engine/formats/pdf/pdf_limits.h"

#include "engine/interface/engine_errors.h"

#include <cstdio>

namespace dlib::pdf_impl
{
    namespace
    {
        // A value at depth 64 is still written and one at depth 65 becomes null, which bounds the
        // recursion of serialize.
        constexpr int serialize_depth = 64;

        // Matched whole and case-sensitively in every dictionary that serialize writes, whatever
        // its type; the value goes with the key.
        constexpr std::string_view stripped_keys[] = {"Metadata", "PieceInfo", "StructParent", "StructParents", "OPI",
                                                      "AF",       "ActualText", "Alt",        "E",             "LastModified"};

        // The mask keeps the text at four digits, so it fits the buffer with its terminator.
        void append_unit(std::string& out, std::uint32_t unit)
        {
            char digits[5];
            std::snprintf(digits, sizeof digits, "%04X", unit & 0xFFFF);
            out += digits;
        }
    }

    bool is_stripped_key(std::string_view key)
    {
        for (const std::string_view k : stripped_keys)
            if (key == k) return true;
        return false;
    }

    // Bytes outside 0x21 to 0x7E and the delimiters become # and two hex digits, so "A B" gives
    // /A#20B. The # is escaped too, or a reader would take it for the start of an escape.
    std::string pdf_name_text(std::string_view name)
    {
        static constexpr std::string_view special = "#%()/<>[]{}";
        std::string out = "/";
        for (const char c : name) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (b < 0x21 || b > 0x7E || special.find(c) != std::string_view::npos) {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "#%02X", b);
                out += escaped;
            } else {
                out += c;
            }
        }
        return out;
    }

    // The extra entries go in as they are, so they must already be PDF text and must not repeat
    // Length, nor Filter when compress is set. Without compress the data is stored unchanged.
    std::string pdf_stream_object(std::string_view extra_entries, std::string_view data, bool compress)
    {
        const std::string payload = compress ? dlib::zlib_compress(data, 6) : std::string(data);
        std::string out = "<<";
        out += extra_entries;
        if (compress) out += " /Filter /FlateDecode";
        // Length counts the stored bytes after compression, without the line break before
        // endstream.
        out += " /Length " + std::to_string(payload.size()) + " >>\nstream\n";
        out += payload;
        out += "\nendstream";
        return out;
    }

    // Turns UTF-8 into big-endian UTF-16 in hex behind the byte order mark FEFF. For example C3 A9
    // gives 3 << 6 | 0x29 = 0xE9, written 00E9. A stray continuation byte, a broken sequence or a
    // surrogate value becomes U+FFFD instead of an error.
    std::string pdf_text_string(std::string_view text)
    {
        std::string out = "<FEFF";
        for (std::size_t at = 0; at < text.size();) {
            const unsigned char lead = static_cast<unsigned char>(text[at]);
            std::uint32_t value = 0xFFFD;
            std::size_t n = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (n == 0) {
                ++at;
            } else if (n == 1) {
                value = lead;
                ++at;
            } else if (at + n > text.size()) {
                // Fewer bytes remain than the lead asks for, at most three; together they give one
                // U+FFFD.
                at = text.size();
            } else {
                value = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
                bool broken = false;
                for (std::size_t i = 1; i < n && !broken; ++i) {
                    const unsigned char c = static_cast<unsigned char>(text[at + i]);
                    if ((c & 0xC0) != 0x80) broken = true;
                    else value = value << 6 | (c & 0x3F);
                }
                if (broken) {
                    value = 0xFFFD;
                    // Only the lead is skipped, so that the byte that broke the sequence is
                    // decoded in its own right: E2 41 42 gives U+FFFD, A, B.
                    ++at;
                } else {
                    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
                    at += n;
                }
            }
            if (value > 0xFFFF) {
                // A surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
                // D83D, and the low ten bits 0x200 give DE00.
                append_unit(out, 0xD800 + ((value - 0x10000) >> 10));
                append_unit(out, 0xDC00 + (value & 0x3FF));
            } else {
                append_unit(out, value);
            }
        }
        return out + ">";
    }

    // Keys are cut down to ASCII letters and digits, so they need no escaping: "Page Count"
    // becomes /PageCount. A key with nothing left is dropped, and an empty result means that no
    // pair remained.
    std::string pdf_info_dictionary(const info_edits& pairs)
    {
        std::string entries;
        for (const auto& [key, value] : pairs) {
            std::string reduced;
            for (const char c : key)
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) reduced += c;
            if (reduced.empty()) continue;
            entries += " /" + reduced + " " + pdf_text_string(value);
        }
        return entries.empty() ? std::string() : "<<" + entries + " >>";
    }

    // Numbers start at 1, since object 0 heads the free list, so object n lives at index n - 1.
    // The body stays empty until set_object fills it; one never filled is written as null.
    std::uint32_t pdf_rewriter::new_object()
    {
        if (out_objects.size() >= caps.objects)
            throw dlib::pdf_error("PDF: the written document would hold more than " + std::to_string(caps.objects) +
                                  " objects");
        out_objects.emplace_back();
        return static_cast<std::uint32_t>(out_objects.size());
    }

    // A number that new_object has not handed out, 0 included, is ignored; a second call replaces
    // the body.
    void pdf_rewriter::set_object(std::uint32_t number, std::string body)
    {
        if (number >= 1 && number <= out_objects.size()) out_objects[number - 1] = std::move(body);
    }

    std::uint32_t pdf_rewriter::output_number_of(std::int32_t source)
    {
        if (const auto it = out_number_of.find(source); it != out_number_of.end()) return it->second;
        const std::uint32_t number = new_object();
        // Recorded before the body is copied, so that objects referring to each other in a ring
        // find their numbers, and each source object is queued once.
        out_number_of.emplace(source, number);
        copy_queue.emplace_back(source, number);
        return number;
    }

    // Recurses through direct arrays and dictionaries only. A reference ends the descent with an
    // output number, and its target is left to the copy queue. Null, keywords and direct streams
    // come out as null.
    std::string pdf_rewriter::serialize(const object& value, int depth)
    {
        if (depth > serialize_depth) return "null";
        switch (value.kind) {
        case boolean_kind: return value.boolean ? "true" : "false";
        case number_kind: return pdf_number_text(value.number);
        case string_kind: return pdf_hex_string(value.text);
        case name_kind: return pdf_name_text(value.text);
        case array_kind: {
            if (value.items.empty()) return "[]";
            std::string out = "[";
            for (const object& item : value.items) out += serialize(item, depth + 1) + " ";
            return out + "]";
        }
        case dictionary_kind: {
            std::string out = "<<";
            for (const auto& [key, item] : value.entries) {
                if (is_stripped_key(key)) continue;
                out += " " + pdf_name_text(key) + " " + serialize(item, depth + 1);
            }
            return out + " >>";
        }
        case reference_kind: {
            // The target is examined before output_number_of is called, so that a missing object
            // or a font takes no number and is not queued. The null written instead keeps the
            // later items of an array at their index.
            const object& target = resolve(object_at(value.object_number), 1);
            if (target.is_null()) return "null";
            if (target.is_dictionary())
                if (const object* type = target.find("Type"); type && type->is_name("Font")) return "null";
            // The source generation is dropped, because write_pdf_objects gives every object
            // generation 0.
            return std::to_string(output_number_of(value.object_number)) + " 0 R";
        }
        default: return "null";
        }
    }

    void pdf_rewriter::write_file(std::string& output, std::uint32_t catalog_number, std::int64_t info_number) const
    {
        write_pdf_objects(output, out_objects, catalog_number, info_number);
    }

    // The body at index i becomes object i + 1, so the vector's order must match the numbers used
    // inside the bodies. The output string is replaced, not appended to.
    void write_pdf_objects(std::string& output, const std::vector<std::string>& bodies, std::uint64_t catalog_number,
                           std::int64_t info_number)
    {
        // The four bytes above 127 in the comment line mark the file as binary for tools that
        // transfer it.
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::vector<std::uint64_t> offsets;
        offsets.reserve(bodies.size());
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            // Taken before the header is appended, as a table entry must point at the object
            // number itself.
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n";
            out += bodies[i].empty() ? std::string("null") : bodies[i];
            out += "\nendobj\n";
        }
        const std::uint64_t xref = out.size();
        // The count includes the free entry for object 0, so three bodies give "0 4".
        out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
        char entry[32];
        for (const std::uint64_t offset : offsets) {
            // An entry must be exactly 20 bytes, because readers find entry n by multiplication;
            // the space before the line break makes up the length.
            std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
            out += entry;
        }
        out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root " + std::to_string(catalog_number) + " 0 R";
        // A number below 1 means that there is no information dictionary.
        if (info_number >= 1) out += " /Info " + std::to_string(info_number) + " 0 R";
        out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        output = std::move(out);
    }

    // The names take consecutive codes from 33, so the list must be in the order in which
    // register_extra_glyphs gave out the codes. Every code point must have a name, since a null
    // one cannot be appended.
    std::string extra_glyph_differences(const std::vector<std::uint32_t>& code_points)
    {
        std::string out = "33";
        for (const std::uint32_t c : code_points) out += std::string(" /") + extra_glyph_name(c);
        return out;
    }

    // Maps the codes of the extra font back to Unicode, so that its text can be searched and
    // copied. It counts codes from 33 just as extra_glyph_differences does: the first line for
    // U+0100 is <21> <0100>.
    std::string extra_glyph_cmap(const std::vector<std::uint32_t>& code_points)
    {
        std::string map =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering "
            "(UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<00> "
            "<FF>\nendcodespacerange\n";
        for (std::size_t i = 0; i < code_points.size(); ++i) {
            // A bfchar block may hold at most 100 entries. With 125 code points, one block of 100
            // opens at i = 0 and closes at 99, and one of 25 opens at 100 and closes at 124.
            if (i % 100 == 0) map += std::to_string(std::min<std::size_t>(100, code_points.size() - i)) + " beginbfchar\n";
            char line[32];
            std::snprintf(line, sizeof line, "<%02X> <%04X>\n", static_cast<unsigned>(33 + i), static_cast<unsigned>(code_points[i]));
            map += line;
            if (i % 100 == 99 || i + 1 == code_points.size()) map += "endbfchar\n";
        }
        return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    }
}
