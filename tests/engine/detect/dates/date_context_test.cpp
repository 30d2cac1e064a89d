/*
 * Runs tables of short texts through date_context_at, word_before and expiry_context_before, which
 * judge a number by the words in front of it. Positions passed in are code point indexes, not byte
 * offsets, so an accented letter counts once. The year table finds its position with last_number,
 * while the expiry table counts back from the end of the text.
 */
#include "engine/detect/dates/date_context.h"
#include "engine/detect/dates/expiry_context.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The position of the last run of digits of a text.
std::size_t last_number(const decoded_text& t)
{
    std::size_t i = t.size();
    // Skips whatever follows the last digit; a text without digits ends at 0.
    while (i > 0 && !(t.code_points[i - 1] >= '0' && t.code_points[i - 1] <= '9'))
        --i;
    // Then walks to the front of that run: in "page 12 1980" i goes from 12 to 8, so the earlier
    // 12 is not reached.
    while (i > 0 && t.code_points[i - 1] >= '0' && t.code_points[i - 1] <= '9')
        --i;
    return i;
}

TEST(DateContext, WordsBeforeYear)
{
    // A longer phrase outranks its last word: "de 2019" gives 2, but "promotion de 2019" gives 1.
    // One or two blanks before the year are accepted, three are not.
    const std::pair<const char*, int> rows[] = {
        {"n\xC3\xA9 en 1980", 1},
        {"depuis 2015", 1},
        {"since 2015", 1},
        {"nato nel 1975", 1},
        {"geboren 1970", 1},
        {"Geboren 1970", 1},
        {"en  1980", 1},
        {"en   1980", 0},
        {"en1980", 0},
        {"Date de naissance : 1980", 1},
        {"DOB: 1980", 1},
        {"Jahrgang: 1975", 1},
        {"Montant : 1980", 0},
        {"mid-2020", 1},
        {"Mi-2019", 1},
        {"amid-2020", 0},
        {"l'an 2000", 1},
        {"l\xE2\x80\x99" "an 2000", 1},
        {"L'an 2000", 1},
        {"an 2000", 0},
        {"xl'an 2000", 0},
        {"class of 2019", 1},
        {"Class of 2019", 1},
        {"one of 2019", 0},
        {"of 2019", 0},
        {"de 2019", 2},
        {"from 2019", 2},
        {"entre 2019", 2},
        {"von 2019", 2},
        {"promotion de 2019", 1},
        {"session de 2019", 1},
        {"(de 2019", 2},
        {"page 12 1980", 0},
        {"4x 1980", 0},
        {"d\xC3\xA8s 2010", 1},
        {"D\xC3\xA8s 2010", 1},
        {"des 2010", 0},
        {"apr\xC3\xA8s 2010", 1},
        {"fr\xC3\xBChjahr 2010", 1},
        {"1980", 0},
        {" 1980", 0},
        {"total 1980", 0},
    };
    for (const auto& [text, expected] : rows) {
        const decoded_text t(text, true);
        EXPECT_EQ(date_context_at(t, last_number(t)), expected) << text;
    }
}

TEST(DateContext, WordBefore)
{
    const decoded_text t("le \xC3\x89T\xC3\x89 2020", true);
    std::size_t start = 99;
    // The word comes back in small letters, and start is its first index. Right after a blank, or
    // at 0, the word is empty and start equals the position asked.
    EXPECT_EQ(word_before(t, 6, start), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(word_before(t, 7, start), "");
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(word_before(t, 0, start), "");
    EXPECT_EQ(start, 0u);
}

TEST(ExpiryContext, Words)
{
    // A gap may hold up to three blanks; a fourth breaks the link. "thru" and "bis" count only
    // behind a word such as "valid" or "Gültig".
    const std::pair<const char*, bool> rows[] = {
        {"EXP: 05/27", true},
        {"Exp. 05/27", true},
        {"exp 05/27", true},
        {"Expiry date 05/27", true},
        {"expiration date: 05/27", true},
        {"Ablauf Datum 05/27", true},
        {"Ablaufdatum 05/27", true},
        {"date 05/27", false},
        {"Invoice date 05/27", false},
        {"valid thru 05/27", true},
        {"Good through 05/27", true},
        {"G\xC3\xBCltig bis 05/27", true},
        {"valido fino 05/27", true},
        {"valida hasta 05/27", true},
        {"bis 05/27", false},
        {"until 05/27", false},
        {"exp - 05/27", false},
        {"valid   thru 05/27", true},
        {"valid    thru 05/27", false},
        {"exp:    05/27", false},
        {"exp:   05/27", true},
        {"exp\xC2\xA0" "05/27", true},
        {"thru 05/27", false},
        {"05/27", false},
        {"caducidad, 05/27", true},
        {"validit\xC3\xA9 05/27", true},
    };
    for (const auto& [text, expected] : rows) {
        const decoded_text t(text, false);
        // Each row ends in the five characters "05/27", so this is the index of their first digit.
        std::size_t i = t.size() - 5;
        EXPECT_EQ(expiry_context_before(t, i), expected) << text;
    }
}

}  // namespace
