// Fixed-span recognizers for the tests of the model-span path: a recognizer
// that reports given pieces of the text with a label and a score, run
// through add_recognizer and run_recognizers, and the candidates it leaves.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "tests/engine/detect/frame/detector_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace model_test
{
    // A piece of the text reported by the recognizer: the occurrence-th
    // occurrence (from 0) of text, with a label type or a kind.
    struct fixed_span
    {
        const char* text;
        const char* label;
        double score = 0.9;
        int occurrence = 0;
        std::int32_t kind = 0;
    };

    inline std::size_t byte_of(const std::string& text, const char* piece, int occurrence)
    {
        std::size_t at = text.find(piece);
        for (int k = 0; k < occurrence && at != std::string::npos; ++k)
            at = text.find(piece, at + 1);
        EXPECT_NE(at, std::string::npos) << piece << " in " << text;
        return at == std::string::npos ? 0 : at;
    }

    inline std::vector<dlib::pii_span> spans_of(const std::string& text, const std::vector<fixed_span>& pieces)
    {
        std::vector<dlib::pii_span> spans;
        for (const fixed_span& p : pieces) {
            const std::size_t at = byte_of(text, p.text, p.occurrence);
            spans.push_back({at, at + std::strlen(p.text), p.label, p.kind, p.score});
        }
        return spans;
    }

    inline std::uint64_t code_point_of(const std::string& text, std::size_t byte)
    {
        return decoded_text(text.substr(0, byte), false).size();
    }

    // A rule candidate over a piece of the text.
    inline rule_span rule_over(const std::string& text, const char* piece, std::int32_t kind, double score = 0.9,
                               int occurrence = 0)
    {
        const std::size_t at = byte_of(text, piece, occurrence);
        rule_span c;
        c.begin = code_point_of(text, at);
        c.end = code_point_of(text, at + std::strlen(piece));
        c.kind = kind;
        c.score = score;
        c.priority = dlib::pii_kind_priority(kind);
        return c;
    }

    struct model_out
    {
        std::string text;
        std::int32_t kind = 0;
        std::int32_t priority = 0;
        double score = 0.0;
        bool vouched = false;
    };

    // The candidates flagged from_model that one fixed-span recognizer of
    // the given weight adds to the rule candidates.
    inline std::vector<model_out> run_model(const std::string& text, const std::vector<fixed_span>& pieces,
                                            double weight = 0.0, std::vector<rule_span> rules = {},
                                            detect_context context = {})
    {
        auto detector = detector_test::make_detector();
        const std::vector<dlib::pii_span> spans = spans_of(text, pieces);
        detector->add_recognizer([spans](const std::string&) { return spans; }, weight);
        const decoded_text decoded(text, true);
        std::vector<dlib::code_point_range> hints;
        detector->run_recognizers(text, decoded, context, rules, hints);
        std::vector<model_out> out;
        for (const rule_span& c : rules) {
            if (!c.from_model)
                continue;
            const std::uint64_t from = decoded.offsets[c.begin];
            out.push_back({text.substr(from, decoded.offsets[c.end] - from), c.kind, c.priority, c.score, c.vouched});
        }
        return out;
    }

    // The model candidates as "text/KIND" joined by "|", to compare whole rows.
    inline std::string summary(const std::vector<model_out>& out)
    {
        std::string s;
        for (const model_out& m : out) {
            if (!s.empty())
                s += '|';
            s += m.text + "/" + entity_kind_name(static_cast<entity_kind>(m.kind));
        }
        return s;
    }

    // One row of a table: the recognizer's pieces of the text and the model
    // candidates expected, as summary gives them.
    struct model_row
    {
        const char* label;
        const char* text;
        std::vector<fixed_span> spans;
        const char* expected;
        double weight = 0.0;
    };

    inline void check_rows(const model_row* rows, std::size_t count)
    {
        for (std::size_t k = 0; k < count; ++k)
            EXPECT_EQ(summary(run_model(rows[k].text, rows[k].spans, rows[k].weight)), rows[k].expected)
                << rows[k].label;
    }
}
