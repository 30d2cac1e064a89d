// Runs one recognizer family of the rule pass over a text and describes its
// candidates readably, for the organisation tests.
#pragma once

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "tests/engine/detect/frame/detector_fixture.h"

#include "engine/interface/text_case.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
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

    // xorshift64: the numbers behind the generated texts and words.
    struct random_numbers
    {
        std::uint64_t state;
        std::uint64_t next()
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        }
    };

    // Texts made of listed names and of pieces of other texts, for the tests
    // that compare a walk with its former definition.
    struct text_generator : random_numbers
    {
        // A listed name in small letters, capitalised or in capitals, with its
        // connectors written out or as "&", accents, hyphens and apostrophes put
        // in; or a piece of another text.
        std::string piece(const std::vector<std::string_view>& names)
        {
            static const char* const others[] = {
                " ", " ", "  ", ", ", ". ", "\n", "\t", " 42", "42", " 7 ", "-", "'", "\xE2\x80\x99", " & ", " and ",
                " et ", " und ", " y ", " de ", "l'", "\xC3\xA9", "\xC3\x89" "cole", "\xC3\x9F", "\xE2\x80\x8B",
                "\xC2\xAD", "\xEF\xBB\xBF", "\xFF", "\xC3", "\x80", "[[ORG:Vodizu#ABC]]", "[[", "]]", "@", "/",
                ".com", "_", "Vodizu", "GROUPE", "rue", "M. ", "\xCE\xA3\xCF\x89", "\xF0\x9F\x98\x80"};
            if (next() % 2 != 0)
                return others[next() % std::size(others)];
            std::string name(names[next() % names.size()]);
            switch (next() % 4) {
            case 0: break;
            case 1: name = to_upper_utf8(name); break;
            case 2: name = capitalize_utf8(name); break;
            default: {
                const std::size_t at = next() % (name.size() + 1);
                name.insert(at, others[next() % std::size(others)]);
            }
            }
            return name;
        }
        // One to forty pieces.
        std::string text(const std::vector<std::string_view>& names)
        {
            std::string t;
            const std::size_t pieces = 1 + next() % 40;
            for (std::size_t k = 0; k < pieces; ++k)
                t += piece(names);
            return t;
        }
    };

    // Runs a walk and the reference walk it replaced over rounds generated
    // texts of the names among other words, with the detector given or one
    // of every kind; fails at the first text where their candidates differ.
    // The count of the candidates found.
    inline std::size_t compare_walks(dlib::recognizer_family walk, dlib::recognizer_family reference,
                                     const std::vector<std::string_view>& names, std::uint64_t seed, int rounds,
                                     const dlib::pii_detector* detector = nullptr)
    {
        text_generator g{{seed}};
        std::size_t count = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::string text = g.text(names);
            const std::vector<found> now = run_family(walk, text, detector);
            const std::vector<found> former = run_family(reference, text, detector);
            EXPECT_EQ(values(now), values(former)) << text;
            if (now.size() != former.size())
                return count;
            for (std::size_t k = 0; k < now.size(); ++k) {
                EXPECT_EQ(now[k].score, former[k].score) << text;
                EXPECT_EQ(now[k].priority, former[k].priority) << text;
                EXPECT_EQ(now[k].trusted, former[k].trusted) << text;
            }
            if (::testing::Test::HasFailure())
                return count;
            count += former.size();
        }
        return count;
    }
}
