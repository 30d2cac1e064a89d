/*
 * Checks how the spans of the span model and those of the tagger become one answer, with hand-made
 * spans and scores in place of real models. Fusing takes the span model's list first and the
 * tagger's second, refining rewrites doubtful spans with the help of the tagger's, and a last step
 * appends weak ones as hints. Results are turned into "words/TYPE" strings, so the expected lists
 * also fix the order of the spans, but not their scores.
 */
#include "engine/privacy/model_fusion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dlib;

namespace
{
    // Offsets count bytes, and the end is excluded: in "Jean Dupont", 5 to 11 is "Dupont".
    pii_span span(std::uint64_t b, std::uint64_t e, const char* type, double score)
    {
        pii_span s;
        s.begin = b;
        s.end = e;
        s.type = type;
        s.score = score;
        return s;
    }

    // The spans must lie within the text they were made for, as substr throws when a begin is past
    // its end.
    std::vector<std::string> texts(const std::string& text, const std::vector<pii_span>& spans)
    {
        std::vector<std::string> out;
        for (const pii_span& s : spans)
            out.push_back(text.substr(s.begin, s.end - s.begin) + "/" + s.type);
        return out;
    }

    using list = std::vector<std::string>;

    // At 0.7 the tagger's "Jean" is under the 0.9 asked of a tagger span standing alone. It enters
    // because "Dupont" begins one byte after it, and is dropped when the first list is empty.
    TEST(ModelFusion, AWeakTaggerNameStaysNextToAName)
    {
        const std::string t = "Jean Dupont";
        const auto a = std::vector{span(5, 11, "FAMILY_NAME", 0.8)};
        const auto b = std::vector{span(0, 4, "GIVEN_NAME", 0.7)};
        EXPECT_EQ(texts(t, fuse_model_spans(t, a, b, 0.5, 0.9)), (list{"Jean/GIVEN_NAME", "Dupont/FAMILY_NAME"}));
        EXPECT_EQ(texts(t, fuse_model_spans(t, {}, b, 0.5, 0.9)), list{});
        // Three bytes apart: no longer beside it.
        const std::string far = "Jean - Dupont";
        EXPECT_EQ(texts(far, fuse_model_spans(far, {span(7, 13, "FAMILY_NAME", 0.8)}, {span(0, 4, "GIVEN_NAME", 0.7)},
                                              0.5, 0.9)),
                  (list{"Dupont/FAMILY_NAME"}));
    }

    // Just "Claire" touches the accepted "Dupont" at first. Taken in list order, "Anne" and
    // "Marie" have no accepted neighbour yet, so a single pass would lose them: the fusion has to
    // go on until no further name enters.
    TEST(ModelFusion, AChainOfWeakNamesEntersWhole)
    {
        const std::string t = "Anne Marie Claire Dupont";
        const auto a = std::vector{span(18, 24, "FAMILY_NAME", 0.8)};
        // Listed from the farthest: each enters once its neighbour has.
        const auto b = std::vector{span(0, 4, "GIVEN_NAME", 0.6), span(5, 10, "GIVEN_NAME", 0.6),
                                   span(11, 17, "GIVEN_NAME", 0.6)};
        EXPECT_EQ(texts(t, fuse_model_spans(t, a, b, 0.5, 0.9)),
                  (list{"Anne/GIVEN_NAME", "Marie/GIVEN_NAME", "Claire/GIVEN_NAME", "Dupont/FAMILY_NAME"}));
    }

    TEST(ModelFusion, SpanModelAnswersWinOverlaps)
    {
        const std::string t = "Acme Lyon";
        const auto a = std::vector{span(0, 9, "ORGANIZATION", 0.6)};
        // "Lyon" at 0.95 is strong enough to enter by itself, but it lies inside the organization
        // at 0 to 9 and gives way to it, despite that one's lower score.
        const auto b = std::vector{span(5, 9, "CITY", 0.95), span(0, 4, "USERNAME", 0.4)};
        EXPECT_EQ(texts(t, fuse_model_spans(t, a, b, 0.5, 0.9)), (list{"Acme Lyon/ORGANIZATION"}));
        // A strong tagger span elsewhere enters.
        const std::string u = "Acme à Lyon";
        // The "à" takes two bytes in UTF-8, so "Lyon" begins at 8, not 7.
        EXPECT_EQ(texts(u, fuse_model_spans(u, {span(0, 4, "ORGANIZATION", 0.6)}, {span(8, 12, "CITY", 0.95)}, 0.5, 0.9)),
                  (list{"Acme/ORGANIZATION", "Lyon/CITY"}));
    }

    TEST(ModelFusion, AnOrganisationMadeOfNamesBecomesTheNames)
    {
        const std::string t = "Jean-Paul Sartre";
        // The two names cover the organization from 0 to 16 except for the space at 9, so they
        // replace it.
        const auto b = std::vector{span(0, 9, "GIVEN_NAME", 0.8), span(10, 16, "FAMILY_NAME", 0.7)};
        EXPECT_EQ(texts(t, refine_model_spans(t, {span(0, 16, "ORGANIZATION", 0.6)}, b, 0.9)),
                  (list{"Jean-Paul/GIVEN_NAME", "Sartre/FAMILY_NAME"}));
        // One more letter: the names still end at 16, the "s" is left uncovered, and the
        // organization stays whole.
        const std::string u = "Jean-Paul Sartres";
        EXPECT_EQ(texts(u, refine_model_spans(u, {span(0, 17, "ORGANIZATION", 0.6)}, b, 0.9)),
                  (list{"Jean-Paul Sartres/ORGANIZATION"}));
        // A strong organisation stays.
        EXPECT_EQ(texts(t, refine_model_spans(t, {span(0, 16, "ORGANIZATION", 0.95)}, b, 0.9)),
                  (list{"Jean-Paul Sartre/ORGANIZATION"}));
    }

    // The city at 0.94 is barely above the tagger's first name at 0.93, and a surname follows
    // directly, so the tagger's reading wins and brings the surname in with it. At 0.96 the lead
    // of 0.03 is too large.
    TEST(ModelFusion, AOneWordCityBeforeASurnameBecomesAFirstName)
    {
        const std::string t = "Florence Martin";
        const auto b = std::vector{span(0, 8, "GIVEN_NAME", 0.93), span(9, 15, "FAMILY_NAME", 0.6)};
        EXPECT_EQ(texts(t, refine_model_spans(t, {span(0, 8, "CITY", 0.94)}, b, 0.9)),
                  (list{"Florence/GIVEN_NAME", "Martin/FAMILY_NAME"}));
        // Beyond the slack, the city stays.
        EXPECT_EQ(texts(t, refine_model_spans(t, {span(0, 8, "CITY", 0.96)}, b, 0.9)), (list{"Florence/CITY"}));
        const std::string far = "Florence - Martin";
        // Same scores, but the surname now begins three bytes after the city's end. The city stays
        // and the surname is not added either.
        const auto c = std::vector{span(0, 8, "GIVEN_NAME", 0.93), span(11, 17, "FAMILY_NAME", 0.6)};
        EXPECT_EQ(texts(far, refine_model_spans(far, {span(0, 8, "CITY", 0.94)}, c, 0.9)), (list{"Florence/CITY"}));
    }

    TEST(ModelFusion, WeakAnswersBecomeHints)
    {
        const std::string t = "aaaa bbbb cccc dddd";
        // In turn: 0.19 is under the floor of 0.2; 0.2 is exactly on it and enters; 0.5 reaches
        // the threshold, so it is not weak; a CITY gives no hint here; the last overlaps a span
        // already in the list.
        const auto a = std::vector{span(0, 4, "GIVEN_NAME", 0.19), span(5, 9, "FAMILY_NAME", 0.2),
                                   span(10, 14, "ORGANIZATION", 0.5), span(15, 19, "CITY", 0.3),
                                   span(10, 12, "GIVEN_NAME", 0.3)};
        // The list is both input and output: its span stays first and the hint is appended after
        // it.
        std::vector<pii_span> f = {span(10, 14, "ORGANIZATION", 0.5)};
        add_weak_model_spans(a, 0.5, f);
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(f[1].type, "WEAK");
        EXPECT_EQ(f[1].kind, 0);
        EXPECT_EQ(f[1].begin, 5u);
        EXPECT_DOUBLE_EQ(f[1].score, 0.2);
    }
}
