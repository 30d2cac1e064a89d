// The shared steps of the format-preserving substitutes: collecting the
// characters that carry the number, writing a new compact text back over
// their places, and FF1 with cycle walking.
#pragma once

#include "engine/pseudonymize/ff1_cipher.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib::substitute_detail
{
    struct collected_text
    {
        std::string compact;                 // the collected characters in order
        std::vector<std::size_t> positions;  // their byte positions in the value
    };

    // Collects the characters for which collect(c) holds; separator(c) bytes
    // stay where they are and any other byte makes the collection fail.
    template <typename Collect, typename Separator>
    bool collect_characters(std::string_view value, Collect collect, Separator separator, collected_text& out)
    {
        out.compact.clear();
        out.positions.clear();
        // One allocation rather than one each time the positions double.
        out.positions.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (collect(c)) {
                out.compact.push_back(c);
                out.positions.push_back(i);
            } else if (!separator(c)) {
                return false;
            }
        }
        return true;
    }

    // A copy of the value with the compact text written over the collected places.
    inline std::string write_back(std::string_view value, const collected_text& places, std::string_view compact)
    {
        std::string out(value);
        for (std::size_t i = 0; i < places.positions.size() && i < compact.size(); ++i)
            out[places.positions[i]] = compact[i];
        return out;
    }

    // FF1 in the given direction, applied again to its own output until
    // accept(result) holds. Each step is a permutation and the starting
    // numerals always lie in the accepted set, so the walk comes back into it.
    template <typename Accept>
    std::vector<std::uint32_t> cycle_walk(const ff1_cipher& cipher, std::vector<std::uint32_t> numerals,
                                          std::string_view tweak, bool encipher, Accept accept)
    {
        do {
            numerals = cipher.crypt(numerals, tweak, encipher);
        } while (!accept(numerals));
        return numerals;
    }

    inline bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
    inline bool is_capital(char c) noexcept { return c >= 'A' && c <= 'Z'; }
    inline bool is_small(char c) noexcept { return c >= 'a' && c <= 'z'; }
    inline bool is_ascii_letter(char c) noexcept { return is_capital(c) || is_small(c); }
}
