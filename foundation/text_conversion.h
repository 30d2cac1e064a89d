// Conversions between the UTF-8 texts the programs keep and the UTF-16
// texts of system interfaces. Neither refuses its input: each malformed
// sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace morvantel
{
    // UTF-8 to UTF-16. Every maximal ill-formed subpart of the input (a lead
    // byte with the continuation bytes that may still follow it, or a lone
    // byte that can start nothing) becomes one U+FFFD.
    std::u16string to_wide(std::string_view utf8);

    // UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
    std::string to_utf8(std::u16string_view utf16);
}
