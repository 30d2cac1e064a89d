// The JSON writer: compact and indented text of a value, always valid UTF-8,
// numbers that read back to the same double.
#include "foundation/json.h"
#include "foundation/json_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace morvantel
{
    namespace
    {
        // How write_json_string treats each byte: copied as it is, escaped,
        // or the start of a UTF-8 sequence to check.
        enum : unsigned char
        {
            byte_plain = 0,
            byte_escape = 1,
            byte_high = 2,
        };

        struct byte_class_table
        {
            unsigned char of[256] = {};
            constexpr byte_class_table()
            {
                for (int c = 0; c < 0x20; ++c) of[c] = byte_escape;
                of[static_cast<unsigned char>('"')] = byte_escape;
                of[static_cast<unsigned char>('\\')] = byte_escape;
                of[0x7F] = byte_escape;
                for (int c = 0x80; c < 0x100; ++c) of[c] = byte_high;
            }
        };
        constexpr byte_class_table byte_classes;

        void append_escape(std::string& out, unsigned char c)
        {
            switch (c) {
            case '"': out.append("\\\"", 2); return;
            case '\\': out.append("\\\\", 2); return;
            case '\b': out.append("\\b", 2); return;
            case '\t': out.append("\\t", 2); return;
            case '\n': out.append("\\n", 2); return;
            case '\f': out.append("\\f", 2); return;
            case '\r': out.append("\\r", 2); return;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(e, 6);
                return;
            }
            }
        }

        // Length of the valid UTF-8 sequence at p (lead byte 0x80 or above),
        // or 0 when it is not one: a bad lead, a missing or bad continuation,
        // an overlong form, a surrogate or a code point above 0x10FFFF.
        std::size_t valid_utf8_length(const unsigned char* p, std::size_t left)
        {
            const unsigned char lead = p[0];
            std::size_t length;
            std::uint32_t cp;
            std::uint32_t least;
            if ((lead & 0xE0) == 0xC0) {
                length = 2;
                cp = lead & 0x1F;
                least = 0x80;
            } else if ((lead & 0xF0) == 0xE0) {
                length = 3;
                cp = lead & 0x0F;
                least = 0x800;
            } else if ((lead & 0xF8) == 0xF0) {
                length = 4;
                cp = lead & 0x07;
                least = 0x10000;
            } else {
                return 0;
            }
            if (left < length) return 0;
            for (std::size_t i = 1; i < length; ++i) {
                if ((p[i] & 0xC0) != 0x80) return 0;
                cp = (cp << 6) | (p[i] & 0x3F);
            }
            if (cp < least) return 0;
            if (cp >= 0xD800 && (cp < 0xE000 || cp > 0x10FFFF)) return 0;
            return length;
        }

        void append_blanks(std::string& out, int count)
        {
            if (count > 0) out.append(static_cast<std::size_t>(count), ' ');
        }
    }

    void write_json_string(std::string& out, std::string_view value)
    {
        // Room for the bytes and the two quotes; reserve grows geometrically.
        if (out.capacity() - out.size() < value.size() + 2) out.reserve(out.size() + value.size() + 2);
        out.push_back('"');
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(value.data());
        const std::size_t n = value.size();
        std::size_t i = 0;
        while (i < n) {
            std::size_t run = i;
            while (run < n && byte_classes.of[bytes[run]] == byte_plain) ++run;
            if (run != i) out.append(value.data() + i, run - i);
            i = run;
            if (i >= n) break;
            const unsigned char c = bytes[i];
            if (byte_classes.of[c] == byte_escape) {
                append_escape(out, c);
                ++i;
                continue;
            }
            const std::size_t length = valid_utf8_length(bytes + i, n - i);
            if (length == 0) {
                out.append("\xEF\xBF\xBD", 3);
                ++i;
            } else {
                out.append(value.data() + i, length);
                i += length;
            }
        }
        out.push_back('"');
    }

    namespace
    {
        // Writes "%.*g" at the given precision for a value whose shortest
        // exact digits (no trailing zeros) and decimal exponent are known,
        // when precision is at least the number of digits: the rounding to
        // that precision then gives those same digits.
        char* format_general(char* out, bool negative, const char* digits, int count, int exponent, int precision)
        {
            if (negative) *out++ = '-';
            if (exponent < -4 || exponent >= precision) {
                *out++ = digits[0];
                if (count > 1) {
                    *out++ = '.';
                    for (int i = 1; i < count; ++i) *out++ = digits[i];
                }
                *out++ = 'e';
                *out++ = exponent < 0 ? '-' : '+';
                const int magnitude = exponent < 0 ? -exponent : exponent;
                if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
                *out++ = static_cast<char>('0' + magnitude / 10 % 10);
                *out++ = static_cast<char>('0' + magnitude % 10);
                return out;
            }
            if (exponent < 0) {
                *out++ = '0';
                *out++ = '.';
                for (int i = -1; i > exponent; --i) *out++ = '0';
                for (int i = 0; i < count; ++i) *out++ = digits[i];
                return out;
            }
            for (int i = 0; i <= exponent; ++i) *out++ = i < count ? digits[i] : '0';
            if (count > exponent + 1) {
                *out++ = '.';
                for (int i = exponent + 1; i < count; ++i) *out++ = digits[i];
            }
            return out;
        }
    }

    void json::write_number(std::string& out) const
    {
        char buffer[40];
        if (has_integer) {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, integer);
            out.append(buffer, r.ptr);
            return;
        }
        if (!std::isfinite(number)) {
            out.append("null", 4);
            return;
        }
        // The text is "%.*g" (classic C locale) at the fewest of 15, 16 or 17
        // digits that reads back exactly. For a normal double the shortest
        // exact digits decide it without trial readings in most cases: with
        // 15 digits or fewer, the rounding to 15 digits is those digits
        // (15-digit decimals lie further apart than the double's rounding
        // interval is wide); with 17, neither 15 nor 16 digits can read back.
        // With 16 a trial is needed, since the nearest 16-digit decimal may
        // fall outside the interval on the narrow side of a power of two;
        // subnormal doubles, whose intervals are wide, always take trials.
        int first_trial = 15;
        if (std::fabs(number) >= std::numeric_limits<double>::min()) {
            char shortest[40];
            const char* end =
                std::to_chars(shortest, shortest + sizeof shortest, number, std::chars_format::scientific).ptr;
            const char* p = shortest;
            const bool negative = *p == '-';
            if (negative) ++p;
            char digits[24];
            int count = 0;
            for (; p < end && *p != 'e' && count < 20; ++p)
                if (*p != '.') digits[count++] = *p;
            int exponent = 0;
            std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
            if (count != 16) {
                const int precision = count <= 15 ? 15 : 17;
                out.append(buffer, format_general(buffer, negative, digits, count, exponent, precision));
                return;
            }
            first_trial = 16;
        }
        // std::to_chars with a precision formats exactly as "%.*g" does.
        char* last = buffer;
        for (int precision = first_trial; precision <= 17; ++precision) {
            last = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, precision).ptr;
            if (precision == 17 || text_to_double(buffer, last) == number) break;
        }
        out.append(buffer, last);
    }

    void json::write(std::string& out) const
    {
        switch (kind) {
        case json_kind::null:
            out.append("null", 4);
            return;
        case json_kind::boolean:
            if (flag)
                out.append("true", 4);
            else
                out.append("false", 5);
            return;
        case json_kind::number:
            write_number(out);
            return;
        case json_kind::string:
            write_json_string(out, text);
            return;
        case json_kind::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& element : elements) {
                if (!first) out.push_back(',');
                first = false;
                element.write(out);
            }
            out.push_back(']');
            return;
        }
        case json_kind::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& m : member_list) {
                if (!first) out.push_back(',');
                first = false;
                write_json_string(out, m.name);
                out.push_back(':');
                m.value.write(out);
            }
            out.push_back('}');
            return;
        }
        }
        out.append("null", 4);
    }

    std::string json::dump() const
    {
        std::string out;
        write(out);
        return out;
    }

    void json::write_indented(std::string& out, int indent, int depth) const
    {
        const bool is_arr = kind == json_kind::array && !elements.empty();
        const bool is_obj = kind == json_kind::object && !member_list.empty();
        if (!is_arr && !is_obj) {
            write(out);
            return;
        }
        out.push_back(is_arr ? '[' : '{');
        const std::size_t count = is_arr ? elements.size() : member_list.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0) out.push_back(',');
            if (indent >= 0) {
                out.push_back('\n');
                append_blanks(out, indent * (depth + 1));
            } else if (i != 0) {
                out.push_back(' ');
            }
            if (is_arr) {
                elements[i].write_indented(out, indent, depth + 1);
            } else {
                write_json_string(out, member_list[i].name);
                out.append(": ", 2);
                member_list[i].value.write_indented(out, indent, depth + 1);
            }
        }
        if (indent >= 0) {
            out.push_back('\n');
            append_blanks(out, indent * depth);
        }
        out.push_back(is_arr ? ']' : '}');
    }

    std::string json::dump_indented(int indent) const
    {
        std::string out;
        write_indented(out, indent, 0);
        return out;
    }
}
