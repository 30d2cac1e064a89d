/*
 * Checks the text that json values are written as, mostly against references that do not share the
 * writer's code: snprintf and strtod for numbers, and a slow byte-by-byte string writer in this
 * test. Numbers are pushed through ranges chosen to reach different branches of the writer, from
 * single awkward values to hundreds of thousands of random ones with fixed seeds. Strings are
 * tried through dump(), through the functions that append to a std::string, and through the one
 * that writes at a raw buffer, where guard bytes show a write past the room. The compact and
 * indented layouts are compared with literal texts.
 */
#include "foundation/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morvantel
{
    namespace
    {
        // A refused text is reported as a failure and a null value is returned. EXPECT is used
        // because the ASSERT macros return without a value, which a function returning json can't
        // do.
        json read(std::string_view text)
        {
            json value;
            EXPECT_TRUE(json::parse(text, value)) << text;
            return value;
        }

        // A value with an integer form is written from it, so read("-0") gives "0" and
        // 9007199254740993 keeps its last digit, while a double of -0.0 gives "-0". NaN and the
        // infinities have no JSON text and become null.
        TEST(JsonWriter, Numbers)
        {
            struct row
            {
                json value;
                std::string text;
            };
            const double inf = std::numeric_limits<double>::infinity();
            // The layout is that of %g, which turns to an exponent when the decimal exponent
            // reaches the precision. At 15 digits 123456789012345 has exponent 14 and stays plain,
            // while 1e15 has exponent 15 and is written as "1e+15". A whole double gets no ".0",
            // so "100.0" comes back as "100".
            const std::vector<row> rows = {
                {json(0.1), "0.1"},
                {json(1.0 / 3.0), "0.3333333333333333"},
                {json(0.1 + 0.2), "0.30000000000000004"},
                {json(1e21), "1e+21"},
                {json(1.5e-7), "1.5e-07"},
                {read("100.0"), "100"},
                {json(-0.0), "-0"},
                {read("-0"), "0"},
                {json(std::uint64_t{9223372036854775808ull}), "9.223372036854776e+18"},
                {json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
                {json(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
                {read("9007199254740993"), "9007199254740993"},
                {json(std::numeric_limits<double>::quiet_NaN()), "null"},
                {json(inf), "null"},
                {json(-inf), "null"},
                {read("1e400"), "null"},
                {json(5e-324), "4.94065645841247e-324"},
                {json(1.7976931348623157e308), "1.7976931348623157e+308"},
                {json(123456789012345.0), "123456789012345"},
                {json(1e15), "1e+15"},
            };
            for (const auto& r : rows) EXPECT_EQ(r.value.dump(), r.text);
        }

        // The text must be what printf "%.*g" gives at the fewest of 15, 16
        // or 17 digits that strtod reads back exactly.
        std::string reference_number(double d)
        {
            char buffer[40];
            // For 1.0 / 3.0 the 15-digit text reads back as another double and the 16-digit one
            // reads back exactly, so the loop stops at "0.3333333333333333". No reading is needed
            // at 17 digits, which are enough to tell any two doubles apart.
            for (int precision = 15; precision <= 17; ++precision) {
                std::snprintf(buffer, sizeof buffer, "%.*g", precision, d);
                if (precision == 17 || std::strtod(buffer, nullptr) == d) break;
            }
            return buffer;
        }

        TEST(JsonWriter, NumbersMatchPrintfAndReadBack)
        {
            std::mt19937_64 random(99);
            for (int i = 0; i < 50000; ++i) {
                double d;
                // Odd rounds take random bit patterns over the whole double range. Even rounds
                // take a whole number below 10^8 divided by a power of ten from 0 to 11, such as
                // 12345678 / 1000 = 12345.678, which needs few digits.
                if (i % 2) {
                    const std::uint64_t bits = random();
                    std::memcpy(&d, &bits, sizeof d);
                    if (!std::isfinite(d)) continue;
                } else {
                    d = static_cast<double>(random() % 100000000) / std::pow(10.0, static_cast<double>(random() % 12));
                }
                const std::string text = json(d).dump();
                EXPECT_EQ(text, reference_number(d));
                EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
                json back;
                ASSERT_TRUE(json::parse(text, back)) << text;
                EXPECT_EQ(back.number, d) << text;
            }
        }

        // Short and long decimals of every size and scale, as documents hold
        // them: 1 to 17 significant digits, from 1e-25 to 1e20.
        TEST(JsonWriter, DecimalsOfEverySizeMatchPrintf)
        {
            std::mt19937_64 random(7);
            for (int i = 0; i < 60000; ++i) {
                const int digits = 1 + static_cast<int>(random() % 17);
                std::uint64_t m = random() % 100000000000000000ull;
                // Each division drops the last digit, so at most the chosen number of digits is
                // left: 12345678901234567 with digits at 3 is divided fourteen times and becomes
                // 123.
                for (int d = 17; d > digits; --d) m /= 10;
                const int scale = static_cast<int>(random() % 46) - 25;
                char text[64];
                std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(m), scale);
                double d = std::strtod(text, nullptr);
                if (random() % 2) d = -d;
                // m can be 0, above all when few digits are kept. Zero and negative zero are
                // tested elsewhere.
                if (d == 0.0) continue;
                EXPECT_EQ(json(d).dump(), reference_number(d)) << text;
            }
        }

        // Powers of two and their neighbours (the narrow side of a rounding
        // interval), subnormals and the ends of the double range.
        TEST(JsonWriter, NumbersAtPowersOfTwoMatchPrintf)
        {
            const double inf = std::numeric_limits<double>::infinity();
            // From 2^-1074, the smallest subnormal, to 2^1023, the largest power of two a double
            // can hold.
            for (int e = -1074; e <= 1023; ++e) {
                const double p = std::ldexp(1.0, e);
                for (const double d : {p, std::nextafter(p, 0.0), std::nextafter(p, inf), -p, 3 * p, p / 10 * 7}) {
                    // At the ends of the range some of these are no use: the neighbour of 2^-1074
                    // towards zero is 0, and 3 * 2^1023 is infinite.
                    if (!std::isfinite(d) || d == 0.0) continue;
                    const std::string text = json(d).dump();
                    EXPECT_EQ(text, reference_number(d));
                    EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
                }
            }
            // Besides the limits of the type, these include 1e-5 and 1e-4, between which %g
            // changes from an exponent to plain digits.
            for (const double d : {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(), 0.0, -0.0, 1e-5, 1e-4, 1e16, 1e17, 123e-20})
                EXPECT_EQ(json(d).dump(), reference_number(d));
        }

        // Doubles whose shortest digits number 16 are written from those
        // digits without a trial reading: the text must stay printf's over
        // random bit patterns, quotients like measured values, 16-digit
        // decimals of every scale, powers of ten and their neighbours,
        // integers above 2^53, subnormals and negative zero.
        TEST(JsonWriter, SixteenDigitNumbersMatchPrintf)
        {
            std::mt19937_64 random(1617);
            std::vector<double> values;
            for (int i = 0; i < 300000; ++i) {
                const std::uint64_t bits = random();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                if (std::isfinite(d)) values.push_back(d);
            }
            for (int i = 0; i < 100000; ++i) {
                values.push_back(static_cast<double>(random() % 1000000) / 997.0);
                // At least 10^15 and below 10^16, so m always has 16 digits.
                const std::uint64_t m = 1000000000000000ull + random() % 9000000000000000ull;
                char text[64];
                std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(m),
                              static_cast<int>(random() % 630) - 330);
                values.push_back(std::strtod(text, nullptr));
                // Above 2^53 not every integer has a double, so the conversion rounds.
                values.push_back(static_cast<double>((1ull << 53) + random() % (1ull << 62)));
                // With only the low 52 bits set, the exponent field is zero, which makes the
                // double subnormal, or zero if no bit is set.
                std::uint64_t subnormal = random() % (1ull << 52);
                double d;
                std::memcpy(&d, &subnormal, sizeof d);
                values.push_back(i % 2 ? d : -d);
            }
            for (int e = -323; e <= 308; ++e) {
                const double p = std::pow(10.0, e);
                for (const double d : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e309), -p}) values.push_back(d);
            }
            values.push_back(-0.0);
            std::size_t sixteen = 0;
            for (const double d : values) {
                // The decimal texts above reach exponents where strtod returns infinity. Those
                // would be written as null and have no printf counterpart to compare with.
                if (!std::isfinite(d)) continue;
                const std::string text = json(d).dump();
                ASSERT_EQ(text, reference_number(d));
                char shortest[64];
                // Without a precision, to_chars gives the fewest digits that identify the double.
                // Counting the digits before the 'e' tells whether this value belongs to the
                // 16-digit case.
                const char* end = std::to_chars(shortest, shortest + sizeof shortest, d, std::chars_format::scientific).ptr;
                const char* e = std::find(static_cast<const char*>(shortest), end, 'e');
                sixteen += std::count_if(static_cast<const char*>(shortest), e, [](char c) { return c >= '0' && c <= '9'; }) == 16;
            }
            // Makes sure the case named by the test really occurred often. Without it, a change to
            // the value lists could leave the test passing while hardly touching that branch.
            EXPECT_GT(sixteen, 100000u);
        }

        // Doubles from 2^-18 to 2^52 with a fraction field that is not zero
        // are written from exact integer arithmetic rather than from the
        // shortest digits: the text must stay printf's there and across the
        // ends of that range, at powers of ten and their neighbours, at the
        // neighbours of 2^52 and 2^53, and at exact ties of the 15-, 16- and
        // 17-digit roundings (which printf breaks to even).
        TEST(JsonWriter, NumbersOfEveryBinaryScaleNearTheMiddleMatchPrintf)
        {
            std::mt19937_64 random(2053);
            const double inf = std::numeric_limits<double>::infinity();
            std::vector<double> values;
            // With the bias of 1023 these exponents run from 2^-28 to 2^61, so both ends of the
            // range from 2^-18 to 2^52 are crossed. Every third value is made negative.
            for (int i = 0; i < 200000; ++i) {
                // A random mantissa at a biased exponent from 995 to 1084.
                const std::uint64_t bits = (random() & 0xFFFFFFFFFFFFFull) | ((995 + random() % 90) << 52);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                values.push_back(i % 3 ? d : -d);
            }
            for (int i = 0; i < 20000; ++i) {
                // Values like measurements and coordinates.
                values.push_back(static_cast<double>(random() % 1000000) / 997.0);
                values.push_back(static_cast<double>(random() % 180000000) / 1e6 - 90.0);
                // A whole number below 2^53 divided by a power of two up to 2^19 is exact, so the
                // fraction has a short binary form and a long decimal one.
                values.push_back(static_cast<double>(random() % (1ull << 53)) / static_cast<double>(1 << (random() % 20)));
                // Ties: 15 and 16 digits and a half, a quarter or three.
                const std::uint64_t n = 10000000000000ull + random() % 4000000000000000ull;
                // 1000000000000001.25 has 18 digits, and its 17-digit rounding lies exactly
                // between .2 and .3. printf takes the even digit and gives 1000000000000001.2,
                // while .75 gives .8. From 2^51 upwards doubles are 0.5 apart, so there only the
                // half is exact and the quarters are rounded by the addition.
                for (const double f : {0.5, 0.25, 0.75}) values.push_back(static_cast<double>(n) + f);
            }
            for (const double edge : {0x1p-19, 0x1p-18, 0x1p-17, 0x1p51, 0x1p52, 0x1p53, 1.0, 0.5}) {
                double below = edge, above = edge;
                // Walks forty doubles away from the edge in each direction. The edge itself is not
                // added.
                for (int step = 0; step < 40; ++step) {
                    below = std::nextafter(below, 0.0);
                    above = std::nextafter(above, inf);
                    for (const double d : {below, above, -below, -above}) values.push_back(d);
                }
            }
            for (int e = -8; e <= 17; ++e) {
                double below = std::pow(10.0, e), above = below;
                values.push_back(below);
                for (int step = 0; step < 3; ++step) {
                    below = std::nextafter(below, 0.0);
                    above = std::nextafter(above, inf);
                    values.push_back(below);
                    values.push_back(above);
                }
            }
            for (const double d : values) {
                const std::string text = json(d).dump();
                // ASSERT ends the test at the first mismatch, as one wrong branch could otherwise
                // report many thousands of values.
                ASSERT_EQ(text, reference_number(d));
                ASSERT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
            }
        }

        // Integers at every digit count with the edges 10^k - 1, 10^k and
        // 10^k + 1 and a few multiples of 10^k, the smallest and largest
        // 64-bit ones and random ones of every size, each with its negative.
        std::vector<std::int64_t> integers_of_every_size()
        {
            // The smallest 64-bit integer stands alone here, because its negative does not fit in
            // the type.
            std::vector<std::int64_t> values = {0,  1,  9,   10,  11, 99, 100, 101, std::numeric_limits<std::int64_t>::min(),
                                                std::numeric_limits<std::int64_t>::max(),
                                                std::numeric_limits<std::int64_t>::max() - 1};
            std::int64_t power = 1;
            for (int e = 0; e <= 18; ++e) {
                // At the last power, 10^18, the multiple 9 * 10^18 still fits below about 9.22 *
                // 10^18.
                for (const std::int64_t d : {power - 1, power, power + 1, 2 * power, 9 * power})
                    values.insert(values.end(), {d, -d});
                // One more multiplication would give 10^19, which overflows a signed 64-bit
                // integer.
                if (e < 18)
                    power *= 10;
            }
            std::mt19937_64 random(64);
            for (int i = 0; i < 20000; ++i) {
                // The shift is done on the unsigned number, so lengths of 1 to 64 bits come up
                // about equally often. Without it nearly all values would have 18 or 19 digits.
                const std::int64_t v = static_cast<std::int64_t>(random() >> (random() % 64));
                values.insert(values.end(), {v, -v});
            }
            return values;
        }

        TEST(JsonWriter, IntegersMatchPrintf)
        {
            for (const std::int64_t v : integers_of_every_size()) {
                char expected[32];
                std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(v));
                ASSERT_EQ(json(v).dump(), expected);
            }
        }

        // The integer writer for a buffer gives what std::to_chars gives
        // (which wrote the detect results' offsets before), and never writes
        // past its 24 bytes of room.
        TEST(JsonWriter, IntegersAtABufferMatchToChars)
        {
            for (const std::int64_t v : integers_of_every_size()) {
                char expected[32];
                char* expected_end = std::to_chars(expected, expected + sizeof expected, v).ptr;
                // Eight guard bytes, 24 bytes of room, eight guard bytes. The longest integer,
                // -9223372036854775808, takes 20 characters.
                char buffer[40];
                std::memset(buffer, '#', sizeof buffer);
                // The returned pointer marks the end of the text. The comparison goes by that
                // pointer and does not expect a closing NUL.
                char* end = write_json_integer_at(buffer + 8, v);
                ASSERT_EQ(std::string(buffer + 8, end), std::string(expected, expected_end)) << v;
                ASSERT_EQ(std::string(buffer, 8), std::string(8, '#')) << v;
                ASSERT_EQ(std::string(buffer + 32, 8), std::string(8, '#')) << v;
            }
        }

        // Bytes that are not valid UTF-8 are replaced one at a time, and reading goes on at the
        // very next byte. "\xC3\x28" therefore gives one U+FFFD and keeps the parenthesis, while
        // the encoded surrogate "\xED\xA0\x80" gives three. The slash is not escaped, but 0x7F is.
        TEST(JsonWriter, Strings)
        {
            struct row
            {
                std::string bytes;
                std::string text;
            };
            const std::vector<row> rows = {
                {"plain / text", R"("plain / text")"},
                {"\"\\", R"("\"\\")"},
                {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
                {"\x1f", R"("\u001f")"},
                {"\x7f", R"("\u007f")"},
                {std::string("\0\x01\x0b", 3), R"("\u0000\u0001\u000b")"},
                {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
                {"\xC3\x28", "\"\xEF\xBF\xBD(\""},
                {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
                {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
                {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
                {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
                {"\xEE\x80\x80", "\"\xEE\x80\x80\""},
                {"\xE0\x9F\xBF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
                {"\xFF", "\"\xEF\xBF\xBD\""},
                {"\xF8\x88\x80\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
                {"a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
                {"\xE2\x82\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\\\"\""},
            };
            for (const auto& r : rows) {
                // The existing text must survive, since the writer appends to the string it is
                // given.
                std::string out = "prefix";
                write_json_string(out, r.bytes);
                EXPECT_EQ(out, "prefix" + r.text);
                EXPECT_EQ(json(r.bytes).dump(), r.text);
            }
        }

        TEST(JsonWriter, RawInvalidByteReadAndWrittenBackAsReplacement)
        {
            // The b is written as \x62 because a plain b after \xFF would be taken as another hex
            // digit of the same escape.
            const json value = read("[\"a\xFF\x62\"]");
            // The reader keeps the invalid byte and only the writer replaces it, so a dump need
            // not hold the same bytes as the text that was read.
            EXPECT_EQ(value.items()[0].text, "a\xFF\x62");
            EXPECT_EQ(value.dump(), "[\"a\xEF\xBF\xBD\x62\"]");
        }

        TEST(JsonWriter, CompactForm)
        {
            const std::string text = " { \"b\" : [ 1 , { } , [ ] , null , true , false , \"s\" ] , \"a\" : { \"c\" : -1.5 } } ";
            EXPECT_EQ(read(text).dump(), R"({"b":[1,{},[],null,true,false,"s"],"a":{"c":-1.5}})");
            EXPECT_EQ(read(R"({"x":1,"y":2,"x":3})").dump(), R"({"x":3,"y":2})");
            std::string out = "[";
            json(true).write(out);
            EXPECT_EQ(out, "[true");
            std::string number = "n=";
            json(2.5).write_number(number);
            EXPECT_EQ(number, "n=2.5");
        }

        // A width of 0 still breaks lines, while a negative width gives one line with a blank
        // after each colon and comma. Empty arrays and objects stay closed up at any width.
        TEST(JsonWriter, IndentedForm)
        {
            const json value = read(R"({"a":1,"b":[true,{}]})");
            EXPECT_EQ(value.dump_indented(2), "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    {}\n  ]\n}");
            EXPECT_EQ(value.dump_indented(0), "{\n\"a\": 1,\n\"b\": [\ntrue,\n{}\n]\n}");
            EXPECT_EQ(value.dump_indented(-1), R"({"a": 1, "b": [true, {}]})");
            EXPECT_EQ(read(R"({"e":[],"o":{}})").dump_indented(2), "{\n  \"e\": [],\n  \"o\": {}\n}");
            EXPECT_EQ(read("[]").dump_indented(2), "[]");
            EXPECT_EQ(read("\"x\"").dump_indented(2), "\"x\"");
            EXPECT_EQ(read("[[1]]").dump_indented(4), "[\n    [\n        1\n    ]\n]");

            std::string out = "x";
            // The last argument is the level the value stands at. With width 2 and level 1, the
            // element is indented by 4 blanks and the closing bracket by 2. The opening bracket
            // follows the existing text directly.
            read("[1]").write_indented(out, 2, 1);
            EXPECT_EQ(out, "x[\n    1\n  ]");

            // The indented text reads back to the same value.
            const json nested = read(R"({"s":"a\"b\n","n":[0.1,-7,{"k":[null]}]})");
            EXPECT_EQ(read(nested.dump_indented(2)).dump(), nested.dump());
        }
    
        // The string writer against a byte-by-byte reference on random
        // strings of every byte class, at every alignment and length, with
        // text already in the output: escapes, valid UTF-8 copied, each other
        // byte written as U+FFFD.
        std::string reference_string(std::string_view v)
        {
            std::string out = "\"";
            for (std::size_t i = 0; i < v.size();) {
                const auto c = static_cast<unsigned char>(v[i]);
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += static_cast<char>(c);
                    ++i;
                } else if (c < 0x20 || c == 0x7F) {
                    const char* named = c == '\b' ? "\\b" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\f' ? "\\f" : c == '\r' ? "\\r" : nullptr;
                    char e[8];
                    std::snprintf(e, sizeof e, "\\u%04x", c);
                    out += named ? named : e;
                    ++i;
                } else if (c < 0x80) {
                    out += static_cast<char>(c);
                    ++i;
                } else {
                    // The lead byte gives the length of the sequence. Zero stands for a byte that
                    // can't begin one: a continuation byte, or 0xF8 and above.
                    std::size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
                    std::uint32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
                    // A sequence cut off by the end of the text is refused here, which also keeps
                    // the loop below from reading past the end.
                    bool ok = n != 0 && i + n <= v.size();
                    for (std::size_t k = 1; ok && k < n; ++k) {
                        ok = (static_cast<unsigned char>(v[i + k]) & 0xC0) == 0x80;
                        cp = cp << 6 | (static_cast<unsigned char>(v[i + k]) & 0x3F);
                    }
                    // Refuses code points written in more bytes than needed, surrogates, and
                    // values above U+10FFFF. "\xC0\x80" decodes to 0, below the 0x80 that two
                    // bytes must reach, and "\xED\xA0\x80" decodes to 0xD800.
                    ok = ok && cp >= (n == 2 ? 0x80u : n == 3 ? 0x800u : 0x10000u) && !(cp >= 0xD800 && cp < 0xE000) &&
                         cp <= 0x10FFFF;
                    if (ok) {
                        out.append(v.substr(i, n));
                        i += n;
                    } else {
                        out += "\xEF\xBF\xBD";
                        // Only the lead byte is given up, so the bytes after it are judged again
                        // on their own. A cut-off "\xE2\x82" thus gives two replacements.
                        ++i;
                    }
                }
            }
            return out + "\"";
        }

        // Every length from 0 to 48 with one byte or sequence that needs
        // care at every place (or none): short values, whole blocks of
        // sixteen and the last bytes of a value take different roads.
        TEST(JsonWriter, StringsOfEveryLengthWithOneSpecialAtEveryPlace)
        {
            // The empty entry covers plain text with nothing special in it. Among the others are a
            // lone invalid byte, a cut-off sequence and an encoded surrogate, besides complete
            // sequences and escapes.
            const std::string specials[] = {"",         "\"",       "\\",          "\n",           "\x01",
                                            "\x7f",     "\xc3\xa9", "\xe6\x9d\xb1", "\xf0\x9f\x98\x80", "\xff",
                                            "\xe6\x9d", "\xc3\xa9\n", "\xed\xa0\x80"};
            for (std::size_t length = 0; length <= 48; ++length) {
                // place may equal length, which puts the special at the very end, where a sequence
                // can be cut off by the end of the value.
                for (std::size_t place = 0; place <= length; ++place) {
                    for (const std::string& special : specials) {
                        const std::string value = std::string(place, 'x') + special + std::string(length - place, 'y');
                        // Zero to four bytes already in the output shift where the new text
                        // starts, and the comparison shows that they are kept.
                        std::string out(place % 5, '-');
                        write_json_string(out, value);
                        ASSERT_EQ(out, std::string(place % 5, '-') + reference_string(value)) << length << ' ' << place;
                        // Written at a buffer of just the room it asks, with
                        // a guard past it.
                        std::vector<char> buffer(json_string_room(value.size()) + 8, '#');
                        // Nothing is appended or resized here: the caller must provide
                        // json_string_room() bytes beforehand, and the returned pointer tells how
                        // many were used.
                        char* end = write_json_string_at(buffer.data(), value);
                        ASSERT_EQ(std::string(buffer.data(), end), reference_string(value)) << length << ' ' << place;
                        // The guard lies right after the room that was asked for, so even a wide
                        // store whose surplus bytes are not part of the text would show.
                        ASSERT_EQ(std::string(buffer.end() - 8, buffer.end()), std::string(8, '#'));
                    }
                }
            }
        }

        TEST(JsonWriter, StringsAgreeWithAByteByByteReference)
        {
            std::mt19937 random(17);
            // None of the pieces begins with a continuation byte, so the lone "\xc3" stays invalid
            // whatever comes after it. The longer plain pieces move the specials to varying
            // offsets, and up to 39 pieces are joined.
            const std::string pieces[] = {"a", "plain text ", "\"", "\\", "\n", "\x01", "\x7f", "\xc3\xa9", "\xe6\x9d\xb1",
                                          "\xf0\x9f\x98\x80", "\xc3", "\xff", "\xed\xa0\x80", "\xe0\x80\x80", "12345678"};
            for (int round = 0; round < 3000; ++round) {
                std::string value;
                const int count = static_cast<int>(random() % 40);
                for (int k = 0; k < count; ++k) value += pieces[random() % std::size(pieces)];
                std::string out = "prefix";
                json(value).write(out);
                ASSERT_EQ(out, "prefix" + reference_string(value)) << round;
                // The first comparison goes through json::write and this one through the free
                // function, with zero to six bytes in front to vary the starting point.
                std::string direct(round % 7, 'x');
                write_json_string(direct, value);
                ASSERT_EQ(direct, std::string(round % 7, 'x') + reference_string(value)) << round;
            }
        }
    }
}
