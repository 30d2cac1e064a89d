/*
 * Runs keep_trimmed_remainder over byte ranges of short texts and checks what it appends to the
 * output vector: the range cut at both ends to its first and last letter or digit, or nothing when
 * it holds neither.
 */
#include "engine/detect/frame/span_trimming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct test_span
{
    std::uint64_t begin;
    std::uint64_t end;
    int kind;
    double score;
};

TEST(SpanTrimming, KeepsFromFirstToLastLetterOrDigit)
{
    struct row
    {
        std::string text;
        // Byte offsets, end exclusive: 6 to 13 of the first row hold ", Marie", which trims to 8
        // to 13.
        std::uint64_t first;
        std::uint64_t end;
        bool kept;
        std::string remainder;
    } rows[] = {
        {"Dupont, Marie", 6, 13, true, "Marie"},
        {"x \" 'Anne' ", 1, 11, true, "Anne"},
        {"x  , - ;", 1, 8, false, ""},
        {"x \xC2\xAB\xC3\x89lise\xC2\xBB", 1, 13, true, "\xC3\x89lise"},  // «Élise»
        {"x \x80" "42", 1, 5, true, "42"},           // a stray continuation byte is one step
        {"x \xF8" "a", 1, 4, true, "a"},             // a lead byte above 0xF7
        {"x \xC0\x80z", 1, 5, true, "z"},            // an overlong form
        {"x \xED\xA0\x80z", 1, 6, true, "z"},        // a surrogate
        {"ab", 1, 1, false, ""},
        {"ab", 1, 9, true, "b"},                     // end beyond the text
    };
    for (const row& r : rows) {
        std::vector<test_span> merged;
        // No kept row's remainder is its whole text, so a result still bounded by 0 and 99 fails
        // the substr check.
        const test_span span{0, 99, 3, 0.5};
        keep_trimmed_remainder(r.text, span, r.first, r.end, merged);
        ASSERT_EQ(merged.size(), r.kept ? 1U : 0U) << r.text;
        if (!r.kept)
            continue;
        const test_span& kept = merged[0];
        EXPECT_EQ(r.text.substr(kept.begin, kept.end - kept.begin), r.remainder) << r.text;
        EXPECT_EQ(kept.kind, 3);
        EXPECT_EQ(kept.score, 0.5);
    }
}

}  // namespace
