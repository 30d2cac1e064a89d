#include "engine/privacy/pii_tagger_tokens.h"

#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{
    namespace
    {
        bool is_blank(std::uint32_t c)
        {
            return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
                   c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
        }

        bool is_word(std::uint32_t c) { return c == '_' || is_letter_or_digit(c); }

        enum : std::uint8_t
        {
            class_blank = 1,
            class_word = 2,
            class_upper = 4,
            class_lower = 8,
            class_digit = 16,
            class_plain = 32,  // an ASCII word character other than a capital
        };

        std::uint8_t classes_of(std::uint32_t c)
        {
            return static_cast<std::uint8_t>((is_blank(c) ? class_blank : 0) | (is_word(c) ? class_word : 0) |
                                             (is_upper_letter(c) ? class_upper : 0) |
                                             (is_lower_letter(c) ? class_lower : 0) |
                                             (c - '0' < 10u ? class_digit : 0) |
                                             (c < 0x80 && is_word(c) && !is_upper_letter(c) ? class_plain : 0));
        }

        // The classes of the code points below table_limit, taken from the
        // functions above once; the rest are asked of them each time.
        constexpr std::uint32_t table_limit = 0x2000;
        struct class_table
        {
            std::uint8_t of[table_limit];
            class_table()
            {
                for (std::uint32_t c = 0; c < table_limit; ++c)
                    of[c] = classes_of(c);
            }
        };

        // One code point of the text as decoded_text(text, true) has it, with
        // its classes: dropped code points are skipped (their bytes fall in
        // the one before), the others normalised. At the end of the text,
        // start is the text's length and the code point 0 (no class), which
        // stands for "none" wherever the tokenizer looks past the end.
        struct code_point
        {
            std::uint32_t c;
            std::uint8_t classes;
            std::uint64_t start;
        };

        class code_point_reader
        {
        public:
            code_point_reader(std::string_view text, const class_table& table)
                : text(text), bytes(reinterpret_cast<const unsigned char*>(text.data())), table(table.of)
            {
            }

            code_point next()
            {
                while (position < text.size()) {
                    const unsigned char lead = bytes[position];
                    if (lead < 0x80)
                        return {lead, table[lead], position++};
                    const std::size_t start = position;
                    const std::uint32_t c = next_code_point_strict_beyond_ascii(text, position);
                    if (is_dropped_when_normalised(c))
                        continue;
                    const std::uint32_t kept = normalised_code_point(c);
                    return {kept, kept < table_limit ? table[kept] : classes_of(kept), start};
                }
                return {0, 0, text.size()};
            }

            // The reading goes on at a code point's first byte.
            void go_to(std::size_t at) { position = at; }

            // The first position from at whose byte is not class_plain.
            std::size_t end_of_plain_run(std::size_t at) const
            {
                // The bytes of 0x80 and above index classes of code points
                // beyond ASCII, none of them plain.
                while (at < text.size() && (table[bytes[at]] & class_plain))
                    ++at;
                return at;
            }

            std::uint8_t classes_of_byte(std::size_t at) const { return table[bytes[at]]; }

        private:
            std::string_view text;
            const unsigned char* bytes;
            const std::uint8_t* table;
            std::size_t position = 0;
        };
    }

    // The code points are read one by one from the bytes, with the one
    // before and the one after at hand: the rules look no further.
    std::vector<pii_tagger_token> pii_tagger_tokenize(std::string_view text)
    {
        static const class_table table;
        code_point_reader reader(text, table);
        const std::uint64_t end = text.size();
        std::vector<pii_tagger_token> tokens;
        std::uint8_t before = 0;  // the classes of the code point before current (none at the start)
        code_point current = reader.next();
        code_point after = reader.next();
        const auto advance = [&] {
            before = current.classes;
            current = after;
            after = reader.next();
        };
        while (current.start != end) {
            const code_point c = current;
            if (c.classes & class_blank) {
                advance();
                continue;
            }
            const bool handle = c.c == '@' && (after.classes & class_word) && !(before & class_word);
            if (!handle && !(c.classes & class_word)) {
                tokens.emplace_back(c.start, after.start);
                advance();
                continue;
            }
            // length counts the code points of the token so far.
            const std::size_t checked_from = handle ? 2 : 1;
            std::size_t length = 1;
            advance();
            while (current.start != end) {
                const std::uint8_t d = current.classes;
                // A word ends before a capital or at a character that is not
                // a word character: a run of plain characters goes on the
                // word whatever is around it, and is passed over by its bytes.
                if ((d & class_plain) && (after.classes & class_plain)) {
                    const std::size_t run_end = reader.end_of_plain_run(after.start + 1);
                    length += 1 + (run_end - after.start);
                    before = reader.classes_of_byte(run_end - 1);
                    reader.go_to(run_end);
                    current = reader.next();
                    after = reader.next();
                    continue;
                }
                if (!(d & class_word)) {
                    if (current.c != '.' || !(after.classes & class_word) || !(before & class_word))
                        break;
                    // Initials such as "J.P" stay apart.
                    if (length == 1 && (c.classes & class_upper) && (after.classes & class_upper))
                        break;
                    ++length;
                    advance();
                    continue;
                }
                if (length >= checked_from) {
                    const std::uint8_t e = before, f = after.classes;
                    if ((e & class_lower) && (d & class_upper))
                        break;
                    if ((e & class_upper) && (d & class_upper) && (f & class_lower))
                        break;
                    if ((e & class_digit) && (d & class_upper) && (f & class_lower))
                        break;
                }
                ++length;
                advance();
            }
            tokens.emplace_back(c.start, current.start);
        }
        return tokens;
    }
}
