// Helpers of the name tests: run one recognizer family or the whole rule pass
// over a text and read the candidates back as texts with their kinds.
#pragma once

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/entity_kind.h"
#include "tests/engine/detect/frame/detector_fixture.h"

#include <string>
#include <vector>

namespace names_test
{
    struct found
    {
        std::string value;
        std::int32_t kind = 0;
        double score = 0.0;
        std::int32_t priority = 0;
        bool vouched = false;
    };

    inline std::vector<found> as_found(const std::string& text, const decoded_text& decoded,
                                       const std::vector<rule_span>& spans)
    {
        std::vector<found> out;
        for (const rule_span& s : spans)
            out.push_back({utf8_range(decoded, text, s.begin, s.end), s.kind, s.score, s.priority, s.vouched});
        return out;
    }

    // The candidates one family proposes for the text.
    inline std::vector<found> run_family(dlib::recognizer_family family, const std::string& text,
                                         const dlib::pii_detector& detector)
    {
        const decoded_text decoded(text, true);
        const std::vector<dlib::word_token> words = dlib::tokenize_words(decoded);
        const detect_context context;
        std::vector<dlib::code_point_range> ranges;
        const dlib::rule_pass_text pass{text, decoded, words, context, ranges, nullptr};
        std::vector<rule_span> out;
        family(detector, pass, out);
        return as_found(text, decoded, out);
    }

    inline std::vector<found> run_family(dlib::recognizer_family family, const std::string& text)
    {
        const auto detector = detector_test::make_detector();
        return run_family(family, text, *detector);
    }

    // The values of one kind the whole detector finds in the text.
    inline std::vector<std::string> detected(const dlib::pii_detector& detector, const std::string& text,
                                             std::int32_t kind)
    {
        std::vector<std::string> out;
        for (const detected_span& s : detector.detect(text, detect_context{}))
            if (s.kind == kind)
                out.push_back(text.substr(s.begin, s.end - s.begin));
        return out;
    }

    inline std::vector<std::string> values(const std::vector<found>& all)
    {
        std::vector<std::string> out;
        for (const found& f : all)
            out.push_back(f.value);
        return out;
    }

    inline detector_options only_kinds(std::vector<entity_kind> kinds)
    {
        detector_options options;
        options.enabled_kinds = std::move(kinds);
        return options;
    }
}
