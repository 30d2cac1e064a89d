// Imposed terms (always protected) and imposed columns (every cell replaced
// by a substitute): their validation, with the messages and codes of each
// refusal, and the records the engine keeps of them.
#pragma once

#include "engine/interface/entity_kind.h"
#include "foundation/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct imposed_term
{
    std::string term;  // trimmed of spaces and tabs
    entity_kind kind = KIND_NONE;
    bool case_sensitive = false;  // otherwise matched in folded form
};

struct imposed_column
{
    std::string name;  // the header text, trimmed of spaces and tabs
    entity_kind kind = KIND_NONE;
};

// A list element as the validators accept it, with its type still in text.
struct validated_column
{
    std::string name;
    std::string type;
};

struct validated_term
{
    std::string term;
    std::string type;
    bool case_sensitive = false;
};

// Why a list was refused: the message, a code for hosts, and the 0-based
// index of the refused element (-1 for the document as a whole).
struct list_refusal
{
    std::string message;
    std::string code;
    std::int64_t index = -1;
};

template <typename T>
struct list_validation
{
    bool accepted = false;
    std::vector<T> items;  // in document order, when accepted
    list_refusal refusal;  // when refused
};

// The most elements a list may hold and the most code points of one name.
inline constexpr std::size_t imposed_list_max_items = 100;
inline constexpr std::size_t imposed_text_max_code_points = 200;

// The type names a column may have (20, "IP" among them) and a term (8).
const std::vector<std::string_view>& column_type_names();
const std::vector<std::string_view>& term_type_names();

// A JSON list of {"column", "type"} objects; a missing type is "PERSON".
list_validation<validated_column> validate_columns(const morvantel::json& document);

// A JSON list of {"term", "type", "case_sensitive"} objects; a missing type is
// "ORG", a missing flag false.
list_validation<validated_term> validate_terms(const morvantel::json& document);

// The records kept of accepted lists: "IP" columns get IPV4, the other types
// their kind; entries without a kind or text are left out.
std::vector<imposed_column> imposed_columns_of(const std::vector<validated_column>& columns);
std::vector<imposed_term> imposed_terms_of(const std::vector<validated_term>& terms);
