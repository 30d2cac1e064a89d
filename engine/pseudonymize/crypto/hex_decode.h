// Reading bytes written in hexadecimal.
#pragma once

#include <string>
#include <string_view>

namespace dlib
{
    // The bytes written in hexadecimal in the text (either case). Tab, line
    // feed, carriage return and space are skipped anywhere, also between the
    // two digits of one byte. Any other character, or a digit left over at
    // the end, raises crypto_error.
    std::string from_hex(std::string_view text);
}
