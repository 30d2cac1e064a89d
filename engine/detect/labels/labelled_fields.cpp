#include "engine/detect/labels/labelled_fields.h"

#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/labels/field_labels.h"
#include "engine/detect/lists/word_set.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>
#include <array>
#include <bit>

namespace dlib
{
    namespace
    {
        constexpr int max_label_words = 5;
        constexpr std::uint64_t max_label_gap = 8;  // code points between the label's last word and the colon

        // Labels that are also common words: only at the start of a segment.
        const word_set& label_connector_words()
        {
            static const word_set set = make_word_set("a de to from cc");
            return set;
        }

        const word_set& birth_label_phrases()
        {
            static const word_set set = make_phrase_set("ne le|nee le|date de naissance|date of birth|dob|birth date");
            return set;
        }

        // U+000A to U+000D, U+2028 or U+2029, in two tests.
        bool is_line_break(std::uint32_t c) noexcept { return c - 0x0A <= 3u || (c | 1u) == 0x2029; }

        // Where the line break after a line ending at e is passed: CR LF
        // counts as one. Written in place, which spares a call a line.
        [[gnu::always_inline]] inline std::uint64_t after_break(const std::vector<std::uint32_t>& cp,
                                                                std::uint64_t e) noexcept
        {
            if (e >= cp.size())
                return e;
            return e + ((cp[e] == '\r' && e + 1 < cp.size() && cp[e + 1] == '\n') ? 2 : 1);
        }

        // The classes of the ASCII code points for the line walk; the high
        // four bits are those of line_facts::separators.
        enum : unsigned char
        {
            ascii_break = 1,  // U+000A to U+000D
            ascii_white = 2,  // is_field_white_space
            ascii_colon = 4,
        };
        constexpr unsigned separator_shift = 4;
        constexpr std::array<unsigned char, 128> ascii_line_classes = [] {
            std::array<unsigned char, 128> t{};
            for (std::uint32_t c = 0x0A; c <= 0x0D; ++c)
                t[c] |= ascii_break;
            for (std::uint32_t c = 0x09; c <= 0x0D; ++c)
                t[c] |= ascii_white;
            t[' '] |= ascii_white;
            t[':'] |= ascii_colon;
            t['|'] |= 1U << separator_shift;
            t['\t'] |= 2U << separator_shift;
            t[';'] |= 4U << separator_shift;
            t[','] |= 8U << separator_shift;
            return t;
        }();

        // A code point the second part of the line walk stops at: an ASCII
        // one with a class other than ascii_white (U+0009 to U+000D, ':',
        // '|', ';', ','), U+2028, U+2029, or one from U+7FFF (U+FF1A among
        // them). Letters beyond ASCII, such as accented ones, are passed.
        bool is_line_mark(std::uint32_t c) noexcept
        {
            if (c < 0x80)
                return (ascii_line_classes[c] & ~unsigned{ascii_white}) != 0;
            return (c | 1U) == 0x2029 || c >= 0x7FFF;
        }
#if defined(__SSE2__)
        // is_line_mark for eight code points packed into 16-bit lanes with
        // signed saturation (code_point_search::next_where): a lane below
        // 0x7FFF holds the code point it came from, one from U+7FFF holds
        // 0x7FFF (or 0x8000, or the low bits from 0xFFFF8000, which the walk
        // has no use for).
        constexpr auto line_mark_lanes = [](__m128i v) noexcept {
            const auto equal = [v](short c) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(c)); };
            // v - 9 <= 4 unsigned: U+0009 to U+000D.
            const __m128i controls = _mm_cmpeq_epi16(
                _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(0x09)), _mm_set1_epi16(4)), _mm_setzero_si128());
            const __m128i marks =
                _mm_or_si128(_mm_or_si128(controls, equal(':')),
                             _mm_or_si128(_mm_or_si128(equal('|'), equal(';')), equal(',')));
            const __m128i wide = _mm_or_si128(equal(0x2029), _mm_or_si128(equal(0x2028), equal(0x7FFF)));
            return _mm_or_si128(marks, wide);
        };
#endif

        // What the line walk stops at before its first code point from
        // U+00FF that is no line mark: the ASCII line marks, and every code
        // point from U+00FF below 0x80000000, the ones that narrow to 0xFF.
        // Letters up to U+00FE are passed.
        bool is_line_byte_mark(std::uint32_t c) noexcept
        {
            if (c < 0x80)
                return (ascii_line_classes[c] & ~unsigned{ascii_white}) != 0;
            return code_point_search::narrowed_byte(c) == 0xFF;
        }
#if defined(__SSE2__)
        // is_line_byte_mark for sixteen code points narrowed into bytes
        // (code_point_search::next_byte_where).
        // ':' and ';' are the two bytes that give ';' with their low bit set.
        constexpr auto line_mark_bytes = [](__m128i v) noexcept {
            using code_point_search::detail::byte_equal;
            const __m128i controls = code_point_search::detail::byte_in_range(v, 0x09, 5);
            const __m128i colons = byte_equal(_mm_or_si128(v, _mm_set1_epi8(1)), ';');
            return _mm_or_si128(_mm_or_si128(controls, colons),
                                _mm_or_si128(_mm_or_si128(byte_equal(v, '|'), byte_equal(v, ',')), byte_equal(v, 0xFF)));
        };
#else
        constexpr std::nullptr_t line_mark_lanes = nullptr;
        constexpr std::nullptr_t line_mark_bytes = nullptr;
#endif

        bool is_segment_separator(std::uint32_t c) noexcept { return c == '\t' || c == '|' || c == 0x2022; }

        bool may_stand_before_colon(std::uint32_t c) noexcept
        {
            return is_field_white_space(c) || c == ')' || c == '*' || c == '.' || c == 0xB0 || c == 0xBA;
        }

        struct found_label
        {
            std::uint64_t start = 0;
            std::uint64_t colon = 0;
            std::int32_t kind = 0;
        };

        // The state carried from line to line.
        struct field_scan
        {
            const pii_detector& detector;
            const rule_pass_text& pass;
            std::vector<rule_span>& out;
            std::int32_t pending = 0;
            bool birth = false;           // this line holds a birth-date label
            bool previous_birth = false;  // the previous line did

            // The label that ends at the colon, when one does.
            bool label_at(std::uint64_t colon, std::uint64_t search_start, std::uint64_t g, found_label& label)
            {
                const std::vector<word_token>& words = pass.words;
                const std::vector<std::uint32_t>& cp = pass.decoded.code_points;
                const auto after = std::upper_bound(words.begin(), words.end(), colon,
                                                    [](std::uint64_t c, const word_token& w) { return c < w.end; });
                if (after == words.begin())
                    return false;
                const std::size_t last = static_cast<std::size_t>(after - words.begin()) - 1;
                const word_token& word = words[last];
                if (word.begin < search_start || colon - word.end > max_label_gap)
                    return false;
                for (std::uint64_t k = word.end; k < colon; ++k)
                    if (!may_stand_before_colon(cp[k]))
                        return false;
                for (int length = max_label_words; length >= 1; --length) {
                    if (static_cast<std::size_t>(length) > last + 1)
                        continue;
                    const word_token& first = words[last + 1 - static_cast<std::size_t>(length)];
                    if (first.begin < search_start)
                        continue;
                    const decoded_text& d = pass.decoded;
                    const std::string key = normalize_field_label(
                        pass.utf8.substr(d.offsets[first.begin], d.offsets[colon] - d.offsets[first.begin]));
                    std::int32_t kind = field_label_kind(key);
                    if (kind == 0)
                        continue;
                    if (birth_label_phrases().contains(key))
                        birth = true;
                    if (key == "a" && previous_birth)
                        kind = KIND_LOCATION;  // "Né le : …" then "À : Lyon"
                    if (label_connector_words().contains(key) && first.begin != g)
                        continue;
                    label = {first.begin, colon, kind};
                    return true;
                }
                return false;
            }

            void segment(std::uint64_t start, std::uint64_t end, bool first_segment, bool more_segments)
            {
                const std::vector<std::uint32_t>& cp = pass.decoded.code_points;
                std::uint64_t g = start;
                while (g < end && is_field_white_space(cp[g]))
                    ++g;
                std::vector<found_label> labels;
                std::uint64_t search_start = start;
                for (std::uint64_t k = start; k < end; ++k) {
                    if ((cp[k] != ':' && cp[k] != 0xFF1A) || (k + 1 < cp.size() && cp[k + 1] == '/'))
                        continue;
                    found_label label;
                    if (label_at(k, search_start, g, label)) {
                        labels.push_back(label);
                        search_start = k + 1;
                    }
                }
                if (pending != 0) {
                    find_value_of_kind(detector, pass, start, labels.empty() ? end : labels.front().start, pending,
                                       out);
                    pending = 0;
                }
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    const std::uint64_t value_end = i + 1 < labels.size() ? labels[i + 1].start : end;
                    find_value_of_kind(detector, pass, labels[i].colon + 1, value_end, labels[i].kind, out);
                }
                if (labels.empty())
                    return;
                const found_label& last = labels.back();
                bool empty = true;
                for (std::uint64_t k = last.colon + 1; k < end && empty; ++k)
                    empty = is_field_white_space(cp[k]);
                // "Nom :" alone on a line or in a first cell: the value follows.
                if (empty && (more_segments || (first_segment && last.start == g)))
                    pending = last.kind;
            }
        };
    }

    bool is_field_white_space(std::uint32_t c) noexcept
    {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
               c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    }

    namespace
    {
        // The walk over the blank head of the line at position: its end,
        // with its facts (a tab) in line, and whether the line is blank.
        // ASCII by the table.
        [[gnu::always_inline]] inline std::uint64_t walk_blank_head(const std::uint32_t* p, std::uint64_t n,
                                                                    std::uint64_t position, line_facts& line) noexcept
        {
            std::uint64_t e = position;
            for (; e < n; ++e) {
                const std::uint32_t c = p[e];
                if (c < 0x80) {
                    const unsigned f = ascii_line_classes[c];
                    if ((f & ascii_break) != 0 || (f & ascii_white) == 0)
                        break;
                    line.separators |= f >> separator_shift;  // a tab
                } else if (is_line_break(c) || !is_field_white_space(c)) {
                    break;
                }
            }
            line.blank = e == n || is_line_break(p[e]);
            return e;
        }

        // The facts that a code point the walk past the blank head stops at
        // adds to its line; false at a line break, which ends it.
        [[gnu::always_inline]] inline bool walk_mark(std::uint32_t c, line_facts& line) noexcept
        {
            if (c < 0x80) {
                const unsigned f = ascii_line_classes[c];
                if ((f & ascii_break) != 0)
                    return false;
                line.colon = line.colon || (f & ascii_colon) != 0;
                line.separators |= f >> separator_shift;
                return true;
            }
            if (is_line_break(c))
                return false;
            line.colon = line.colon || c == 0xFF1A;
            return true;
        }
    }

    line_facts read_line(const decoded_text& decoded, std::uint64_t position)
    {
        const std::vector<std::uint32_t>& cp = decoded.code_points;
        const std::uint64_t n = cp.size();
        const std::uint32_t* const p = cp.data();
        line_facts line;
        // The blank head of the line, then the rest.
        std::uint64_t e = walk_blank_head(p, n, position, line);
        // The code points passed change nothing below: ASCII without a
        // class, a space, whose only class is ascii_white, or one beyond
        // ASCII that is neither a line break nor U+FF1A. The walk goes by
        // bytes, sixteen code points a step, until it meets a code point
        // from U+00FF that is none of these (a text beyond Latin-1), then by
        // 16-bit lanes, eight a step, which pass such code points too.
        bool wide = false;
        for (; e < n; ++e) {
            e = wide ? code_point_search::next_where(p, e, n, line_mark_lanes,
                                                     [](std::uint32_t m) noexcept { return is_line_mark(m); })
                     : code_point_search::next_byte_where(p, e, n, line_mark_bytes,
                                                          [](std::uint32_t m) noexcept { return is_line_byte_mark(m); });
            if (e == n)
                break;
            const std::uint32_t c = p[e];
            if (!walk_mark(c, line))
                break;
            wide = wide || c >= 0x80;
        }
        line.end = e;
        line.next = after_break(cp, e);
        return line;
    }

    std::vector<line_facts> read_lines(const decoded_text& decoded)
    {
        std::vector<line_facts> lines;
        read_lines(decoded, lines);
        return lines;
    }

    namespace
    {
        // The code points at which the walk past a blank head may stop, as
        // bits, 64 code points to a word (the first in bit 0), worked out
        // for the whole text in one loop: the lines of a text are then read
        // in one walk over these words, where read_line starts a search of
        // its own at each line. A bit is set at every code point that may
        // end a line or change its facts (and at some others), and at no
        // position from the text's end on. The words are made of
        // line_mark_bytes, which set the bits of every code point from
        // U+00FF; a word where the walk meets one is made again as
        // read_line's walk reads a text beyond Latin-1, which passes most
        // of those.
        class line_mark_bits
        {
        public:
            line_mark_bits(const std::uint32_t* cp, std::uint64_t n)
                : cp_(cp), n_(n), size_((n + 63) / 64), heap_(size_ > local_words ? size_ : 0),
                  words_(heap_.empty() ? local_ : heap_.data())
            {
                std::uint64_t k = 0;
#if defined(__SSE2__)
                const auto sixteen = [cp](std::uint64_t i) {
                    return std::uint64_t{static_cast<unsigned>(
                        _mm_movemask_epi8(line_mark_bytes(code_point_search::detail::narrow_sixteen(cp + i))))};
                };
                for (; 64 * k + 64 <= n; ++k)
                    words_[k] = sixteen(64 * k) | sixteen(64 * k + 16) << 16 | sixteen(64 * k + 32) << 32 |
                                sixteen(64 * k + 48) << 48;
#endif
                for (; k < size_; ++k)
                    words_[k] = exact_word(k);
            }

            line_mark_bits(const line_mark_bits&) = delete;
            line_mark_bits& operator=(const line_mark_bits&) = delete;

            // The first position from e on with its bit set, or n.
            std::uint64_t next(std::uint64_t e) const noexcept
            {
                if (e >= n_)
                    return n_;
                std::uint64_t k = e / 64;
                const std::uint64_t rest = words_[k] >> (e % 64);
                if (rest != 0)
                    return e + static_cast<std::uint64_t>(std::countr_zero(rest));
                while (++k < size_)
                    if (words_[k] != 0)
                        return 64 * k + static_cast<std::uint64_t>(std::countr_zero(words_[k]));
                return n_;
            }

            // The walk met at e a code point from U+00FF that ends nothing:
            // the word that holds it is made again, once.
            void passed_wide(std::uint64_t e) noexcept
            {
                const std::uint64_t k = e / 64;
                if (k == exact_)
                    return;
                words_[k] = exact_word(k);
                exact_ = k;
            }

        private:
            // The word k as read_line's walk beyond Latin-1 reads it: eight
            // code points a step in 16-bit lanes (line_mark_lanes), the rest
            // one at a time by is_line_mark.
            std::uint64_t exact_word(std::uint64_t k) const noexcept
            {
                std::uint64_t word = 0;
                std::uint64_t i = 64 * k;
                const std::uint64_t end = std::min(n_, i + 64);
#if defined(__SSE2__)
                for (; i + 8 <= end; i += 8) {
                    const auto load = [this](std::uint64_t at) {
                        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp_ + at));
                    };
                    const __m128i marks = line_mark_lanes(_mm_packs_epi32(load(i), load(i + 4)));
                    const auto bytes = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(marks, marks)));
                    word |= std::uint64_t{bytes & 0xFFu} << (i % 64);
                }
#endif
                for (; i < end; ++i)
                    word |= std::uint64_t{is_line_mark(cp_[i])} << (i % 64);
                return word;
            }

            // The words of a block of a document fit here.
            static constexpr std::uint64_t local_words = 32;

            const std::uint32_t* cp_;
            std::uint64_t n_;
            std::uint64_t size_;
            std::vector<std::uint64_t> heap_;
            std::uint64_t* words_;
            std::uint64_t exact_ = ~std::uint64_t{0};
            std::uint64_t local_[local_words];
        };
    }

    void read_lines(const decoded_text& decoded, std::vector<line_facts>& lines)
    {
        lines.clear();
        const std::vector<std::uint32_t>& cp = decoded.code_points;
        const std::uint64_t n = cp.size();
        const std::uint32_t* const p = cp.data();
        line_mark_bits marks(p, n);
        for (std::uint64_t position = 0; position < n;) {
            line_facts line;
            std::uint64_t e = marks.next(walk_blank_head(p, n, position, line));
            for (; e < n && walk_mark(p[e], line); e = marks.next(e + 1))
                if (p[e] >= 0xFF)
                    marks.passed_wide(e);
            line.end = e;
            line.next = after_break(cp, e);
            lines.push_back(line);
            position = line.next;
        }
    }

    std::uint64_t line_end(const decoded_text& decoded, std::uint64_t position, std::uint64_t& next)
    {
        const std::vector<std::uint32_t>& cp = decoded.code_points;
        std::uint64_t e = position;
        const std::uint64_t n = cp.size();
        const std::uint32_t* const p = cp.data();
        while (e < n && !is_line_break(p[e]))
            ++e;
        next = after_break(cp, e);
        return e;
    }

    void scan_labelled_fields(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        scan_labelled_fields(detector, pass, read_lines(pass.decoded), out);
    }

    void scan_labelled_fields(const pii_detector& detector, const rule_pass_text& pass,
                              const std::vector<line_facts>& lines, std::vector<rule_span>& out)
    {
        const decoded_text& d = pass.decoded;
        const std::vector<std::uint32_t>& cp = d.code_points;
        if (pass.context.field_kind != 0)
            find_value_of_kind(detector, pass, 0, d.size(), pass.context.field_kind, out);
        field_scan scan{detector, pass, out};
        std::uint64_t line = 0;
        for (const line_facts& facts : lines) {
            const bool blank = facts.blank;
            const bool colon = facts.colon;
            const std::uint64_t end = facts.end;
            const std::uint64_t next = facts.next;
            scan.previous_birth = scan.birth;
            scan.birth = false;
            if (blank) {
                scan.pending = 0;
            } else if (colon || scan.pending != 0) {
                std::uint64_t start = line;
                bool first = true;
                for (std::uint64_t k = line; k <= end; ++k) {
                    if (k < end && !is_segment_separator(cp[k]))
                        continue;
                    scan.segment(start, k, first, k < end);
                    first = false;
                    start = k + 1;
                }
            }
            line = next;
        }
    }
}
