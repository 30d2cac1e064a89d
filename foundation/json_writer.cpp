// The JSON writer: compact and indented text of a value, always valid UTF-8,
// numbers that read back to the same double.
#include "foundation/json.h"
#include "foundation/json_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <emmintrin.h>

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

        // Writes the escape of c at out; the end of what was written.
        char* append_escape(char* out, unsigned char c)
        {
            const auto two = [out](char second) {
                out[0] = '\\';
                out[1] = second;
                return out + 2;
            };
            switch (c) {
            case '"': return two('"');
            case '\\': return two('\\');
            case '\b': return two('b');
            case '\t': return two('t');
            case '\n': return two('n');
            case '\f': return two('f');
            case '\r': return two('r');
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                std::memcpy(out, e, 6);
                return out + 6;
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

    namespace
    {
        // The output of one write: bytes go straight into the string's
        // buffer, which is kept larger than what is written and cut to size
        // at the end, so that each piece costs no length bookkeeping.
        class text_sink
        {
        public:
            explicit text_sink(std::string& out)
                : out_(out), start_(out.size()), position_(out.size()), end_(out.data() + out.size())
            {
            }
            ~text_sink() { out_.resize(position_); }
            text_sink(const text_sink&) = delete;
            text_sink& operator=(const text_sink&) = delete;

            // The place of the first byte to write. The writers carry the
            // place along themselves, so that it stays in a register.
            char* start() { return out_.data() + position_; }
            // Room for n more bytes from at: at, or its place once the
            // buffer has grown.
            [[gnu::always_inline]] char* room(char* at, std::size_t n)
            {
                if (static_cast<std::size_t>(end_ - at) < n) at = grow(at, n);
                return at;
            }
            // The end of what was written.
            void finish(char* at) { position_ = static_cast<std::size_t>(at - out_.data()); }

        private:
            // The slack grows with what this sink wrote, so that filling it
            // costs in proportion to the output (the string's own capacity
            // grows geometrically).
            [[gnu::noinline]] char* grow(char* at, std::size_t n)
            {
                position_ = static_cast<std::size_t>(at - out_.data());
                out_.resize(position_ + std::max(n + 256, 2 * (position_ - start_)));
                end_ = out_.data() + out_.size();
                return out_.data() + position_;
            }

            std::string& out_;
            std::size_t start_;
            std::size_t position_;
            char* end_;
        };

        // The room write_string_at needs for a value.
        constexpr std::size_t string_room(std::size_t size) noexcept { return json_string_room(size); }

        // One bit for each of the sixteen bytes at p that needs care: a
        // control byte, '"', '\\', 0x7F or a byte from 0x80.
        [[gnu::always_inline]] inline unsigned special_bytes(__m128i v) noexcept
        {
            const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
            const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
            const __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
            // Below 0x20 once the sign bit is flipped: below -96 as signed.
            const __m128i control = _mm_cmplt_epi8(_mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80))),
                                                   _mm_set1_epi8(static_cast<char>(0x20 ^ 0x80)));
            const __m128i any = _mm_or_si128(_mm_or_si128(quote, backslash), _mm_or_si128(del, control));
            return static_cast<unsigned>(_mm_movemask_epi8(any) | _mm_movemask_epi8(v));
        }

        // Copies count bytes (below 16) in at most four fixed-size moves.
        [[gnu::always_inline]] inline void copy_short(unsigned char* to, const unsigned char* from,
                                                      std::size_t count) noexcept
        {
            std::size_t at = 0;
            if (count & 8) std::memcpy(to, from, 8), at = 8;
            if (count & 4) std::memcpy(to + at, from + at, 4), at += 4;
            if (count & 2) std::memcpy(to + at, from + at, 2), at += 2;
            if (count & 1) to[at] = from[at];
        }

        // Writes the n bytes after the opening quote at out, and the closing
        // quote; the end of what was written. Plain bytes go sixteen at a
        // time: each block is stored whole and the place moved past its
        // plain bytes and valid UTF-8 sequences, which are in place once
        // stored.
        [[gnu::noinline]] char* write_string_body(char* out, const unsigned char* bytes, std::size_t n)
        {
            char* const first = out;
            std::size_t i = 0;
            while (i < n) {
                __m128i block;
                unsigned special;
                std::size_t whole;  // the bytes of the block that belong to the value
                if (i + 16 <= n) {
                    block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
                    special = special_bytes(block);
                    whole = 16;
                } else {
                    if (n >= 16 && static_cast<std::size_t>(out - first) == i) {
                        // All written so far is the value's bytes as they
                        // are: the last sixteen bytes go over them, the
                        // same bytes again, when they need no care.
                        const std::size_t back = i - (n - 16);
                        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n - 16));
                        if ((special_bytes(last) >> back) == 0) {
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(out - back), last);
                            out += n - i;
                            break;
                        }
                    }
                    // The last bytes, padded with plain ones to a block.
                    alignas(16) unsigned char last[16];
                    std::memset(last, 'a', sizeof last);
                    whole = n - i;
                    copy_short(last, bytes + i, whole);
                    block = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
                    special = special_bytes(block) & ((1u << whole) - 1);
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
                // The bytes dealt with: up to the first escape or invalid
                // byte, valid sequences included.
                std::size_t done = whole;
                bool stopped = false;
                while (special != 0) {
                    const std::size_t at = static_cast<std::size_t>(__builtin_ctz(special));
                    std::size_t length = 0;
                    if (byte_classes.of[bytes[i + at]] == byte_high) length = valid_utf8_length(bytes + i + at, n - i - at);
                    if (length == 0) {
                        done = at;
                        stopped = true;
                        break;
                    }
                    if (at + length > whole) {
                        // Past the block's end (only for a whole block).
                        copy_short(reinterpret_cast<unsigned char*>(out + at), bytes + i + at, length);
                        done = at + length;
                        break;
                    }
                    special &= ~((1u << (at + length)) - 1);
                }
                out += done;
                i += done;
                if (!stopped) continue;
                const unsigned char c = bytes[i];
                if (byte_classes.of[c] == byte_escape) {
                    out = append_escape(out, c);
                } else {
                    std::memcpy(out, "\xEF\xBF\xBD", 3);
                    out += 3;
                }
                ++i;
            }
            *out++ = '"';
            return out;
        }

        // Writes the value quoted at out, which has string_room(size) bytes;
        // the end of what was written.
        [[gnu::always_inline]] inline char* write_string_at(char* out, std::string_view value)
        {
            *out++ = '"';
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(value.data());
            const std::size_t n = value.size();
            // Most member names and many values are short and need no care:
            // they move in two overlapping fixed-size copies (or byte by byte
            // below four bytes).
            if (n < 16) {
                if (n >= 8) {
                    std::uint64_t head, tail;
                    std::memcpy(&head, bytes, 8);
                    std::memcpy(&tail, bytes + n - 8, 8);
                    if (special_bytes(_mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head))) == 0) {
                        std::memcpy(out, &head, 8);
                        std::memcpy(out + n - 8, &tail, 8);
                        out[n] = '"';
                        return out + n + 1;
                    }
                } else if (n >= 4) {
                    std::uint32_t head, tail;
                    std::memcpy(&head, bytes, 4);
                    std::memcpy(&tail, bytes + n - 4, 4);
                    const std::uint64_t both = head | (static_cast<std::uint64_t>(tail) << 32);
                    if ((special_bytes(_mm_cvtsi64_si128(static_cast<long long>(both))) & 0xFF) == 0) {
                        std::memcpy(out, &head, 4);
                        std::memcpy(out + n - 4, &tail, 4);
                        out[n] = '"';
                        return out + n + 1;
                    }
                } else if (n != 0) {
                    const unsigned char a = bytes[0], b = bytes[n / 2], c = bytes[n - 1];
                    if ((byte_classes.of[a] | byte_classes.of[b] | byte_classes.of[c]) == byte_plain) {
                        out[0] = static_cast<char>(a);
                        out[n / 2] = static_cast<char>(b);
                        out[n - 1] = static_cast<char>(c);
                        out[n] = '"';
                        return out + n + 1;
                    }
                }
            }
            return write_string_body(out, bytes, n);
        }

        void write_string(text_sink& sink, std::string_view value)
        {
            sink.finish(write_string_at(sink.room(sink.start(), string_room(value.size())), value));
        }
    }

    void write_json_string(std::string& out, std::string_view value)
    {
        text_sink sink(out);
        write_string(sink, value);
    }

    char* write_json_string_at(char* out, std::string_view value) { return write_string_at(out, value); }

    namespace
    {
        // Writes "%.*g" at the given precision for a value whose shortest
        // exact digits (no trailing zeros) and decimal exponent are known,
        // when precision is at least the number of digits: the rounding to
        // that precision then gives those same digits. out has room for 40
        // bytes and digits holds 40 (the digits, then anything), so that the
        // digits move in fixed-size blocks.
        char* format_general(char* out, bool negative, const char* digits, int count, int exponent, int precision)
        {
            if (negative) *out++ = '-';
            const std::size_t n = static_cast<std::size_t>(count);
            if (exponent < -4 || exponent >= precision) {
                out[0] = digits[0];
                if (count > 1) {
                    out[1] = '.';
                    std::memcpy(out + 2, digits + 1, 17);
                    out += n + 1;
                } else {
                    out += 1;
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
                // "0." and -exponent - 1 zeros (at most 3), then the digits.
                std::memcpy(out, "0.000", 5);
                out += 1 - exponent;
                std::memcpy(out, digits, 17);
                return out + n;
            }
            const std::size_t whole = static_cast<std::size_t>(exponent) + 1;  // at most 17
            std::memcpy(out, digits, 17);
            if (n <= whole) {
                for (std::size_t i = n; i < whole; ++i) out[i] = '0';
                return out + whole;
            }
            out[whole] = '.';
            std::memcpy(out + whole + 1, digits + whole, 16);
            return out + n + 1;
        }
    }

    namespace
    {
        // The eight decimal digits of x (below 10^8), most significant
        // first in memory, as byte values 0 to 9: the halves, quarters and
        // digits are split in parallel within one word.
        [[gnu::always_inline]] inline std::uint64_t eight_digit_values(std::uint32_t x) noexcept
        {
            std::uint64_t z = (x / 10000) | (static_cast<std::uint64_t>(x % 10000) << 32);
            // Each 32-bit lane over 100, then each 16-bit lane over 10, by
            // multiplying with a rounded-up reciprocal.
            const std::uint64_t hundreds = ((z * 10486) >> 20) & 0x0000007F0000007Full;
            z = hundreds | ((z - hundreds * 100) << 16);
            const std::uint64_t tens = ((z * 103) >> 10) & 0x000F000F000F000Full;
            return tens | ((z - tens * 10) << 8);
        }

        constexpr std::uint64_t ascii_zeros = 0x3030303030303030ull;

        [[gnu::always_inline]] inline void store_eight(char* out, std::uint64_t digit_values) noexcept
        {
            digit_values += ascii_zeros;
            std::memcpy(out, &digit_values, 8);
        }

        // Writes x (below 10^8, not 0) without leading zeros at out, which
        // has room for 8 bytes; the end of what was written.
        [[gnu::always_inline]] inline char* write_up_to_eight(char* out, std::uint32_t x) noexcept
        {
            const std::uint64_t values = eight_digit_values(x);
            const int leading = __builtin_ctzll(values) / 8;
            store_eight(out, values >> (8 * leading));
            return out + 8 - leading;
        }

        // The decimal text of an integer at out (room for 24 bytes, 20
        // digits and a sign, stored in blocks of 8).
        char* write_integer(char* out, std::int64_t value) noexcept
        {
            std::uint64_t u = static_cast<std::uint64_t>(value);
            if (value < 0) {
                *out++ = '-';
                u = 0 - u;
            }
            if (u < 100000000) {
                if (u == 0) {
                    *out = '0';
                    return out + 1;
                }
                return write_up_to_eight(out, static_cast<std::uint32_t>(u));
            }
            const std::uint32_t low = static_cast<std::uint32_t>(u % 100000000);
            u /= 100000000;
            if (u < 100000000) {
                out = write_up_to_eight(out, static_cast<std::uint32_t>(u));
            } else {
                out = write_up_to_eight(out, static_cast<std::uint32_t>(u / 100000000));
                store_eight(out, eight_digit_values(static_cast<std::uint32_t>(u % 100000000)));
                out += 8;
            }
            store_eight(out, eight_digit_values(low));
            return out + 8;
        }

        __extension__ using wide = unsigned __int128;

        // 10^0 to 10^22.
        constexpr wide power_of_ten(int k) noexcept
        {
            wide p = 1;
            for (int i = 0; i < k; ++i) p *= 10;
            return p;
        }
        struct powers_of_ten_table
        {
            wide of[23] = {};
            constexpr powers_of_ten_table()
            {
                for (int k = 0; k < 23; ++k) of[k] = power_of_ten(k);
            }
        };
        constexpr powers_of_ten_table powers_of_ten;

        // The magnitude × 10^k (whole + fraction / 2^shift) rounded to a
        // multiple of scale, ties to even, as digits (the multiple over
        // scale); whether that decimal reads back, lying less than half an
        // ulp from the magnitude (or just half, the mantissa being even).
        template <std::uint64_t scale>
        [[gnu::always_inline]] inline bool rounding_reads_back(std::uint64_t whole, wide fraction, int shift, wide ulp,
                                                               bool even, std::uint64_t& digits) noexcept
        {
            digits = whole / scale;
            const std::uint64_t rest = whole % scale;
            constexpr std::uint64_t half = scale / 2;
            const bool up = rest > half || (rest == half && (fraction != 0 || (digits & 1)));
            wide distance;
            if (up) {
                ++digits;
                distance = (static_cast<wide>(scale - rest) << shift) - fraction;
            } else {
                distance = (static_cast<wide>(rest) << shift) + fraction;
            }
            const wide twice = 2 * distance;
            return twice < ulp || (twice == ulp && even);
        }

        // "%.*g" at the fewest of 15, 16 or 17 digits that reads back, in
        // exact integer arithmetic, for a magnitude from 2^-18 to below
        // 2^52 whose fraction field is not zero (so that its rounding
        // interval is as wide below as above). The magnitude is M / 2^s
        // (M of 53 bits, s from 1 to 70); P = M × 10^k is the magnitude ×
        // 10^k in units of 2^-s, with k chosen so that the magnitude × 10^k
        // lies in [10^16, 10^17). A decimal c / 10^k reads back as the
        // number when it lies within half a unit in the last place, which
        // is 10^k / 2 in those units (ties read back to an even M).
        char* format_exact(char* out, bool negative, std::uint64_t bits)
        {
            const int s = 1075 - static_cast<int>(bits >> 52);
            const std::uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFull) | (1ull << 52);
            // floor(log10(2^(52 - s))), the decimal exponent or one below it.
            const int estimate = ((52 - s) * 78913) >> 18;
            int k = 16 - estimate;
            wide product = static_cast<wide>(mantissa) * powers_of_ten.of[k];
            std::uint64_t whole = static_cast<std::uint64_t>(product >> s);
            if (whole >= 100000000000000000ull) {
                --k;
                product = static_cast<wide>(mantissa) * powers_of_ten.of[k];
                whole = static_cast<std::uint64_t>(product >> s);
            }
            const wide unit = static_cast<wide>(1) << s;
            const wide fraction = product & (unit - 1);
            const wide ulp = powers_of_ten.of[k];
            const bool even = (mantissa & 1) == 0;
            std::uint64_t digits;
            int precision = 15;
            if (!rounding_reads_back<100>(whole, fraction, s, ulp, even, digits)) {
                precision = 16;
                if (!rounding_reads_back<10>(whole, fraction, s, ulp, even, digits)) {
                    precision = 17;
                    // Ties to even at the last digit.
                    const wide half = unit >> 1;
                    digits = whole + (fraction > half || (fraction == half && (whole & 1)));
                }
            }
            int exponent = 16 - k;
            static constexpr std::uint64_t limits[] = {1000000000000000ull, 10000000000000000ull,
                                                       100000000000000000ull};
            if (digits == limits[precision - 15]) {
                // Rounded up to the next power of ten.
                digits /= 10;
                ++exponent;
            }
            // The precision's digits, fixed width, at text + 24 - precision.
            char text[48];
            const std::uint32_t low = static_cast<std::uint32_t>(digits % 100000000);
            const std::uint32_t middle = static_cast<std::uint32_t>(digits / 100000000 % 100000000);
            text[7] = static_cast<char>('0' + digits / 10000000000000000ull);
            const std::uint64_t low_values = eight_digit_values(low);
            const std::uint64_t middle_values = eight_digit_values(middle);
            store_eight(text + 8, middle_values);
            store_eight(text + 16, low_values);
            // Trailing zero digits are zero bytes at the top of each word.
            int zeros;
            if (low_values != 0)
                zeros = __builtin_clzll(low_values) / 8;
            else if (middle_values != 0)
                zeros = 8 + __builtin_clzll(middle_values) / 8;
            else
                zeros = 16;
            const int count = precision - zeros;
            return format_general(out, negative, text + 24 - precision, count, exponent, precision);
        }
    }

    char* write_json_integer_at(char* out, std::int64_t value) noexcept { return write_integer(out, value); }

    void json::write_number(std::string& out) const
    {
        char buffer[40];
        out.append(buffer, format_number(buffer));
    }

    char* json::format_number(char* buffer) const
    {
        constexpr std::size_t size = 40;
        if (has_integer) return write_integer(buffer, integer);
        if (!std::isfinite(number)) {
            std::memcpy(buffer, "null", 4);
            return buffer + 4;
        }
        {
            // Most numbers of documents lie from 2^-18 to 2^52: exact
            // integer arithmetic settles them without shortest digits.
            std::uint64_t bits;
            std::memcpy(&bits, &number, sizeof bits);
            const std::uint64_t biased = (bits >> 52) & 0x7FF;
            if (biased >= 1005 && biased <= 1074 && (bits & 0xFFFFFFFFFFFFFull) != 0)
                return format_exact(buffer, bits >> 63, bits & ~(1ull << 63));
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
            // Most numbers of documents are short decimals: m / 10^k with m
            // below 10^15 and k from 0 to 22, both exact as doubles, so the
            // quotient is correctly rounded and equals the number exactly
            // when that decimal reads back as it. No other decimal of 15
            // digits or fewer does, so those are the shortest digits.
            const bool negative = std::signbit(number);
            const double magnitude = std::fabs(number);
            static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            // The one scale to try is the largest k with the number × 10^k
            // below 10^15: if m / 10^k' is the number for a smaller k', then
            // m × 10^(k - k') is the rounded product at k (its error stays
            // below 0.25) and the same quotient, so the trial at k finds
            // that decimal, with trailing zeros to drop.
            std::uint64_t bits;
            std::memcpy(&bits, &magnitude, sizeof bits);
            const int binary_exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
            // A first guess from the binary exponent, settled on the products.
            int k = 15 - (binary_exponent * 30103 + (binary_exponent < 0 ? -99999 : 0)) / 100000;
            k = k > 22 ? 22 : k < -1 ? -1 : k;
            while (k >= 0 && magnitude * powers[k] >= 1e15) --k;
            while (k < 22 && magnitude * powers[k + 1] < 1e15) ++k;
            if (k >= 0) {
                // Rounded to the nearest integer (ties to even) by the
                // addition, exact since the product lies below 2^52.
                const double m = (magnitude * powers[k] + 0x1p52) - 0x1p52;
                if (m != 0.0 && m / powers[k] == magnitude) {
                    std::uint64_t value = static_cast<std::uint64_t>(m);
                    if (value % 100000000 == 0) value /= 100000000, k -= 8;
                    if (value % 10000 == 0) value /= 10000, k -= 4;
                    if (value % 100 == 0) value /= 100, k -= 2;
                    if (value % 10 == 0) value /= 10, k -= 1;
                    char digits[40];
                    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
                    const int count = static_cast<int>(end - digits);
                    return format_general(buffer, negative, digits, count, count - 1 - k, 15);
                }
            }
            // The shortest digits: "d.ddde±x" or "de±x".
            char shortest[40];
            const char* end =
                std::to_chars(shortest, shortest + sizeof shortest, magnitude, std::chars_format::scientific).ptr;
            const char* e = static_cast<const char*>(std::memchr(shortest, 'e', static_cast<std::size_t>(end - shortest)));
            char digits[40];
            digits[0] = shortest[0];
            int count = 1;
            if (e - shortest > 2) {
                count = static_cast<int>(e - shortest) - 1;
                std::memcpy(digits + 1, shortest + 2, static_cast<std::size_t>(count - 1));
            }
            int exponent = 0;
            std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
            // Sixteen shortest digits are also the 16-digit rounding, which
            // then reads back: the rounding is the 16-digit decimal nearest
            // the number, and the shortest digits are the one nearest it
            // within the rounding interval, so the two differ only when the
            // interval is narrower on one side, at a power of two (a zero
            // fraction field), which takes the trial.
            if (count != 16 || (bits & 0xFFFFFFFFFFFFFull) != 0) {
                const int precision = count <= 15 ? 15 : count == 16 ? 16 : 17;
                return format_general(buffer, negative, digits, count, exponent, precision);
            }
            first_trial = 16;
        }
        // std::to_chars with a precision formats exactly as "%.*g" does.
        char* last = buffer;
        for (int precision = first_trial; precision <= 17; ++precision) {
            last = std::to_chars(buffer, buffer + size, number, std::chars_format::general, precision).ptr;
            if (precision == 17 || text_to_double(buffer, last) == number) break;
        }
        return last;
    }

    namespace
    {
        // The prefetching is inlined throughout: an outlined function made
        // only of prefetches has no effect the compiler must keep, and its
        // calls are dropped.

        // A block is asked for line by line, up to 2 KiB: the writer reads
        // all of it, and the prefetching of the levels below reads into it.
        [[gnu::always_inline]] inline void prefetch_block(const void* data, std::size_t size) noexcept
        {
            const char* p = static_cast<const char*>(data);
            const std::size_t end = std::min<std::size_t>(size, 2048);
            for (std::size_t at = 0; at < end; at += 64) __builtin_prefetch(p + at);
        }

        // Asks for the storage a value points to (its text, elements or
        // members), so that it is in the cache once the writer gets there:
        // the writer goes through the values in order, but each one's
        // storage is a block of its own.
        [[gnu::always_inline]] inline void prefetch_storage(const json& v) noexcept
        {
            switch (v.kind) {
            case json_kind::string: __builtin_prefetch(v.text.data()); break;
            case json_kind::array: prefetch_block(v.elements.data(), v.elements.size() * sizeof(json)); break;
            case json_kind::object:
                prefetch_block(v.member_list.data(), v.member_list.size() * sizeof(json_member));
                break;
            default: break;
            }
        }

        // Most containers of documents hold containers of a few levels
        // (lists of records): while one element is written, the storage of
        // the elements a few places ahead is asked for, one level deeper
        // for each place nearer, so that each level is in the cache when
        // the level below it is read.
        constexpr std::size_t prefetched_children = 16;

        template <typename Visit>
        [[gnu::always_inline]] inline void for_first_children(const json& v, Visit visit) noexcept
        {
            if (v.kind == json_kind::array) {
                const std::size_t n = std::min(v.elements.size(), prefetched_children);
                for (std::size_t i = 0; i < n; ++i) visit(v.elements[i]);
            } else if (v.kind == json_kind::object) {
                const std::size_t n = std::min(v.member_list.size(), prefetched_children);
                for (std::size_t i = 0; i < n; ++i) visit(v.member_list[i].value);
            }
        }

        [[gnu::always_inline]] inline void prefetch_ahead(const json* values, std::size_t count, std::size_t i) noexcept
        {
            const auto storage = [](const json& c) __attribute__((always_inline)) { prefetch_storage(c); };
            const auto grandchildren = [storage](const json& c)
                                           __attribute__((always_inline)) { for_first_children(c, storage); };
            if (i + 3 < count) prefetch_storage(values[i + 3]);
            if (i + 2 < count) for_first_children(values[i + 2], storage);
            if (i + 1 < count) for_first_children(values[i + 1], grandchildren);
        }

        bool is_container(const json& v) noexcept
        {
            return v.kind == json_kind::array || v.kind == json_kind::object;
        }

        // The room write_scalar_at needs for a value that is no container.
        std::size_t scalar_room(const json& v) noexcept
        {
            return v.kind == json_kind::string ? string_room(v.text.size()) : 40;
        }

        // Writes a value that is no container at out, which has
        // scalar_room(v) bytes; the end of what was written.
        char* write_scalar_at(char* out, const json& v)
        {
            switch (v.kind) {
            case json_kind::boolean:
                if (v.flag) {
                    std::memcpy(out, "true", 4);
                    return out + 4;
                }
                std::memcpy(out, "false", 5);
                return out + 5;
            case json_kind::number: return v.format_number(out);
            case json_kind::string: return write_string_at(out, v.text);
            default:
                std::memcpy(out, "null", 4);
                return out + 4;
            }
        }

        char* write_value(text_sink& sink, char* at, const json& v)
        {
            if (v.kind == json_kind::array) {
                const std::size_t n = v.elements.size();
                at = sink.room(at, 1);
                *at++ = '[';
                for (std::size_t i = 0; i < n; ++i) {
                    const json& element = v.elements[i];
                    if (is_container(element)) {
                        // Ahead of containers only: scalars hold little to ask for.
                        prefetch_ahead(v.elements.data(), n, i);
                        if (i != 0) {
                            at = sink.room(at, 1);
                            *at++ = ',';
                        }
                        at = write_value(sink, at, element);
                        continue;
                    }
                    at = sink.room(at, 1 + scalar_room(element));
                    if (i != 0) *at++ = ',';
                    at = write_scalar_at(at, element);
                }
                at = sink.room(at, 1);
                *at++ = ']';
                return at;
            }
            if (v.kind == json_kind::object) {
                const std::size_t n = v.member_list.size();
                at = sink.room(at, 1);
                *at++ = '{';
                for (std::size_t i = 0; i < n; ++i) {
                    if (i + 1 < n) prefetch_storage(v.member_list[i + 1].value);
                    const json_member& m = v.member_list[i];
                    const bool container = is_container(m.value);
                    // The comma, the name, the colon and a value that is no
                    // container go into one reserved room.
                    at = sink.room(at, 2 + string_room(m.name.size()) + (container ? 0 : scalar_room(m.value)));
                    if (i != 0) *at++ = ',';
                    at = write_string_at(at, m.name);
                    *at++ = ':';
                    at = container ? write_value(sink, at, m.value) : write_scalar_at(at, m.value);
                }
                at = sink.room(at, 1);
                *at++ = '}';
                return at;
            }
            return write_scalar_at(sink.room(at, scalar_room(v)), v);
        }
    }

    void json::write(std::string& out) const
    {
        text_sink sink(out);
        sink.finish(write_value(sink, sink.start(), *this));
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
