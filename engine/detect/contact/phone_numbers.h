// Telephone numbers found by their writing: North American numbers with the
// area code in parentheses, numbers whose prefix stands in parentheses, and
// digit groups after a telephone cue word (dates refused).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/detect/contact/contact_candidates.h"
#include "engine/detect/frame/number_reading.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{

// The index of the last group that ends the number, or none. Without strict:
// five leading pairs of a longer run are the number, and a trailing group of
// five digits after short groups (a postcode) is passed over.
std::optional<std::size_t> phone_group_count(std::span<const digit_group_end> groups, bool strict);

// PHONE candidates: (212) 555-1234 and (0123) 45 67 89 (score 0.85, bonus 1)
// without cue; digit groups after a telephone cue word (score 0.85). Nothing
// when PHONE is disabled.
void find_phone_candidates(const contact_scope& scope, const decoded_text& text, std::vector<contact_candidate>& out);

}  // namespace dlib
