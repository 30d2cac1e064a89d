// Hardware (MAC) addresses and vehicle registration plates.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/detect/contact/contact_candidates.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{

// MAC candidates: six hexadecimal pairs joined by one of ':' or '-' (score
// 0.95), or three dotted groups of four (score 0.9, priority 85). Nothing
// when MAC is disabled.
void find_mac_candidates(const contact_scope& scope, const decoded_text& text, std::vector<contact_candidate>& out);

// PLATE candidates of the current French form AB-123-CD (score 0.9) or
// AB 123 CD (score 0.7), without cue.
void find_plate_shape_candidates(const contact_scope& scope, const decoded_text& text,
                                 std::vector<contact_candidate>& out);

// PLATE candidates of the older French form (123 ABC 75) after a French
// vehicle word (score 0.85, bonus 4).
void find_french_plate_candidates(const contact_scope& scope, const decoded_text& text,
                                  std::vector<contact_candidate>& out);

// The end of a plate of one of the forms find_vehicle_plate_candidates
// reads (1234 BCD, 1234BCD, AB123CD, AB12 CDE, M-1234-AB, B-AB 1234)
// starting at position, or 0; no cue is asked.
std::size_t vehicle_plate_end(const decoded_text& text, std::size_t position);

// PLATE candidates of the Spanish, compact, British, older Spanish and German
// forms after a vehicle word or a car make (score 0.85, bonus 4).
void find_vehicle_plate_candidates(const contact_scope& scope, const decoded_text& text,
                                   std::vector<contact_candidate>& out);

}  // namespace dlib
