// The recognizer of VAT and company tax numbers as a scan over one decoded
// text: numbers after the country prefixes IT, ES, DE, FR and GB, and
// Italian 11-digit and Spanish 9-character company numbers after a cue word,
// each passing the check of its country.
#pragma once

#include <vector>

#include "engine/detect/identifiers/identifier_recognizer.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{

// Every proposal is of kind ID, from the prefix (or the number when there is
// none) to the number's last character, with score 0.9 and bonus 2.
std::vector<identifier_candidate> scan_tax_codes(const decoded_text& text);

}  // namespace dlib
