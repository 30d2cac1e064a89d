// The values that describe an accepted person: a nationality after a comma
// ("Paul Vodizu, française"), an identifier in brackets ("(AB-1234-5)"), and
// the nationality, gender and title fields of a delimited line naming a person.
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/lists/word_list_tests.h"
#include "engine/detect/names/accepted_spans.h"
#include "engine/detect/names/name_text.h"
#include "engine/detect/frame/code_point_search.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace dlib
{
    namespace
    {
        constexpr double attribute_score = 0.85;
        constexpr std::int32_t bracket_id_priority = 70;
        constexpr std::uint64_t min_bracket_id = 5;
        constexpr std::uint64_t max_bracket_id = 21;
        constexpr int min_bracket_digits = 4;
        constexpr std::uint64_t max_field_code_points = 40;
        constexpr std::size_t min_field_pieces = 3;

        const word_set& attribute_gender_words()
        {
            static const word_set set = make_word_set("masculin feminin homme femme male female");
            return set;
        }

        bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
        bool is_ascii_alnum(std::uint32_t c) noexcept
        {
            return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }

        bool is_field_white(std::uint32_t c) noexcept
        {
            return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
                   (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                   c == 0x3000;
        }

        struct attribute_context
        {
            const pii_detector& detector;
            const rule_pass_text& pass;
            interval_set& occupied;
            std::vector<rule_span>& added;

            void add(std::uint64_t b, std::uint64_t e, std::int32_t kind, std::int32_t priority)
            {
                if (b >= e || !range_is_free(occupied, b, e))
                    return;
                const std::size_t mark = added.size();
                detector.add_candidate(added, b, e, kind, attribute_score, priority - pii_kind_priority(kind), false);
                if (added.size() > mark)
                    occupied[b] = e;
            }
        };

        void nationality_after_comma(attribute_context& c, const rule_span& span)
        {
            const std::vector<std::uint32_t>& cps = c.pass.decoded.code_points;
            const std::uint64_t n = cps.size();
            const std::uint64_t b = span.end + 2;
            if (b >= n || cps[span.end] != ',' || cps[span.end + 1] != ' ' || !is_letter(cps[b]))
                return;
            std::uint64_t e = b;
            while (e < n && (is_letter(cps[e]) || (cps[e] == '-' && e + 1 < n && is_letter(cps[e + 1]))))
                ++e;
            if (e < n) {
                const std::uint32_t x = cps[e];
                if (!is_line_end(x) && !is_space_or_nbsp(x) && x != '\t' && x != ')' && x != ',' && x != '.' &&
                    x != ';')
                    return;
            }
            if (is_nationality_word(folded_text_of(c.pass, b, e)))
                c.add(b, e, KIND_NATIONALITY, pii_kind_priority(KIND_NATIONALITY));
        }

        void identifier_in_brackets(attribute_context& c, const rule_span& span)
        {
            const std::vector<std::uint32_t>& cps = c.pass.decoded.code_points;
            const std::uint64_t n = cps.size();
            std::uint64_t p = span.end;
            while (p < n && p - span.end < 2 && is_space_or_nbsp(cps[p]))
                ++p;
            if (p == span.end || p >= n || cps[p] != '(')
                return;
            const std::uint64_t b = p + 1;
            std::uint64_t e = b;
            int digits = 0;
            while (e < n && e - b <= max_bracket_id &&
                   (is_ascii_alnum(cps[e]) || ((cps[e] == '-' || cps[e] == '/') && e > b))) {
                digits += is_ascii_digit(cps[e]) ? 1 : 0;
                ++e;
            }
            if (e >= n || cps[e] != ')' || e - b < min_bracket_id || e - b > max_bracket_id ||
                digits < min_bracket_digits || !is_ascii_alnum(cps[e - 1]))
                return;
            c.add(b, e, KIND_ID, bracket_id_priority);
        }

        struct piece
        {
            std::uint64_t begin;
            std::uint64_t end;
        };

        // The pieces of [b, e) between separators, into pieces (cleared first).
        void split_line(const decoded_text& decoded, std::uint64_t b, std::uint64_t e, std::uint32_t separator,
                        std::vector<piece>& pieces)
        {
            const std::vector<std::uint32_t>& cps = decoded.code_points;
            pieces.clear();
            std::uint64_t start = b;
            for (std::uint64_t k = b; k <= e; ++k) {
                bool cut = k == e;
                if (!cut && cps[k] == separator)
                    cut = separator != 0x2013 || (k > b && k + 1 < e && cps[k - 1] == ' ' && cps[k + 1] == ' ');
                if (!cut)
                    continue;
                std::uint64_t pb = start;
                std::uint64_t pe = k;
                while (pb < pe && is_field_white(cps[pb]))
                    ++pb;
                while (pe > pb && is_field_white(cps[pe - 1]))
                    --pe;
                pieces.push_back({pb, pe});
                start = k + 1;
            }
            if (separator == '|') {
                if (!pieces.empty() && pieces.front().begin == pieces.front().end)
                    pieces.erase(pieces.begin());
                if (!pieces.empty() && pieces.back().begin == pieces.back().end)
                    pieces.pop_back();
            }
        }

        // A line that names a person: where it begins and ends (at its line
        // end, or at the text's end), and how many of each separator of
        // line_separators it holds.
        struct person_line
        {
            std::uint64_t begin = 0;
            std::uint64_t end = 0;
            std::size_t counts[5] = {};
        };

        constexpr std::uint32_t line_separators[] = {'|', '\t', ';', 0x2013, ','};

        // A line end or separator, or a code point that narrows to 0xFF.
        bool is_line_byte_mark(std::uint32_t c) noexcept
        {
            return c < 0x80 ? code_point_search::is_line_end_or_separator(c)
                            : code_point_search::narrowed_byte(c) == 0xFF;
        }
#if defined(__SSE2__)
        // is_line_byte_mark for sixteen code points narrowed into bytes:
        // U+0009 to U+000D, '|', ';', ',' and 0xFF.
        constexpr auto line_mark_bytes = [](__m128i v) noexcept {
            using code_point_search::detail::byte_equal;
            return _mm_or_si128(_mm_or_si128(code_point_search::detail::byte_in_range(v, 0x09, 5), byte_equal(v, 0xFF)),
                                _mm_or_si128(_mm_or_si128(byte_equal(v, '|'), byte_equal(v, ';')), byte_equal(v, ',')));
        };
#else
        constexpr std::nullptr_t line_mark_bytes = nullptr;
#endif

        // One walk finds the line's end and counts the separators. It goes
        // by bytes, sixteen code points a step, until it meets a code point
        // from U+00FF that is neither a line end nor U+2013 (a text beyond
        // Latin-1), then by 16-bit lanes, eight a step, which pass those.
        person_line read_line(const std::vector<std::uint32_t>& cps, std::uint64_t line_begin)
        {
            person_line line;
            line.begin = line_begin;
            std::uint64_t line_end = line_begin;
            const std::uint64_t n = cps.size();
            const std::uint32_t* const p = cps.data();
            bool wide = false;
            for (; line_end < n; ++line_end) {
                // Most code points are neither a separator nor a line end.
                line_end = wide ? code_point_search::next_line_end_or_separator(p, line_end, n)
                                : code_point_search::next_byte_where(p, line_end, n, line_mark_bytes,
                                                                     is_line_byte_mark);
                if (line_end >= n)
                    break;
                const std::uint32_t c = p[line_end];
                if (is_line_end(c))
                    break;
                switch (c) {
                case '|': ++line.counts[0]; break;
                case '\t': ++line.counts[1]; break;
                case ';': ++line.counts[2]; break;
                case 0x2013: ++line.counts[3]; break;
                case ',': ++line.counts[4]; break;
                default: wide = true; break;
                }
            }
            line.end = line_end;
            return line;
        }

        // Whether the text holds one of line_separators twice: a line is split
        // only by a separator it holds twice, so the lines of a text that holds
        // none twice give no fields. The UTF-8 bytes are read: an ASCII
        // separator is its own byte, and U+2013 its bytes E2 80 93, which the
        // decoding always reads as one code point (neither an ASCII byte nor
        // E2 continues another code point), so the counts are those of the
        // code points. Thirty-two bytes a step, both halves tested at once
        // (most texts hold few separators), then sixteen, then one at a time.
        bool holds_a_separator_twice(std::string_view utf8) noexcept
        {
            const std::size_t n = utf8.size();
            const auto* const bytes = reinterpret_cast<const unsigned char*>(utf8.data());
            std::size_t counts[5] = {};
            // Counts the byte at k; true once a separator is seen twice.
            const auto seen_twice = [&](std::size_t k) {
                std::size_t s = 0;
                switch (bytes[k]) {
                case '|': s = 0; break;
                case '\t': s = 1; break;
                case ';': s = 2; break;
                case ',': s = 4; break;
                case 0xE2:
                    if (n - k < 3 || bytes[k + 1] != 0x80 || bytes[k + 2] != 0x93)
                        return false;
                    s = 3;
                    break;
                default: return false;
                }
                return ++counts[s] >= min_field_pieces - 1;
            };
            std::size_t i = 0;
#if defined(__SSE2__)
            using code_point_search::detail::byte_equal;
            const auto marks = [bytes](std::size_t at) noexcept {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
                return _mm_or_si128(_mm_or_si128(byte_equal(v, '|'), byte_equal(v, '\t')),
                                    _mm_or_si128(_mm_or_si128(byte_equal(v, ';'), byte_equal(v, ',')),
                                                 byte_equal(v, 0xE2)));
            };
            // The marked bytes from at, bit k for the byte at + k.
            const auto seen_twice_among = [&](std::size_t at, unsigned hits) {
                for (; hits != 0; hits &= hits - 1)
                    if (seen_twice(at + static_cast<std::size_t>(std::countr_zero(hits))))
                        return true;
                return false;
            };
            for (; i + 32 <= n; i += 32) {
                const __m128i low = marks(i);
                const __m128i high = marks(i + 16);
                if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0 &&
                    seen_twice_among(i, static_cast<unsigned>(_mm_movemask_epi8(low)) |
                                            static_cast<unsigned>(_mm_movemask_epi8(high)) << 16))
                    return true;
            }
            if (i + 16 <= n) {
                if (seen_twice_among(i, static_cast<unsigned>(_mm_movemask_epi8(marks(i)))))
                    return true;
                i += 16;
            }
#endif
            for (; i < n; ++i)
                if (seen_twice(i))
                    return true;
            return false;
        }

        // A line is split only by a separator that occurs often enough to
        // give three fields.
        void line_fields(attribute_context& c, const person_line& line)
        {
            const decoded_text& decoded = c.pass.decoded;
            const std::vector<std::uint32_t>& cps = decoded.code_points;
            const std::uint64_t line_begin = line.begin;
            const std::uint64_t line_end = line.end;
            const std::uint32_t* const separators = line_separators;
            const std::size_t* const counts = line.counts;
            // Scratch reused from line to line: nothing here comes back to
            // line_fields.
            thread_local std::vector<piece> pieces;
            thread_local std::string folded;
            std::uint32_t used = 0;
            for (std::size_t s = 0; s < 5; ++s) {
                const std::uint32_t separator = separators[s];
                if (counts[s] < min_field_pieces - 1)
                    continue;
                split_line(decoded, line_begin, line_end, separator, pieces);
                if (pieces.size() >= min_field_pieces) {
                    used = separator;
                    break;
                }
            }
            if (used == 0)
                return;
            const bool three_by_comma = used == ',' && pieces.size() == 3;
            for (const piece& p : pieces) {
                if (p.begin == p.end || p.end - p.begin > max_field_code_points)
                    continue;
                fold_text_into(utf8_view(decoded, c.pass.utf8, p.begin, p.end), folded);
                const bool single_capital =
                    p.end - p.begin == 1 && (cps[p.begin] == 'F' || cps[p.begin] == 'H' || cps[p.begin] == 'M');
                if (c.detector.is_enabled(KIND_NATIONALITY) && is_nationality_word(folded))
                    c.add(p.begin, p.end, KIND_NATIONALITY, pii_kind_priority(KIND_NATIONALITY));
                else if (c.detector.is_enabled(KIND_GENDER) && (attribute_gender_words().contains(folded) || single_capital))
                    c.add(p.begin, p.end, KIND_GENDER, pii_kind_priority(KIND_GENDER));
                else if (c.detector.is_enabled(KIND_TITLE) && !three_by_comma && value_fits_kind(KIND_TITLE, folded))
                    c.add(p.begin, p.end, KIND_TITLE, pii_kind_priority(KIND_TITLE));
            }
        }
    }

    void find_person_attributes(const pii_detector& detector, const rule_pass_text& pass, interval_set& occupied,
                                std::vector<rule_span>& accepted)
    {
        if (!detector.is_enabled(KIND_NATIONALITY) && !detector.is_enabled(KIND_GENDER) &&
            !detector.is_enabled(KIND_TITLE) && !detector.is_enabled(KIND_ID))
            return;
        const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
        // Scratch reused from call to call (the function does not come
        // back to itself).
        thread_local std::vector<rule_span> added;
        thread_local std::vector<std::uint64_t> begins;
        thread_local std::vector<std::uint64_t> begin_bits;
        thread_local std::vector<person_line> lines;
        added.clear();
        begins.clear();
        lines.clear();
        attribute_context c{detector, pass, occupied, added};
        const bool nationalities = detector.is_enabled(KIND_NATIONALITY);
        const bool identifiers = detector.is_enabled(KIND_ID);
        std::vector<std::uint64_t>& person_begins = begins;
        std::uint64_t last_begin = 0;
        for (const rule_span& span : accepted) {
            if (span.kind != KIND_PERSON || span.end > cps.size())
                continue;
            // A nationality follows a comma after the person, an
            // identifier's bracket one or two blanks: the code points after
            // the person ask for one of them at most.
            if (span.end + 1 < cps.size()) {
                const std::uint32_t after = cps[span.end];
                const std::uint32_t next = cps[span.end + 1];
                if (after == ',') {
                    if (nationalities)
                        nationality_after_comma(c, span);
                } else if (is_space_or_nbsp(after) && (next == '(' || is_space_or_nbsp(next))) {
                    if (identifiers)
                        identifier_in_brackets(c, span);
                }
            }
            person_begins.push_back(span.begin);
            last_begin = std::max(last_begin, span.begin);
        }
        // Without a separator held twice in the text no line gives fields:
        // the lines are not read.
        if (begins.empty() || !holds_a_separator_twice(pass.utf8)) {
            accepted.insert(accepted.end(), added.begin(), added.end());
            return;
        }
        // The begins in order: sorted when they are few, or few for the
        // text they span, else read back in order from a bit for each code
        // point (a begin met again is dropped, as the walk below passes it
        // anyway).
        constexpr std::size_t min_bit_read_begins = 32;
        const std::size_t begin_words = static_cast<std::size_t>(last_begin / 64 + 1);
        if (begins.size() < min_bit_read_begins || begins.size() * 16 < begin_words) {
            std::sort(begins.begin(), begins.end());
        } else {
            begin_bits.assign(begin_words, 0);
            for (const std::uint64_t b : begins)
                begin_bits[b / 64] |= std::uint64_t{1} << (b % 64);
            begins.clear();
            for (std::size_t w = 0; w < begin_words; ++w)
                for (std::uint64_t bits = begin_bits[w]; bits != 0; bits &= bits - 1)
                    begins.push_back(w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits)));
        }
        // The lines of the persons, in text order: the lines after the one
        // read last (whose end is a line end) are read in turn until one
        // ends at or after the person, which is the person's line: it
        // starts after the last line end before the person. A person up to
        // that end is on the same line (a line end at its own position is
        // not before it). The text is walked once, forwards, and each line
        // is split once, however many persons it names.
        for (const std::uint64_t b : begins) {
            if (!lines.empty() && b <= lines.back().end)
                continue;
            person_line line = read_line(cps, lines.empty() ? 0 : lines.back().end + 1);
            while (line.end < b)
                line = read_line(cps, line.end + 1);
            lines.push_back(line);
        }
        for (const person_line& line : lines)
            line_fields(c, line);
        accepted.insert(accepted.end(), added.begin(), added.end());
    }
}
