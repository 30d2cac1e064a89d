/*
 * Runs JSON lists of imposed columns and terms through their validators and checks the verdict:
 * for a refused list its message, code and index, for an accepted one its items. Accepted items
 * then pass through imposed_columns_of or imposed_terms_of, which turn the type names into kinds.
 * Columns and terms follow the same path with different messages, default types and type names.
 * The tests share only constant message texts and small builders of JSON, so they can run in any
 * order.
 */
#include "engine/interface/imposed_lists.h"

#include <gtest/gtest.h>

#include <string>

using morvantel::json;

namespace
{
    // A text that does not parse is reported but does not stop the caller, because the fatal
    // assertions of the test library cannot be used in a function that returns a value.
    json parsed(const std::string& text)
    {
        json value;
        EXPECT_TRUE(json::parse(text, value)) << text;
        return value;
    }

    // The count is of pieces, not bytes: 201 times the two-byte "\xc3\xa9" makes 402 bytes but 201
    // characters, which is what the length limit is tested with.
    std::string repeated(const std::string& piece, std::size_t n)
    {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
            out += piece;
        return out;
    }

    // The number in each name keeps the names distinct, so a long list can only be refused for its
    // length and not for a duplicate. With n = 2 the text is [{"column":"c0"},{"column":"c1"}],
    // and with n = 0 it is [].
    std::string columns_of(std::size_t n)
    {
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i)
            text += (i ? "," : "") + std::string("{\"column\":\"c") + std::to_string(i) + "\"}";
        return text + "]";
    }

    std::string terms_of(std::size_t n)
    {
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i)
            text += (i ? "," : "") + std::string("{\"term\":\"t") + std::to_string(i) + "\"}";
        return text + "]";
    }

    // These messages are compared whole, so a change of wording in the validators has to be
    // repeated here.
    const std::string bad_column =
        "each column must be named by a text of one line, of 1 to 200 characters, with a letter or a digit";
    const std::string bad_term =
        "each term must be a text of one line, of 1 to 200 characters, with a letter or a digit";
    const std::string bad_term_type =
        "the type of a term must be one of ORG, PERSON, LOCATION, ADDRESS, ID, EMAIL, PHONE, URL";
    const std::string bad_column_type = "the type of a column must be one of the types of the tags";
}

TEST(imposed_lists, column_refusals)
{
    // The index is the zero-based position of the refused entry, or -1 when the list as a whole is
    // refused. For a duplicate it points at the later entry, and the message quotes that entry's
    // spelling with outer blanks removed. Some literals are cut in two, as in "\xff" "b", because
    // a hexadecimal escape would otherwise swallow the letter b as one more digit.
    const struct
    {
        std::string document;
        std::string message;
        std::string code;
        std::int64_t index;
    } rows[] = {
        {"{}", "the columns must be a list", "columns_invalid", -1},
        {"\"Nom\"", "the columns must be a list", "columns_invalid", -1},
        {columns_of(101), "at most 100 columns may be imposed", "columns_too_many", -1},
        {"[{\"column\":\"a\"},{\"column\":\" \\t \"}]", bad_column, "columns_invalid", 1},
        {"[{\"column\":\"\"}]", bad_column, "columns_invalid", 0},
        {"[{}]", bad_column, "columns_invalid", 0},
        {"[\"Nom\"]", bad_column, "columns_invalid", 0},
        {"[{\"column\":5}]", bad_column, "columns_invalid", 0},
        {"[{\"column\":\"a\\tb\"}]", bad_column, "columns_invalid", 0},
        {"[{\"column\":\"a\\nb\"}]", bad_column, "columns_invalid", 0},
        {"[{\"column\":\"a\\u007fb\"}]", bad_column, "columns_invalid", 0},
        {"[{\"column\":\"a\\u2028b\"}]", bad_column, "columns_invalid", 0},
        {"[{\"column\":\"a\\u2029b\"}]", bad_column, "columns_invalid", 0},
        {"[{\"column\":\"a\\u0000b\"}]", bad_column, "columns_invalid", 0},
        {"[{\"column\":\"a\xff" "b\"}]", bad_column, "columns_invalid", 0},
        {"[{\"column\":\"--- ?!\"}]", bad_column, "columns_invalid", 0},
        {"[{\"column\":\"\xd9\xa0\xd9\xa1\"}]", bad_column, "columns_invalid", 0},  // Arabic-Indic digits
        {"[{\"column\":\"" + repeated("a", 201) + "\"}]", bad_column, "columns_invalid", 0},
        {"[{\"column\":\"a\",\"type\":\"person\"}]", bad_column_type, "columns_type", 0},
        {"[{\"column\":\"a\",\"type\":\"IPV4\"}]", bad_column_type, "columns_type", 0},
        {"[{\"column\":\"a\",\"type\":\"IPV6\"}]", bad_column_type, "columns_type", 0},
        {"[{\"column\":\"a\",\"type\":\"NONE\"}]", bad_column_type, "columns_type", 0},
        {"[{\"column\":\"Nom\"},{\"column\":\"NOM\"}]", "the column \"NOM\" is given twice", "columns_duplicate", 1},
        {"[{\"column\":\"Prenom\"},{\"column\":\" Pr\xc3\xa9nom \"}]", "the column \"Pr\xc3\xa9nom\" is given twice",
         "columns_duplicate", 1},
        {"[{\"column\":\"date  of birth\"},{\"column\":\"Date of\xc2\xa0" "Birth\",\"type\":\"DATE\"}]",
         "the column \"Date of\xc2\xa0" "Birth\" is given twice", "columns_duplicate", 1},
    };
    for (const auto& row : rows) {
        const auto v = validate_columns(parsed(row.document));
        EXPECT_FALSE(v.accepted) << row.document;
        EXPECT_EQ(v.refusal.message, row.message) << row.document;
        EXPECT_EQ(v.refusal.code, row.code) << row.document;
        EXPECT_EQ(v.refusal.index, row.index) << row.document;
    }
}

TEST(imposed_lists, term_refusals)
{
    // Duplicates depend on case_sensitive. "Orion" and "ORION" collide when neither asks for exact
    // case, and accents do not tell them apart either. The text "yes" is not the boolean true, so
    // "elan" still collides with the accented form. Two case-sensitive terms collide when they are
    // equal after trimming.
    const struct
    {
        std::string document;
        std::string message;
        std::string code;
        std::int64_t index;
    } rows[] = {
        {"null", "the terms must be a list", "terms_invalid", -1},
        {"{\"term\":\"a\"}", "the terms must be a list", "terms_invalid", -1},
        {terms_of(101), "at most 100 terms may be imposed", "terms_too_many", -1},
        {"[{\"term\":\"  \"}]", bad_term, "terms_invalid", 0},
        {"[{\"term\":\"ok\"},{\"term\":\"x\\ty\"}]", bad_term, "terms_invalid", 1},
        {"[{\"term\":\"" + repeated("\xc3\xa9", 201) + "\"}]", bad_term, "terms_invalid", 0},
        {"[{\"term\":\"...\"}]", bad_term, "terms_invalid", 0},
        {"[{\"term\":\"a\",\"type\":\"DATE\"}]", bad_term_type, "terms_type", 0},
        {"[{\"term\":\"a\",\"type\":\"org\"}]", bad_term_type, "terms_type", 0},
        {"[{\"term\":\"a\",\"type\":\"IP\"}]", bad_term_type, "terms_type", 0},
        {"[{\"term\":\"Orion\"},{\"term\":\"ORION\"}]", "the term \"ORION\" is given twice", "terms_duplicate", 1},
        {"[{\"term\":\"\xc3\x89lan\"},{\"term\":\"elan\",\"case_sensitive\":\"yes\"}]",
         "the term \"elan\" is given twice", "terms_duplicate", 1},
        {"[{\"term\":\"Orion\",\"case_sensitive\":true},{\"term\":\" Orion\",\"case_sensitive\":true}]",
         "the term \"Orion\" is given twice", "terms_duplicate", 1},
    };
    for (const auto& row : rows) {
        const auto v = validate_terms(parsed(row.document));
        EXPECT_FALSE(v.accepted) << row.document;
        EXPECT_EQ(v.refusal.message, row.message) << row.document;
        EXPECT_EQ(v.refusal.code, row.code) << row.document;
        EXPECT_EQ(v.refusal.index, row.index) << row.document;
    }
}

TEST(imposed_lists, accepted_columns)
{
    EXPECT_TRUE(validate_columns(parsed(columns_of(100))).accepted);
    // An empty list is a valid answer that imposes nothing, unlike "{}", which is refused because
    // it is not a list.
    const auto empty = validate_columns(parsed("[]"));
    EXPECT_TRUE(empty.accepted);
    EXPECT_TRUE(empty.items.empty());

    // Eight entries at the edges of the rules: 200 two-byte characters still fit although they
    // take 400 bytes, an unknown member such as "other" is ignored, letters of other scripts count
    // as letters, and a single digit 9 is enough.
    const auto v = validate_columns(parsed(
        "[{\"column\":\"  Nom \\t\"},{\"column\":\"Adresse IP\",\"type\":\"IP\"},"
        "{\"column\":\"date\xc2\xa0naissance\",\"type\":\"DATE\"},{\"column\":\"" +
        repeated("\xc3\xa9", 200) + "\",\"type\":7},{\"column\":\"" + repeated("z", 200) +
        "\",\"type\":\"NATIONALITY\",\"other\":1},{\"column\":\"\xe6\x9d\xb1\xe4\xba\xac\"},"
        "{\"column\":\"\xd8\xa7\"},{\"column\":\"9\"}]"));
    ASSERT_TRUE(v.accepted) << v.refusal.message;
    ASSERT_EQ(v.items.size(), 8u);
    // Blanks and tabs around a name are trimmed, whereas a tab inside one is refused.
    EXPECT_EQ(v.items[0].name, "Nom");
    EXPECT_EQ(v.items[0].type, "PERSON");
    EXPECT_EQ(v.items[1].type, "IP");
    // The no-break space stays in the stored name, although the duplicate check treats it like an
    // ordinary space.
    EXPECT_EQ(v.items[2].name, "date\xc2\xa0naissance");
    EXPECT_EQ(v.items[3].type, "PERSON");  // a type that is not a string is missing

    // Each of these items yields a record in the same order, so positions in kept match positions
    // in v.items.
    const auto kept = imposed_columns_of(v.items);
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept[0].kind, KIND_PERSON);
    // The type name is "IP" while the kind is KIND_IPV4; "IPV4" itself is refused as a type name.
    EXPECT_EQ(kept[1].kind, KIND_IPV4);
    EXPECT_EQ(kept[2].kind, KIND_DATE);
    EXPECT_EQ(kept[4].kind, KIND_NATIONALITY);
    // Every column type name gives a kind.
    for (std::string_view type : column_type_names())
        EXPECT_NE(imposed_columns_of({{"c", std::string(type)}}).size(), 0u) << type;
    EXPECT_EQ(column_type_names().size(), 20u);
}

TEST(imposed_lists, accepted_terms)
{
    EXPECT_TRUE(validate_terms(parsed(terms_of(100))).accepted);
    // The first three terms differ only in case and are still accepted together: one ignores case,
    // and the two exact ones are spelled differently.
    const auto v = validate_terms(parsed(
        "[{\"term\":\" Orion \"},{\"term\":\"orion\",\"case_sensitive\":true},"
        "{\"term\":\"ORION\",\"case_sensitive\":true},{\"term\":\"Jean\",\"type\":\"PERSON\"},"
        "{\"term\":\"x@y.fr\",\"type\":\"EMAIL\",\"case_sensitive\":false}]"));
    ASSERT_TRUE(v.accepted) << v.refusal.message;
    ASSERT_EQ(v.items.size(), 5u);
    EXPECT_EQ(v.items[0].term, "Orion");
    // A term without a type becomes ORG, where a column without one becomes PERSON.
    EXPECT_EQ(v.items[0].type, "ORG");
    EXPECT_FALSE(v.items[0].case_sensitive);
    EXPECT_TRUE(v.items[1].case_sensitive);
    const auto kept = imposed_terms_of(v.items);
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept[0].kind, KIND_ORG);
    EXPECT_EQ(kept[3].kind, KIND_PERSON);
    EXPECT_EQ(kept[4].kind, KIND_EMAIL);
    EXPECT_TRUE(kept[2].case_sensitive);
    EXPECT_EQ(term_type_names().size(), 8u);
    // Entries without a kind or text are left out of the kept records.
    EXPECT_TRUE(imposed_terms_of({{"a", "IP", false}, {"", "ORG", false}}).empty());
    // Either fault is enough to drop a record: "NONE" has no kind, and the second entry has a good
    // type but no name.
    EXPECT_TRUE(imposed_columns_of({{"a", "NONE"}, {"", "PERSON"}}).empty());
}
