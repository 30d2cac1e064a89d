// E-mail addresses and handles (a name written after an at sign, as in chat
// mentions and social networks).
#pragma once

#include <vector>

#include "engine/detect/contact/contact_candidates.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{

// EMAIL candidates (score 0.99): a local part of letters, digits and
// % ' + - . _ before an at sign, and a domain of at least two labels whose
// last label is two or more ASCII letters. Proposed whether EMAIL is enabled
// or not; the detector drops what it does not enable.
void find_email_candidates(const decoded_text& text, std::vector<contact_candidate>& out);

// ID candidates (score 0.8, bonus 2) from the at sign to the end of a handle
// of 2 to 30 ASCII letters, digits, '_' and '.', written after a blank,
// quote, bracket, ',' or ':'; the tags of documentation comments,
// annotations and style sheets ("@param", "@media") are not handles. Nothing
// when ID is disabled.
void find_handle_candidates(const contact_scope& scope, const decoded_text& text, std::vector<contact_candidate>& out);

}  // namespace dlib
