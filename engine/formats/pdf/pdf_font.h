// What the engine needs of a PDF font to turn the character codes of shown
// strings into text and advance widths: the split of a string into codes,
// the Unicode text and the width of each code, and style bits. Built from a
// font dictionary (simple, TrueType, Type3 and composite Type0 fonts);
// font programs are never read.
#pragma once

#include "engine/formats/pdf/pdf_object.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dlib::pdf_impl
{
    class pdf_reader;

    // One range of a font's range maps; the map key is its first code or CID.
    struct pdf_code_range
    {
        std::uint32_t last = 0;       // inclusive
        std::string text;             // UTF-16BE text of the first code (to_unicode_ranges)
        std::uint32_t first_cid = 0;  // CID of the first code (cid_ranges)
        double width = 0;             // one width for the range (cid_widths)
        std::vector<double> widths;   // one width per CID from the first (cid_widths)
    };

    using pdf_code_ranges = std::map<std::uint32_t, pdf_code_range>;

    // Style bits: bit 0 bold, bit 1 italic, bits 2 and 3 the family.
    inline constexpr std::uint32_t style_bold = 1;
    inline constexpr std::uint32_t style_italic = 2;
    inline constexpr std::uint32_t family_sans = 0;
    inline constexpr std::uint32_t family_serif = 1;
    inline constexpr std::uint32_t family_mono = 2;

    struct pdf_font
    {
        bool composite = false;
        bool two_byte_codes = false;
        bool utf16_codes = false;
        std::vector<std::pair<std::string, std::string>> codespace_ranges;  // (low, high), in order read
        std::map<std::uint32_t, std::string> to_unicode;                    // code -> UTF-8
        pdf_code_ranges to_unicode_ranges;
        pdf_code_ranges cid_ranges;
        pdf_code_ranges cid_widths;
        std::array<std::uint32_t, 256> unicode_of_code{};
        std::array<bool, 256> named_by_differences{};
        std::array<double, 256> widths{};
        std::array<bool, 256> has_width{};
        double missing_width = 0;
        bool is_courier = false;
        double default_width = 1000;
        double glyph_scale = 0.001;
        std::uint32_t style = 0;
        std::int32_t standard_font_index = -1;

        // Of a simple font: the text (ligatures expanded) and width of each
        // one-byte code, made the first time the code is shown. The fonts of
        // a walk serve one thread.
        struct decoded_code
        {
            bool made = false;
            bool has_text = false;
            std::string text;
            double width = 0;
        };
        mutable std::array<decoded_code, 256> decoded_codes{};
    };

    // Loaded fonts by the identity of their resolved font dictionary; one
    // per document walk, shared by its pages, forms and appearances.
    using font_cache = std::map<const object*, std::unique_ptr<pdf_font>>;

    // The font of a font dictionary. Decoding errors of its ToUnicode or
    // Encoding stream propagate; malformed entries are skipped.
    pdf_font load_font(pdf_reader& reader, const object& font_dictionary);

    // Index of a /BaseFont among the twelve standard Helvetica, Times and
    // Courier names and their Arial and Times New Roman aliases, or -1.
    std::int32_t standard_font_index_of(const std::string& base_font);

    // The code point of each code of a base encoding by name (names that
    // are none of the four known ones read as StandardEncoding).
    std::array<std::uint32_t, 256> base_encoding(const std::string& name);
}
