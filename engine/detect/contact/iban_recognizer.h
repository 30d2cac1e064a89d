// International bank account numbers written compact or in groups.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/detect/contact/contact_candidates.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{

// The IBAN length of a country (two capitals), 0 for a country without
// IBANs in the table (74 countries).
std::size_t iban_length(std::string_view country) noexcept;

// The number of countries in the table.
std::size_t iban_country_count() noexcept;

// IBAN candidates (score 0.99): two capitals, two digits, then capitals and
// digits up to the country's length, single blanks allowed between them,
// passing the mod-97 check and standing as a word. Nothing when IBAN is
// disabled.
void find_iban_candidates(const contact_scope& scope, const decoded_text& text, std::vector<contact_candidate>& out);

}  // namespace dlib
