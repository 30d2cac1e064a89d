// Division of the multi-precision numbers by a 32-bit divisor: quotient and
// remainder multiply back to the number, the remainder lies below the
// divisor, and both equal those of division by the hardware instruction.
// The numeral conversions agree with Python's integers for numeral strings
// of 1 to 100,000 numerals; long division agrees with the product.
#include "engine/pseudonymize/bignum.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/numerals.h"
#include "tests/engine/pseudonymize/python_control.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace
{
    // Long division, one hardware division per limb.
    std::uint32_t reference_divide(dlib::bignum& number, std::uint32_t divisor)
    {
        std::uint64_t rem = 0;
        // Limbs are stored lowest first, so the division starts at the back. The test i-- > 0 also
        // ends at once for zero, which is an empty vector, without wrapping the unsigned index.
        for (std::size_t i = number.size(); i-- > 0;) {
            // The remainder stays below the divisor, so the quotient of each step fits in 32 bits.
            // Limbs {5, 1} divided by 2: the top limb gives 0 with remainder 1, then 4294967301 /
            // 2 gives 2147483650 with remainder 1.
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
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937_64 random(11);
    // Edge cases: 1, powers of two, small odd numbers, and values just above 2^31 and just below
    // 2^32.
    const std::uint32_t fixed[] = {1u, 2u, 3u, 7u, 10u, 1u << 16, 1u << 31, 1000000000u, 0xFFFFFFFFu, 0xFFFFFFFEu,
                                   0x80000001u, 3486784401u};
    for (int round = 0; round < 4000; ++round) {
        // From 0 to 39 limbs, so zero occurs too. About a quarter of the limbs are all ones, and
        // zero limbs at the top are then removed, because the comparisons below go limb by limb
        // and need one form for each value.
        dlib::bignum number(random() % 40);
        for (std::uint32_t& limb : number)
            limb = random() % 4 == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random());
        while (!number.empty() && number.back() == 0) number.pop_back();
        // Every third round takes a fixed divisor. The maximum with 1 keeps a random one from
        // being zero.
        const std::uint32_t divisor =
            round % 3 == 0 ? fixed[random() % (sizeof fixed / sizeof fixed[0])]
                           : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(random() >> (random() % 32)));
        // bignum_divide replaces the number by its quotient and returns the remainder, so each
        // division works on a copy.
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

namespace
{
    std::string bytes_of_hex(std::string hex)
    {
        // An odd count gets a leading zero, which leaves the value as it is: "abc" becomes the
        // bytes 0a bc.
        if (hex.size() % 2) hex.insert(hex.begin(), '0');
        std::string bytes;
        for (std::size_t i = 0; i < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    }

    // Gives at most the asked number of 64-bit limbs, with about one in five all ones. Zero limbs
    // at the top are dropped, so results can be compared with ==, and zero is the empty vector.
    dlib::wide_bignum random_wide(std::mt19937_64& random, std::size_t limbs)
    {
        dlib::wide_bignum n(limbs);
        for (auto& limb : n) limb = random() % 5 == 0 ? ~std::uint64_t{0} : random();
        while (!n.empty() && n.back() == 0) n.pop_back();
        return n;
    }
}

TEST(bignum, numeral_conversions_agree_with_python)
{
    const std::string table = pseudonymize_test::python_control("numeral_conversions.py");
    if (table.empty()) GTEST_SKIP() << "python3 is not available";
    std::istringstream in(table);
    std::uint32_t radix;
    std::string numeral_hex, value_hex;
    std::size_t cases = 0;
    while (in >> radix >> numeral_hex >> value_hex) {
        const std::vector<std::uint32_t> numerals = pseudonymize_test::numerals_of_hex(numeral_hex);
        const std::string bytes = bytes_of_hex(value_hex);
        const std::size_t count = numerals.size();
        SCOPED_TRACE("radix " + std::to_string(radix) + ", " + std::to_string(count) + " numerals");

        std::string out;
        ASSERT_TRUE(dlib::numerals_to_bytes(numerals, radix, bytes.size(), out));
        ASSERT_EQ(out, bytes);
        // The count is passed because leading zero numerals do not show in the value: in radix 10,
        // the numerals 0 0 7 and the single 7 are the same number.
        ASSERT_EQ(dlib::bytes_to_numerals(bytes, radix, count), numerals);

        // The same conversion through the wide functions: numerals and bytes must lead to one and
        // the same number, which then goes back to the numerals.
        dlib::wide_bignum from_numerals, from_bytes;
        dlib::wide_from_numerals(from_numerals, numerals.data(), count, radix);
        dlib::wide_load_bytes(from_bytes, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        ASSERT_EQ(from_numerals, from_bytes);
        std::vector<std::uint32_t> back(count);
        dlib::wide_to_numerals(from_bytes, count, radix, back.data());
        ASSERT_EQ(back, numerals);

        // One numeral fewer cannot hold a number whose first numeral is set.
        if (count > 1 && numerals[0] != 0)
            EXPECT_THROW(dlib::bytes_to_numerals(bytes, radix, count - 1), dlib::crypto_error);
        ++cases;
    }
    // Reading stops at the first row that does not parse, so a broken or short table would
    // otherwise pass with few cases or none.
    EXPECT_GE(cases, 100u);
}

TEST(bignum, long_division_multiplies_back)
{
    std::mt19937_64 random(23);
    for (int round = 0; round < 600; ++round) {
        // 500 rounds with divisors of up to 40 limbs, then 100 with up to 700.
        const std::size_t divisor_limbs = 1 + random() % (round < 500 ? 40 : 700);
        // From no limb to two more than twice the divisor's. For 3 limbs that is 0 to 8, so
        // numbers below the divisor, with quotient zero, occur as well.
        const std::size_t number_limbs = random() % (2 * divisor_limbs + 3);
        const dlib::wide_bignum number = random_wide(random, number_limbs);
        dlib::wide_bignum divisor = random_wide(random, divisor_limbs);
        // Avoids a division by zero, and back() on the next line needs at least one limb.
        if (divisor.empty()) divisor = {1};
        if (round % 7 == 0) divisor.back() = 1;  // a small top limb
        dlib::wide_bignum quotient, remainder, back;
        dlib::wide_divide(number, divisor, &quotient, remainder);
        // This bound and the product below together admit a single quotient and remainder, so no
        // second implementation is needed to compare with.
        ASSERT_LT(dlib::wide_compare(remainder, divisor), 0);
        dlib::wide_multiply(quotient, divisor, back);
        dlib::wide_add(back, remainder);
        ASSERT_EQ(back, number) << round;
    }
}
