// Helpers of the name tests: run one recognizer family or the whole rule pass
// over a text and read the candidates back as texts with their kinds.
#pragma once

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/entity_kind.h"
#include "tests/engine/detect/frame/detector_fixture.h"

#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace names_test
{
    // A rule_span turned into plain values: the positions become the text they cover, and the
    // other four members are carried over unchanged.
    struct found
    {
        std::string value;
        std::int32_t kind = 0;
        double score = 0.0;
        std::int32_t priority = 0;
        bool vouched = false;
    };

    // Keeps the order and any duplicates of spans, so a test can check the order in which a pass
    // added them. The positions in spans must come from decoded, and decoded from this same text.
    inline std::vector<found> as_found(const std::string& text, const decoded_text& decoded,
                                       const std::vector<rule_span>& spans)
    {
        std::vector<found> out;
        for (const rule_span& s : spans)
            out.push_back({utf8_range(decoded, text, s.begin, s.end), s.kind, s.score, s.priority, s.vouched});
        return out;
    }

    // The rule pass's view of one text, as the families receive it.
    struct pass_view
    {
        // Members are initialised in the order they are declared, whatever the order written here:
        // decoded first, then the words cut from it, and pass last, as it is given all the others.
        // Declaring pass higher up would hand it members that are not yet built. The null at its
        // end stands for no first_word_finder.
        explicit pass_view(const std::string& text)
            : decoded(text, true), words(dlib::tokenize_words(decoded)), pass{text, decoded, words, context, ranges, nullptr}
        {
        }
        decoded_text decoded;
        dlib::word_tokens words;
        detect_context context;
        std::vector<dlib::code_point_range> ranges;
        dlib::rule_pass_text pass;
    };

    // The candidates one family proposes for the text.
    inline std::vector<found> run_family(dlib::recognizer_family family, const std::string& text,
                                         const dlib::pii_detector& detector)
    {
        // The view is kept until as_found has run, since the spans in out can be turned into text
        // only through its decoded positions.
        const pass_view view(text);
        std::vector<rule_span> out;
        family(detector, view.pass, out);
        return as_found(text, view.decoded, out);
    }

    // Makes a detector for this one call; the overload above takes a detector that is shared
    // between texts or limited to some kinds.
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
        // These spans count bytes, so substr cuts them from the text directly, while a rule_span
        // counts code points and has to go through decoded_text.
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

    // A text of one to max_words words drawn from words, each followed by a
    // join drawn from joins.
    inline std::string generated_text(std::mt19937& random, std::span<const char* const> words,
                                      std::span<const char* const> joins, std::size_t max_words)
    {
        // Both bounds are included, hence size() - 1 below. An empty list would wrap that to the
        // largest size_t, and max_words must be at least 1.
        std::uniform_int_distribution<std::size_t> length(1, max_words);
        std::uniform_int_distribution<std::size_t> word(0, words.size() - 1);
        std::uniform_int_distribution<std::size_t> join(0, joins.size() - 1);
        std::string text;
        // A join may be empty and then fuses two words: "Sig", "" and "ra" give "Sigra".
        for (std::size_t k = length(random); k > 0; --k) {
            text += words[word(random)];
            text += joins[join(random)];
        }
        return text;
    }

    inline detector_options only_kinds(std::vector<entity_kind> kinds)
    {
        detector_options options;
        options.enabled_kinds = std::move(kinds);
        return options;
    }
}

#include "engine/detect/frame/detector_seams.h"

#include <gtest/gtest.h>

namespace names_test
{
    // An accepted span named by its text, so that a test need not count code points.
    struct given
    {
        std::string value;  // found by its first occurrence at or after from
        std::int32_t kind = 0;
        double score = 0.9;
        // A byte offset that reaches a later occurrence: in "Paul et Paul", 1 finds the second
        // Paul, at byte 8.
        std::size_t from = 0;
    };

    using final_pass = void (*)(const dlib::pii_detector&, const dlib::rule_pass_text&, dlib::interval_set&,
                                std::vector<rule_span>&);

    // Runs a final pass over the accepted spans given, and checks that the
    // interval set still holds exactly the spans' ranges.
    inline std::vector<found> run_final_pass(const std::function<void(const dlib::pii_detector&,
                                                                      const dlib::rule_pass_text&,
                                                                      dlib::interval_set&, std::vector<rule_span>&)>& pass_function,
                                             const std::string& text, const std::vector<given>& spans,
                                             const dlib::pii_detector* detector_in = nullptr)
    {
        // Made even when detector_in is given, and held until the function returns, so the
        // reference below stays valid.
        const auto own = detector_test::make_detector();
        const dlib::pii_detector& detector = detector_in != nullptr ? *detector_in : *own;
        const pass_view view(text);
        const decoded_text& decoded = view.decoded;
        std::vector<rule_span> accepted;
        dlib::interval_set occupied;
        for (const given& g : spans) {
            const std::size_t at = text.find(g.value, g.from);
            // EXPECT_NE reports a missing value but does not stop the test, so the value is
            // skipped by hand; npos is no place to build a span from.
            EXPECT_NE(at, std::string::npos) << g.value;
            if (at == std::string::npos)
                continue;
            rule_span s;
            // Turns the byte offset into code points by decoding only what stands before it: in
            // "né Paul", Paul is at byte 4 but begins at 3.
            s.begin = decoded_text(text.substr(0, at), true).size();
            s.end = s.begin + decoded_text(g.value, true).size();
            s.kind = g.kind;
            s.score = g.score;
            s.priority = dlib::pii_kind_priority(g.kind);
            accepted.push_back(s);
            // Keyed by begin: two given spans with the same begin would leave a single entry, so
            // they should not overlap.
            occupied[s.begin] = s.end;
        }
        pass_function(detector, view.pass, occupied, accepted);
        // Built anew from the spans that are left, so a pass that adds, moves or drops a span
        // without doing the same in the set fails here.
        dlib::interval_set expected;
        for (const rule_span& s : accepted)
            expected[s.begin] = s.end;
        EXPECT_EQ(occupied, expected) << "the interval set left the spans";
        return as_found(text, decoded, accepted);
    }

    // "KIND:value" for each span, in list order.
    inline std::vector<std::string> labelled(const std::vector<found>& all)
    {
        // The kind is written as its number: kind 3 with the value Paul gives "3:Paul".
        std::vector<std::string> out;
        for (const found& f : all)
            out.push_back(std::to_string(f.kind) + ":" + f.value);
        return out;
    }
}
