// Reading texts in which "%" and two hexadecimal digits stand for a byte
// (the registry store's names and values, the user part of a proxy
// address).
#pragma once

#include <string>
#include <string_view>

namespace morvantel::platform
{
    // "%" followed by two hexadecimal digits (either case) becomes that
    // byte; every other character, a lone "%" included, is copied.
    std::string percent_decode(std::string_view text);
}
