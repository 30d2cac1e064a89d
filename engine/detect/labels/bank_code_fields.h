// The bank-code fields of invoices and forms: the label "BIC" or "SWIFT"
// written beside "IBAN", before a colon, after "Code" or before the code
// itself, and the BIC code that such a label announces ("BIC : BNPAFRPP",
// "SWIFT code: NWBKGB2L", "IBAN and BIC of ..."). Neither is a name, though
// "BIC" is also a firm's name and a code in capitals reads like one.
// Positions are code-point indexes, ranges half-open.
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstdint>

namespace dlib
{
    // [begin, end) is the word "BIC" or "SWIFT" in capitals standing as the
    // label of a bank field, or named in a sentence about a bank account
    // (a banking word or a code of the BIC's shape within eight words on
    // its line).
    bool is_bank_code_label(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end);

    // [begin, end) has the shape of a BIC (six capitals, two capitals or
    // digits, optionally three more) and follows a "BIC" or "SWIFT" label,
    // with only blanks, ':', '=', '-' and the word "code" between.
    bool is_labelled_bank_code(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end);
}
