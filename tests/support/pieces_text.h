// Texts of pieces drawn at random, for the tests that run a walk beside its
// former definition over generated texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace morvantel::testing
{
    // xorshift64 on state: the same state gives the same numbers.
    inline std::uint64_t next_random(std::uint64_t& state) noexcept
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }

    // count pieces of parts, each drawn with next_random(state), one after
    // the other.
    inline std::string text_of_pieces(std::uint64_t& state, std::span<const char* const> parts, std::size_t count)
    {
        std::string text;
        for (std::size_t k = 0; k < count; ++k)
            text += parts[next_random(state) % parts.size()];
        return text;
    }
}
