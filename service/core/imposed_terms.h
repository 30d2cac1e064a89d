// Imposed terms (texts the engine always protects, with the type of their
// tag and a case flag) and imposed columns (CSV and TSV headers whose cells
// the engine always protects as one type): the checks of a proposed list,
// with the message, code and index of the first fault, and the JSON form in
// which the lists are answered, stored (kv rows "imposed_terms" and
// "imposed_columns", compact) and handed to the engine.
//
// The checks are the engine's own, so a list that passes here passes when
// the engine receives it.
#pragma once

#include "foundation/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // The kv keys of the stored lists.
    inline constexpr std::string_view imposed_terms_key = "imposed_terms";
    inline constexpr std::string_view imposed_columns_key = "imposed_columns";

    struct imposed_term
    {
        std::string term;  // trimmed of spaces and tabs
        std::string type;  // one of term_types()
        bool case_sensitive = false;

        bool operator==(const imposed_term&) const = default;
    };

    struct imposed_column
    {
        std::string column;  // trimmed of spaces and tabs
        std::string type;    // one of column_types()

        bool operator==(const imposed_column&) const = default;
    };

    // "ORG", "PERSON", "LOCATION", "ADDRESS", "ID", "EMAIL", "PHONE", "URL".
    const std::vector<std::string>& term_types();
    // The 20 column types, "IP" standing for IPv4 and IPv6 addresses alike.
    const std::vector<std::string>& column_types();

    // True with every item trimmed and completed (type "ORG", case_sensitive
    // false when absent); false with the message, the code and the 0-based
    // index of the item at fault (-1 when the list as a whole is refused).
    bool check_terms(const json& list, std::vector<imposed_term>& out, std::string& message, std::string& code,
                     std::int64_t& index);
    // The same for columns; a missing type is "PERSON".
    bool check_columns(const json& list, std::vector<imposed_column>& out, std::string& message,
                       std::string& code, std::int64_t& index);

    // The comparison form of the duplicate test: small letters, Latin
    // accents removed, ligatures spelled out, apostrophes and hyphens
    // unified, invisible characters dropped, blanks collapsed and trimmed.
    std::string fold_for_comparison(std::string_view text);

    // [{"term", "type", "case_sensitive"}...] and [{"column", "type"}...],
    // every member written.
    json terms_to_json(const std::vector<imposed_term>& terms);
    json columns_to_json(const std::vector<imposed_column>& columns);
}
