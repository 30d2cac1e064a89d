// The ISO 13616 check of international bank account numbers.
#pragma once

#include <string>
#include <string_view>

namespace dlib
{
    // The remainder modulo 97 of the number the text spells read left to
    // right: a digit stands for itself, any other byte for a two-digit
    // letter value (A or a = 10 ... Z or z = 35). Never fails; callers pass
    // ASCII letters and digits only.
    unsigned iban_mod97(std::string_view text) noexcept;

    // The same over the concatenation of several texts.
    unsigned iban_mod97(std::string_view first, std::string_view second, std::string_view third) noexcept;

    // The two check digits of an IBAN of that country and BBAN.
    std::string iban_check_digits(std::string_view country, std::string_view bban);

    // A compact IBAN (capitals and digits, no spaces) of at least 5
    // characters whose first four moved to the end give 1 modulo 97.
    bool iban_is_valid(std::string_view compact) noexcept;
}
