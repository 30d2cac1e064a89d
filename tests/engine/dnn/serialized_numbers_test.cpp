#include "engine/dnn/serialized_numbers.h"
#include "tests/engine/dnn/dnn_test_support.h"

#include <dlib/serialize.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

using namespace dlib;

namespace
{
    std::uint32_t bits_of(float f)
    {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    }

    float float_of(std::uint32_t b)
    {
        float f;
        std::memcpy(&f, &b, sizeof f);
        return f;
    }

    using dnn_test::stored;

    // What dlib's deserialize makes of the bytes: the value and the bytes it
    // used, or nothing when it raises.
    template <typename T>
    bool dlib_reads(const std::string& bytes, T& value, std::size_t& used)
    {
        std::istringstream in(bytes);
        try {
            deserialize(value, in);
        } catch (const serialization_error&) {
            return false;
        }
        in.clear();
        used = in.tellg() < 0 ? bytes.size() : static_cast<std::size_t>(in.tellg());
        return true;
    }

    // The reader over the bytes: the value and the bytes it used, or false
    // with the position left where it was.
    template <typename T>
    bool view_reads(const std::string& bytes, T& value, std::size_t& used)
    {
        const char* p = bytes.data();
        bool read;
        if constexpr (std::is_same<T, float>::value)
            read = read_serialized_float(p, bytes.data() + bytes.size(), value);
        else
            read = read_serialized_int(p, bytes.data() + bytes.size(), value);
        if (!read) {
            EXPECT_EQ(p, bytes.data());
        }
        used = static_cast<std::size_t>(p - bytes.data());
        return read;
    }

    std::vector<float> float_table()
    {
        const float inf = std::numeric_limits<float>::infinity();
        std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -2.0f, 0.1f, -0.3f, 3.14159265f,
                                     1e-3f, -7.25e-2f, 0.0078125f, 123456.789f, 16777216.0f, 16777217.0f,
                                     FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, -FLT_TRUE_MIN,
                                     float_of(0x007FFFFF), float_of(0x00400000), float_of(0x80000003),
                                     FLT_EPSILON, 1.0f + FLT_EPSILON, inf, -inf,
                                     std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::signaling_NaN(), float_of(0x7F800001)};
        std::mt19937 random(7);
        std::normal_distribution<float> weight(0.0f, 0.05f);
        for (int i = 0; i < 2000; ++i)
            values.push_back(weight(random));
        for (int i = 0; i < 100000; ++i)
            values.push_back(float_of(static_cast<std::uint32_t>(random())));
        return values;
    }

    // Every float dlib writes reads back as dlib reads it, bit for bit
    // (dlib itself turns -0 into 0 and every NaN into the quiet one), over
    // the bytes dlib used.
    TEST(SerializedNumbers, FloatsReadAsDlibReadsThem)
    {
        for (const float value : float_table()) {
            const std::string bytes = stored(value) + "rest";
            float expected = 0, got = 0;
            std::size_t expected_used = 0, got_used = 0;
            ASSERT_TRUE(dlib_reads(bytes, expected, expected_used));
            ASSERT_TRUE(view_reads(bytes, got, got_used)) << bits_of(value);
            EXPECT_EQ(bits_of(got), bits_of(expected)) << bits_of(value);
            EXPECT_EQ(got_used, expected_used);
            if (!std::isnan(value) && value != 0) {
                EXPECT_EQ(bits_of(got), bits_of(value));
            }
        }
    }

    // The conversion of a mantissa and exponent is dlib's, bit for bit, over
    // every exponent near the normal floats' (products that overflow, round
    // in the mantissa's float, or fall back to ldexp) and the named ones.
    TEST(SerializedNumbers, TheConversionIsDlibs)
    {
        std::vector<std::int64_t> mantissas = {0, 1, -1, 3, 255, -256, (1LL << 24) - 1, (1LL << 24) + 1,
                                               (1LL << 53) + 1, -(1LL << 62) - 12345, INT64_MAX, INT64_MIN};
        std::mt19937_64 random(29);
        for (int i = 0; i < 200; ++i)
            mantissas.push_back(static_cast<std::int64_t>(random() >> (random() % 64)));
        std::vector<int> exponents;
        for (int e = -300; e <= 300; ++e)
            exponents.push_back(e);
        exponents.insert(exponents.end(), {31999, 32000, 32001, 32002, 32767, -32768});
        for (const std::int64_t m : mantissas)
            for (const int e : exponents) {
                const auto exponent = static_cast<std::int16_t>(e);
                ASSERT_EQ(bits_of(float_of_details(m, exponent)),
                          bits_of(static_cast<float>(float_details(m, exponent))))
                    << m << " " << e;
            }
    }

    // A float cut short at any byte is refused, as dlib refuses it.
    TEST(SerializedNumbers, AFloatCutShortIsRefused)
    {
        for (const float value : {0.0f, -1.5f, FLT_MAX, FLT_TRUE_MIN, 0.1f, -0.3f}) {
            const std::string whole = stored(value);
            for (std::size_t n = 0; n < whole.size(); ++n) {
                float got = 0;
                std::size_t used = 0;
                EXPECT_FALSE(view_reads(whole.substr(0, n), got, used));
                EXPECT_FALSE(dlib_reads(whole.substr(0, n), got, used));
            }
        }
    }

    // Bytes dlib never writes (any control byte, any magnitude): what the
    // reader takes, dlib reads to the same bits; what it leaves, dlib
    // refuses or reads in its older text form (a control byte with bits in
    // 0x70).
    TEST(SerializedNumbers, ArbitraryBytesReadAsDlibReadsThem)
    {
        std::mt19937 random(11);
        const unsigned char mantissa_controls[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x09, 0x0F, 0x81, 0x88,
                                                   0x89, 0x8F, 0x71, 0x31, 0xF1};
        const unsigned char exponent_controls[] = {0x00, 0x01, 0x02, 0x03, 0x81, 0x82, 0x83, 0x71, 0xF2, 0x0F};
        std::size_t taken = 0;
        for (int i = 0; i < 200000; ++i) {
            // Mostly a control byte with its count of bytes, sometimes any
            // byte or too few bytes.
            std::string bytes;
            for (const auto& controls : {std::string(std::begin(mantissa_controls), std::end(mantissa_controls)),
                                         std::string(std::begin(exponent_controls), std::end(exponent_controls))}) {
                const auto control = static_cast<unsigned char>(random() % 8 == 0 ? random()
                                                                : controls[random() % controls.size()]);
                bytes += static_cast<char>(control);
                const unsigned length = random() % 4 == 0 ? random() % 10 : control & 0x0F;
                for (unsigned k = 0; k < length; ++k)
                    bytes += static_cast<char>(random());
            }
            float expected = 0, got = 0;
            std::size_t expected_used = 0, got_used = 0;
            const bool dlib_read = dlib_reads(bytes, expected, expected_used);
            if (view_reads(bytes, got, got_used)) {
                ++taken;
                ASSERT_TRUE(dlib_read);
                EXPECT_EQ(bits_of(got), bits_of(expected));
                EXPECT_EQ(got_used, expected_used);
            } else if (dlib_read) {
                EXPECT_NE(static_cast<unsigned char>(bytes[0]) & 0x70, 0);
            }
        }
        EXPECT_GT(taken, 20000u);
    }

    template <typename T>
    void expect_integers_read_as_dlib_reads_them()
    {
        // dlib negates a negative value in T itself, which overflows for the
        // smallest int, long and long long: that value is checked by its bytes
        // below, and never written or read by dlib.
        constexpr bool dlib_negates_minimum = std::is_signed<T>::value && sizeof(T) >= sizeof(int);
        std::vector<T> values = {std::numeric_limits<T>::max(), static_cast<T>(std::numeric_limits<T>::max() - 1)};
        if (!dlib_negates_minimum)
            values.push_back(std::numeric_limits<T>::min());
        for (const long long v : {0LL, 1LL, 2LL, 127LL, 128LL, 255LL, 256LL, 65535LL, 65536LL, 1LL << 40})
            values.push_back(static_cast<T>(v));
        if (std::is_signed<T>::value)
            for (const T v : {T(-1), T(-128), T(-129), T(-256), static_cast<T>(std::numeric_limits<T>::min() + 1)})
                values.push_back(v);
        std::mt19937_64 random(3);
        for (int i = 0; i < 20000; ++i)
            values.push_back(static_cast<T>(random() >> (random() % 64)));
        for (const T value : values) {
            if (dlib_negates_minimum && value == std::numeric_limits<T>::min())
                continue;
            const std::string bytes = stored(value);
            T got = 0;
            std::size_t used = 0;
            ASSERT_TRUE(view_reads(bytes + "x", got, used));
            EXPECT_EQ(got, value);
            EXPECT_EQ(used, bytes.size());
            for (std::size_t n = 0; n < bytes.size(); ++n)
                EXPECT_FALSE(view_reads(bytes.substr(0, n), got, used));
        }
        if (dlib_negates_minimum) {
            // The sign, then the magnitude 2^(bits - 1): the smallest value.
            std::string bytes(1, static_cast<char>(0x80 | sizeof(T)));
            bytes.append(sizeof(T) - 1, '\0');
            bytes += static_cast<char>(0x80);
            T got = 0;
            std::size_t used = 0;
            ASSERT_TRUE(view_reads(bytes, got, used));
            EXPECT_EQ(got, std::numeric_limits<T>::min());
            EXPECT_EQ(used, bytes.size());
        }
        // Any control byte and magnitude: taken exactly when dlib takes it,
        // with its value.
        for (int i = 0; i < 50000; ++i) {
            std::string bytes(1, static_cast<char>(random()));
            const unsigned length = random() % 10;
            for (unsigned k = 0; k < length; ++k)
                bytes += static_cast<char>(random());
            // The bytes of the smallest value, which dlib cannot negate.
            const auto control = static_cast<unsigned char>(bytes[0]);
            if (dlib_negates_minimum && (control & 0x80) && (control & 0x0F) == sizeof(T) &&
                bytes.size() > sizeof(T) && static_cast<unsigned char>(bytes[sizeof(T)]) == 0x80 &&
                bytes.find_first_not_of('\0', 1) == sizeof(T))
                continue;
            T expected = 0, got = 0;
            std::size_t expected_used = 0, got_used = 0;
            const bool dlib_read = dlib_reads(bytes, expected, expected_used);
            ASSERT_EQ(view_reads(bytes, got, got_used), dlib_read) << static_cast<unsigned>(bytes[0] & 0xFF);
            if (dlib_read) {
                EXPECT_EQ(got, expected);
                EXPECT_EQ(got_used, expected_used);
            }
        }
    }

    TEST(SerializedNumbers, IntegersReadAsDlibReadsThem)
    {
        expect_integers_read_as_dlib_reads_them<std::int16_t>();
        expect_integers_read_as_dlib_reads_them<int>();
        expect_integers_read_as_dlib_reads_them<long>();
        expect_integers_read_as_dlib_reads_them<long long>();
        expect_integers_read_as_dlib_reads_them<unsigned short>();
        expect_integers_read_as_dlib_reads_them<unsigned long>();
    }

    // dlib's deserialize and the reader take turns over one buffer.
    TEST(SerializedNumbers, TheViewPassesItsPositionToTheStream)
    {
        const std::string bytes = stored(std::string("tag")) + stored(0.25f) + stored(7L);
        byte_view_buffer view(bytes);
        std::istream in(&view);
        std::string tag;
        deserialize(tag, in);
        EXPECT_EQ(tag, "tag");
        const char* p = view.position();
        float f = 0;
        ASSERT_TRUE(read_serialized_float(p, view.end(), f));
        EXPECT_EQ(f, 0.25f);
        view.move_to(p);
        long n = 0;
        deserialize(n, in);
        EXPECT_EQ(n, 7L);
        EXPECT_EQ(view.position(), view.end());
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
    }
}
