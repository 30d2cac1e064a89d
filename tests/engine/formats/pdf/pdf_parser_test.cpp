// The PDF syntax parser: values, malformed forms read leniently, and every
// limit with its message.
#include "engine/formats/pdf/pdf_parser.h"

#include "engine/interface/engine_errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace dlib::pdf_impl;

namespace
{
    // A compact text form of a value, for comparing with a table.
    std::string show(const object& o)
    {
        // Strings, names and keywords get different marks, so that a value read as the wrong kind
        // fails the comparison even when its text is right.
        switch (o.kind) {
        case null_kind: return "null";
        case boolean_kind: return o.boolean ? "true" : "false";
        case number_kind: {
            char buf[64];
            // Ten significant digits, with trailing zeros dropped. This is why
            // 0.1234567890123456789012345 appears as 0.123456789 in the table; the rounding is
            // done here and says nothing about the parser's precision.
            std::snprintf(buf, sizeof buf, "%.10g", o.number);
            return buf;
        }
        case string_kind: return "(" + o.text + ")";
        case name_kind: return "/" + o.text;
        case keyword_kind: return "kw:" + o.text;
        case reference_kind: return std::to_string(o.object_number) + " " + std::to_string(o.generation) + " R";
        case array_kind: {
            std::string s = "[";
            // The size is above 1 once an item follows the bracket, so the first item gets no
            // space before it.
            for (const auto& i : o.items) s += (s.size() > 1 ? " " : "") + show(i);
            return s + "]";
        }
        case dictionary_kind: {
            std::string s = "<<";
            // Each entry ends in a semicolon, which keeps an empty dictionary apart from one
            // holding a null value.
            for (const auto& [k, v] : o.entries) s += "/" + k + " " + show(v) + ";";
            return s + ">>";
        }
        default: return "?";
        }
    }

    // Every value of the input, one parse_object call each.
    std::vector<std::string> values(const std::string& input, bool references = true)
    {
        pdf_parser p(input, 0, nullptr);
        std::vector<std::string> out;
        for (;;) {
            // Space and comments are skipped before the end is tested. Otherwise input with a
            // trailing blank would go to parse_object, which throws at the end of data.
            p.skip_space();
            if (p.at_end()) break;
            out.push_back(show(p.parse_object(references, 0)));
        }
        return out;
    }

    // Parses the first value and returns the message of a pdf_error, or an empty string on
    // success. Whatever follows that value is not read, and an exception of another type is not
    // caught here. The counter, when given, goes on counting from one call to the next.
    std::string error_of(const std::string& input, std::uint64_t* counter = nullptr)
    {
        try {
            pdf_parser p(input, 0, counter);
            p.parse_object(true, 0);
        } catch (const dlib::pdf_error& e) {
            return e.what();
        }
        return "";
    }

    using V = std::vector<std::string>;
}

TEST(pdf_parser, values)
{
    struct row
    {
        std::string input;
        V expected;
    };
    // A reference needs two plain integers and an R that ends there: "Rx" fails, "R/" passes. The
    // largest accepted are 999999999 and 65535; otherwise the three parts come out separately. In
    // strings, \0503 is the octal code 050, "(", followed by a 3, and \777 keeps its low byte FF.
    // In hex, a last odd digit is completed by 0, so 5 becomes 50, "P". A number with 400 digits
    // is beyond a double and reads as 0.
    const row rows[] = {
        {"<< /A 1 /B >>", {"<</A 1;/B null;>>"}},
        {"<< 1 2 /A 3 >>", {"<</A 3;>>"}},
        {"<< /A 1 /A 2 >>", {"<</A 2;>>"}},
        {"12 0 R", {"12 0 R"}},
        {"12 0 Rx", {"12", "0", "kw:Rx"}},
        {"12 0 R/", {"12 0 R", "/"}},
        {"12.0 0 R", {"12", "0", "kw:R"}},
        {"-1 0 R", {"-1", "0", "kw:R"}},
        {"1000000000 0 R", {"1000000000", "0", "kw:R"}},
        {"12 123456 R", {"12", "123456", "kw:R"}},
        {"999999999 65535 R", {"999999999 65535 R"}},
        {"7 %c\n0 R", {"7", "0", "kw:R"}},  // comments are not skipped in the look-ahead
        {"(a(b)c)", {"(a(b)c)"}},
        {"(a\\)b)", {"(a)b)"}},
        {"(\\101\\0503)", {"(A(3)"}},
        {"(\\777)", {"(\xFF)"}},
        {"(abc", {"(abc)"}},
        {"(x\\", {"(x)"}},
        {"(a\\\r\nb\\nc)", {"(ab\nc)"}},
        {"(\\q)", {"(q)"}},
        {"<41 42 5>", {"(ABP)"}},
        {"<>", {"()"}},
        {"<", {"()"}},
        {"/A#42C", {"/ABC"}},
        {"/A#4", {"/A#4"}},
        {"/A#zz", {"/A#zz"}},
        {"/ 1", {"/", "1"}},
        {"-.5", {"-0.5"}},
        {"--5", {"0", "-5"}},
        {"1.2.3", {"1.2"}},
        {"0000000000000000000001", {"1"}},
        {"1" + std::string(399, '0'), {"0"}},
        {"1e5", {"1", "kw:e5"}},
        {"123456789012345678901234", {"1.23456789e+23"}},
        {"0.1234567890123456789012345", {"0.123456789"}},
        {"> }", {"kw:>", "kw:}"}},
        {"%comment\rtrue", {"true"}},
        {"false null foo", {"false", "null", "kw:foo"}},
        {"[1 [2] <</K [3 0 R]>>]", {"[1 [2] <</K [3 0 R];>>]"}},
        {"BT/F1 12 Tf", {"kw:BT", "/F1", "12", "kw:Tf"}},
    };
    for (const auto& r : rows) EXPECT_EQ(values(r.input), r.expected) << r.input;
}

TEST(pdf_parser, references_off_reads_numbers)
{
    // The same bytes as a valid reference above, now read as two numbers and a keyword.
    EXPECT_EQ(values("12 0 R", false), (V{"12", "0", "kw:R"}));
}

TEST(pdf_parser, errors)
{
    struct row
    {
        std::string input;
        std::string message;
    };
    // "<< /A 1" lacks its closing mark, but "<< /A" ends where a value is due, hence the different
    // messages. For the depth, 64 arrays around a number or an empty dictionary pass. A dictionary
    // with an entry fails there, because its value lies one level deeper.
    const row rows[] = {
        {"", "PDF: unexpected end of data"},
        {"  % only a comment", "PDF: unexpected end of data"},
        {"<< /A 1", "PDF: unterminated dictionary"},
        {"<< /A", "PDF: unexpected end of data"},
        {"[1 2", "PDF: unterminated array"},
        {std::string(65, '[') + "1" + std::string(65, ']'), "PDF: nesting too deep"},
        {std::string(64, '[') + "1" + std::string(64, ']'), ""},
        {std::string(64, '[') + "<<>>" + std::string(64, ']'), ""},
        {std::string(64, '[') + "<</A 1>>" + std::string(64, ']'), "PDF: nesting too deep"},
    };
    // The printed input is cut to 80 characters, as the nested ones are long.
    for (const auto& r : rows) EXPECT_EQ(error_of(r.input), r.message) << r.input.substr(0, 80);
}

std::string dictionary_of_limit_size()
{
    // Holds 1048576 different keys, k0 to k1048575, and is left open so that the caller can add
    // one more entry and the closing mark. No space is needed after each 0, since the slash of the
    // next key ends the number.
    std::string dict = "<<";
    for (int i = 0; i < 1048576; ++i) dict += "/k" + std::to_string(i) + " 0";
    return dict;
}

// A repeated key replaces its value and does not count twice.
TEST(pdf_parser, dictionary_at_the_limit_is_read)
{
    EXPECT_EQ(error_of(dictionary_of_limit_size() + "/k0 1>>"), "");
}

TEST(pdf_parser, dictionary_past_the_limit_fails)
{
    // A new key is entry 1048577, one more than allowed.
    EXPECT_EQ(error_of(dictionary_of_limit_size() + "/extra 0>>"), "PDF: dictionary too large");
}

TEST(pdf_parser, array_limit)
{
    std::string array = "[";
    for (int i = 0; i < 1048576; ++i) array += "0 ";
    // The limit itself is accepted; the next line adds a single item to the same text.
    EXPECT_EQ(error_of(array + "]"), "");
    EXPECT_EQ(error_of(array + "0]"), "PDF: array too large");
}

TEST(pdf_parser, counter_bounds_the_values_of_a_document)
{
    // Starts three below the limit of 8388608, so the limit is reached without parsing millions of
    // values.
    std::uint64_t counter = 8388608 - 3;
    EXPECT_EQ(error_of("[1 2]", &counter), "");  // three values: the array and two items
    EXPECT_EQ(counter, 8388608u);
    EXPECT_EQ(error_of("1", &counter), "PDF: the document holds too many objects");
    // The counter is raised before it is compared, so the refused value is counted too.
    EXPECT_EQ(counter, 8388609u);
}

TEST(pdf_parser, cursor_stays_within_a_shorter_view)
{
    // The view ends after "12 0", but " R" follows in memory. A look-ahead that went past the view
    // would find it and return a reference instead of the number 12.
    const std::string bytes = "12 0 R trailing";
    pdf_parser p(std::string_view(bytes).substr(0, 4), 0, nullptr);
    EXPECT_EQ(show(p.parse_object(true, 0)), "12");
    EXPECT_EQ(show(p.parse_object(true, 0)), "0");
    EXPECT_TRUE(p.at_end());
}

TEST(pdf_parser, numbers)
{
    struct row
    {
        std::string token;
        double value;
    };
    // These tokens go straight to the conversion, without the parser that cuts them out. The signs
    // of "-+-2" cancel out here, while "--5" in the table of values is split into two numbers. A
    // token without digits is 0, and reading stops at the first character that does not fit.
    const row rows[] = {{"0", 0},        {"+17", 17},   {"-3.25", -3.25}, {".5", 0.5}, {"4.", 4},
                        {"-+-2", 2},     {"", 0},       {"-", 0},         {"1.5x", 1.5},
                        {"123456789012345678", 123456789012345678.0}};
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(parse_pdf_number(r.token.data(), r.token.data() + r.token.size()), r.value) << r.token;
    // Both clamps cut the fraction off towards zero. The int form stops at 1000000000, well inside
    // the type, and turns NaN into 0; the 64-bit form raises negatives to 0 and stops at
    // INT64_MAX, as 1e19 does not fit.
    EXPECT_EQ(clamp_to_int(2.9e9), 1000000000);
    EXPECT_EQ(clamp_to_int(-7.8), -7);
    EXPECT_EQ(clamp_to_int(std::nan("")), 0);
    EXPECT_EQ(clamp_to_int64(-1), 0);
    EXPECT_EQ(clamp_to_int64(1e19), INT64_MAX);
    EXPECT_EQ(clamp_to_int64(12.7), 12);
}
