// The fixed tables of the DEFLATE format that the encoder and the decoder
// share: the base and extra bits of the length codes 257 to 285 and of the
// distance codes 0 to 29, and the order in which a dynamic block sends the
// lengths of its code-length code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dlib::deflate_format
{
    inline constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    inline constexpr std::uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    inline constexpr std::uint16_t distance_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    inline constexpr std::uint8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    inline constexpr std::uint8_t code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

    // Each code covers the values from its base up to the next code's base,
    // with no gap and no overlap: lengths 3 to 258 (the extra bits of code
    // 284 reach 258, which code 285 writes alone) and distances 1 to 32,768.
    constexpr bool codes_tile(const std::uint16_t* base, const std::uint8_t* extra, std::size_t count,
                              std::uint32_t last) noexcept
    {
        for (std::size_t i = 0; i + 1 < count; ++i)
            if (base[i] + (1u << extra[i]) != base[i + 1])
                return false;
        return base[count - 1] + (1u << extra[count - 1]) - 1 == last;
    }
    static_assert(codes_tile(length_base, length_extra, 28, 258) && length_base[28] == 258 && length_extra[28] == 0);
    static_assert(codes_tile(distance_base, distance_extra, 30, 32768));
}
