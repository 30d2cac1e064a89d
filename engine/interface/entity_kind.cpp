/*
 * Turns kind codes into names and caller text back into codes. One name table, indexed by code,
 * serves both directions, so a new kind needs its name at the position of its code and the last
 * code moved in the list and in the range check. Parsing folds the text, then tries the real
 * names, then the aliases.
 */
#include "engine/interface/entity_kind.h"

#include <array>
#include <utility>

namespace
{
    const std::array<std::string, 22>& kind_names()
    {
        static const std::array<std::string, 22> names = {
            "NONE",  "PERSON", "ORG",  "LOCATION", "ADDRESS", "EMAIL", "PHONE", "IBAN",
            "CARD",  "NIR",    "SIRET", "ID",      "IPV4",    "IPV6",  "MAC",   "URL",
            "DATE",  "PLATE",  "GEO",  "TITLE",    "GENDER",  "NATIONALITY"};
        return names;
    }

    // Other spellings callers use for a kind, compared after the case fold.
    constexpr std::pair<std::string_view, entity_kind> kind_aliases[] = {
        {"ORGANIZATION", KIND_ORG},   {"ORGANISATION", KIND_ORG},   {"PAYMENT_CARD", KIND_CARD},
        {"CREDIT_CARD", KIND_CARD},   {"IDENTIFIER", KIND_ID},      {"MAC_ADDRESS", KIND_MAC},
        {"LICENSE_PLATE", KIND_PLATE}, {"LICENCE_PLATE", KIND_PLATE}, {"SIREN", KIND_SIRET},
        {"GEOLOCATION", KIND_GEO},    {"GPS", KIND_GEO},            {"COORDINATES", KIND_GEO},
        {"CIVILITY", KIND_TITLE},     {"HONORIFIC", KIND_TITLE},    {"SEX", KIND_GENDER},
        {"CITIZENSHIP", KIND_NATIONALITY},
    };
}

const std::vector<entity_kind>& all_entity_kinds()
{
    static const std::vector<entity_kind> kinds = [] {
        std::vector<entity_kind> list;
        for (entity_kind k = KIND_PERSON; k <= KIND_NATIONALITY; ++k)
            list.push_back(k);
        return list;
    }();
    return kinds;
}

const std::string& entity_kind_name(entity_kind kind) noexcept
{
    // The range test comes before the cast, since a negative code cast to size_t would index far
    // past the table.
    const auto& names = kind_names();
    if (kind < KIND_PERSON || kind > KIND_NATIONALITY)
        return names[0];
    return names[static_cast<std::size_t>(kind)];
}

entity_kind parse_entity_kind(std::string_view text)
{
    // For example, "Credit-card" folds to "CREDIT_CARD", matches no name and reaches KIND_CARD by
    // its alias. Blanks are not trimmed, so " email" gives KIND_NONE.
    std::string key(text);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c == '-')
            c = '_';
    }
    for (entity_kind k : all_entity_kinds())
        if (key == entity_kind_name(k))
            return k;
    for (const auto& [alias, k] : kind_aliases)
        if (key == alias)
            return k;
    return KIND_NONE;
}
