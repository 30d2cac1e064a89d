// Numbers recognised by their digits alone: the French social-security
// number (NIR), SIREN and SIRET company numbers, payment cards and telephone
// numbers in the international, French and a few other national forms.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/detect/contact/contact_candidates.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{
namespace pii_checks
{
// The key of a NIR: 15 characters, 13 of number (the department 2A or 2B
// read as 19 or 18) and 2 of key equal to 97 minus the number modulo 97.
bool fr_nir_key(std::string_view nir) noexcept;
}  // namespace pii_checks

// True when the number at position is announced by a reference noun (a
// file, contract, invoice, membership number...), possibly through number
// labels: up to four words back, over blanks, '#', '.', ':', '=' and the
// degree signs, within 30 code points.
bool in_reference_context(const decoded_text& text, std::size_t position);

// The end of a telephone number of a national shape starting at position
// (digit groups, 9 to 12 digits after a leading 0, or the Belgian, Spanish
// and Italian forms without it), or 0 when the groups fit no shape or read
// as an amount.
std::size_t national_phone_shape_end(const decoded_text& text, std::size_t position);

// The end of a 9- or 14-digit run of SIREN or SIRET digits at position
// (groups joined by single blanks, at most 14 digits read) passing the Luhn
// check, or 0. digit_count receives the digits read.
std::size_t company_number_end(const decoded_text& text, std::size_t position, std::size_t& digit_count);

// False only where french_number_at finds nothing at p: at a digit from
// which fewer than nine digits are read across single separators. Every
// number the readers take from a digit holds nine at least.
bool may_start_french_number(const decoded_text& text, std::size_t p) noexcept;

// The number that find_french_number_candidates takes at the number start
// p (a digit or '+', after no letter or digit), the kinds tried in turn as
// listed below: true with found set, or false.
bool french_number_at(const contact_scope& scope, const decoded_text& text, std::size_t p, contact_candidate& found);

// NIR (0.97), SIRET (0.95 after a cue, 0.6 for 14 digits without), CARD
// (0.95) and PHONE (0.9, bonus 1) candidates, each kind only when enabled.
void find_french_number_candidates(const contact_scope& scope, const decoded_text& text,
                                   std::vector<contact_candidate>& out);

}  // namespace dlib
