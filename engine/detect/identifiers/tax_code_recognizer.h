// The recognizer of VAT and company tax numbers as a scan over one decoded
// text: numbers after the country prefixes IT, ES, DE, FR and GB, and
// Italian 11-digit and Spanish 9-character company numbers after a cue word,
// each passing the check of its country.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/detect/identifiers/identifier_recognizer.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{

// Every proposal is of kind ID, from the prefix (or the number when there is
// none) to the number's last character, with score 0.9 and bonus 2.
//
// digit_marks, when given, holds the places of the text's ASCII digits as
// contact_scan::text_marks does: the scan then passes by stretches of places
// that have none among the tax_code_digit_reach code points from them, where
// no number starts, and stops after the last digit. It finds the same.
std::vector<identifier_candidate> scan_tax_codes(const decoded_text& text,
                                                 const std::vector<std::uint64_t>* digit_marks = nullptr);

// A number the scan proposes holds an ASCII digit among its first
// tax_code_digit_reach code points: every check asks for a digit as the first
// or the second character of the body, which starts at most three code
// points on (a prefix and a blank), the second one after a blank at most.
inline constexpr std::size_t tax_code_digit_reach = 6;

}  // namespace dlib
