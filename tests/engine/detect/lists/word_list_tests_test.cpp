#include "engine/detect/lists/word_list_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/detect/lists/common_words.h"
#include "engine/detect/labels/field_label_table.h"

namespace
{

TEST(IsListedCommonWord, ListsByFlag)
{
    // The words the rows rely on, so that a change of the lists shows here.
    ASSERT_TRUE(dlib::common_words().contains("courrier"));
    ASSERT_FALSE(dlib::procurement_terms().contains("courrier"));
    ASSERT_FALSE(dlib::common_words().contains("courriers"));
    ASSERT_TRUE(dlib::procurement_terms().contains("guichet"));
    ASSERT_FALSE(dlib::common_words().contains("guichets"));
    ASSERT_TRUE(is_field_label("forename"));
    ASSERT_FALSE(dlib::common_words().contains("forename"));

    struct row
    {
        const char* word;
        bool full;     // listed with the full flag
        bool partial;  // listed with the flag clear (LOCATION values)
    } rows[] = {
        {"courrier", true, false},        // common word only
        {"accompagnement", true, true},  // procurement term
        {"forename", true, true},       // field label
        {"guichets", true, true},       // plural of a procurement term
        {"courriers", false, false},      // plural of a common word only
        {"zorblax", false, false},
        {"", false, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(dlib::is_listed_common_word(true, r.word), r.full) << r.word;
        EXPECT_EQ(dlib::is_listed_common_word(false, r.word), r.partial) << r.word;
    }
}

TEST(IsCommonWordOrCompound, HyphenatedParts)
{
    ASSERT_TRUE(dlib::common_words().contains("devis"));
    struct row
    {
        const char* word;
        bool common;
    } rows[] = {
        {"courrier", true},      {"facture-devis", true}, {"facture-devis-commande", true},
        {"facture-zorblax", false}, {"-", false},        {"facture-", false},
        {"-facture", false},    {"facture--devis", false}, {"zorblax", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(dlib::is_common_word_or_compound(r.word), r.common) << r.word;
}

TEST(ValueFitsKind, KeysAndKinds)
{
    EXPECT_EQ(dlib::title_key("mme."), "mme");
    EXPECT_EQ(dlib::title_key("mme.."), "mme.");  // only one full stop is dropped
    EXPECT_EQ(dlib::title_key("dr"), "dr");
    EXPECT_EQ(dlib::gender_key("m.-f. x"), "mfx");
    EXPECT_EQ(dlib::gender_key("f"), "f");
    for (entity_kind kind : {KIND_TITLE, KIND_GENDER, KIND_NATIONALITY, KIND_PERSON})
        EXPECT_FALSE(dlib::value_fits_kind(kind, "")) << kind;
    // Kinds other than the three never fit, whatever the value.
    EXPECT_FALSE(dlib::value_fits_kind(KIND_PERSON, "mme"));
    EXPECT_FALSE(dlib::value_fits_kind(KIND_ID, "f"));

    struct row
    {
        entity_kind kind;
        const char* folded;
        bool fits;
    } rows[] = {
        {KIND_TITLE, "mme.", true},          // one final full stop is dropped
        {KIND_TITLE, "herr", true},
        {KIND_TITLE, "dr", false},           // a civil title, not a salutation
        {KIND_GENDER, "f", true},
        {KIND_GENDER, "non-binaire", true},  // hyphens, blanks and dots go
        {KIND_GENDER, "m.-f.", false},
        {KIND_NATIONALITY, "cote d'ivoire", true},
        {KIND_NATIONALITY, "ivoire", false},
    };
    for (const row& r : rows) EXPECT_EQ(dlib::value_fits_kind(r.kind, r.folded), r.fits) << r.folded;
}

TEST(IsPlainNameSpan, NoOrganisationWord)
{
    struct row
    {
        const char* text;
        bool plain;
    } rows[] = {
        {"Jacques Vodizu", true},
        {"Vodizu SA", false},
        {"Cabinet Vodizu", false},
        {"Durand S.A.", true},
    };
    for (const row& r : rows) {
        const decoded_text decoded(r.text, true);
        rule_span span;
        span.begin = 0;
        span.end = decoded.size();
        EXPECT_EQ(dlib::is_plain_name_span(r.text, decoded, span), r.plain) << r.text;
    }
}

TEST(SpanBeginLess, OrdersIndexesByBegin)
{
    std::vector<rule_span> spans(4);
    spans[0].begin = 30;
    spans[1].begin = 5;
    spans[2].begin = 17;
    spans[3].begin = 0;
    std::vector<std::size_t> order = {0, 1, 2, 3};
    std::sort(order.begin(), order.end(), dlib::span_begin_less{spans});
    EXPECT_EQ(order, (std::vector<std::size_t>{3, 1, 2, 0}));
    EXPECT_FALSE(dlib::span_begin_less{spans}(1, 1));
}

}  // namespace
