// The table of field labels: the words with which forms, table headers,
// letters and e-mails announce a personal value ("nom", "date of birth",
// "kundennummer"), in French, English, Italian, Spanish and German, each
// with the kind of the value it announces.
//
// Keys are in matching form (see normalize_field_label): small ASCII
// letters, single spaces, and only the signs ' - . , /. The table is built
// once per process on first use and only read afterwards.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/interface/entity_kind.h"

using field_label_map = std::map<std::string, entity_kind, std::less<>>;

// The label table, ordered by the bytes of the keys. A label listed twice
// keeps its first kind.
const field_label_map& field_labels();

// The number of label pairs in the list the table is built from (the map
// holds fewer keys: a few labels are listed twice).
std::size_t field_label_list_size() noexcept;

// True when the key is a label of the table.
bool is_field_label(std::string_view key);
