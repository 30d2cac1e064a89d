/*
 * Tells whether a text holds encoded content, without decoding any of it. has_encoded_part goes
 * line by line after syntax that announces an encoding, such as mail headers, armor or uuencode.
 * has_base64_block judges the characters themselves and, when it finds nothing, hands over to
 * has_hex_block. They share a table of character classes, and the base64 tests count distinct
 * characters in a run_scratch that is restarted for each run. Every scan stops at the first
 * sufficient sign.
 */
#include "engine/formats/text/encoded_content.h"

#include <string>

namespace dlib
{
    const std::array<std::uint8_t, 256>& encoding_char_classes()
    {
        // Built on the first call and then shared; the language makes this initialization happen
        // once even with several threads.
        static const std::array<std::uint8_t, 256> table = [] {
            std::array<std::uint8_t, 256> t{};
            for (int c = 0; c < 256; ++c) {
                const bool upper = c >= 'A' && c <= 'Z';
                const bool lower = c >= 'a' && c <= 'z';
                const bool digit = c >= '0' && c <= '9';
                // A byte can carry several bits: "A" is base64, hexadecimal and alphanumeric, "g"
                // lacks the hexadecimal bit, and "-" has the base64url bit alone.
                std::uint8_t bits = 0;
                if (upper || lower || digit || c == '+' || c == '/' || c == '=')
                    bits |= char_class_base64;
                if (c == '-' || c == '_')
                    bits |= char_class_base64url;
                if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
                    bits |= char_class_hex;
                if (upper || lower || digit)
                    bits |= char_class_alnum;
                t[static_cast<std::size_t>(c)] = bits;
            }
            return t;
        }();
        return table;
    }

    namespace
    {
        constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
        constexpr std::size_t ascii85_block = 64;
        constexpr std::size_t longest_charset = 61;
        constexpr std::size_t longest_encoded_word = 1000;
        // Bytes searched after the closing dashes of an armor header that does not open its line.
        constexpr std::size_t armor_lookahead = 512;
        constexpr std::size_t longest_armor_label = 89;
        // A single run of this many characters is enough by itself, given 16 distinct ones.
        constexpr std::size_t long_run = 1024;
        // Number of qualifying runs in a row, such as the lines of a wrapped base64 body.
        constexpr std::size_t run_streak = 16;

        // The cast matters where char is signed: a byte above 0x7F would otherwise give a negative
        // index.
        std::uint8_t classes_of(char c) { return encoding_char_classes()[static_cast<unsigned char>(c)]; }
        bool is_base64(char c) { return (classes_of(c) & char_class_base64) != 0; }
        bool is_run_char(char c) { return (classes_of(c) & (char_class_base64 | char_class_base64url)) != 0; }
        bool is_hex(char c) { return (classes_of(c) & char_class_hex) != 0; }
        bool is_alnum(char c) { return (classes_of(c) & char_class_alnum) != 0; }
        bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
        bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
        bool is_digit(char c) { return c >= '0' && c <= '9'; }
        bool is_octal(char c) { return c >= '0' && c <= '7'; }
        char fold_ascii(char c) { return is_upper(c) ? static_cast<char>(c + 32) : c; }

        // The text at pos begins with the literal (written in lower case),
        // A to Z folded; the literal must fit before limit.
        bool starts_nocase(std::string_view text, std::size_t pos, std::string_view literal,
                           std::size_t limit = std::string_view::npos)
        {
            limit = std::min(limit, text.size());
            // Testing pos first keeps the subtraction from wrapping when pos lies past the limit.
            if (pos > limit || limit - pos < literal.size())
                return false;
            for (std::size_t k = 0; k < literal.size(); ++k)
                if (fold_ascii(text[pos + k]) != literal[k])
                    return false;
            return true;
        }

        bool starts_exact(std::string_view text, std::size_t pos, std::string_view literal,
                          std::size_t limit = std::string_view::npos)
        {
            limit = std::min(limit, text.size());
            // The length tests come first, so substr is never called with a position past the end,
            // which would throw.
            return pos <= limit && limit - pos >= literal.size() && text.substr(pos, literal.size()) == literal;
        }

        // A line ends at LF or CR; CR LF is one line end.
        struct line_span
        {
            std::size_t begin;
            std::size_t end;   // the line end byte, or the text's size
            std::size_t next;  // the start of the following line
        };

        // For "a\r\nb" from 0 this gives begin 0, end 1 and next 3. On the last line next equals
        // the text's size; for a begin inside the text next is always greater, so loops over lines
        // end.
        line_span line_at(std::string_view text, std::size_t begin)
        {
            std::size_t end = begin;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                ++end;
            std::size_t next = end;
            if (next < text.size())
                next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
            return {begin, end, next};
        }

        // Reads 3 or 4 octal digits at pos followed by a space inside the
        // line; gives the position of that space, or npos.
        std::size_t octal_mode_then_space(std::string_view text, std::size_t pos, std::size_t end)
        {
            std::size_t digits = 0;
            while (pos + digits < end && is_octal(text[pos + digits]))
                ++digits;
            // The whole digit run is counted first, so "06441" fails with five digits instead of
            // matching on its first four.
            if ((digits != 3 && digits != 4) || pos + digits >= end || text[pos + digits] != ' ')
                return std::string_view::npos;
            return pos + digits;
        }

        // "begin 644 name" followed by a line whose length byte announces
        // what the line holds.
        bool is_uuencode_header(std::string_view text, std::size_t start, const line_span& line)
        {
            // Ten bytes hold "begin ", three digits and a space; the check after the mode asks for
            // at least one byte of name.
            if (line.end - start < 10 || !starts_exact(text, start, "begin ", line.end))
                return false;
            const std::size_t space = octal_mode_then_space(text, start + 6, line.end);
            if (space == std::string_view::npos || space + 1 >= line.end)
                return false;
            if (line.next >= text.size())
                return false;
            const line_span data = line_at(text, line.next);
            if (data.end == data.begin)
                return false;
            const int c = static_cast<unsigned char>(text[data.begin]);
            if (c < '!' || c > 'M')
                return false;
            // The length byte stands for c - 32 data bytes, written as groups of 4 characters for
            // every 3 bytes, rounded up. "M" (77) means 45 bytes, (77 - 30) / 3 = 15 groups and so
            // at least 61 characters with the length byte; "!" (33) needs 5. Longer lines pass
            // too.
            return data.end - data.begin >= 1 + 4 * static_cast<std::size_t>((c - 30) / 3);
        }

        // An LDIF attribute whose value is written in base64: "name:: value".
        bool is_ldif_base64_attribute(std::string_view text, std::size_t pos, std::size_t end)
        {
            if (pos >= end || !(is_upper(text[pos]) || is_lower(text[pos])))
                return false;
            ++pos;
            while (pos < end && (is_alnum(text[pos]) || text[pos] == '-' || text[pos] == ';'))
                ++pos;
            // The double colon is what marks base64; an ordinary "name: value" stops here.
            if (!starts_exact(text, pos, "::", end))
                return false;
            pos += 2;
            while (pos < end && text[pos] == ' ')
                ++pos;
            // Four characters are the smallest complete base64 group, and the rest of the line
            // must then be base64 to its end, so a trailing space fails.
            if (end - pos < 4)
                return false;
            for (; pos < end; ++pos)
                if (!is_base64(text[pos]))
                    return false;
            return true;
        }

        // Expects pos inside the line, on one of the characters the caller filters for.
        // content_start is where the line's content begins after quote marks; it decides how much
        // proof a "-----BEGIN" header needs.
        bool is_armored_header(std::string_view text, std::size_t pos, std::size_t content_start, std::size_t end)
        {
            const char c = text[pos];
            if (c == '{')
                return starts_exact(text, pos, "{\\rtf") || starts_exact(text, pos, "{\\\\rtf");
            // Seventeen bytes are the 13 of "begin-base64 ", three mode digits and the space after
            // them.
            if (c == 'b') {
                if (end - pos < 17 || !starts_exact(text, pos, "begin-base64 ", end))
                    return false;
                return octal_mode_then_space(text, pos + 13, end) != std::string_view::npos;
            }
            if (c != '-' || end - pos < 17 || !starts_exact(text, pos, "-----BEGIN ", end))
                return false;
            const std::size_t label = pos + 11;
            std::size_t close = std::string_view::npos;
            // Starting at k = 1 makes the label at least one character long. Each label byte must
            // be printable ASCII, and the first five dashes close it: in "-----BEGIN X-----" the
            // dashes are found at label + 1.
            for (std::size_t k = 1; k <= longest_armor_label && label + k <= end; ++k) {
                const auto b = static_cast<unsigned char>(text[label + k - 1]);
                if (b < 0x20 || b > 0x7E)
                    break;
                if (label + k + 5 <= end && text.substr(label + k, 5) == "-----") {
                    close = label + k;
                    break;
                }
            }
            if (close == std::string_view::npos)
                return false;
            if (pos == content_start)
                return true;
            // Inside a string: only with a mixed base64 run close behind.
            const std::size_t from = close + 5;
            // Bounded by the text and not by the line, since the body normally follows on later
            // lines.
            const std::size_t to = std::min(text.size(), from + armor_lookahead);
            std::size_t run = 0;
            bool upper = false, lower = false, digit = false;
            for (std::size_t i = from; i < to; ++i) {
                const char b = text[i];
                // Any other character, a line break included, restarts the run and its flags, so
                // the 24 characters below must be unbroken.
                if (!is_base64(b)) {
                    run = 0;
                    upper = lower = digit = false;
                    continue;
                }
                ++run;
                upper |= is_upper(b);
                lower |= is_lower(b);
                digit |= is_digit(b);
                // Asking for upper case, lower case and digits keeps a long word or number from
                // counting as a body.
                if (run >= 24 && upper && lower && digit)
                    return true;
            }
            return false;
        }

        bool is_transfer_encoding_header(std::string_view text, std::size_t pos)
        {
            // Takes no line end, because the value may stand on a continuation line. The name has
            // 25 characters, which is the step taken after it.
            if (!starts_nocase(text, pos, "content-transfer-encoding"))
                return false;
            pos += 25;
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
                ++pos;
            if (pos >= text.size() || text[pos] != ':')
                return false;
            ++pos;
            // A folded header continues on the next line.
            while (pos < text.size() &&
                   (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
                ++pos;
            // Only encodings that change the text count; a header with "7bit" or "8bit" gives
            // false.
            for (const std::string_view value : {"base64", "quoted-printable", "x-uuencode", "uuencode", "x-uue"})
                if (starts_nocase(text, pos, value))
                    return true;
            return false;
        }

        // The encoding parameter of a vCard property, 2.1 (";QUOTED-PRINTABLE:")
        // and 3.0 (";ENCODING=b:") forms.
        bool is_property_encoding(std::string_view text, std::size_t semicolon, std::size_t end)
        {
            std::size_t value = semicolon + 1;
            const bool parameter = starts_nocase(text, value, "encoding=", end);
            // Without "encoding=" the name must be followed directly by the colon. With it another
            // parameter may follow, as in ";ENCODING=BASE64;TYPE=x:".
            std::string_view followers = ":";
            if (parameter) {
                value += 9;
                followers = ":;";
            }
            for (const std::string_view name : {"quoted-printable", "base64", "b"}) {
                // A lone "b" is too weak a sign unless "encoding=" stands before it.
                if (!parameter && name == "b")
                    continue;
                // The strict bound guarantees that the character after the name lies inside the
                // line before it is read below.
                if (value + name.size() >= end || !starts_nocase(text, value, name, end))
                    continue;
                if (followers.find(text[value + name.size()]) != std::string_view::npos)
                    return true;
            }
            return false;
        }

        // The star admits a language suffix after the charset, as in "utf-8*en".
        bool is_charset_char(char c) { return is_alnum(c) || c == '-' || c == '_' || c == '*'; }

        // Starts a new count of distinct characters. Slots holding an older stamp read as unseen,
        // so the array needs clearing only when the counter wraps.
        void next_stamp(run_scratch& scratch)
        {
            // Zero cannot serve as a live stamp: cleared slots hold 0 and would all read as
            // already seen.
            if (++scratch.stamp == 0) {
                scratch.stamps.fill(0);
                scratch.stamp = 1;
            }
            scratch.distinct = 0;
        }

        // Counts a character the first time it appears under the current stamp; "abca" gives 3.
        void note_distinct(run_scratch& scratch, char c)
        {
            auto& slot = scratch.stamps[static_cast<unsigned char>(c)];
            if (slot != scratch.stamp) {
                slot = scratch.stamp;
                ++scratch.distinct;
            }
        }
    }

    bool has_encoded_part(std::string_view text)
    {
        const std::size_t n = text.size();

        // The first line: PostScript programs and registry exports.
        std::size_t first = 0;
        while (starts_exact(text, first, utf8_mark))
            first += 3;
        // The range 0x09 to 0x0D includes both line end bytes, so blank lines ahead of the
        // signature are skipped too.
        while (first < n && (text[first] == ' ' || (text[first] >= 0x09 && text[first] <= 0x0D)))
            ++first;
        if (starts_nocase(text, first, "%!ps") || starts_nocase(text, first, "windows registry editor version") ||
            starts_nocase(text, first, "regedit4"))
            return true;

        // Neither LDIF sign is enough alone. They may come in either order and on different lines,
        // or both from one line: "dn:: QUJD" sets the two.
        bool dn_seen = false;
        bool ldif_base64_seen = false;
        // Kept across lines, because an ASCII85 block is usually wrapped. Line ends are not
        // visited by the inner loop, so they neither count nor end the block.
        bool ascii85_active = false;
        std::size_t ascii85_count = 0;

        std::size_t pos = 0;
        while (pos < n) {
            const line_span line = line_at(text, pos);
            pos = line.next;

            // Content start: marks of quoted mail and stray byte-order marks
            // left aside.
            std::size_t start = line.begin;
            // Repeats until nothing more can be skipped, so nested quoting such as "> > begin 644
            // x" is looked through.
            while (true) {
                if (starts_exact(text, start, utf8_mark, line.end))
                    start += 3;
                else if (start < line.end &&
                         (text[start] == ' ' || text[start] == '\t' || text[start] == '\f' || text[start] == '>'))
                    ++start;
                else
                    break;
            }
            if (starts_nocase(text, start, "begin:vcard", line.end) ||
                starts_nocase(text, start, "begin:vcalendar", line.end))
                return true;
            if (is_uuencode_header(text, start, line))
                return true;
            if (starts_nocase(text, start, "dn:", line.end))
                dn_seen = true;
            if (is_ldif_base64_attribute(text, start, line.end))
                ldif_base64_seen = true;
            if (dn_seen && ldif_base64_seen)
                return true;

            // Reset for each line: an encoded word opened on one line cannot be closed on the
            // next.
            bool word_open = false;
            bool word_b = false;
            std::size_t word_start = 0;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                const char c = text[i];
                if ((c == '{' || c == '-' || c == 'b') && is_armored_header(text, i, start, line.end))
                    return true;
                // Only the header's name is required to fit in this line; the value may be folded
                // onto the next.
                if ((c == 'C' || c == 'c') && line.end - i >= 25 && is_transfer_encoding_header(text, i))
                    return true;
                if (c == ';' && is_property_encoding(text, i, line.end))
                    return true;
                // An active block claims its characters before the encoded-word test. The first
                // one outside "!" to "u" and "z", such as a space or the "~" of the closing mark,
                // ends the block and is then examined as ordinary text.
                if (ascii85_active) {
                    if ((c >= '!' && c <= 'u') || c == 'z') {
                        if (++ascii85_count >= ascii85_block)
                            return true;
                        continue;
                    }
                    ascii85_active = false;
                }
                if (c == '<' && i + 1 < line.end && text[i + 1] == '~') {
                    ascii85_active = true;
                    ascii85_count = 0;
                    // Steps over the "~", which would otherwise end the block at once.
                    ++i;
                    continue;
                }
                if (!word_open) {
                    if (c != '=' || i + 1 >= line.end || text[i + 1] != '?')
                        continue;
                    std::size_t j = i + 2;
                    // Reads up to one character past the limit, so a charset of 62 characters is
                    // seen as too long and not cut to 61.
                    while (j < line.end && j - (i + 2) <= longest_charset && is_charset_char(text[j]))
                        ++j;
                    const std::size_t charset = j - (i + 2);
                    // Requiring j + 3 within the line makes the reads at j, j + 1 and j + 2 valid.
                    // For "=?utf-8?B?QUJD?=" from i = 0, j is 7, the charset has 5 characters, the
                    // mode is at 8 and the encoded text begins at 10.
                    if (charset < 1 || charset > longest_charset || j + 3 > line.end || text[j] != '?' ||
                        text[j + 2] != '?')
                        continue;
                    const char mode = fold_ascii(text[j + 1]);
                    if (mode != 'b' && mode != 'q')
                        continue;
                    word_open = true;
                    word_b = mode == 'b';
                    word_start = j + 3;
                    i = j + 2;  // the loop moves on to the encoded text
                    continue;
                }
                const std::size_t length = i - word_start;
                // Tested ahead of the give-up rules, since "?" would also end the word there. In
                // the example above the close is found at 14 with length 4; a word of fewer than 2
                // characters is dropped.
                if (c == '?' && i + 1 < line.end && text[i + 1] == '=') {
                    if (length >= 2)
                        return true;
                    word_open = false;
                } else if (length > longest_encoded_word) {
                    word_open = false;
                } else if (word_b ? !is_base64(c) : (c == '\t' || c == ' ' || c == '?')) {
                    // A "b" word admits base64 characters only; a "q" word breaks at a blank, a
                    // tab or a stray "?".
                    word_open = false;
                }
            }
        }
        return false;
    }

    // The length comes separately because an escaped slash takes two bytes of the range but counts
    // as one character.
    bool is_encoded_run(std::string_view text, std::size_t start, std::size_t end, std::size_t length,
                        run_scratch& scratch)
    {
        if (length < 60)
            return false;
        // Discards the count gathered while scanning, so this must run only once the run has
        // ended.
        next_stamp(scratch);
        bool upper = false, lower = false, digit = false, all_hex = true;
        for (std::size_t i = start; i < end; ++i) {
            const char c = text[i];
            // Leaves an escaped slash counted as "/" alone, as in the scan.
            if (c == '\\')
                continue;
            upper |= is_upper(c);
            lower |= is_lower(c);
            digit |= is_digit(c);
            all_hex &= is_hex(c);
            note_distinct(scratch, c);
        }
        // Either rule suffices: mixed case with digits and 16 distinct characters, or pure
        // hexadecimal with 10. A hexadecimal digest of 64 digits usually passes by the second; a
        // row of 80 zeros fails with one distinct character.
        return (upper && lower && digit && scratch.distinct >= 16) || (all_hex && scratch.distinct >= 10);
    }

    bool has_base64_block(std::string_view text)
    {
        const std::size_t n = text.size();
        run_scratch scratch;
        bool in_run = false;
        std::size_t run_start = 0;
        std::size_t run_length = 0;
        std::size_t streak = 0;

        // Judges the run that ends at end; true when the streak completes.
        const auto close_run = [&](std::size_t end) {
            // A run that fails sets the streak back to 0, so one ordinary word between two base64
            // lines restarts it. Characters outside the run alphabet, such as quotes, commas and
            // line breaks, separate runs without touching the streak.
            in_run = false;
            if (!is_encoded_run(text, run_start, end, run_length, scratch)) {
                streak = 0;
                return false;
            }
            return ++streak >= run_streak;
        };

        std::size_t i = 0;
        while (i < n) {
            const char c = text[i];
            std::size_t width = 0;
            if (is_run_char(c))
                width = 1;
            else if (c == '\\' && i + 1 < n && text[i + 1] == '/')
                width = 2;  // JSON's escaped slash
            if (width != 0) {
                if (!in_run) {
                    in_run = true;
                    run_start = i;
                    run_length = 0;
                    next_stamp(scratch);
                }
                ++run_length;
                note_distinct(scratch, width == 2 ? '/' : c);
                // Judged while the run is still open, so a huge unbroken run is recognised without
                // reading to its end. No mix of cases is needed here.
                if (run_length >= long_run && scratch.distinct >= 16)
                    return true;
                // "eyJ" opens the base64 of a JSON object, as in tokens.
                if (c == 'e' && n - i >= 16 && (i == 0 || !is_alnum(text[i - 1])) && text[i + 1] == 'y' &&
                    text[i + 2] == 'J') {
                    bool token = true;
                    // Checks the 13 characters after "eyJ", 16 in all; the n - i test above keeps
                    // these reads inside the text.
                    for (std::size_t k = i + 3; k < i + 16 && token; ++k)
                        token = is_alnum(text[k]) || text[k] == '-' || text[k] == '_';
                    if (token)
                        return true;
                }
                i += width;
                continue;
            }
            // The run is judged before the character that ended it is looked at, with i as its
            // exclusive end.
            if (in_run && close_run(i))
                return true;
            if (c == '\\' && i + 1 < n && (text[i + 1] == 'n' || text[i + 1] == 'r' || text[i + 1] == 't')) {
                i += 2;  // an escape inside a string starts no run
                continue;
            }
            // The comma closes the 8 characters of ";base64,", as in a data URI, hence i - 7. The
            // 64 characters after it must exist and all be base64.
            if (c == ',' && i >= 7 && starts_nocase(text, i - 7, ";base64,") && n - (i + 1) >= 64) {
                bool data = true;
                for (std::size_t k = i + 1; k < i + 65 && data; ++k)
                    data = is_base64(text[k]);
                if (data)
                    return true;
            }
            ++i;
        }
        // A text that ends inside a run has no later character to close it.
        if (in_run && close_run(n))
            return true;
        return has_hex_block(text);
    }

    bool has_hex_block(std::string_view text)
    {
        const std::size_t n = text.size();
        // Both counters describe consecutive dump lines and are cleared together by a line that
        // does not qualify.
        std::size_t dump_lines = 0;
        std::size_t mark_sum = 0;
        std::size_t pos = 0;
        while (pos < n) {
            const line_span line = line_at(text, pos);
            pos = line.next;
            // Eight bytes take at least 16 digits, so a shorter line cannot reach the minimum
            // tested below.
            if (line.end - line.begin < 16) {
                dump_lines = mark_sum = 0;
                continue;
            }

            // An offset column: 6 to 8 hexadecimal digits and ":" or a space.
            std::size_t p = line.begin;
            while (p < line.end && (text[p] == ' ' || text[p] == '\t'))
                ++p;
            std::size_t h = 0;
            while (p + h < line.end && is_hex(text[p + h]))
                ++h;
            const bool has_offset = h >= 6 && h <= 8 && p + h < line.end && (text[p + h] == ':' || text[p + h] == ' ');
            // A colon after the offset counts as a mark; a space does not, since plain columns of
            // numbers look the same.
            const std::size_t offset_mark = has_offset && text[p + h] == ':' ? 1 : 0;

            std::size_t bytes = 0, groups = 0, marked = 0;
            // The best series of the line is kept apart, because the text column after the bytes
            // usually breaks the current one.
            std::size_t best_bytes = 0, best_groups = 0, best_marked = 0;
            std::size_t q = line.begin;
            while (q < line.end) {
                std::size_t digits = 0;
                bool group_marked = false;
                std::size_t group_end = q;
                if (q + 4 <= line.end && text[q] == '\\' && (text[q + 1] == 'x' || text[q + 1] == 'X') &&
                    is_hex(text[q + 2]) && is_hex(text[q + 3])) {
                    digits = 2;
                    group_marked = true;
                    group_end = q + 4;
                } else if (is_hex(text[q]) && (q == line.begin || !is_alnum(text[q - 1]))) {
                    std::size_t r = q;
                    bool prefix = false;
                    if (text[r] == '0' && r + 2 < line.end && (text[r + 1] == 'x' || text[r + 1] == 'X') &&
                        is_hex(text[r + 2])) {
                        prefix = true;
                        r += 2;
                    }
                    std::size_t d = 0;
                    bool letter = false;
                    // Stops at nine digits, enough to tell a longer number from one of exactly
                    // eight; nine matches none of the widths below.
                    while (r < line.end && d < 9 && is_hex(text[r])) {
                        letter |= !is_digit(text[r]);
                        ++r;
                        ++d;
                    }
                    const bool at_end = r == line.end;
                    const char next = at_end ? '\0' : text[r];
                    bool group = false;
                    // Pairs count on any line. Groups of 4 or 8 digits count only beside an offset
                    // column and without "0x", since alone they could be years or ordinary
                    // numbers.
                    if (d == 2)
                        group = at_end || next == '\t' || next == ' ' || next == ',' || next == '-' || next == ':';
                    else if (has_offset && !prefix && (d == 4 || d == 8))
                        group = at_end || next == ' ' || next == '\t';
                    if (group) {
                        digits = d;
                        // A prefix or a letter shows that the group is hexadecimal; "12 34 56"
                        // could be decimal and earns no mark.
                        group_marked = prefix || letter;
                        group_end = r;
                    }
                }
                // Anything else ends the current series, while the best one so far stays.
                if (digits == 0) {
                    bytes = groups = marked = 0;
                    ++q;
                    continue;
                }
                bytes += digits / 2;
                ++groups;
                marked += group_marked ? 1 : 0;
                // One long line is enough, as in a byte array written without line breaks.
                if (bytes >= 64 && marked >= 8)
                    return true;
                if (bytes > best_bytes) {
                    best_bytes = bytes;
                    best_groups = groups;
                    best_marked = marked;
                }
                q = group_end;
                while (q < line.end &&
                       (text[q] == ' ' || text[q] == '\t' || text[q] == ',' || text[q] == '-' || text[q] == ':'))
                    ++q;
            }
            // The line "00000010: 1a2b 3c4d 0102 0304" has 4 groups and 8 bytes, so it counts; its
            // two groups with letters and the colon add 3 marks. Four such lines in a row reach 12
            // marks and give true, while rows of two-digit decimal numbers collect none.
            if (best_bytes >= 8 && best_groups >= 4) {
                ++dump_lines;
                mark_sum += offset_mark + best_marked;
                if (dump_lines >= 4 && mark_sum >= 4)
                    return true;
            } else {
                dump_lines = mark_sum = 0;
            }
        }
        return false;
    }
}
