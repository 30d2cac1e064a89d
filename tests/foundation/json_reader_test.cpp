/*
 * Feeds JSON texts to json::parse and pins down what it accepts, the exact error text with its
 * byte offset, and the values it builds. Most tables go through error_of, which folds success and
 * failure into one string, so a single comparison tells an accepted document from a refused one.
 * Checks that need the parsed fields themselves call json::parse directly and look at kind, text,
 * integer, number or members(). The random tests use fixed seeds and compare with a second source:
 * a simple merge written in the test for repeated names, and strtod for numbers.
 */
#include "foundation/json.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morvantel
{
    namespace
    {
        // Returns the error text when the parse fails, or "accepted: " and the compact dump when
        // it succeeds. The prefix keeps a wrongly accepted document from passing for an error, and
        // the dump shows what was read.
        std::string error_of(std::string_view text, std::uint64_t depth = 128, std::uint64_t values = 1048576)
        {
            json value;
            std::string error;
            if (json::parse(text, value, &error, depth, values)) return "accepted: " + value.dump();
            return error;
        }

        // With a count of 2 and "1" inside, this gives "[[1]]". With nothing inside, the innermost
        // array is empty, so the deepest value is that array itself, which stands within count - 1
        // others. The depth rows rely on this difference of one.
        std::string nested_arrays(int count, std::string_view inner = "")
        {
            return std::string(static_cast<std::size_t>(count), '[') + std::string(inner) +
                   std::string(static_cast<std::size_t>(count), ']');
        }

        // Shared by two tests: expected is the full error text in ErrorsAndOffsets, but in
        // AcceptedDocuments it is the dump without the "accepted: " prefix, which the loop there
        // adds.
        struct error_row
        {
            // A std::string and not a character pointer, so that a row can hold a NUL byte when it
            // is built with an explicit length.
            std::string text;
            std::string expected;
        };

        // Offsets count bytes from 0, and where they point depends on the error. A broken literal
        // is reported at its first letter ("[true, nul]" gives 7), a broken number where a digit
        // was needed ("1e+" gives 3), and an unknown escape just past its letter ("[\"\\x\"]"
        // gives 4). A missing end is reported at the length of the text. A leading zero is a whole
        // number by itself, so "01" fails as trailing characters at 1, and "[01]" as a missing
        // comma or bracket at 2.
        TEST(JsonReader, ErrorsAndOffsets)
        {
            const std::vector<error_row> rows = {
                {"", "unexpected end of document at offset 0"},
                {"   ", "unexpected end of document at offset 3"},
                {"[1,2", "unexpected end of document at offset 4"},
                {"{\"a\":1", "unexpected end of document at offset 6"},
                {"[", "unexpected end of document at offset 1"},
                {"{\"a\":1} x", "unexpected characters after the document at offset 8"},
                {"null x", "unexpected characters after the document at offset 5"},
                {"nullx", "unexpected characters after the document at offset 4"},
                {"01", "unexpected characters after the document at offset 1"},
                {"[01]", "',' or ']' expected at offset 2"},
                {"x", "unexpected character at offset 0"},
                {"+1", "unexpected character at offset 0"},
                {"[1,]", "unexpected character at offset 3"},
                {"[,1]", "unexpected character at offset 1"},
                {"[1 2]", "',' or ']' expected at offset 3"},
                {"[1}", "',' or ']' expected at offset 2"},
                {"tru", "invalid literal at offset 0"},
                {"[true, nul]", "invalid literal at offset 7"},
                {"True", "unexpected character at offset 0"},
                {"fals", "invalid literal at offset 0"},
                {"falsE", "invalid literal at offset 0"},
                {"-", "invalid number at offset 1"},
                {"-a", "invalid number at offset 1"},
                {"1.", "invalid number at offset 2"},
                {"1.e5", "invalid number at offset 2"},
                {"1e", "invalid number at offset 2"},
                {"1e+", "invalid number at offset 3"},
                {"[1E-x]", "invalid number at offset 4"},
                {".5", "unexpected character at offset 0"},
                {"{", "member name expected at offset 1"},
                {"{1:2}", "member name expected at offset 1"},
                {"{\"a\":1,}", "member name expected at offset 7"},
                {"{,}", "member name expected at offset 1"},
                {"{\"a\" 1}", "':' expected at offset 5"},
                {"{\"a\"", "':' expected at offset 4"},
                {"{\"a\":1 \"b\":2}", "',' or '}' expected at offset 7"},
                {"{\"a\":1]", "',' or '}' expected at offset 6"},
                {"\"abc", "unterminated string at offset 4"},
                {"{\"ab", "unterminated string at offset 4"},
                {"[\"a\tb\"]", "control character in string at offset 3"},
                {"\"\n\"", "control character in string at offset 1"},
                {std::string("\"a\0\"", 4), "control character in string at offset 2"},
                {"[\"\\", "unterminated escape at offset 3"},
                {"[\"\\x\"]", "invalid escape at offset 4"},
                {"[\"\\U0041\"]", "invalid escape at offset 4"},
                {"[\"\\u12", "truncated \\u escape at offset 4"},
                {"[\"\\u12G4\"]", "invalid \\u escape at offset 4"},
                {"[\"\\u12\"]", "invalid \\u escape at offset 4"},
                {"\"\\ud83d\\u12", "truncated \\u escape at offset 9"},
                {"\"\\ud83d\\uzzzz\"", "invalid \\u escape at offset 9"},
                {"{\"\\q\":1}", "invalid escape at offset 4"},
            };
            for (const auto& r : rows) EXPECT_EQ(error_of(r.text), r.expected) << "text: " << r.text;
        }

        // The limit counts the arrays and objects around a value, and the check is made when a
        // value is about to be read. At limit 128, 129 nested empty arrays pass because the
        // innermost has 128 around it. Putting "1" inside gives that number 129 around it, so it
        // fails at offset 129, where the number stands.
        TEST(JsonReader, DepthLimit)
        {
            struct row
            {
                std::string text;
                // Largest number of containers allowed around a value. Zero still admits a top
                // value, but nothing inside it.
                std::uint64_t depth;
                std::string expected;
            };
            // Objects and arrays share one count. In the last row the object takes one level and
            // "{\"a\":" takes five bytes, so 128 brackets pass at offsets 5 to 132 and the next
            // one is refused at 133. The row of a million braces never reaches the limit, since
            // the second brace stands where a member name must be.
            const std::vector<row> rows = {
                {nested_arrays(129), 128, "accepted: " + nested_arrays(129)},
                {nested_arrays(129, "1"), 128, "document nested too deeply at offset 129"},
                {nested_arrays(130), 128, "document nested too deeply at offset 129"},
                {nested_arrays(128, " 1"), 128, "accepted: " + nested_arrays(128, "1")},
                // Where the value was to be read: 0 for the top value, after
                // the blanks that follow an opening bracket, right after a colon.
                {" 1", 0, "accepted: 1"},
                {"[ 1]", 0, "document nested too deeply at offset 2"},
                {"[1, [ 2]]", 1, "document nested too deeply at offset 6"},
                {"[1, [2]]", 1, "document nested too deeply at offset 5"},
                {"{\"a\": {\"b\":1}}", 0, "document nested too deeply at offset 5"},
                {"{\"a\": {\"b\":1}}", 1, "document nested too deeply at offset 11"},
                {"{\"a\": {\"b\":1}}", 2, "accepted: {\"a\":{\"b\":1}}"},
                // Deep input far beyond the limit neither recurses nor crashes.
                {nested_arrays(1000000), 128, "document nested too deeply at offset 129"},
                {std::string(1000000, '{'), 128, "member name expected at offset 1"},
                {"{\"a\":" + nested_arrays(200), 128, "document nested too deeply at offset 133"},
            };
            // The text is cut to 40 characters in the message, because some rows are a million
            // bytes long.
            for (const auto& r : rows)
                EXPECT_EQ(error_of(r.text, r.depth), r.expected) << r.text.substr(0, 40) << " depth " << r.depth;
        }

        // A value is counted before it is read, so the error points at the place of the first
        // value over the limit and not at the end of the text.
        TEST(JsonReader, ValueLimit)
        {
            // The top value, each element and each member value count; names do not.
            EXPECT_EQ(error_of("[1,2]", 128, 3), "accepted: [1,2]");
            // The array is the first value, then come 1 and 2, so the number 3 is the fourth value
            // and is refused at its own offset, 5.
            EXPECT_EQ(error_of("[1,2,3]", 128, 3), "document holding too many values at offset 5");
            EXPECT_EQ(error_of("{\"a\":1,\"b\":[]}", 128, 3), "accepted: {\"a\":1,\"b\":[]}");
            // The object, the 1 and the inner array use up the three allowed values. The 0 at
            // offset 12 is the fourth.
            EXPECT_EQ(error_of("{\"a\":1,\"b\":[0]}", 128, 3), "document holding too many values at offset 12");
            // Unlike a depth limit of zero, a value limit of zero refuses even the top value.
            EXPECT_EQ(error_of("1", 128, 0), "document holding too many values at offset 0");
            // After a comma or a colon the count is checked before blanks are skipped, so the
            // offset is that of the first blank, 3 here and 5 in the next line, and not that of
            // the value.
            EXPECT_EQ(error_of("[1,  2]", 128, 2), "document holding too many values at offset 3");
            EXPECT_EQ(error_of("{\"a\": 1}", 128, 1), "document holding too many values at offset 5");

            // The array and its 1048575 elements make 1048576 values, exactly the limit given, so
            // this must still pass.
            std::string full = "[";
            for (int i = 0; i < 1048575; ++i) full += i ? ",0" : "0";
            full += "]";
            json value;
            EXPECT_TRUE(json::parse(full, value, nullptr, 128, 1048576));
            EXPECT_EQ(value.size(), 1048575u);
            // One more element goes in just before the closing bracket. The new 0 is then the
            // second byte from the end, hence size() - 2 as the expected offset.
            full.insert(full.size() - 1, ",0");
            EXPECT_EQ(error_of(full), "document holding too many values at offset " + std::to_string(full.size() - 2));
        }

        // The destination may change only once the whole text has been accepted, so a caller can
        // parse over a value it still needs.
        TEST(JsonReader, FailureLeavesDestinationUntouched)
        {
            json value;
            ASSERT_TRUE(json::parse(R"({"keep":[1,2]})", value));
            // This text breaks off in the middle of an array. The next one fails only after a
            // complete object, so a reader that stored its result before looking for trailing
            // characters would be caught there.
            EXPECT_FALSE(json::parse(R"({"keep":[3,)", value));
            EXPECT_FALSE(json::parse(R"({"a":1}{)", value));
            EXPECT_EQ(value.dump(), R"({"keep":[1,2]})");
            // Success leaves the error string as it was. Callers must go by the returned bool, not
            // by whether the string is empty.
            std::string error = "previous";
            EXPECT_TRUE(json::parse(" [ ] ", value, &error));
            EXPECT_EQ(value.dump(), "[]");
            EXPECT_EQ(error, "previous");
        }

        // A refused document and the document "null" give the same result here, so this form suits
        // only callers that need not tell them apart.
        TEST(JsonReader, ParseOrNull)
        {
            EXPECT_EQ(json::parse_or_null("{\"a\":true}").dump(), "{\"a\":true}");
            EXPECT_EQ(json::parse_or_null("{\"a\":").kind, json_kind::null);
            // No limit is passed, so the refusal of 130 nested arrays comes from the default depth
            // limit.
            EXPECT_EQ(json::parse_or_null(nested_arrays(130)).kind, json_kind::null);
            EXPECT_EQ(json::parse_or_null("null").kind, json_kind::null);
        }

        TEST(JsonReader, AcceptedDocuments)
        {
            const std::vector<error_row> rows = {
                {" \t\r\n{ \"a\" : [ 1 , true , false , null , \"x\" ] , \"b\" : { } } \n", R"({"a":[1,true,false,null,"x"],"b":{}})"},
                {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", R"("\"\\/\b\f\n\r\t")"},
                {"\"\\u0041\\u00e9\\u20AC\"", "\"A\xC3\xA9\xE2\x82\xAC\""},
                {"[]", "[]"},
                {"{}", "{}"},
                {"-0", "0"},
                {"[-0.0]", "[-0]"},
                {"\"\xC3\xA9\"", "\"\xC3\xA9\""},
            };
            for (const auto& r : rows) EXPECT_EQ(error_of(r.text), "accepted: " + r.expected) << r.text;
        }

        TEST(JsonReader, UnicodeEscapes)
        {
            struct row
            {
                std::string text;
                std::string bytes;
            };
            const std::vector<row> rows = {
                {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
                {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
                {R"("\ud83dx")", "\xEF\xBF\xBDx"},
                {R"("\ud83d\u0041")", "\xEF\xBF\xBD"},
                {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                {R"("\ude00")", "\xEF\xBF\xBD"},
                {R"("\ud83d")", "\xEF\xBF\xBD"},
                {R"("\ud83d\n")", "\xEF\xBF\xBD\n"},
                {R"("\u0000")", std::string(1, '\0')},
                {R"("\u007f\u0080\u07ff\u0800\uffff")", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
                {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
                // Raw bytes are copied, valid UTF-8 or not.
                {"\"\xFF\xC3\x28\"", "\xFF\xC3\x28"},
            };
            for (const auto& r : rows) {
                json value;
                ASSERT_TRUE(json::parse(r.text, value)) << r.text;
                // The stored bytes are compared, not the dump, because the writer escapes control
                // characters and replaces invalid bytes.
                EXPECT_EQ(value.text, r.bytes) << r.text;
            }
        }

        TEST(JsonReader, RepeatedNamesKeepFirstPlaceAndLastValue)
        {
            EXPECT_EQ(error_of(R"({"a":1,"a":2,"b":3})"), R"(accepted: {"a":2,"b":3})");
            // The rule holds at inner levels too, and the later value may be of another kind than
            // the one it replaces.
            EXPECT_EQ(error_of(R"({"a":1,"b":2,"a":{"c":1,"c":[]}})"), R"(accepted: {"a":{"c":[]},"b":2})");

            // 20 members where the 3rd and the 18th share a name: 19 members,
            // the name in 3rd place with the 18th value.
            std::string text = "{";
            // Member number 17 is named m2 and carries the value 17, so it merges into index 2.
            // The members after it move up by one, which puts m18 at index 17 and m19 at index 18.
            for (int i = 0; i < 20; ++i) {
                if (i) text += ",";
                text += "\"m";
                text += std::to_string(i == 17 ? 2 : i);
                text += "\":";
                text += std::to_string(i);
            }
            text += "}";
            json value;
            ASSERT_TRUE(json::parse(text, value));
            ASSERT_EQ(value.size(), 19u);
            EXPECT_EQ(value.members()[2].name, "m2");
            EXPECT_EQ(value.members()[2].value.integer, 17);
            EXPECT_EQ(value.members()[17].name, "m18");
            EXPECT_EQ(value.members()[18].name, "m19");

            // A name repeated three times beyond the 16th member, and names
            // that are prefixes of others or hold bytes above 0x7F.
            text = "{";
            for (int i = 0; i < 16; ++i) text += "\"k" + std::to_string(i) + "\":0,";
            // After the sixteen k names, z goes from 1 to 3 to 6 in one place, k1 overwrites the 0
            // at index 1, and the empty name is merged like any other. "k" is a prefix of the
            // names before it and must stay a member of its own.
            text += "\"z\":1,\"k\":2,\"z\":3,\"k1\":4,\"\xC3\xA9\":5,\"z\":6,\"\xC3\xA9\":7,\"\":8,\"\":9}";
            ASSERT_TRUE(json::parse(text, value));
            std::string expected = "{";
            for (int i = 0; i < 16; ++i) expected += "\"k" + std::to_string(i) + "\":" + (i == 1 ? "4" : "0") + ",";
            expected += "\"z\":6,\"k\":2,\"\xC3\xA9\":7,\"\":9}";
            EXPECT_EQ(value.dump(), expected);
        }

        TEST(JsonReader, RepeatedNamesInLargeObjectsAgreeWithSimpleRule)
        {
            // Against a plain first-place, last-value merge over random names.
            std::mt19937 random(7);
            for (int round = 0; round < 200; ++round) {
                // Between 1 and 60 members, while only twelve names are possible: one or two
                // copies of a letter from a to f. Long rounds are therefore full of repeats.
                const int count = 1 + static_cast<int>(random() % 60);
                std::vector<std::pair<std::string, int>> expected;
                std::string text = "{";
                for (int i = 0; i < count; ++i) {
                    // The two random() calls may be evaluated in either order, so the names can
                    // differ between compilers. The check still holds, as text and expected are
                    // built from the same name.
                    const std::string name(1 + random() % 2, static_cast<char>('a' + random() % 6));
                    if (i) text += ",";
                    text += "\"" + name + "\":" + std::to_string(i);
                    bool found = false;
                    for (auto& e : expected)
                        if (e.first == name) {
                            e.second = i;
                            found = true;
                        }
                    if (!found) expected.emplace_back(name, i);
                }
                text += "}";
                json value;
                ASSERT_TRUE(json::parse(text, value));
                // Stops the test on a wrong size, since the loop below indexes members() up to
                // expected.size().
                ASSERT_EQ(value.size(), expected.size()) << text;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    EXPECT_EQ(value.members()[i].name, expected[i].first) << text;
                    EXPECT_EQ(value.members()[i].value.integer, expected[i].second) << text;
                }
            }
        }

        // The integer form is set only for a text without fraction or exponent that has at most 19
        // characters, sign included, and fits in 64 signed bits. Otherwise has_integer is false
        // and integer stays 0, while number is set either way.
        TEST(JsonReader, IntegerAndDoubleForms)
        {
            struct row
            {
                std::string text;
                bool has_integer;
                std::int64_t integer;
                double number;
            };
            // The length rule shows in the negative rows: "-1234567890123456789" would fit in 64
            // bits but has 20 characters, so it is kept as a double only. "9223372036854775808"
            // has 19 characters but is one too large. Numbers beyond the double range are not
            // errors: they read as infinity or zero.
            const std::vector<row> rows = {
                {"0", true, 0, 0.0},
                {"-0", true, 0, 0.0},
                {"9223372036854775807", true, 9223372036854775807, 9223372036854775807.0},
                {"-922337203685477580", true, -922337203685477580, -922337203685477580.0},
                {"9223372036854775808", false, 0, 9223372036854775808.0},
                {"-9223372036854775808", false, 0, -9223372036854775808.0},
                {"-1234567890123456789", false, 0, -1234567890123456789.0},
                {"-123456789012345678", true, -123456789012345678, -123456789012345678.0},
                {"12345678901234567890", false, 0, 12345678901234567890.0},
                {"1.0", false, 0, 1.0},
                {"1e2", false, 0, 100.0},
                {"1E+2", false, 0, 100.0},
                {"-1.5e-3", false, 0, -0.0015},
                {"1e400", false, 0, HUGE_VAL},
                {"-1e400", false, 0, -HUGE_VAL},
                {"1e-400", false, 0, 0.0},
                {"4.9406564584124654e-324", false, 0, 4.9406564584124654e-324},
                {"2.2250738585072011e-308", false, 0, 2.2250738585072011e-308},
            };
            for (const auto& r : rows) {
                json value;
                ASSERT_TRUE(json::parse(r.text, value)) << r.text;
                EXPECT_EQ(value.kind, json_kind::number);
                EXPECT_EQ(value.has_integer, r.has_integer) << r.text;
                EXPECT_EQ(value.integer, r.integer) << r.text;
                EXPECT_EQ(value.number, r.number) << r.text;
            }
            // The comparisons above can't tell -0.0 from 0.0, as the two are equal, so the sign
            // bit is looked at here.
            json zero;
            ASSERT_TRUE(json::parse("-0.0", zero));
            EXPECT_TRUE(std::signbit(zero.number));
        }

        // The C library's strtod is the reference for every number text.
        TEST(JsonReader, NumbersMatchStrtod)
        {
            std::mt19937_64 random(12345);
            char buffer[64];
            for (int i = 0; i < 20000; ++i) {
                std::string text;
                switch (i % 4) {
                // Random bit patterns reach the whole exponent range. Infinities and NaN are
                // skipped because JSON has no text for them.
                case 0: {
                    std::uint64_t bits = random();
                    double d;
                    std::memcpy(&d, &bits, sizeof d);
                    if (!std::isfinite(d)) continue;
                    std::snprintf(buffer, sizeof buffer, "%.17g", d);
                    text = buffer;
                    break;
                }
                // One to seventeen digits of a number below 1000 scaled by a power of two from
                // -100 to 99.
                case 1:
                    std::snprintf(buffer, sizeof buffer, "%.*g", 1 + static_cast<int>(random() % 17),
                                  std::ldexp(static_cast<double>(random() % 1000000) / 1000.0,
                                             static_cast<int>(random() % 200) - 100));
                    text = buffer;
                    break;
                case 2: {
                    // Long digit strings, with a fraction and an exponent.
                    text = random() % 2 ? "-" : "";
                    // The first digit is 1 to 9, since the reader refuses a leading zero before
                    // more digits. Up to 30 digits on each side of the point and exponents from
                    // -350 to 349 also reach overflow and underflow.
                    text += static_cast<char>('1' + random() % 9);
                    for (int k = static_cast<int>(random() % 30); k > 0; --k) text += static_cast<char>('0' + random() % 10);
                    text += ".";
                    for (int k = 1 + static_cast<int>(random() % 30); k > 0; --k) text += static_cast<char>('0' + random() % 10);
                    text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
                    break;
                }
                default: {
                    // The shift is by 0 to 63 bits and keeps the sign, so integers of every length
                    // come up and not mostly those of 19 digits.
                    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(random()) >> (random() % 64));
                    text = buffer;
                    break;
                }
                }
                json value;
                ASSERT_TRUE(json::parse(text, value)) << text;
                errno = 0;
                const double reference = std::strtod(text.c_str(), nullptr);
                EXPECT_EQ(value.number, reference) << text;
                const bool integral = text.find_first_of(".eE") == std::string::npos;
                // The same 19-character bound as in the table. These texts were printed from
                // 64-bit integers or doubles with at most 17 digits, so those within the bound
                // fit. Longer integer texts are checked for their double value only.
                if (integral && text.size() <= 19) {
                    EXPECT_TRUE(value.has_integer) << text;
                    EXPECT_EQ(value.integer, std::strtoll(text.c_str(), nullptr, 10)) << text;
                } else if (!integral) {
                    EXPECT_FALSE(value.has_integer) << text;
                }
            }
        }
    }
}
