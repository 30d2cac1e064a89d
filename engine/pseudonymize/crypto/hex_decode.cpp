/*
 * Turns hexadecimal text into bytes by holding the first digit of each pair until the second
 * arrives.
 */
#include "engine/pseudonymize/crypto/hex_decode.h"

#include "engine/interface/engine_errors.h"

namespace dlib
{
    namespace
    {
        int hex_digit_value(unsigned char c) noexcept
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }
    }

    std::string from_hex(std::string_view text)
    {
        std::string bytes;
        bytes.reserve(text.size() / 2);
        // -1 means that no digit is waiting; 0 could not mark this, being a digit value itself.
        int high = -1;
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
            const int v = hex_digit_value(c);
            if (v < 0) throw crypto_error("from_hex(): invalid hexadecimal character");
            if (high < 0) {
                high = v;
            } else {
                // "4", a space and "f" give 0x4F, since skipped characters leave high as it is.
                bytes.push_back(static_cast<char>((high << 4) | v));
                high = -1;
            }
        }
        if (high >= 0) throw crypto_error("from_hex(): odd number of hexadecimal digits");
        return bytes;
    }
}
