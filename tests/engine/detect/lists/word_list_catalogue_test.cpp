// The shared vocabularies: every list holds the distinct entries of its
// literal, in folded form, and phrase lists match whole phrases only.
#include "engine/detect/lists/word_list_catalogue.h"

#include "engine/interface/text_case.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    struct sized_list
    {
        const char* name;
        const dlib::word_set& (*set)();
        std::size_t entries;  // distinct entries of the literal
    };

    TEST(word_list_catalogue, every_list_holds_the_distinct_entries_of_its_literal_folded)
    {
        const sized_list lists[] = {
            {"common_acronyms", dlib::common_acronyms, 293},
            {"function_words", dlib::function_words, 335},
            {"greeting_words", dlib::greeting_words, 119},
            {"software_names", dlib::software_names, 294},
            {"file_extensions", dlib::file_extensions, 82},
            {"medical_terms", dlib::medical_terms, 284},
            {"ambiguous_first_names", dlib::ambiguous_first_names, 268},
            {"salutation_titles", dlib::salutation_titles, 37},
            {"civil_titles", dlib::civil_titles, 111},
            {"person_role_cues", dlib::person_role_cues, 93},
            {"birth_residence_cues", dlib::birth_residence_cues, 31},
            {"office_titles", dlib::office_titles, 135},
            {"gender_words", dlib::gender_words, 42},
            {"street_types_fr", dlib::street_types_fr, 56},
            {"street_types_en", dlib::street_types_en, 34},
            {"residence_cues", dlib::residence_cues, 46},
            {"country_names", dlib::country_names, 315},
            {"region_names", dlib::region_names, 179},
            {"company_forms", dlib::company_forms, 83},
            {"short_company_forms", dlib::short_company_forms, 25},
            {"organisation_words", dlib::organisation_words, 165},
            {"partner_words", dlib::partner_words, 19},
            {"business_activity_words", dlib::business_activity_words, 125},
            {"trade_words", dlib::trade_words, 53},
            {"sector_words", dlib::sector_words, 143},
            {"organisation_vocabulary", dlib::organisation_vocabulary, 504},
            {"public_body_acronyms", dlib::public_body_acronyms, 304},
            {"public_body_words", dlib::public_body_words, 88},
            {"public_body_names", dlib::public_body_names, 244},
            {"regulation_acronyms", dlib::regulation_acronyms, 62},
        };
        for (const sized_list& list : lists) {
            const dlib::word_set& set = list.set();
            EXPECT_EQ(set.size(), list.entries) << list.name;
            for (const std::string& entry : set) {
                EXPECT_EQ(fold_text(entry), entry) << list.name;
                EXPECT_EQ(entry.find_first_of("|\t\n"), std::string::npos) << list.name << ": " << entry;
            }
        }
    }

    TEST(word_list_catalogue, entries_and_near_misses)
    {
        struct row
        {
            const dlib::word_set& (*set)();
            const char* key;
            bool listed;
        } rows[] = {
            {dlib::country_names, "cote d'ivoire", true},
            {dlib::country_names, "ivoire", false},
            {dlib::country_names, "burkina faso", true},
            {dlib::region_names, "provence-alpes-cote d'azur", true},
            {dlib::public_body_names, "hm revenue & customs", true},
            {dlib::public_body_names, "revenue", false},
            {dlib::street_types_fr, "lieu-dit", true},
            {dlib::street_types_fr, "rond-point", true},
            {dlib::street_types_fr, "lieu", false},
            {dlib::street_types_fr, "rond", false},
            {dlib::street_type_words, "lieu", true},
            {dlib::street_type_words, "dit", true},
            {dlib::street_type_words, "rond", true},
            {dlib::street_type_words, "point", true},
            {dlib::street_type_words, "rond-point", false},
            {dlib::organisation_vocabulary, "gmbh", true},     // from the legal forms
            {dlib::organisation_vocabulary, "kommune", true},  // its own
            {dlib::organisation_vocabulary, "bros", true},     // from the partner words
            {dlib::organisation_vocabulary, "mairie", true},   // from the organisation words
            {dlib::software_names, "node.js", true},
            {dlib::software_names, "hyper-v", true},
            {dlib::function_words, "jusqu", true},
            {dlib::regulation_acronyms, "it-grundschutz", true},
            {dlib::civil_titles, "Dr", false},  // keys are folded
        };
        for (const row& r : rows) EXPECT_EQ(r.set().contains(r.key), r.listed) << r.key;
    }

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
