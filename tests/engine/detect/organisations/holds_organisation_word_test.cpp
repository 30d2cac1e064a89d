// The organisation word test over the words of a range.
#include "engine/detect/organisations/holds_organisation_word.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    TEST(holds_organisation_word, a_legal_form_organisation_activity_or_street_word)
    {
        struct row
        {
            const char* text;
            bool holds;
        } rows[] = {
            {"Vodizu SA", true},           // legal form
            {"Vodizu Conseil", true},      // activity word
            {"Jacques Vodizu", false},
            {"12 rue Victor Hugo", true},  // street type
            {"Durand S.A.", false},        // the dots cut "s" and "a" apart
            {"Durand SA", true},
            {"Société Générale", true},    // folded before the lookup
            {"Bouw-Vodizu", true},         // the hyphen ends a word: "bouw" is a trade word
            {"12-34 ; 56", false},
            {"", false},
        };
        for (const row& r : rows) {
            const decoded_text decoded(r.text, true);
            EXPECT_EQ(dlib::holds_organisation_word(r.text, decoded, 0, decoded.size()), r.holds) << r.text;
        }
        // Only the range is read.
        const std::string text = "Vodizu SA";
        const decoded_text decoded(text, true);
        EXPECT_FALSE(dlib::holds_organisation_word(text, decoded, 0, 6));
        EXPECT_FALSE(dlib::holds_organisation_word(text, decoded, 7, 7));
        EXPECT_TRUE(dlib::holds_organisation_word(text, decoded, 7, 100));
    }
}
