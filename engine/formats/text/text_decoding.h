// Reading the bytes of a text document as UTF-8 and naming the encoding that
// was found; encode_from_utf8 writes the result back in that encoding.
#pragma once

#include "engine/interface/text_encoding.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dlib
{
    // The code points of the Windows-1252 bytes 80 to 9F, from the WHATWG
    // windows-1252 index; the five bytes the code page leaves unassigned stand
    // for the C1 control of the same value.
    const std::array<std::uint16_t, 32>& windows1252_high_table();

    // 0 when the bytes do not look like UTF-16 without a mark, 1 for
    // little-endian, 2 for big-endian. Reads at most the first 4,096 bytes.
    int utf16_byte_order(std::string_view bytes);

    // The text as UTF-8 and, in code, the encoding it was read in (a code of
    // text_encoding). Never fails: what cannot be read becomes U+FFFD (UTF-16)
    // or its Windows-1252 code point. After a UTF-8 mark the bytes are passed
    // on unvalidated.
    std::string decode_text_to_utf8(std::string_view bytes, int& code);
}
