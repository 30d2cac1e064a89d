/*
 * Reads PDF values from a byte range by recursive descent. parse_object looks at the first byte
 * and passes control to the reader for that kind of value, while arrays and dictionaries call it
 * again for their contents. All readers share the cursor pos and leave it just behind what they
 * consumed. Damaged input is mostly tolerated, but unclosed containers, missing values at the end
 * of data and exceeded limits throw pdf_error, which parse_stream_value turns into a false result.
 */
#include "engine/formats/pdf/pdf_parser.h"

#include "engine/formats/pdf/pdf_limits.h"
#include "engine/interface/engine_errors.h"

#include <cmath>
#include <utility>

namespace dlib::pdf_impl
{
    namespace
    {
        bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

        bool ends_token(unsigned char c) { return is_pdf_space(c) || is_pdf_delimiter(c); }
    }

    int pdf_hex_digit(unsigned char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool is_pdf_delimiter(unsigned char c)
    {
        switch (c) {
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
            return true;
        default:
            return false;
        }
    }

    // Collects up to 18 significant digits in an integer and scales it once at the end, so
    // "-12.50" becomes 1250 with two fraction digits, then -12.5. Reading stops at a second dot or
    // another foreign character, and a range without digits gives 0.
    double parse_pdf_number(const char* first, const char* last)
    {
        bool negative = false;
        while (first < last && (*first == '+' || *first == '-')) {
            // Every minus flips the sign, so "--5" reads as 5.
            if (*first == '-') negative = !negative;
            ++first;
        }
        std::uint64_t value = 0;
        int significant = 0, fraction = 0, powers = 0;
        bool dot = false;
        for (; first < last; ++first) {
            const unsigned char c = static_cast<unsigned char>(*first);
            if (c == '.') {
                if (dot) break;
                dot = true;
                continue;
            }
            if (!is_digit(c)) break;
            // Eighteen digits fit in 64 bits, so value cannot overflow. Leading zeros do not count
            // as significant because value is still 0. Further integer digits only raise the power
            // of ten, further fraction digits are dropped.
            if (significant < 18) {
                if (dot && fraction >= 22) continue;
                value = value * 10 + (c - '0');
                if (dot) ++fraction;
                if (value != 0) ++significant;
            } else if (!dot) {
                ++powers;
            }
        }
        double result = static_cast<double>(value);
        if (fraction > 0) result /= std::pow(10.0, fraction);
        while (powers > 0 && result < 1e300) {
            // 10 to the 22nd is the largest power of ten that a double holds exactly, so the
            // scaling goes in steps of at most that.
            const int step = powers > 22 ? 22 : powers;
            result *= std::pow(10.0, step);
            powers -= step;
        }
        // Numbers of 1e300 and above, infinity included, become 0. The next check returns plain 0
        // so that "-0" does not yield a negative zero.
        if (!(result < 1e300)) return 0;
        if (result == 0) return 0;
        return negative ? -result : result;
    }

    void pdf_parser::skip_space()
    {
        const std::size_t n = bytes_.size();
        while (pos < n) {
            const unsigned char c = static_cast<unsigned char>(bytes_[pos]);
            if (is_pdf_space(c)) {
                ++pos;
            } else if (c == '%') {
                while (pos < n && bytes_[pos] != '\r' && bytes_[pos] != '\n') ++pos;
            } else {
                break;
            }
        }
    }

    // Reads one value at the cursor. Each path either consumes at least one byte or throws, which
    // is what lets the loops in arrays and dictionaries come to an end.
    object pdf_parser::parse_object(bool allow_references, int depth)
    {
        // Nested containers recurse, so this limit bounds the use of the stack.
        if (depth > limits::nesting_depth) throw pdf_error("PDF: nesting too deep");
        skip_space();
        if (at_end()) throw pdf_error("PDF: unexpected end of data");
        // The counter lives outside this object and is optional; nested values count as well as
        // outer ones.
        if (counter_ && ++*counter_ > limits::parsed_values)
            throw pdf_error("PDF: the document holds too many objects");

        const unsigned char b = static_cast<unsigned char>(bytes_[pos]);
        object result;
        switch (b) {
        case '/':
            ++pos;
            result.kind = name_kind;
            result.text = parse_name();
            return result;
        case '(':
            result.kind = string_kind;
            result.text = parse_literal_string();
            return result;
        case '<':
            if (pos + 1 < bytes_.size() && bytes_[pos + 1] == '<') return parse_dictionary(allow_references, depth);
            result.kind = string_kind;
            result.text = parse_hex_string();
            return result;
        case '[':
            return parse_array(allow_references, depth);
        case ')': case '>': case ']': case '{': case '}':
            // A stray closing character becomes a keyword of one byte, so the caller moves on past
            // it.
            ++pos;
            result.kind = keyword_kind;
            result.text.assign(1, static_cast<char>(b));
            return result;
        default:
            if (is_digit(b) || b == '+' || b == '-' || b == '.') return parse_number(allow_references);
            return parse_bare_token();
        }
    }

    // Expects the cursor on the opening "<<". A repeated key keeps its last value.
    object pdf_parser::parse_dictionary(bool allow_references, int depth)
    {
        pos += 2;
        object result;
        result.kind = dictionary_kind;
        for (;;) {
            skip_space();
            if (at_end()) throw pdf_error("PDF: unterminated dictionary");
            if (looking_at(">>")) {
                pos += 2;
                return result;
            }
            object key = parse_object(allow_references, depth + 1);
            // Anything but a name in key position is skipped: "/A 1 7 /B 2" gives A the value 1
            // and B the value 2, and the 7 is lost.
            if (key.kind != name_kind) continue;
            skip_space();
            if (looking_at(">>")) {
                // A key right before the end gets a default object, as the closing mark must not
                // be read as its value.
                result.entries.insert_or_assign(std::move(key.text), object());
                continue;
            }
            object value = parse_object(allow_references, depth + 1);
            result.entries.insert_or_assign(std::move(key.text), std::move(value));
            if (result.entries.size() > limits::dictionary_entries) throw pdf_error("PDF: dictionary too large");
        }
    }

    // Expects the cursor on the opening bracket. The closing one is tested here before
    // parse_object could turn it into a keyword.
    object pdf_parser::parse_array(bool allow_references, int depth)
    {
        ++pos;
        object result;
        result.kind = array_kind;
        for (;;) {
            skip_space();
            if (at_end()) throw pdf_error("PDF: unterminated array");
            if (bytes_[pos] == ']') {
                ++pos;
                return result;
            }
            result.items.push_back(parse_object(allow_references, depth + 1));
            if (result.items.size() > limits::array_items) throw pdf_error("PDF: array too large");
        }
    }

    // Reads a number and, where references are allowed, checks whether it starts one such as "12 0
    // R". If the look-ahead fails, the cursor stays behind the first number and the next call
    // reads the second as a value of its own.
    object pdf_parser::parse_number(bool allow_references)
    {
        const std::size_t n = bytes_.size();
        const std::size_t start = pos;
        bool integral = bytes_[pos] != '.';
        // The first byte may be a sign or a dot and was checked by the caller, so it is consumed
        // without a test.
        ++pos;
        while (pos < n && (is_digit(static_cast<unsigned char>(bytes_[pos])) || bytes_[pos] == '.')) {
            if (bytes_[pos] == '.') integral = false;
            ++pos;
        }
        object result;
        result.kind = number_kind;
        result.number = parse_pdf_number(bytes_.data() + start, bytes_.data() + pos);
        const double v = result.number;
        // Only a whole number in range can be an object number, which also keeps the later cast to
        // 32 bits within bounds.
        if (!allow_references || !integral || !(v >= 0 && v < limits::reference_number_end)) return result;

        // Look ahead for "G R" without moving the cursor.
        std::size_t p = pos;
        while (p < n && is_pdf_space(static_cast<unsigned char>(bytes_[p]))) ++p;
        const std::size_t digits = p;
        std::int32_t generation = 0;
        while (p < n && is_digit(static_cast<unsigned char>(bytes_[p]))) {
            // Digits beyond the limit are passed over without being added, and the length check
            // below then rejects the reference.
            if (p - digits < static_cast<std::size_t>(limits::reference_generation_digits))
                generation = generation * 10 + (bytes_[p] - '0');
            ++p;
        }
        if (p == digits || p - digits > static_cast<std::size_t>(limits::reference_generation_digits)) return result;
        while (p < n && is_pdf_space(static_cast<unsigned char>(bytes_[p]))) ++p;
        if (p >= n || bytes_[p] != 'R') return result;
        // The R must stand alone: in "1 0 RG" it begins a longer keyword, so the 1 remains a plain
        // number.
        if (p + 1 < n && !ends_token(static_cast<unsigned char>(bytes_[p + 1]))) return result;
        result.kind = reference_kind;
        result.object_number = static_cast<std::int32_t>(v);
        result.generation = generation;
        pos = p + 1;
        return result;
    }

    // Reads the next value with references off, so "1 0 R" comes out as two numbers and a keyword.
    // False covers the end of the data as well as malformed input and exceeded limits; out is then
    // unchanged, though the cursor may have moved.
    bool pdf_parser::parse_stream_value(object& out)
    {
        try {
            out = parse_object(false, 0);
            return true;
        } catch (const dlib::pdf_error&) {
            return false;
        }
    }

    object pdf_parser::parse_bare_token()
    {
        const std::size_t n = bytes_.size();
        const std::size_t start = pos;
        // Taking the first byte untested guarantees a token of at least one byte.
        ++pos;
        while (pos < n && !ends_token(static_cast<unsigned char>(bytes_[pos]))) ++pos;
        const std::string_view token = bytes_.substr(start, pos - start);
        object result;
        if (token == "true" || token == "false") {
            result.kind = boolean_kind;
            result.boolean = token == "true";
        } else if (token != "null") {
            // The word null is left as a default object; other unknown words become keywords with
            // their text.
            result.kind = keyword_kind;
            result.text.assign(token);
        }
        return result;
    }

    // Starts behind the slash; a slash followed at once by a space or delimiter gives an empty
    // name.
    std::string pdf_parser::parse_name()
    {
        const std::size_t n = bytes_.size();
        std::string text;
        while (pos < n) {
            const unsigned char c = static_cast<unsigned char>(bytes_[pos]);
            if (ends_token(c)) break;
            // "A#42" decodes to "AB". A # without two hex digits after it is kept as it is. The
            // test for the end of the name sees the raw bytes, so an encoded space or slash
            // becomes part of the name.
            if (c == '#' && pos + 2 < n) {
                const int hi = pdf_hex_digit(static_cast<unsigned char>(bytes_[pos + 1]));
                const int lo = pdf_hex_digit(static_cast<unsigned char>(bytes_[pos + 2]));
                if (hi >= 0 && lo >= 0) {
                    text.push_back(static_cast<char>(hi << 4 | lo));
                    pos += 3;
                    continue;
                }
            }
            text.push_back(static_cast<char>(c));
            ++pos;
        }
        return text;
    }

    // Expects the cursor on the opening parenthesis. Balanced inner parentheses are kept as text,
    // and a string that is never closed ends with the data without an error.
    std::string pdf_parser::parse_literal_string()
    {
        const std::size_t n = bytes_.size();
        ++pos;
        int level = 1;
        std::string text;
        while (pos < n) {
            const unsigned char c = static_cast<unsigned char>(bytes_[pos++]);
            if (c == '\\') {
                if (pos >= n) break;
                const unsigned char e = static_cast<unsigned char>(bytes_[pos++]);
                switch (e) {
                // A backslash before a line end continues the string, so neither of them reaches
                // the text; CR LF counts as one line end.
                case '\n': break;
                case '\r':
                    if (pos < n && bytes_[pos] == '\n') ++pos;
                    break;
                case 'n': text.push_back('\n'); break;
                case 'r': text.push_back('\r'); break;
                case 't': text.push_back('\t'); break;
                case 'b': text.push_back('\b'); break;
                case 'f': text.push_back('\f'); break;
                default:
                    if (e >= '0' && e <= '7') {
                        unsigned value = e - '0';
                        // Up to three octal digits form one byte: "\053" is 43, a plus sign, and
                        // "\777" is 511, cut to 255.
                        for (int i = 0; i < 2 && pos < n && bytes_[pos] >= '0' && bytes_[pos] <= '7'; ++i)
                            value = value * 8 + static_cast<unsigned>(bytes_[pos++] - '0');
                        text.push_back(static_cast<char>(value & 0xFF));
                    } else {
                        // Other escaped characters stand for themselves. This covers the backslash
                        // and the parentheses, which in this way do not change the nesting level.
                        text.push_back(static_cast<char>(e));
                    }
                }
            } else if (c == '(') {
                ++level;
                text.push_back('(');
            } else if (c == ')') {
                if (--level == 0) break;
                text.push_back(')');
            } else {
                text.push_back(static_cast<char>(c));
            }
        }
        return text;
    }

    // Pairs hex digits into bytes and skips other characters, white space included, up to the
    // closing mark or the end of the data.
    std::string pdf_parser::parse_hex_string()
    {
        const std::size_t n = bytes_.size();
        ++pos;
        std::string text;
        int high = -1;
        while (pos < n && bytes_[pos] != '>') {
            const int v = pdf_hex_digit(static_cast<unsigned char>(bytes_[pos++]));
            if (v < 0) continue;
            if (high < 0) {
                high = v;
            } else {
                text.push_back(static_cast<char>(high << 4 | v));
                high = -1;
            }
        }
        // A last digit without a partner is taken as the upper half of a byte, so <48656> gives
        // the bytes 48, 65 and 60.
        if (high >= 0) text.push_back(static_cast<char>(high << 4));
        if (pos < n) ++pos;
        return text;
    }
}
