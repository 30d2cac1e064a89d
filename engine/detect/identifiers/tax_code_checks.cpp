// The checks of VAT numbers read after a country prefix: the Italian partita
// IVA, the German USt-IdNr and the British VAT registration number. The
// French and Spanish ones are fr_vat and es_cif.
#include "engine/detect/identifiers/identifier_checksums.h"

#include "engine/detect/identifiers/checksum_digits.h"

namespace dlib::pii_checks
{

using detail::digits_only;
using detail::number_at;
using detail::weighted_sum;

bool it_vat(std::string_view body) noexcept
{
    if (body.size() != 11 || !digits_only(body) || number_at(body, 0, 7) == 0)
        return false;
    // The province office code.
    const std::uint64_t office = number_at(body, 7, 3);
    const bool office_ok = (office >= 1 && office <= 100) || office == 120 || office == 121 || office == 888 ||
                           office == 999;
    return office_ok && luhn(body);
}

bool de_vat(std::string_view body) noexcept
{
    return body.size() == 9 && body[0] != '0' && iso7064_mod11_10(body);
}

bool gb_vat(std::string_view body) noexcept
{
    if (body.size() != 9 || !digits_only(body))
        return false;
    // The last two digits count as one number, weighed 10 and 1.
    static constexpr unsigned w[] = {8, 7, 6, 5, 4, 3, 2, 10, 1};
    const unsigned s = weighted_sum(body, w);
    return s % 97 == 0 || (s + 55) % 97 == 0;
}

}  // namespace dlib::pii_checks
