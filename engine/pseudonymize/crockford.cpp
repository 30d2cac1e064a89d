/*
 * Converts between integers and base 32 text, five bits to a character; crockford_decode reads
 * each character through crockford_value and folds it in from the left.
 */
#include "engine/pseudonymize/crockford.h"

namespace dlib
{
    std::string crockford_encode(std::uint64_t value, std::size_t count)
    {
        std::string out(count, '0');
        // Filling from the right leaves '0' padding for short values and drops bits beyond 5 ×
        // count: 33 in two characters is "11".
        for (std::size_t i = count; i-- > 0;) {
            out[i] = crockford_alphabet[value & 31];
            value >>= 5;
        }
        return out;
    }

    int crockford_value(char c) noexcept
    {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == 'O') return 0;
        if (c == 'I' || c == 'L') return 1;
        if (c == '\0') return -1;
        const std::size_t i = crockford_alphabet.find(c);
        return i == std::string_view::npos ? -1 : static_cast<int>(i);
    }

    bool crockford_decode(std::string_view text, std::uint32_t& value) noexcept
    {
        // Six characters carry 30 bits, so v cannot overflow.
        if (text.empty() || text.size() > 6) return false;
        std::uint32_t v = 0;
        for (const char c : text) {
            const int d = crockford_value(c);
            if (d < 0) return false;
            v = v * 32 + static_cast<std::uint32_t>(d);
        }
        value = v;
        return true;
    }
}
