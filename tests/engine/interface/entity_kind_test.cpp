/*
 * Pins the link between entity kind codes and their texts: code to name, text to code, and the
 * shared list of kinds. Codes 1 to 21 are real kinds and 0 is none, which is also the answer for
 * input that matches nothing, so a caller gets a value and not an error. The parser accepts
 * synonyms, mixed case, hyphens and underscores, but does not trim blanks.
 */
#include "engine/interface/entity_kind.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(entity_kind, names_of_every_code)
{
    // The index is the code, so a kind inserted in the middle shifts the names after it and fails
    // here.
    const char* names[] = {"NONE", "PERSON", "ORG",  "LOCATION", "ADDRESS", "EMAIL",
                           "PHONE", "IBAN",  "CARD", "NIR",      "SIRET",   "ID",
                           "IPV4", "IPV6",   "MAC",  "URL",      "DATE",    "PLATE",
                           "GEO",  "TITLE",  "GENDER", "NATIONALITY"};
    for (entity_kind k = 0; k < 22; ++k)
        EXPECT_EQ(entity_kind_name(k), names[k]) << k;
    // 22 is the first code past the table: it gives NONE, as negative codes do.
    EXPECT_EQ(entity_kind_name(22), "NONE");
    EXPECT_EQ(entity_kind_name(-1), "NONE");
}

TEST(entity_kind, parser_table)
{
    const struct
    {
        const char* text;
        entity_kind kind;
    } rows[] = {
        {"person", KIND_PERSON},       {"Person", KIND_PERSON},   {"PERSON", KIND_PERSON},
        {"ipv6", KIND_IPV6},           {"mac-address", KIND_MAC}, {"licence-plate", KIND_PLATE},
        {"license_plate", KIND_PLATE}, {"Organisation", KIND_ORG}, {"organization", KIND_ORG},
        {"siren", KIND_SIRET},         {"gps", KIND_GEO},         {"coordinates", KIND_GEO},
        {"credit-card", KIND_CARD},    {"payment_card", KIND_CARD}, {"identifier", KIND_ID},
        {"geolocation", KIND_GEO},     {"civility", KIND_TITLE},  {"honorific", KIND_TITLE},
        {"sex", KIND_GENDER},          {"citizenship", KIND_NATIONALITY},
        {"nationality", KIND_NATIONALITY},
        // Texts that name no kind.
        {"NONE", KIND_NONE},           {"none", KIND_NONE},       {"", KIND_NONE},
        {"IP", KIND_NONE},             {" PERSON", KIND_NONE},    {"PERSON ", KIND_NONE},
        {"PERSONS", KIND_NONE},        {"PERS\xC3\x93N", KIND_NONE}, {"per son", KIND_NONE},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parse_entity_kind(row.text), row.kind) << row.text;
    // A NUL inside the text is a byte like any other.
    EXPECT_EQ(parse_entity_kind(std::string_view("PERSON\0", 7)), KIND_NONE);
}

TEST(entity_kind, all_kinds_built_once_for_concurrent_first_use)
{
    std::vector<const std::vector<entity_kind>*> seen(8);
    std::vector<std::thread> threads;
    // The index is copied because the loop goes on changing it; each thread writes its own slot,
    // so no lock is needed.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &all_entity_kinds(); });
    for (auto& t : threads)
        t.join();
    // Equal addresses show one shared list, not equal copies.
    for (auto* p : seen)
        EXPECT_EQ(p, seen[0]);
    const auto& kinds = all_entity_kinds();
    // 22 names less NONE leave 21: kinds[0] is 1 and kinds[20] is 21.
    ASSERT_EQ(kinds.size(), 21u);
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kinds[i], static_cast<entity_kind>(i + 1));
}
