// The PDF syntax parser: a cursor over borrowed bytes that reads one value
// at a time. It never reads past the bytes, refuses nesting, containers and
// (with a counter) documents beyond the limits of pdf_limits.h, and reads
// every other malformed form in the most useful way instead of refusing it.
// Failures are dlib::pdf_error; a failed parse leaves no partial value.
#pragma once

#include "engine/formats/pdf/pdf_object.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dlib::pdf_impl
{
    // The bytes 0, 9, 10, 12, 13 and 32.
    inline bool is_pdf_space(unsigned char c)
    {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    }

    // ( ) < > [ ] { } / %
    bool is_pdf_delimiter(unsigned char c);

    // The value of a hexadecimal digit of either case, or -1.
    int pdf_hex_digit(unsigned char c);

    // The value of a number token: signs, digits and at most one '.', no
    // exponent. Never fails; values not below 1e300 give 0.
    double parse_pdf_number(const char* first, const char* last);

    class pdf_parser
    {
    public:
        // counter, when given, is charged one per value and bounds the
        // values of a whole document.
        pdf_parser(std::string_view bytes, std::uint64_t position, std::uint64_t* counter)
            : pos(position), bytes_(bytes), counter_(counter)
        {
        }

        // Reads one value and leaves the cursor after it. Callers start at
        // depth 0; allow_references enables "N G R".
        object parse_object(bool allow_references, int depth);

        // One value of a content or CMap stream, without references, into
        // out; false, with out untouched, when it does not parse.
        bool parse_stream_value(object& out);

        // Moves over white space and comments.
        void skip_space();

        // The texts of a name (cursor after '/'), a literal string (cursor at
        // '(') and a hexadecimal string (cursor at '<'). Never fail.
        std::string parse_name();
        std::string parse_literal_string();
        std::string parse_hex_string();

        bool at_end() const { return pos >= bytes_.size(); }
        // The bytes at the cursor start with text.
        bool looking_at(std::string_view text) const
        {
            return pos <= bytes_.size() && bytes_.substr(pos).substr(0, text.size()) == text;
        }
        std::string_view bytes() const { return bytes_; }

        std::uint64_t pos;

    private:
        object parse_dictionary(bool allow_references, int depth);
        object parse_array(bool allow_references, int depth);
        object parse_number(bool allow_references);
        object parse_bare_token();

        std::string_view bytes_;
        std::uint64_t* counter_;
    };
}
