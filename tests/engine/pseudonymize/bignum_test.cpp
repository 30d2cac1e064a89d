// Division of the multi-precision numbers by a 32-bit divisor: quotient and
// remainder multiply back to the number, the remainder lies below the
// divisor, and both equal those of division by the hardware instruction.
#include "engine/pseudonymize/bignum.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    // Long division, one hardware division per limb.
    std::uint32_t reference_divide(dlib::bignum& number, std::uint32_t divisor)
    {
        std::uint64_t rem = 0;
        for (std::size_t i = number.size(); i-- > 0;) {
            const std::uint64_t cur = (rem << 32) | number[i];
            number[i] = static_cast<std::uint32_t>(cur / divisor);
            rem = cur % divisor;
        }
        while (!number.empty() && number.back() == 0) number.pop_back();
        return static_cast<std::uint32_t>(rem);
    }
}

TEST(bignum, division_by_every_kind_of_divisor)
{
    std::mt19937_64 random(11);
    const std::uint32_t fixed[] = {1u, 2u, 3u, 7u, 10u, 1u << 16, 1u << 31, 1000000000u, 0xFFFFFFFFu, 0xFFFFFFFEu,
                                   0x80000001u, 3486784401u};
    for (int round = 0; round < 4000; ++round) {
        dlib::bignum number(random() % 40);
        for (std::uint32_t& limb : number)
            limb = random() % 4 == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random());
        while (!number.empty() && number.back() == 0) number.pop_back();
        const std::uint32_t divisor =
            round % 3 == 0 ? fixed[random() % (sizeof fixed / sizeof fixed[0])]
                           : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(random() >> (random() % 32)));
        dlib::bignum quotient = number;
        const std::uint32_t remainder = dlib::bignum_divide(quotient, divisor);
        dlib::bignum expected = number;
        const std::uint32_t expected_remainder = reference_divide(expected, divisor);
        ASSERT_EQ(quotient, expected) << divisor;
        ASSERT_EQ(remainder, expected_remainder) << divisor;
        ASSERT_LT(remainder, divisor);
        dlib::bignum back = quotient;
        dlib::bignum_multiply_add(back, divisor, remainder);
        ASSERT_EQ(back, number) << divisor;
    }
}
