// The kinds of personal values. A kind is a signed 32-bit code; its name is
// the text written into tags, reports and result lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using entity_kind = std::int32_t;

enum entity_kind_code : entity_kind
{
    KIND_NONE = 0,
    KIND_PERSON = 1,
    KIND_ORG = 2,
    KIND_LOCATION = 3,
    KIND_ADDRESS = 4,
    KIND_EMAIL = 5,
    KIND_PHONE = 6,
    KIND_IBAN = 7,
    KIND_CARD = 8,
    KIND_NIR = 9,
    KIND_SIRET = 10,
    KIND_ID = 11,
    KIND_IPV4 = 12,
    KIND_IPV6 = 13,
    KIND_MAC = 14,
    KIND_URL = 15,
    KIND_DATE = 16,
    KIND_PLATE = 17,
    KIND_GEO = 18,
    KIND_TITLE = 19,
    KIND_GENDER = 20,
    KIND_NATIONALITY = 21,
};

// The 21 kinds a tag may carry, codes 1 to 21 in increasing order. Built once
// per process on first use, read-only afterwards.
const std::vector<entity_kind>& all_entity_kinds();

// The name of a code; "NONE" for 0 and for every code outside 1 to 21.
const std::string& entity_kind_name(entity_kind kind) noexcept;

// The code of the kind a text names (ASCII letters in any case, '-' for '_',
// a few aliases), 0 when it names none. "NONE" and "IP" give 0.
entity_kind parse_entity_kind(std::string_view text);
