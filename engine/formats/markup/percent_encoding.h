// Percent-encoding of the values written into addresses (URL attributes of
// markup, targets of external links): "%" and two upper-case hexadecimal
// digits for each encoded byte.
#pragma once

#include <string>
#include <string_view>

namespace dlib
{
    // Everything but A-Z, a-z, 0-9 and "-", ".", "_", "~" encoded.
    std::string percent_encode_component(std::string_view text);

    // Controls, the blank, 7F, bytes from 80 and the bytes " < > \ ^ ` { | }
    // encoded; the rest of "!" to "~" copied.
    std::string percent_encode_url(std::string_view text);
}
