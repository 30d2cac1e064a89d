// The main rule pass: every recognizer family proposes candidates, the
// overlaps are settled by priority, length and position against the tags
// already in the text, the vetoes run, and the final passes adjust the
// accepted spans.
#include "engine/detect/frame/rule_pass.h"

#include "engine/detect/contact/text_marks.h"
#include "engine/detect/frame/occupied_code_points.h"
#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/lists/word_set.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/labels/labelled_fields.h"
#include "engine/detect/vetoes/candidate_vetoes.h"
#include "engine/detect/vetoes/regulation_references.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory_resource>
#include <vector>

namespace dlib
{
    namespace
    {
        // The stack block of the rule pass's occupied set: about seven chunks.
        constexpr std::size_t interval_stack_bytes = 4096;

        // The candidate loop takes its ranges as bits (occupied_code_points)
        // from this many candidates on. Below, the occupied set itself is
        // asked, and a range goes into it at its place, which moves the
        // ranges of its chunk after it: few ranges, as against the moves of
        // many.
        constexpr std::size_t bits_least_candidates = 16;

        bool is_trimmed_blank(std::uint32_t c) noexcept
        {
            return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
                   c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
        }

        bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

        const word_set& organisation_prefix_words()
        {
            static const word_set set = make_word_set("firma ditta unternehmen empresa sociedad societa");
            return set;
        }

        // Storage for the candidates of the rule pass, kept from pass to
        // pass on one thread. Storage grown past max_kept spans is given
        // back when the pass ends.
        struct candidate_scratch
        {
            static constexpr std::size_t max_kept = std::size_t{1} << 16;
            std::vector<rule_span> spans;
            // The vetoes' answers that the pass keeps, and the slots of the
            // table of those it was given (kept_veto_table).
            std::vector<kept_veto> vetoes;
            std::vector<std::uint32_t> veto_slots;
            // The facts of the text's lines, and the table of the pass's
            // first_word_finder.
            std::vector<line_facts> lines;
            std::vector<std::uint32_t> first_words;
            // The room of the words of the last pass.
            word_tokens words;
            // The code points taken in the candidate loop of a text of many
            // candidates.
            occupied_code_points occupied;
            bool busy = false;
        };

        // The vetoes kept by the learning pass over a text, found by the
        // candidate's begin, end and kind through an open-addressing table
        // of their indexes (at most half full). A candidate kept twice is
        // found at its first. Without vetoes (null), it finds none. The
        // table's storage, slots, is reused from pass to pass.
        class kept_veto_table
        {
        public:
            kept_veto_table(const scan_vector<kept_veto>* kept, std::vector<std::uint32_t>& slots)
                : vetoes_(kept), slots_(slots)
            {
                slots_.clear();
                if (kept == nullptr || kept->empty() || kept->size() >= std::numeric_limits<std::uint32_t>::max() / 2)
                    return;
                const scan_vector<kept_veto>& vetoes = *kept;
                std::size_t count = 16;
                while (count < 2 * vetoes.size())
                    count *= 2;
                slots_.assign(count, 0);
                mask_ = count - 1;
                for (std::size_t i = 0; i < vetoes.size(); ++i) {
                    const kept_veto& v = vetoes[i];
                    std::size_t slot = hash(v.begin, v.end, v.kind) & mask_;
                    while (slots_[slot] != 0)
                        slot = (slot + 1) & mask_;
                    slots_[slot] = static_cast<std::uint32_t>(i + 1);
                }
            }

            // True when it finds none.
            bool empty() const noexcept { return slots_.empty(); }

            // The kept veto of the candidate, or null.
            const kept_veto* find(const rule_span& c) const noexcept
            {
                if (slots_.empty() || !kept_veto::fits(c))
                    return nullptr;
                for (std::size_t slot = hash(c.begin, c.end, c.kind) & mask_;; slot = (slot + 1) & mask_) {
                    const std::uint32_t number = slots_[slot];
                    if (number == 0)
                        return nullptr;
                    const kept_veto& v = (*vetoes_)[number - 1];
                    if (v.begin == c.begin && v.end == c.end && v.kind == c.kind)
                        return &v;
                }
            }

        private:
            static std::size_t hash(std::uint64_t begin, std::uint64_t end, std::int32_t kind) noexcept
            {
                std::uint64_t h = (begin * 0x9E3779B97F4A7C15ULL) ^ (end * 0xC2B2AE3D27D4EB4FULL) ^
                                  static_cast<std::uint32_t>(kind);
                h ^= h >> 29;
                return static_cast<std::size_t>(h);
            }

            const scan_vector<kept_veto>* vetoes_;
            std::vector<std::uint32_t>& slots_;
            std::size_t mask_ = 0;
        };

        // Takes the scratch for one pass when no pass holds it.
        struct scratch_use
        {
            candidate_scratch& scratch;
            bool taken;
            explicit scratch_use(candidate_scratch& s) : scratch(s), taken(!s.busy) { scratch.busy = true; }
            ~scratch_use()
            {
                if (!taken)
                    return;
                scratch.busy = false;
                if (scratch.spans.capacity() > candidate_scratch::max_kept)
                    std::vector<rule_span>().swap(scratch.spans);
                if (scratch.vetoes.capacity() > candidate_scratch::max_kept)
                    std::vector<kept_veto>().swap(scratch.vetoes);
                if (scratch.veto_slots.capacity() > 2 * candidate_scratch::max_kept)
                    std::vector<std::uint32_t>().swap(scratch.veto_slots);
                if (scratch.lines.capacity() > candidate_scratch::max_kept / 16)
                    std::vector<line_facts>().swap(scratch.lines);
                if (scratch.first_words.capacity() > candidate_scratch::max_kept / 16)
                    std::vector<std::uint32_t>().swap(scratch.first_words);
                if (scratch.words.list().capacity() > candidate_scratch::max_kept / 16 ||
                    scratch.words.block_bytes() > candidate_scratch::max_kept)
                    scratch.words = word_tokens();
                if (scratch.occupied.capacity() > candidate_scratch::max_kept / 16)
                    scratch.occupied = occupied_code_points();
            }
            scratch_use(const scratch_use&) = delete;
            scratch_use& operator=(const scratch_use&) = delete;
        };

        // Puts the spans in the order of the sorted keys, whose low
        // index_bits are the spans' indexes: the span at place i comes from
        // the index of key i. The spans move in place along the cycles of
        // that order, each once; the keys of the places filled are marked
        // with the all-ones key, which no key of an index reaches.
        void place_by_keys(std::vector<rule_span>& spans, std::uint64_t* keys, unsigned index_bits)
        {
            const std::uint64_t index_mask = (std::uint64_t{1} << index_bits) - 1;
            constexpr std::uint64_t placed = ~std::uint64_t{0};
            for (std::size_t i = 0; i < spans.size(); ++i) {
                if (keys[i] == placed)
                    continue;
                std::size_t from = static_cast<std::size_t>(keys[i] & index_mask);
                if (from == i)
                    continue;
                const rule_span first = spans[i];
                std::size_t to = i;
                while (from != i) {
                    spans[to] = spans[from];
                    keys[to] = placed;
                    to = from;
                    from = static_cast<std::size_t>(keys[to] & index_mask);
                }
                spans[to] = first;
                keys[to] = placed;
            }
        }

        // Room for the sort keys of count spans: on the stack for a short
        // list (most texts give a few dozen), else in heap.
        class key_storage
        {
        public:
            explicit key_storage(std::size_t count)
            {
                if (count > few_.size())
                    many_.resize(count);
                keys_ = count > few_.size() ? many_.data() : few_.data();
            }
            std::uint64_t* data() noexcept { return keys_; }

        private:
            std::array<std::uint64_t, 256> few_;
            std::vector<std::uint64_t> many_;
            std::uint64_t* keys_;
        };

        // Sorts count keys whose low index_bits hold their own places (key i
        // holds i) by the value_bits above, keeping the keys of one value in
        // the order of their places: the order of sorting the whole keys. A
        // digit of the values at a time from the lowest, each pass counting
        // the keys into the buckets of its digit and moving them, in order,
        // between keys and other (count keys each). Where the keys end.
        std::uint64_t* sort_keys_by_digits(std::uint64_t* keys, std::uint64_t* other, std::size_t count,
                                           unsigned index_bits, unsigned value_bits)
        {
            constexpr unsigned most_digit_bits = 11;
            const unsigned passes = (value_bits + most_digit_bits - 1) / most_digit_bits;
            if (passes == 0)
                return keys;
            const unsigned digit_bits = (value_bits + passes - 1) / passes;
            const std::uint64_t digit_mask = (std::uint64_t{1} << digit_bits) - 1;
            std::array<std::uint32_t, std::size_t{1} << most_digit_bits> starts;
            for (unsigned pass = 0; pass < passes; ++pass) {
                const unsigned shift = index_bits + pass * digit_bits;
                const std::size_t buckets = std::size_t{1} << digit_bits;
                std::fill_n(starts.begin(), buckets, 0);
                for (std::size_t i = 0; i < count; ++i)
                    ++starts[static_cast<std::size_t>((keys[i] >> shift) & digit_mask)];
                std::uint32_t start = 0;
                for (std::size_t b = 0; b < buckets; ++b) {
                    const std::uint32_t n = starts[b];
                    starts[b] = start;
                    start += n;
                }
                for (std::size_t i = 0; i < count; ++i)
                    other[starts[static_cast<std::size_t>((keys[i] >> shift) & digit_mask)]++] = keys[i];
                std::swap(keys, other);
            }
            return keys;
        }

        // Room for count keys for the sort by digits (which calls out to
        // nothing): kept on the thread up to kept_keys keys, else in own.
        std::uint64_t* digit_sort_room(std::size_t count, std::vector<std::uint64_t>& own)
        {
            constexpr std::size_t kept_keys = std::size_t{1} << 18;
            thread_local std::vector<std::uint64_t> room;
            std::vector<std::uint64_t>& keys = count <= kept_keys ? room : own;
            if (keys.size() < count)
                keys.resize(count);
            return keys.data();
        }

        // Flags known_kind on the candidates appended since mark.
        void flag_known_kind(std::vector<rule_span>& candidates, std::size_t mark)
        {
            for (std::size_t k = mark; k < candidates.size(); ++k)
                candidates[k].known_kind = true;
        }

        std::uint64_t first_code_point_at_or_after(const decoded_text& decoded, std::uint64_t byte)
        {
            const auto it = std::lower_bound(decoded.offsets.begin(), decoded.offsets.end(), byte);
            return static_cast<std::uint64_t>(it - decoded.offsets.begin());
        }

        void kind_hint_step(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
        {
            const std::int32_t k = pass.context.kind_hint;
            if (k == 0)
                return;
            const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
            std::uint64_t j = 0;
            std::uint64_t i = cps.size();
            while (j < i && is_trimmed_blank(cps[j]))
                ++j;
            while (i > j && is_trimmed_blank(cps[i - 1]))
                --i;
            const std::size_t mark = out.size();
            if (k == KIND_TITLE || k == KIND_GENDER || k == KIND_NATIONALITY)
                find_value_of_kind(detector, pass, j, i, k, out);
            else if (j < i && pass.protected_ranges.empty())
                detector.add_candidate(out, j, i, k, 1.0, 200, true);
            flag_known_kind(out, mark);
        }

        void date_step(const pii_detector& detector, const rule_pass_text& pass,
                       const scan_vector<date_candidate>& dates, std::vector<rule_span>& out)
        {
            const decoded_text& decoded = pass.decoded;
            for (const date_candidate& date : dates) {
                if (date.byte_begin >= date.byte_end || date.byte_end > pass.utf8.size())
                    continue;
                const std::uint64_t b = first_code_point_at_or_after(decoded, date.byte_begin);
                const std::uint64_t e = first_code_point_at_or_after(decoded, date.byte_end);
                // A street named after a date: "rue du 8 mai 1945".
                std::uint64_t position = b;
                if (word_before_blanks(decoded, position) == "du" &&
                    street_types_fr().contains(fold_text(word_before_blanks(decoded, position))))
                    continue;
                // "12-05-21 Paris": a short numeric date before a capital.
                if ((date.form == 0 || date.form == 1) && date.separator == 1 && date.short_year && e + 1 < decoded.size() &&
                    decoded.code_points[e] == 0x20 &&
                    lower_code_point(decoded.code_points[e + 1]) != decoded.code_points[e + 1])
                    continue;
                if (is_version_or_comparison(pass.utf8, decoded, b, e, date))
                    continue;
                if (!detector.version_dates.empty() && date.separator == 2 && date.short_year &&
                    detector.version_dates.contains(
                        pass.utf8.substr(date.byte_begin, date.byte_end - date.byte_begin)))
                    continue;
                detector.add_candidate(out, b, e, KIND_DATE, date.form > 4 ? 0.9 : 0.95, 0, false);
            }
        }

        void learned_organisation_step(const pii_detector& detector, const rule_pass_text& pass,
                                       std::vector<rule_span>& out)
        {
            if (detector.learned_organisations.empty() || !detector.is_enabled(KIND_ORG))
                return;
            const decoded_text& decoded = pass.decoded;
            auto joins = [](std::uint32_t c) { return is_letter(c) || is_ascii_digit(c) || c == '_'; };
            for (const word_token& w : pass.words) {
                if (w.casing != casing_upper || !detector.learned_organisations.contains(w.text))
                    continue;
                if (w.begin > 0 && joins(decoded.code_points[w.begin - 1]))
                    continue;
                if (w.end < decoded.size() && joins(decoded.code_points[w.end]))
                    continue;
                const std::size_t mark = out.size();
                detector.add_candidate(out, w.begin, w.end, KIND_ORG, 0.9, 60 - pii_kind_priority(KIND_ORG), false);
                flag_known_kind(out, mark);
            }
        }

        // "Ditta Rossi" is the organisation "Rossi". Called once a text, it
        // stays out of the rule pass's body: inlined there, it cost more
        // than the call.
        [[gnu::noinline]] void organisation_prefix_step(const rule_pass_text& pass, std::vector<rule_span>& candidates)
        {
            const std::vector<word_token>& words = pass.words;
            for (rule_span& c : candidates) {
                if (c.kind != KIND_ORG || c.anchored)
                    continue;
                const auto w = std::lower_bound(words.begin(), words.end(), c.begin,
                                                [](const word_token& t, std::uint64_t b) { return t.begin < b; });
                if (w == words.end() || w->begin != c.begin || w + 1 == words.end())
                    continue;
                const word_token& next = *(w + 1);
                if (organisation_prefix_words().contains(w->folded) && next.begin == w->end + 1 &&
                    next.begin < c.end && next.casing != casing_other)
                    c.begin = next.begin;
            }
        }

        // A code point that is_code_like_token reads as part of a token.
        bool is_token_char(std::uint32_t x) noexcept { return is_letter(x) || is_ascii_digit(x) || x == '-'; }

        // True when a token code point stands right before or after the
        // candidate: is_code_like_token is false for any other, and the
        // candidate loop asks this first.
        inline bool token_goes_on(const decoded_text& decoded, const rule_span& c) noexcept
        {
            const std::vector<std::uint32_t>& cps = decoded.code_points;
            return (c.begin > 0 && is_token_char(cps[c.begin - 1])) || (c.end < cps.size() && is_token_char(cps[c.end]));
        }

        bool is_departement_char(std::uint32_t c) noexcept { return is_ascii_digit(c) || c == 'A' || c == 'B'; }

        bool is_departement_code(const std::string& s)
        {
            const bool digits = std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (s.size() == 2 && digits) {
                const int v = (s[0] - '0') * 10 + (s[1] - '0');
                return v >= 1 && v <= 95;
            }
            if (s == "2A" || s == "2B")
                return true;
            if (s.size() == 3 && digits) {
                const int v = (s[0] - '0') * 100 + (s[1] - '0') * 10 + (s[2] - '0');
                return v >= 971 && v <= 976;
            }
            return s.size() == 5 && digits;
        }
    }

    bool is_code_like_token(const decoded_text& decoded, const rule_span& c)
    {
        if (!token_goes_on(decoded, c))
            return false;
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        // A code point that no lowering changes, other than a digit or '-',
        // refuses the token wherever it stands in it. The candidate's own
        // code points, most often a capital and small letters, are read
        // first, before the token is sought around them.
        bool digit = false;
        bool hyphen = false;
        const auto read = [&](std::uint64_t from, std::uint64_t to) {
            for (std::uint64_t k = from; k < to; ++k) {
                const std::uint32_t x = cps[k];
                if (is_ascii_digit(x))
                    digit = true;
                else if (x == '-')
                    hyphen = true;
                else if (lower_code_point(x) == x)
                    return false;
            }
            return true;
        };
        const std::uint64_t own_end = std::min<std::uint64_t>(c.end, cps.size());
        if (!read(c.begin, own_end))
            return false;
        std::uint64_t b = c.begin;
        std::uint64_t e = own_end;
        while (b > 0 && is_token_char(cps[b - 1]))
            --b;
        while (e < cps.size() && is_token_char(cps[e]))
            ++e;
        return read(b, c.begin) && read(own_end, e) && digit && hyphen;
    }

    void extend_departement_brackets(const decoded_text& decoded, interval_set& occupied,
                                     std::vector<rule_span>& accepted)
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        const std::uint64_t n = cps.size();
        for (rule_span& span : accepted) {
            if (span.kind != KIND_LOCATION || span.end > n)
                continue;
            const std::uint64_t b = span.begin;
            const std::uint64_t e = span.end;
            // The span may itself end inside the bracket: "Lyon (69".
            std::uint64_t p = e;
            while (p > b && e - p < 6 && is_departement_char(cps[p - 1]))
                --p;
            std::uint64_t j = (p < e && p > b && cps[p - 1] == '(') ? p - 1 : e;
            if (j < n && cps[j] == 0x20)
                ++j;
            if (j >= n || cps[j] != '(')
                continue;
            std::uint64_t k = j + 1;
            std::string s;
            while (k < n && s.size() < 6 && is_departement_char(cps[k]))
                s.push_back(static_cast<char>(cps[k++]));
            if (k >= n || cps[k] != ')')
                continue;
            if (k + 1 < n && is_letter_or_digit(cps[k + 1]))
                continue;
            if (!is_departement_code(s))
                continue;
            const std::uint64_t new_end = k + 1;
            const auto own = occupied.find(b);
            if (own == occupied.end())
                continue;
            const auto next = std::next(own);
            if (next != occupied.end() && next->first < new_end)
                continue;
            own->second = std::max(own->second, new_end);
            span.end = std::max(span.end, new_end);
        }
    }

    void order_candidates(std::vector<rule_span>& candidates)
    {
        // Each candidate's place is one integer: the distance below the
        // highest priority, the distance below the greatest length, the
        // begin, and last the candidate's index, each in as many bits as
        // its largest value needs. The keys are all different, so sorting
        // them gives the order of a stable sort on the three keys. When the
        // fields take more than 63 bits, the candidates are stable-sorted
        // as they are.
        const std::size_t count = candidates.size();
        if (count < 2)
            return;
        std::int32_t low = candidates[0].priority;
        std::int32_t high = low;
        std::uint64_t longest = 0;
        std::uint64_t last_begin = 0;
        for (const rule_span& c : candidates) {
            low = std::min(low, c.priority);
            high = std::max(high, c.priority);
            longest = std::max(longest, c.end - c.begin);
            last_begin = std::max(last_begin, c.begin);
        }
        const auto width = [](std::uint64_t v) { return static_cast<unsigned>(std::bit_width(v)); };
        const unsigned index_bits = width(count - 1);
        const unsigned begin_bits = width(last_begin);
        const unsigned length_bits = width(longest);
        const std::uint64_t priority_span =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - static_cast<std::int64_t>(low));
        if (index_bits + begin_bits + length_bits + width(priority_span) > 63) {
            std::stable_sort(candidates.begin(), candidates.end(), [](const rule_span& a, const rule_span& b) {
                if (a.priority != b.priority)
                    return a.priority > b.priority;
                const std::uint64_t la = a.end - a.begin;
                const std::uint64_t lb = b.end - b.begin;
                if (la != lb)
                    return la > lb;
                return a.begin < b.begin;
            });
            return;
        }
        const unsigned begin_shift = index_bits;
        const unsigned length_shift = begin_shift + begin_bits;
        const unsigned priority_shift = length_shift + length_bits;
        // Many candidates are sorted a digit of their keys at a time, in
        // room kept on the thread but for the longest lists; fewer by
        // comparison, which costs less for them than the digits' buckets.
        constexpr std::size_t min_digit_sorted = 1024;
        const bool by_digits = count >= min_digit_sorted && count <= std::numeric_limits<std::uint32_t>::max();
        key_storage storage(by_digits ? 0 : count);
        std::vector<std::uint64_t> own_room;
        std::uint64_t* const keys = by_digits ? digit_sort_room(2 * count, own_room) : storage.data();
        for (std::size_t i = 0; i < count; ++i) {
            const rule_span& c = candidates[i];
            const std::uint64_t below_high =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - static_cast<std::int64_t>(c.priority));
            keys[i] = below_high << priority_shift | (longest - (c.end - c.begin)) << length_shift |
                      c.begin << begin_shift | i;
        }
        if (by_digits) {
            const unsigned value_bits = priority_shift + width(priority_span) - index_bits;
            place_by_keys(candidates, sort_keys_by_digits(keys, keys + count, count, index_bits, value_bits),
                          index_bits);
            return;
        }
        std::sort(keys, keys + count);
        place_by_keys(candidates, keys, index_bits);
    }

    namespace
    {
        // Orders spans by begin through buckets of begins, as many as the
        // spans at most: the spans' indexes are counted into the buckets
        // in their order, and each bucket (a span or two on a text's
        // spans) is sorted by insertion, which keeps spans of one begin in
        // order. False, leaving the spans as they are, when a bucket holds
        // too many to sort so.
        bool order_by_begin_buckets(std::vector<rule_span>& spans, std::uint64_t last_begin, unsigned index_bits)
        {
            constexpr std::uint32_t max_bucket_spans = 24;
            const std::size_t count = spans.size();
            unsigned shift = 0;
            while ((last_begin >> shift) >= count)
                ++shift;
            const std::size_t buckets = static_cast<std::size_t>(last_begin >> shift) + 1;
            // Scratch reused from call to call (nothing here calls out).
            thread_local std::vector<std::uint32_t> ends;
            ends.assign(buckets, 0);
            for (const rule_span& s : spans)
                ++ends[static_cast<std::size_t>(s.begin >> shift)];
            // Each bucket's start, moved to its end as its indexes go in.
            std::uint32_t start = 0;
            for (std::uint32_t& e : ends) {
                const std::uint32_t n = e;
                if (n > max_bucket_spans)
                    return false;
                e = start;
                start += n;
            }
            key_storage storage(count);
            std::uint64_t* const keys = storage.data();
            for (std::size_t i = 0; i < count; ++i)
                keys[ends[static_cast<std::size_t>(spans[i].begin >> shift)]++] = i;
            std::uint32_t from = 0;
            for (const std::uint32_t end : ends) {
                for (std::uint32_t k = from + 1; k < end; ++k) {
                    const std::uint64_t moved = keys[k];
                    const std::uint64_t begin = spans[static_cast<std::size_t>(moved)].begin;
                    std::uint32_t j = k;
                    for (; j > from && begin < spans[static_cast<std::size_t>(keys[j - 1])].begin; --j)
                        keys[j] = keys[j - 1];
                    keys[j] = moved;
                }
                from = end;
            }
            place_by_keys(spans, keys, index_bits);
            return true;
        }
    }

    void order_by_begin(std::vector<rule_span>& spans)
    {
        // Fewer spans are sorted as they are, at no cost of keys: by
        // insertion, which is stable and takes no buffer.
        constexpr std::size_t min_keyed_count = 32;
        const auto earlier = [](const rule_span& a, const rule_span& b) { return a.begin < b.begin; };
        if (std::is_sorted(spans.begin(), spans.end(), earlier))
            return;
        const std::size_t count = spans.size();
        if (count < min_keyed_count) {
            for (std::size_t i = 1; i < count; ++i) {
                if (!earlier(spans[i], spans[i - 1]))
                    continue;
                const rule_span moved = spans[i];
                std::size_t j = i;
                do {
                    spans[j] = spans[j - 1];
                    --j;
                } while (j > 0 && earlier(moved, spans[j - 1]));
                spans[j] = moved;
            }
            return;
        }
        std::uint64_t last_begin = 0;
        for (const rule_span& s : spans)
            last_begin = std::max(last_begin, s.begin);
        const auto index_bits = static_cast<unsigned>(std::bit_width(count - 1));
        if (order_by_begin_buckets(spans, last_begin, index_bits))
            return;
        if (index_bits + static_cast<unsigned>(std::bit_width(last_begin)) > 63) {
            std::stable_sort(spans.begin(), spans.end(), earlier);
            return;
        }
        // Each span's key is its begin above its index: the keys are all
        // different, and sorting them gives the order of a stable sort.
        key_storage storage(count);
        std::uint64_t* const keys = storage.data();
        for (std::size_t i = 0; i < count; ++i)
            keys[i] = spans[i].begin << index_bits | i;
        std::sort(keys, keys + count);
        place_by_keys(spans, keys, index_bits);
    }

    std::string word_before_blanks(const decoded_text& text, std::uint64_t& position)
    {
        const std::vector<std::uint32_t>& cps = text.code_points;
        std::uint64_t p = std::min<std::uint64_t>(position, cps.size());
        while (p > 0 && cps[p - 1] == 0x20)
            --p;
        const std::uint64_t end = p;
        while (p > 0 && is_letter(cps[p - 1]))
            --p;
        if (p == end)
            return {};
        position = p;
        std::string word;
        for (std::uint64_t k = p; k < end; ++k)
            append_utf8(word, lower_code_point(cps[k]));
        return word;
    }

    text_scans scan_text(const pii_detector& detector, std::string_view text, const decoded_text& decoded)
    {
        text_scans scans;
        const std::vector<word_token> no_words;
        const detect_context no_context;
        std::vector<code_point_range> no_ranges;
        // The families that jump from mark to mark read the marks made
        // once.
        thread_local contact_scan::text_marks marks;
        contact_scan::mark_text(decoded.code_points.data(), decoded.size(), marks);
        rule_pass_text pass{text, decoded, no_words, no_context, no_ranges, nullptr};
        pass.marks = &marks;
        std::vector<rule_span> shapes;
        for (const recognizer_family family :
             {find_ip_addresses, find_mac_addresses, find_ibans, find_french_numbers, find_plate_shapes,
              find_path_user_names, find_coordinates, find_identifiers, find_tax_codes, find_phone_numbers,
              find_handles, find_french_plates, find_vehicle_plates})
            family(detector, pass, shapes);
        scans.shapes.assign(shapes.begin(), shapes.end());
        if (detector.is_enabled(KIND_DATE)) {
            const std::vector<date_candidate> dates =
                find_date_candidates(decoded, detector.options.date_order == 1, &marks.digits);
            scans.dates.assign(dates.begin(), dates.end());
        }
        return scans;
    }

    void pii_detector::run_rules(std::string_view text, const decoded_text& decoded, const detect_context& context,
                                 const text_scans& scans, std::vector<rule_span>& out, text_scans* keep) const
    {
        out.clear();
        // The candidates go into storage kept on the thread from pass to
        // pass, with the room of the words; a pass run from inside another
        // (by a recognizer) takes its own.
        thread_local candidate_scratch scratch;
        const scratch_use use(scratch);
        // The words go back to the scratch's room as the pass ends.
        struct words_back
        {
            word_tokens words;
            word_tokens* room;
            ~words_back()
            {
                if (room != nullptr)
                    *room = std::move(words);
            }
        };
        const words_back tokenized{tokenize_words(decoded, use.taken ? std::move(scratch.words) : word_tokens()),
                                   use.taken ? &scratch.words : nullptr};
        const word_tokens& words = tokenized.words;
        std::vector<code_point_range> protected_ranges = find_existing_tags(decoded, text, verify_tag_);
        cue_windows cues(decoded);
        const rule_pass_text pass{text, decoded, words, context, protected_ranges, &cues};
        std::vector<rule_span> own;
        std::vector<kept_veto> own_vetoes;
        std::vector<std::uint32_t> own_veto_slots;
        std::vector<rule_span>& candidates = use.taken ? scratch.spans : own;
        std::vector<kept_veto>& vetoes_now = use.taken ? scratch.vetoes : own_vetoes;
        candidates.clear();
        vetoes_now.clear();

        kind_hint_step(*this, pass, candidates);

        // The families that read the text alone give what they gave the
        // learning pass over it.
        const bool kept = scans.vocabulary_kept && scans.vocabulary_context.kind_hint == context.kind_hint &&
                          scans.vocabulary_context.field_kind == context.field_kind;
        const auto run_or_reuse = [&](std::initializer_list<recognizer_family> families,
                                      const candidate_vector& reused, candidate_vector* kept_out) {
            if (kept) {
                reused.append_to(candidates);
                return;
            }
            const std::size_t mark = candidates.size();
            for (const recognizer_family family : families)
                family(*this, pass, candidates);
            if (kept_out != nullptr)
                kept_out->assign(candidates.begin() + static_cast<std::ptrdiff_t>(mark), candidates.end());
        };

        // Two families that read the memory but not its person values give
        // what they gave the learning pass over the text while the parts of
        // the memory each reads are as they were then: find_urls and
        // find_listed_urls read the name words, mail words and domains, the
        // learned organisation step the organisations. (The person values
        // are read by find_person_names, the recognizers' vetoes and the
        // steps after the candidates, which run again.) Their candidates are
        // few, so keeping them costs little memory.
        const bool learned_kept = kept && scans.learned && scans.memory_families_kept;
        const memory_mark now = learned_kept ? memory_size_mark() : memory_mark{};
        const auto parts_as_under = [&](std::initializer_list<std::size_t> parts) {
            if (!learned_kept)
                return false;
            for (const std::size_t part : parts)
                if (now.sizes[part] != scans.memory.sizes[part])
                    return false;
            return true;
        };
        const bool urls_kept = parts_as_under({1, 2, 8});
        const bool organisations_kept = parts_as_under({6});
        // What they found, kept with the scans only when it is not nothing.
        static const text_scans::memory_family_candidates found_nothing;
        const text_scans::memory_family_candidates& found_before =
            scans.memory_families != nullptr ? *scans.memory_families : found_nothing;
        text_scans::memory_family_candidates found_now;
        const auto run_or_reuse_with_memory = [&](bool reuse, auto&& run, const std::vector<rule_span>& reused,
                                                  std::vector<rule_span>* kept_out) {
            if (reuse) {
                candidates.insert(candidates.end(), reused.begin(), reused.end());
                return;
            }
            const std::size_t mark = candidates.size();
            run();
            if (kept_out != nullptr)
                kept_out->assign(candidates.begin() + static_cast<std::ptrdiff_t>(mark), candidates.end());
        };

        run_or_reuse({find_emails}, scans.emails, keep != nullptr ? &keep->emails : nullptr);
        // The address families also protect ranges of the text.
        const std::size_t protected_mark = protected_ranges.size();
        run_or_reuse_with_memory(
            urls_kept,
            [&] {
                find_urls(*this, pass, candidates);
                find_listed_urls(*this, pass, candidates);
            },
            found_before.urls, keep != nullptr ? &found_now.urls : nullptr);
        if (urls_kept)
            protected_ranges.insert(protected_ranges.end(), found_before.url_ranges.begin(),
                                    found_before.url_ranges.end());
        else if (keep != nullptr)
            found_now.url_ranges.assign(protected_ranges.begin() + static_cast<std::ptrdiff_t>(protected_mark),
                                    protected_ranges.end());
        std::stable_sort(protected_ranges.begin(), protected_ranges.end(), [](const code_point_range& a, const code_point_range& b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
        });
        scans.shapes.append_to(candidates);

        date_step(*this, pass, scans.dates, candidates);

        if (kept) {
            scans.labels.append_to(candidates);
        } else {
            const std::size_t labelled = candidates.size();
            std::vector<line_facts> own_lines;
            std::vector<line_facts>& lines = use.taken ? scratch.lines : own_lines;
            read_lines(decoded, lines);
            scan_labelled_fields(*this, pass, lines, candidates);
            flag_known_kind(candidates, labelled);
            scan_text_tables(*this, pass, lines, candidates);
            if (keep != nullptr)
                keep->labels.assign(candidates.begin() + static_cast<std::ptrdiff_t>(labelled), candidates.end());
        }

        run_or_reuse({find_nationality_and_gender, find_street_addresses, find_cities, find_postal_localities,
                      find_organisations},
                     scans.vocabulary, keep != nullptr ? &keep->vocabulary : nullptr);
        find_person_names(*this, pass, candidates);
        run_or_reuse({find_aliases}, scans.aliases, keep != nullptr ? &keep->aliases : nullptr);
        find_remembered_values(*this, pass, candidates);
        run_or_reuse_with_memory(
            organisations_kept, [&] { learned_organisation_step(*this, pass, candidates); },
            found_before.organisations, keep != nullptr ? &found_now.organisations : nullptr);

        run_or_reuse({find_reference_codes_and_registrations, find_dated_references, find_usernames},
                     scans.references, keep != nullptr ? &keep->references : nullptr);
        if (keep != nullptr && !kept) {
            keep->vocabulary_context = context;
            keep->vocabulary_kept = true;
            keep->memory_families_kept = true;
            if (!found_now.urls.empty() || !found_now.url_ranges.empty() || !found_now.organisations.empty())
                keep->memory_families =
                    std::make_shared<const text_scans::memory_family_candidates>(std::move(found_now));
        }

        std::vector<code_point_range> hints;
        run_recognizers(pass, candidates, hints, kept ? &scans : nullptr, kept ? nullptr : keep);

        organisation_prefix_step(pass, candidates);

        order_candidates(candidates);

        // The occupied set's ranges lie in a pool freed whole with it:
        // first in a block on the stack, which holds those of a short text,
        // then in blocks of the heap. Room for a range a candidate and a
        // protected range is taken at once.
        alignas(std::max_align_t) std::array<std::byte, interval_stack_bytes> first_ranges;
        std::pmr::monotonic_buffer_resource pool(first_ranges.data(), first_ranges.size());
        interval_set occupied(&pool);
        occupied.reserve(candidates.size() + protected_ranges.size());
        const std::uint64_t n = decoded.size();
        // A text of many candidates takes the ranges of the loop below as
        // bits of its code points, in the thread's scratch, which go into
        // the occupied set after it; a text of few, or a pass that finds the
        // scratch taken, asks the set itself.
        std::uint64_t limit = n;
        for (const code_point_range& r : protected_ranges)
            limit = std::max(limit, r.end);
        const bool by_bits = use.taken && candidates.size() >= bits_least_candidates;
        occupied_code_points& bits = scratch.occupied;
        if (by_bits)
            bits.reset(limit);
        // The protected ranges go in first, by rising begin, each joined
        // with those after it that meet or touch it.
        for (std::size_t i = 0; i < protected_ranges.size();) {
            const code_point_range& r = protected_ranges[i++];
            if (r.begin >= r.end)
                continue;
            std::uint64_t end = r.end;
            for (; i < protected_ranges.size() && protected_ranges[i].begin <= end; ++i)
                end = std::max(end, protected_ranges[i].end);
            if (by_bits)
                bits.add(r.begin, end);
            else
                occupied.push_back(r.begin, end);
        }

        out.reserve(candidates.size());
        std::vector<std::uint32_t> own_first_words;
        first_word_finder first_words(pass.words, n, candidates.size(),
                                      use.taken ? scratch.first_words : own_first_words);
        // The vetoes read the text alone but for a PERSON candidate's
        // memory questions: what the text settled under the learning pass
        // answers a pass without questions, and the learning pass keeps it.
        const kept_veto_table kept_vetoes(kept && questions == nullptr ? &scans.vetoes : nullptr,
                                          use.taken ? scratch.veto_slots : own_veto_slots);
        const bool keep_vetoes = keep != nullptr && !kept;
        const bool vetoes_kept = !kept_vetoes.empty();
        for (rule_span c : candidates) {
            if (c.begin >= c.end || c.end > n)
                continue;
            interval_set::const_iterator next;
            if (by_bits ? bits.meets(c.begin, c.end) : !occupied.is_free(c.begin, c.end, next))
                continue;
            const bool named = c.kind == KIND_PERSON || c.kind == KIND_ORG || c.kind == KIND_LOCATION;
            const bool vetoed = !c.known_kind && !c.anchored;
            // What the learning pass over the text settled of the vetoes'
            // answer (of the kinds that have vetoes alone), the test of a
            // code-like token below included. It kept only candidates that
            // got past the trim of a regulation reference, which reads the
            // text alone: a named candidate found there is not trimmed
            // again.
            const kept_veto* const before =
                has_candidate_vetoes(c.kind) && vetoes_kept && vetoed ? kept_vetoes.find(c) : nullptr;
            const bool known = before != nullptr && before->settled != static_cast<std::uint8_t>(text_veto::unsettled);
            // The first word at or after the candidate's begin, looked up
            // once for the trim and the vetoes that read the candidate's
            // words.
            const std::size_t first_word =
                !known && (named || (vetoed && c.kind == KIND_ADDRESS)) ? first_words(c.begin) : pass.words.size();
            if (named && !known) {
                std::uint64_t b = c.begin;
                std::uint64_t e = c.end;
                trim_regulation_reference(*this, pass, first_word, b, e);
                if (b >= e)
                    continue;
            }
            if (vetoed) {
                text_veto settled = text_veto::unsettled;
                bool rejected = known ? before->settled == static_cast<std::uint8_t>(text_veto::rejected)
                                      : rejects_candidate(*this, pass, first_word, c.begin, c.end, c.kind, settled);
                // A PERSON or LOCATION candidate inside a code-like token is
                // dropped too, from the text alone: the answer kept says so,
                // and a candidate that it keeps is no such one.
                if (!rejected && !known && (c.kind == KIND_PERSON || c.kind == KIND_LOCATION) &&
                    token_goes_on(decoded, c) && is_code_like_token(decoded, c)) {
                    rejected = true;
                    settled = text_veto::rejected;
                }
                std::uint64_t start = c.begin;
                if (!rejected && c.kind == KIND_ORG)
                    start = known ? before->start
                                  : trim_vetoed_organisation_start(*this, pass, first_word, c.begin, c.end);
                if (keep_vetoes && settled != text_veto::unsettled && kept_veto::fits(c))
                    vetoes_now.push_back({static_cast<std::uint32_t>(c.begin), static_cast<std::uint32_t>(c.end),
                                          static_cast<std::uint32_t>(start), c.kind,
                                          static_cast<std::uint8_t>(settled)});
                if (rejected)
                    continue;
                if (c.kind == KIND_ORG && start > c.begin && start < c.end)
                    c.begin = start;
            }
            out.push_back(c);
            if (by_bits)
                bits.add(c.begin, c.end);
            else
                occupied.insert_at(next, c.begin, c.end);
        }
        if (by_bits)
            bits.put_into(occupied);

        if (keep_vetoes)
            keep->vetoes.assign(vetoes_now.begin(), vetoes_now.end());

        // The final passes look words up by position through the finder.
        rule_pass_text final_pass = pass;
        final_pass.first_words = &first_words;
        merge_adjacent_person_spans(*this, final_pass, occupied, out);
        finish_name_and_address_spans(*this, final_pass, occupied, out);
        extend_name_spans(*this, final_pass, occupied, out);
        find_coordinated_names(*this, final_pass, hints, occupied, out);
        extend_organisation_spans(*this, final_pass, occupied, out);
        extend_departement_brackets(decoded, occupied, out);
        find_title_spans(*this, final_pass, occupied, out);
        find_person_attributes(*this, final_pass, occupied, out);

        order_by_begin(out);
    }
}
