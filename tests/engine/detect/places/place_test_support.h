// Runs one place family over a text, or the whole detector, and lists what
// it found as "KIND text" strings, to compare readably in tables.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/entity_kind.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace place_test
{
    inline std::unique_ptr<dlib::pii_detector> make_detector(std::uint32_t kinds)
    {
        detector_options options;
        options.enabled_kinds.clear();
        for (std::int32_t k = 0; k < 32; ++k)
            if ((kinds >> k) & 1U)
                options.enabled_kinds.push_back(static_cast<entity_kind>(k));
        return std::make_unique<dlib::pii_detector>(options);
    }

    inline constexpr std::uint32_t places = (1U << KIND_ADDRESS) | (1U << KIND_LOCATION);

    inline const char* kind_name(std::int32_t kind)
    {
        return kind == KIND_ADDRESS ? "ADDRESS" : kind == KIND_LOCATION ? "LOCATION" : "OTHER";
    }

    // The candidates of one family, in the order it proposed them.
    inline std::vector<std::string> family_spans(dlib::recognizer_family family, const std::string& text,
                                                 std::uint32_t kinds = places)
    {
        const auto detector = make_detector(kinds);
        const decoded_text decoded(text, true);
        const dlib::word_tokens words = dlib::tokenize_words(decoded);
        std::vector<dlib::code_point_range> protected_ranges;
        const detect_context context{};
        const dlib::rule_pass_text pass{text, decoded, words, context, protected_ranges};
        std::vector<rule_span> out;
        family(*detector, pass, out);
        std::vector<std::string> found;
        for (const rule_span& s : out) {
            const std::uint64_t b = decoded.offsets[s.begin];
            const std::uint64_t e = decoded.offsets[s.end];
            found.push_back(std::string(kind_name(s.kind)) + " " + text.substr(b, e - b));
        }
        return found;
    }

    // What the whole detector tags as ADDRESS or LOCATION, in text order.
    inline std::vector<std::string> detected_places(const std::string& text)
    {
        const auto detector = make_detector(places);
        std::vector<std::string> found;
        for (const detected_span& s : detector->find_spans(text, {}))
            found.push_back(std::string(kind_name(s.kind)) + " " + text.substr(s.begin, s.end - s.begin));
        return found;
    }

    using strings = std::vector<std::string>;

    // One text and what a family proposes in it.
    struct row
    {
        const char* text;
        strings found;
    };

    template <std::size_t N>
    void check_rows(dlib::recognizer_family family, const row (&rows)[N])
    {
        for (const row& r : rows)
            EXPECT_EQ(family_spans(family, r.text), r.found) << r.text;
    }
}
