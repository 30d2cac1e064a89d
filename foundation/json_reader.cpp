// The JSON reader: one forward pass over a byte range, strict about the
// grammar, bounded in depth and in the number of values, copying string bytes
// it does not need to understand.
#include "foundation/json.h"
#include "foundation/json_numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <utility>

namespace morvantel
{
    namespace
    {
        // Objects with more members than this are freed of repeated names by
        // one sort at their closing brace instead of a scan per member.
        constexpr std::size_t small_object_members = 16;

        // Bytes that end a run of plain string bytes: the double-quote
        // character, the backslash and every control byte below 0x20.
        struct string_stop_table
        {
            // Filled at compile time and indexed by the unsigned byte. Bytes from 0x7F up stay
            // false, so read_string copies them as they are, without checking that they form valid
            // UTF-8.
            bool stop[256] = {};
            constexpr string_stop_table()
            {
                for (int c = 0; c < 0x20; ++c) stop[c] = true;
                stop[static_cast<unsigned char>('"')] = true;
                stop[static_cast<unsigned char>('\\')] = true;
            }
        };
        constexpr string_stop_table string_stops;

        // Gives 0 to 15, or -1 for any other byte, which read_hex4 turns into a failure.
        int hex_digit(unsigned char c)
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        // The leading byte carries the length mark and the top bits, each following byte six more
        // bits under 0x80. 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC. Surrogates are not
        // checked for here; read_unicode_escape keeps them out.
        void append_utf8(std::string& out, std::uint32_t cp)
        {
            char b[4];
            std::size_t n;
            if (cp < 0x80) {
                b[0] = static_cast<char>(cp);
                n = 1;
            } else if (cp < 0x800) {
                b[0] = static_cast<char>(0xC0 | (cp >> 6));
                b[1] = static_cast<char>(0x80 | (cp & 0x3F));
                n = 2;
            } else if (cp < 0x10000) {
                b[0] = static_cast<char>(0xE0 | (cp >> 12));
                b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                b[2] = static_cast<char>(0x80 | (cp & 0x3F));
                n = 3;
            } else {
                b[0] = static_cast<char>(0xF0 | (cp >> 18));
                b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                b[3] = static_cast<char>(0x80 | (cp & 0x3F));
                n = 4;
            }
            out.append(b, n);
        }
    }

    // The state of one reading.
    class json_reader
    {
    public:
        // The reader only views the text, so the bytes must outlive it. Position, count and error
        // are never set back, so one reader serves one document.
        json_reader(std::string_view text, std::uint64_t max_depth, std::uint64_t max_values)
            : text_(text), max_depth_(max_depth), max_values_(max_values)
        {
        }

        // Exactly one value is allowed, with blanks around it. "1 2" fails at offset 2, and an
        // empty text fails in read_value, as there is no value to read.
        bool read_document(json& out)
        {
            if (!read_value(out, 0)) return false;
            skip_blanks();
            if (position_ < text_.size()) return fail("unexpected characters after the document");
            return true;
        }

        const std::string& error() const { return error_; }
        std::uint64_t error_offset() const { return error_offset_; }

    private:
        std::string_view text_;
        std::uint64_t position_ = 0;
        std::uint64_t max_depth_;
        std::uint64_t max_values_;
        // Counts scalars, arrays and objects alike, but not member names: [1,2] counts three.
        // Values of repeated members count too, although merging drops them later.
        std::uint64_t values_read_ = 0;
        std::string error_;
        std::uint64_t error_offset_ = 0;

        // The first failure wins; the ones met on the way out keep it.
        bool fail(const char* message)
        {
            // An empty error_ means that nothing has failed yet, so every message must be
            // non-empty.
            if (error_.empty()) {
                error_ = message;
                error_offset_ = position_;
            }
            return false;
        }

        // Fails at a given offset (the reader's position moves there).
        bool fail_at(const char* message, std::uint64_t offset)
        {
            position_ = offset;
            return fail(message);
        }

        bool at_end() const { return position_ >= text_.size(); }
        // Callers must rule out at_end() first, since the index is not checked. The unsigned form
        // keeps bytes from 0x80 up positive.
        unsigned char peek() const { return static_cast<unsigned char>(text_[position_]); }

        void skip_blanks()
        {
            const std::size_t n = text_.size();
            while (position_ < n) {
                const char c = text_[position_];
                if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
                ++position_;
            }
        }

        // out must be a fresh null value, because each branch sets only the fields of its own kind
        // and strings and elements are appended. After a failure out may be partly filled, and
        // json::parse discards it.
        bool read_value(json& out, std::uint64_t depth)
        {
            // The outermost value has depth 0 and scalars count as a level: with a limit of 1, [1]
            // is read and [[1]] is refused. The limit bounds the recursion of this reader and of
            // the destruction of the value it builds.
            if (depth > max_depth_) return fail("document nested too deeply");
            if (++values_read_ > max_values_) return fail("document holding too many values");
            skip_blanks();
            if (at_end()) return fail("unexpected end of document");
            switch (peek()) {
            case '"':
                out.kind = json_kind::string;
                return read_string(out.text);
            case '[':
                return read_array(out, depth);
            case '{':
                return read_object(out, depth);
            case 't':
                return read_literal(out, "true", json_kind::boolean, true);
            case 'f':
                return read_literal(out, "false", json_kind::boolean, false);
            case 'n':
                return read_literal(out, "null", json_kind::null, false);
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return read_number(out);
            default:
                return fail("unexpected character");
            }
        }

        bool read_literal(json& out, std::string_view word, json_kind kind, bool flag)
        {
            // The length test cannot wrap, since position_ never passes the end of the text. Only
            // the word itself is matched: in "truex" the literal is accepted and the caller then
            // refuses the x.
            if (text_.size() - position_ < word.size() || text_.compare(position_, word.size(), word) != 0)
                return fail("invalid literal");
            position_ += word.size();
            out.kind = kind;
            out.flag = flag;
            return true;
        }

        bool digit_here() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

        void skip_digits()
        {
            while (digit_here()) ++position_;
        }

        // Walks the JSON grammar first and converts afterwards, so forms that the conversion
        // functions might accept, such as "1." or "inf", never reach them.
        bool read_number(json& out)
        {
            const std::uint64_t start = position_;
            bool integral = true;
            if (peek() == '-') ++position_;
            if (!digit_here()) return fail("invalid number");
            // A leading zero stands alone. In "01" the number ends after the 0, and the caller
            // then fails on the 1.
            if (peek() == '0')
                ++position_;
            else
                skip_digits();
            if (!at_end() && peek() == '.') {
                integral = false;
                ++position_;
                if (!digit_here()) return fail("invalid number");
                skip_digits();
            }
            if (!at_end() && (peek() == 'e' || peek() == 'E')) {
                integral = false;
                ++position_;
                if (!at_end() && (peek() == '+' || peek() == '-')) ++position_;
                if (!digit_here()) return fail("invalid number");
                skip_digits();
            }
            const char* first = text_.data() + start;
            const char* last = text_.data() + position_;
            out.kind = json_kind::number;
            // Nineteen characters are enough for the largest signed 64-bit value,
            // 9223372036854775807. One more, 9223372036854775808, has the same length but
            // overflows, so from_chars reports an error and the text is read as a double below.
            if (integral && last - first <= 19) {
                std::int64_t value = 0;
                auto r = std::from_chars(first, last, value);
                if (r.ec == std::errc() && r.ptr == last) {
                    out.has_integer = true;
                    out.integer = value;
                    out.number = static_cast<double>(value);
                    return true;
                }
            }
            // Fractions, exponents and integers that did not convert above end here with
            // has_integer still false. Even 1.0 and 1e2 therefore have no integer form, though
            // integer_or still gives 1 and 100.
            out.number = text_to_double(first, last);
            return true;
        }

        // Reads 4 hexadecimal digits at the position into unit.
        bool read_hex4(std::uint32_t& unit)
        {
            if (text_.size() - position_ < 4) return fail("truncated \\u escape");
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i) {
                const int d = hex_digit(static_cast<unsigned char>(text_[position_ + i]));
                if (d < 0) return fail("invalid \\u escape");
                value = (value << 4) | static_cast<std::uint32_t>(d);
            }
            // The position moves only after all four digits are good, so an error is reported at
            // the first digit of the group.
            position_ += 4;
            unit = value;
            return true;
        }

        // After "\u": decodes one escape, or a surrogate pair of two.
        bool read_unicode_escape(std::string& out)
        {
            std::uint32_t unit = 0;
            if (!read_hex4(unit)) return false;
            if (unit < 0xD800 || unit > 0xDFFF) {
                append_utf8(out, unit);
                return true;
            }
            // A low half with no high half before it cannot form a character and becomes U+FFFD.
            if (unit >= 0xDC00) {
                append_utf8(out, 0xFFFD);
                return true;
            }
            // A high half needs a second escape right behind it. Without one it becomes U+FFFD and
            // the bytes that follow are left for read_string.
            if (text_.size() - position_ >= 2 && text_[position_] == '\\' && text_[position_ + 1] == 'u') {
                position_ += 2;
                std::uint32_t low = 0;
                if (!read_hex4(low)) return false;
                if (low >= 0xDC00 && low <= 0xDFFF)
                    append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                else
                    append_utf8(out, 0xFFFD);
                return true;
            }
            append_utf8(out, 0xFFFD);
            return true;
        }

        // Used for values and member names alike, with the position on the opening quote. Each
        // round copies one run of plain bytes in a single append, then handles the byte that
        // stopped it: the end, the closing quote, a control byte or an escape.
        bool read_string(std::string& out)
        {
            ++position_;  // the opening double-quote character
            const std::size_t n = text_.size();
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text_.data());
            for (;;) {
                std::size_t run = position_;
                while (run < n && !string_stops.stop[bytes[run]]) ++run;
                out.append(text_.data() + position_, run - position_);
                position_ = run;
                if (run >= n) return fail("unterminated string");
                const unsigned char c = bytes[run];
                if (c == '"') {
                    ++position_;
                    return true;
                }
                // The table stops at three sorts of byte. With the quote handled and control bytes
                // refused here, only the backslash is left for the code below.
                if (c < 0x20) return fail("control character in string");
                ++position_;  // the backslash
                if (at_end()) return fail("unterminated escape");
                const char e = text_[position_];
                char plain;
                switch (e) {
                case '"': plain = '"'; break;
                case '\\': plain = '\\'; break;
                case '/': plain = '/'; break;
                case 'b': plain = '\b'; break;
                case 'f': plain = '\f'; break;
                case 'n': plain = '\n'; break;
                case 'r': plain = '\r'; break;
                case 't': plain = '\t'; break;
                case 'u':
                    ++position_;
                    if (!read_unicode_escape(out)) return false;
                    // The escape has already appended its character and moved past its digits, so
                    // this goes around the push_back and the step forward that the one-letter
                    // escapes need.
                    continue;
                default:
                    return fail_at("invalid escape", position_ + 1);
                }
                out.push_back(plain);
                ++position_;
            }
        }

        bool read_array(json& out, std::uint64_t depth)
        {
            out.kind = json_kind::array;
            ++position_;
            skip_blanks();
            // The empty array is settled before the loop, because the loop demands a value each
            // time round. This is also why "[1,]" fails: after the comma, read_value meets the
            // bracket.
            if (!at_end() && peek() == ']') {
                ++position_;
                return true;
            }
            auto& elements = out.elements;
            for (;;) {
                // The element is built in place. The reference from back() stays good during the
                // nested read, which adds only to sequences further down.
                elements.emplace_back();
                if (!read_value(elements.back(), depth + 1)) return false;
                skip_blanks();
                if (at_end()) return fail("unexpected end of document");
                const unsigned char c = peek();
                ++position_;
                if (c == ',') continue;
                if (c == ']') return true;
                // Steps back so that the error offset names the offending byte and not the one
                // after it.
                --position_;
                return fail("',' or ']' expected");
            }
        }

        bool read_object(json& out, std::uint64_t depth)
        {
            out.kind = json_kind::object;
            ++position_;
            skip_blanks();
            if (!at_end() && peek() == '}') {
                ++position_;
                return true;
            }
            auto& members = out.member_list;
            for (;;) {
                skip_blanks();
                // Reached after every comma as well as at the start, so a trailing comma as in
                // {"a":1,} fails here.
                if (at_end() || peek() != '"') return fail("member name expected");
                members.emplace_back();
                json_member& added = members.back();
                if (!read_string(added.name)) return false;
                skip_blanks();
                if (at_end() || peek() != ':') return fail("':' expected");
                ++position_;
                if (!read_value(added.value, depth + 1)) return false;
                // Runs only once the value is complete, as it may move that value and drop the
                // last member. added must not be used after this call.
                merge_repeated_small(members);
                skip_blanks();
                if (at_end()) return fail("unexpected end of document");
                const unsigned char c = peek();
                ++position_;
                if (c == ',') continue;
                if (c == '}') {
                    // Up to 16 members, the scan after each one has already removed repeats. With
                    // more, members past the sixteenth went in unchecked, so the whole list is
                    // merged once here.
                    if (members.size() > small_object_members) merge_repeated_large(members);
                    return true;
                }
                --position_;
                return fail("',' or '}' expected");
            }
        }

        // While fewer than 16 members were present, a member just read whose
        // name is already there replaces that member's value in place.
        static void merge_repeated_small(std::vector<json_member>& members)
        {
            // Never negative, as read_object calls this just after adding a member. The bound
            // limits the cost to 16 comparisons per member, where scanning without one would grow
            // with the square of the member count.
            const std::size_t present = members.size() - 1;
            if (present >= small_object_members) return;
            const std::string& name = members.back().name;
            for (std::size_t i = 0; i < present; ++i) {
                if (members[i].name == name) {
                    members[i].value = std::move(members.back().value);
                    // Destroys the string that name refers to, so the function has to return at
                    // once.
                    members.pop_back();
                    return;
                }
            }
        }

        // Each repeated name keeps its first place and takes the value of its
        // last occurrence; one sort of the member indexes finds the runs.
        static void merge_repeated_large(std::vector<json_member>& members)
        {
            // Sorts indexes rather than members, so document order survives. Shown on a short
            // list, names a, b, a with values 1, 2, 3 give the order 0, 2, 1. The run of a is 0
            // and 2, so member 0 takes the value 3, member 2 is removed, and a=3, b=2 remain.
            const std::size_t n = members.size();
            std::vector<std::uint32_t> order(n);
            std::iota(order.begin(), order.end(), 0u);
            std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                // std::string compares bytes as unsigned char (char_traits).
                const int c = members[a].name.compare(members[b].name);
                // std::sort does not keep equal items in order, so the index breaks ties. Without
                // it the first and last of a run would not be the first and last in the document.
                return c != 0 ? c < 0 : a < b;
            });
            std::vector<bool> removed(n, false);
            bool any = false;
            for (std::size_t i = 0; i < n;) {
                std::size_t j = i + 1;
                while (j < n && members[order[j]].name == members[order[i]].name) ++j;
                if (j - i > 1) {
                    // Values between the first and the last of a run are simply dropped.
                    members[order[i]].value = std::move(members[order[j - 1]].value);
                    for (std::size_t k = i + 1; k < j; ++k) removed[order[k]] = true;
                    any = true;
                }
                i = j;
            }
            if (!any) return;
            std::size_t kept = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (removed[i]) continue;
                // kept never passes i, so the target is a slot already moved from or marked
                // removed. The test avoids moving a member onto itself.
                if (kept != i) members[kept] = std::move(members[i]);
                ++kept;
            }
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
        }
    };

    bool json::parse(std::string_view text, json& destination, std::string* error_out, std::uint64_t max_depth,
                     std::uint64_t max_values)
    {
        json_reader reader(text, max_depth, max_values);
        // Reading into a separate value keeps destination whole on failure, and also lets text
        // view a string held inside destination, which is replaced only after the last byte was
        // read.
        json scratch;
        if (!reader.read_document(scratch)) {
            if (error_out) *error_out = reader.error() + " at offset " + std::to_string(reader.error_offset());
            return false;
        }
        destination = std::move(scratch);
        return true;
    }

    json json::parse_or_null(std::string_view text)
    {
        json value;
        // A document that is just null gives the same result as a failure. Callers that must tell
        // them apart need parse.
        if (!parse(text, value, nullptr, json_max_depth, json_max_values)) return json();
        return value;
    }
}
