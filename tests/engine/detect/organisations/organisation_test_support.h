// Runs one recognizer family of the rule pass over a text and describes its
// candidates readably, for the organisation tests.
#pragma once

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "tests/engine/detect/frame/detector_fixture.h"

#include <string>
#include <vector>

namespace organisation_test
{
    struct found
    {
        std::string value;
        double score = 0;
        int priority = 0;
        bool trusted = false;
    };

    inline std::vector<found> run_family(dlib::recognizer_family family, const std::string& text,
                                         const dlib::pii_detector* detector = nullptr)
    {
        static const auto shared = detector_test::make_detector();
        const decoded_text decoded(text, true);
        const dlib::word_tokens words = dlib::tokenize_words(decoded);
        std::vector<dlib::code_point_range> protected_ranges;
        const detect_context context;
        const dlib::rule_pass_text pass{text, decoded, words, context, protected_ranges, nullptr};
        std::vector<rule_span> candidates;
        family(detector != nullptr ? *detector : *shared, pass, candidates);
        std::vector<found> out;
        for (const rule_span& c : candidates)
            out.push_back({text.substr(decoded.offsets[c.begin], decoded.offsets[c.end] - decoded.offsets[c.begin]),
                           c.score, c.priority, c.anchored});
        return out;
    }

    // "value" for each candidate, joined by "|"; "" when none.
    inline std::string values(const std::vector<found>& list)
    {
        std::string s;
        for (const found& f : list)
            s += (s.empty() ? "" : "|") + f.value;
        return s;
    }
}
