/*
 * Lists what a document holds outside its pages and decodes its text strings to UTF-8.
 * collect_document_parts looks up fixed entries of the trailer and the catalog through the reader
 * and appends a label for what it finds. String values of the information dictionary go through
 * decode_text_string on their way into info.
 */
#include "engine/formats/pdf/pdf_document_parts.h"

#include "engine/formats/pdf/pdf_reader.h"

#include "engine/interface/utf8_text.h"

#include <cstdint>

namespace dlib::pdf_impl
{
    namespace
    {
        // PDFDocEncoding of the bytes 0x18 to 0x1F and 0x80 to 0xA0.
        constexpr std::uint16_t low_codes[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
        constexpr std::uint16_t high_codes[33] = {
            0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
            0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
            0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC,
        };
    }

    std::string decode_text_string(std::string_view bytes)
    {
        // The marks are tested first and dropped from the result; a string without one is decoded
        // byte by byte.
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
            return utf16be_to_utf8(bytes.substr(2));
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
        std::string out;
        out.reserve(bytes.size());
        for (const char c : bytes) {
            const unsigned char b = static_cast<unsigned char>(c);
            std::uint32_t code = b;
            // The offsets run from 0 to 7 and from 0 to 32, which matches the 8 and 33 table
            // entries. Other bytes serve as their own code point: 0xE9 becomes U+00E9, two bytes
            // in UTF-8.
            if (b >= 0x18 && b <= 0x1F) code = low_codes[b - 0x18];
            else if (b >= 0x80 && b <= 0xA0) code = high_codes[b - 0x80];
            append_code_point(out, code);
        }
        return out;
    }

    void collect_document_parts(pdf_reader& reader, const object& catalog, std::vector<std::string>& parts,
                                std::vector<info_entry>& info)
    {
        // An empty information dictionary gets no label.
        if (const object* dictionary = reader.lookup(reader.trailer, "Info");
            dictionary && dictionary->is_dictionary() && !dictionary->entries.empty()) {
            std::string keys;
            for (const auto& [key, value] : dictionary->entries) {
                if (!keys.empty()) keys += ", ";
                // Every key enters the label, even when its value is not a string or the limit is
                // reached, so the label can name more keys than info receives.
                keys += key;
                const object& v = reader.resolve(value, 1);
                // The limit counts entries already in info when the call began.
                if (v.kind == string_kind && info.size() < info_entries_limit) info.push_back({key, decode_text_string(v.text)});
            }
            parts.push_back("document information (" + keys + ")");
        }
        // Tests only that the key is present, without resolving its value, and accepts a null
        // dictionary so that lookups can be passed in directly.
        const auto entry_of = [&](const object* dictionary, const char* key) {
            return dictionary && dictionary->is_dictionary() && dictionary->find(key) != nullptr;
        };
        if (reader.lookup(catalog, "Metadata")) parts.push_back("XMP metadata");
        if (entry_of(reader.lookup(catalog, "Outlines"), "First")) parts.push_back("bookmarks");
        const object* names = reader.lookup(catalog, "Names");
        if (entry_of(names, "EmbeddedFiles")) parts.push_back("embedded files");
        if (entry_of(names, "JavaScript")) parts.push_back("JavaScript");
        // An open action that is not a dictionary, such as a destination array, is passed over. A
        // document with scripts in both places gets the label twice.
        if (entry_of(reader.lookup(catalog, "OpenAction"), "JS")) parts.push_back("JavaScript");
        const object* form = reader.lookup(catalog, "AcroForm");
        if (form && form->is_dictionary()) {
            const object* fields = reader.lookup(*form, "Fields");
            // A form with an empty field list is not reported as having fields, but its XFA entry
            // is still checked.
            if (fields && fields->is_array() && !fields->items.empty()) parts.push_back("form fields");
            if (form->find("XFA")) parts.push_back("XFA form");
        }
        if (reader.lookup(catalog, "StructTreeRoot")) parts.push_back("structure tree");
        if (reader.lookup(catalog, "AA")) parts.push_back("document actions");
    }
}
