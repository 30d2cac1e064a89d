// Reading of field labels: a label as written in a document ("N° de client :",
// "Adresse_Email", "Tél. -") becomes a lookup key, and the key the kind of
// the value it announces. Tables, Office documents, PDF text, labelled fields
// in plain text and the tagger all read labels through this pair.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/interface/entity_kind.h"

// Keys longer than this are never looked up.
inline constexpr std::size_t longest_field_label_key = 48;

// The key of a label: its matching form (fold_text), '_' read as a blank,
// the degree sign and the masculine ordinal removed, trailing ':', ' ', '*',
// '.' and '-' cut, and the number words ("n", "no", "num", "num.", "nr",
// "number") written "numero" as the first word and "number" after it. Never
// fails.
std::string normalize_field_label(std::string_view label);

// The kind a key announces, 0 when none: the key itself, else its variants
// after a leading "numero " (with "de " or "d'" dropped), else the rest after
// a leading "adresse " or "votre ". An empty key or one longer than 48 bytes
// gives 0.
entity_kind field_label_kind(std::string_view key);

// False when normalize_field_label(label) is surely no key of the label
// table: no key starts as the label's leading ASCII letters do. True says
// nothing. Far cheaper than the key itself.
bool may_be_field_label(std::string_view label);
