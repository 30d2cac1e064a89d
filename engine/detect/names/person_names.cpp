#include "engine/detect/names/person_names.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/numbered_keys.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_bytes.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/civil_title_reading.h"
#include "engine/detect/names/name_text.h"
#include "engine/detect/names/recent_list_flags.h"
#include "engine/detect/names/spaced_word_fold.h"
#include "engine/detect/names/word_prefilter.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>

namespace dlib
{
    namespace
    {
        // A group grows by at most this many words from its first name token.
        constexpr std::size_t max_group_words = 7;
        // The points of a group are counted in halves, as integers: every
        // step is a multiple of one half, so that halves / 2.0 is the sum of
        // the steps that doubles would give, exactly.
        constexpr int threshold_halves = 5;

        const word_set& particles_after_title()
        {
            static const word_set set = make_word_set("de du des d van von di da del");
            return set;
        }

        // False for every fold that particles_after_title cannot hold: all
        // of its words have one to three bytes and begin with "d" or "v".
        bool may_follow_title_as_particle(std::string_view folded) noexcept
        {
            return folded.size() - 1 < 3 && (folded[0] == 'd' || folded[0] == 'v');
        }

        const word_set& two_letter_non_names()
        {
            static const word_set set = make_word_set(
                "ok oh ah eh nu mi re fa go up am pm id tv ue eu uk ci ai ia es ex ie io op os ya cv rh");
            return set;
        }

        const word_set& name_determiners()
        {
            static const word_set set = make_word_set(
                "le la les un une ce cet cette ces son sa ses mon ma mes ton ta tes notre nos votre vos leur leurs "
                "the an this that these those my his her its our their your");
            return set;
        }

        bool is_joiner_code_point(std::uint32_t c) noexcept
        {
            return is_space_or_nbsp(c) || is_name_hyphen(c) || is_name_apostrophe(c);
        }

        // Exactly one joiner code point, or two blanks, between the words.
        bool joined_closely(const decoded_text& decoded, const word_token& a, const word_token& b)
        {
            if (b.begin == a.end + 1)
                return is_joiner_code_point(decoded.code_points[a.end]);
            return b.begin == a.end + 2 && is_space_or_nbsp(decoded.code_points[a.end]) &&
                   is_space_or_nbsp(decoded.code_points[a.end + 1]);
        }

        bool is_vowel_word(std::string_view folded)
        {
            return folded.find_first_of("aeiouy") != std::string_view::npos;
        }

        bool is_unambiguous_first_name(const word_token& w)
        {
            return (recent_list_flags(w) & (flag_first_name | flag_ambiguous_first_name)) == flag_first_name;
        }

        bool remembered(const pii_detector& detector, const word_token& w)
        {
            return !detector.learned_name_words.empty() && detector.learned_name_words.contains(w.folded);
        }

        // A line break or tab, "#", "@", "/", "\\", "_", "=" or a digit:
        // the code points of ASCII in two masks, the blank between most
        // words answered by one bit.
        constexpr std::uint64_t parting_below_64 =
            0x1FULL << 0x09 | 1ULL << '#' | 1ULL << '/' | 0x3FFULL << '0' | 1ULL << '=';
        constexpr std::uint64_t parting_64_to_127 = 1ULL << ('@' - 64) | 1ULL << ('\\' - 64) | 1ULL << ('_' - 64);

        [[gnu::always_inline]] inline bool parts_title_from_name(std::uint32_t c) noexcept
        {
            if (c < 64)
                return ((parting_below_64 >> c) & 1U) != 0;
            if (c < 128)
                return ((parting_64_to_127 >> (c - 64)) & 1U) != 0;
            return c == 0x2028 || c == 0x2029;
        }

        // The word before ends on the same line, 0 to 2 code points before
        // begin (or 3 with a "." first when dotted is allowed).
        // cps: the text's code points, as a span whose start and size the
        // walk keeps at hand.
        [[gnu::always_inline]] inline bool word_just_before(std::span<const std::uint32_t> cps,
                                                            const word_token& before, std::uint64_t begin, bool dotted)
        {
            if (before.end > begin)
                return false;
            const std::uint64_t gap = begin - before.end;
            if (gap > 3 || (gap == 3 && (!dotted || cps[before.end] != '.')))
                return false;
            // A code joiner ("fr#ABC", "dr/Smith") binds no title or cue to a name.
            for (std::uint64_t k = before.end; k < begin; ++k)
                if (parts_title_from_name(cps[k]))
                    return false;
            return true;
        }

        // A set of the memory asked by the walk, which asks its sets about
        // most words of its groups, in two quick steps before the set. A set
        // of at most limit words (a larger one would cost more to walk than
        // the look-ups it spares) gets a quick test, in the way of the word
        // quick tests: bit length of lengths[first byte] is set for each of
        // its words below 64 bytes, all of them for a longer one, and a word
        // is asked at bit length modulo 64, so that a word whose first byte
        // and length no word has is mostly answered without hashing. A set of at most
        // max_listed_words words also has them listed in a small table of
        // open addressing, each with its length and the number made of its
        // first and last four bytes, placed by those two: a word that passes
        // the test is compared with the words from its place on to the
        // first free slot instead of being hashed by the set, since the
        // words the walk finds in the memory are its names, asked again and
        // again. Equal lengths and numbers are equal words up to eight
        // bytes, so only a longer word compares its bytes. Both are filled
        // once per call; the sets do not change during it.
        class memory_set_lookup
        {
        public:
            static constexpr std::size_t max_listed_words = 256;
            static constexpr std::size_t max_walked_to_clear = 32;

            struct listed_word
            {
                std::uint64_t key = 0;  // word_key of the word
                std::size_t size = 0;
                const char* bytes = nullptr;  // null for a free slot
            };

            // The room of a set's quick test and table, kept on the thread
            // from call to call. lengths is all zero between two calls: a
            // lookup sets the entries of its words' first bytes and clears
            // them when the walk is over (clear_room), rather than clearing all 256 each call (the
            // blocks of a document are a few dozen words, and the set asked
            // of them a few). listed is at most 12 KB.
            struct room
            {
                std::array<std::uint64_t, 256> lengths{};
                std::vector<listed_word> listed;
            };

            memory_set_lookup(const text_set& set, std::size_t limit, room& room) : set_(set)
            {
                // An empty set and one past the limit need no table of
                // their own: the walk asks its sets once or twice per call
                // of a few words.
                if (set.empty()) {
                    lengths_ = no_lengths.data();
                    return;
                }
                if (set.size() > limit) {
                    lengths_ = all_lengths.data();
                    return;
                }
                own_lengths_ = room.lengths.data();
                lengths_ = own_lengths_;
                if (set.size() > max_listed_words) {
                    for (const std::string& word : set)
                        add_length(word);
                    return;
                }
                // At least twice as many slots as words, so that a free slot
                // ends every run; sixteen at least.
                const int slot_bits = std::max(4, static_cast<int>(std::bit_width(2 * set.size() - 1)));
                slot_shift_ = 64 - slot_bits;
                const std::size_t slots = std::size_t{1} << slot_bits;
                mask_ = slots - 1;
                // A slot is free by its bytes alone: the rest of a free
                // slot is left as the last call wrote it.
                if (room.listed.size() < slots)
                    room.listed.resize(slots);
                listed_word* const table = room.listed.data();
                for (std::size_t k = 0; k < slots; ++k)
                    table[k].bytes = nullptr;
                for (const std::string& word : set) {
                    add_length(word);
                    const std::uint64_t key = word_key(word);
                    std::size_t at = slot_of(key, word.size());
                    while (table[at].bytes != nullptr)
                        at = (at + 1) & mask_;
                    table[at] = {key, word.size(), word.data()};
                }
                table_ = table;
            }

            // Leaves the quick test's room all zero again, from the first
            // bytes of the set's words (the set is the one it was filled
            // from), or all of it: called once the walk is over. A walk left
            // by an exception leaves bits set, which only let more words past
            // the quick test of a later call to the exact look-up behind it.
            void clear_room() const noexcept
            {
                if (own_lengths_ == nullptr)
                    return;
                // A set of many words is cleared whole, at less cost than
                // its walk.
                if (set_.size() > max_walked_to_clear) {
                    std::fill_n(own_lengths_, 256, std::uint64_t{0});
                    return;
                }
                for (const std::string& word : set_)
                    own_lengths_[pii_detector::first_slot(word)] = 0;
            }

            // The quick test inlined where the walk asks, which turns away
            // most words; the rest out of line.
            [[gnu::always_inline]] bool contains(std::string_view word) const
            {
                if (((lengths_[pii_detector::first_slot(word)] >> (word.size() & 63)) & 1U) == 0)
                    return false;
                return passed_contains(word);
            }

            // contains for a word past the quick test.
            [[gnu::noinline]] bool passed_contains(std::string_view word) const
            {
                if (table_ == nullptr)
                    return set_.contains(word);
                const std::size_t n = word.size();
                const std::uint64_t key = word_key(word);
                for (std::size_t at = slot_of(key, n);; at = (at + 1) & mask_) {
                    const listed_word& l = table_[at];
                    if (l.bytes == nullptr)
                        return false;
                    if (l.key == key && l.size == n && (n <= 8 || word_bytes::same(l.bytes, word.data(), n)))
                        return true;
                }
            }

        private:
            void add_length(std::string_view word) noexcept
            {
                std::uint64_t& lengths = own_lengths_[pii_detector::first_slot(word)];
                lengths = word.size() < 64 ? lengths | std::uint64_t{1} << word.size() : ~std::uint64_t{0};
            }

            std::size_t slot_of(std::uint64_t key, std::size_t size) const noexcept
            {
                return static_cast<std::size_t>(((key ^ size) * 0x9E3779B97F4A7C15ULL) >> slot_shift_);
            }

            static constexpr std::array<std::uint64_t, 256> no_lengths{};
            static constexpr std::array<std::uint64_t, 256> all_lengths = [] {
                std::array<std::uint64_t, 256> all{};
                all.fill(~std::uint64_t{0});
                return all;
            }();

            const text_set& set_;
            const std::uint64_t* lengths_ = nullptr;
            // The room's quick test, null for a set that has none of its own.
            std::uint64_t* own_lengths_ = nullptr;
            // The table of listed words, null for a set not listed.
            const listed_word* table_ = nullptr;
            std::size_t mask_ = 0;
            int slot_shift_ = 64;
        };

        // A learned set's answer for an entry whose key is key, while
        // learning, under keys kept beside the set in the order learned that
        // cover all of its entries (as many keyed as the set holds: each came
        // in with its key, and one put in without it leaves the counts apart
        // for good). An entry whose key none of them has is not in the set,
        // which a probe of the keys tells without hashing it into the set;
        // held() looks the set up, only for a key that an entry has. An entry
        // not held is asked by its key, as the set's own question asks it.
        template <class Held>
        [[gnu::noinline]] bool held_by_key(const pii_detector& detector, const numbered_keys& keys, std::uint64_t key,
                                           Held&& held)
        {
            if (pii_detector::holds_short_key(keys, key) && held())
                return true;
            detector.questions->ask(key);
            return false;
        }

        // utf8_view(decoded, utf8, begin, end) == text, for the range of
        // one word (begin below end, end at most decoded.size()) and its
        // text, without the call: most groups are one word.
        [[gnu::always_inline]] inline bool bytes_are_text(std::string_view utf8, const decoded_text& decoded,
                                                          std::uint64_t begin, std::uint64_t end,
                                                          std::string_view text)
        {
            // A text that does not match the decoding is cut, as utf8_view cuts it.
            if (end >= decoded.offsets.size() || decoded.offsets[end] > utf8.size())
                return utf8_view(decoded, utf8, begin, end) == text;
            const std::uint64_t from = decoded.offsets[begin];
            const std::uint64_t to = decoded.offsets[end];
            return to - from == text.size() && word_bytes::same(utf8.data() + from, text.data(), text.size());
        }

        struct counters
        {
            int words = 0;
            int capitalised = 0;
            int upper = 0;
            int first = 0;
            int ambiguous = 0;
            int known = 0;  // 1 when a word of the group is remembered
            int mail = 0;
        };
    }

    bool is_saint_word(std::string_view folded)
    {
        return folded == "saint" || folded == "sainte" || folded == "st" || folded == "ste";
    }

    namespace
    {
        // is_name_joiner over the text's code points cps, inlined into the
        // walk that asks it between every two words of a group.
        [[gnu::always_inline]] inline bool name_joiner_between(std::span<const std::uint32_t> cps, std::uint64_t start,
                                                               std::uint64_t end, bool single_letter)
        {
            if (end <= start || end - start >= 3 || end > cps.size())
                return false;
            const std::uint32_t a = cps[start];
            if (end - start == 1)
                return is_space_or_nbsp(a) || is_name_hyphen(a) || is_name_apostrophe(a) ||
                       (a == '.' && single_letter);
            const std::uint32_t b = cps[start + 1];
            if (is_space_or_nbsp(a) && is_space_or_nbsp(b))
                return true;
            return single_letter && a == '.' && (is_space_or_nbsp(b) || is_name_hyphen(b));
        }
    }

    bool is_name_joiner(const decoded_text& decoded, std::uint64_t start, std::uint64_t end, bool single_letter)
    {
        return name_joiner_between(decoded.code_points, start, end, single_letter);
    }

    std::uint32_t first_letter_after_elision(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end)
    {
        end = std::min<std::uint64_t>(end, decoded.size());
        if (begin >= end)
            return 0;
        std::uint64_t at = begin;
        for (const std::uint64_t k : {begin + 1, begin + 2}) {
            if (k + 1 < end && (decoded.code_points[k] == '\'' || decoded.code_points[k] == 0x2019))
                at = k + 1;
        }
        return decoded.code_points[at];
    }

    namespace
    {
        // is_name_token with the memory's answer for the word asked of
        // is_remembered(), so that find_person_names can share it with its
        // own count of remembered words; lists is recent_list_table().
        template <class Remembered>
        [[gnu::always_inline]] inline bool name_token_with(const decoded_text& decoded, const word_token& w,
                                                           recent_list_detail::answer* lists,
                                                           Remembered&& is_remembered)
        {
            if (!is_cased_word(w))
                return false;
            const std::vector<std::uint32_t>& cps = decoded.code_points;
            if (w.end - w.begin == 1) {
                if (w.casing != casing_upper || w.end >= cps.size())
                    return false;
                const std::uint32_t c = cps[w.end];
                if (is_name_apostrophe(c)) {
                    if (w.end + 1 < cps.size() && is_capital(cps[w.end + 1]))
                        return w.folded == "n" || w.folded == "o" || w.folded == "m" || w.folded == "d";
                    return false;
                }
                if (c != '.')
                    return false;
                if (!in_recent_list(w, flag_civil_title))
                    return true;
                // A civil-title letter ("M") is an initial only inside "J.-M." or "M.-J.".
                if (w.begin >= 2 && cps[w.begin - 2] == '.' && is_name_hyphen(cps[w.begin - 1]))
                    return true;
                return w.end + 3 < cps.size() && is_name_hyphen(cps[w.end + 1]) && is_capital(cps[w.end + 2]) &&
                       cps[w.end + 3] == '.';
            }
            // A remembered word is a name token whatever its form: the
            // memory, the dearest question, is asked only when the form
            // makes the word none. The flags are worked out whole, without
            // the lists' quick tests first: a word that passes here is a
            // group's, whose count reads them all.
            const std::uint32_t flags = recent_list_flags(lists, w);
            if ((flags & flag_non_name_word) == 0 &&
                (w.casing != casing_upper || (w.end - w.begin >= 3 && is_vowel_word(w.folded)) ||
                 (flags & flag_first_name) != 0))
                return true;
            return is_remembered();
        }
    }

    bool is_name_token(const pii_detector& detector, const decoded_text& decoded, const word_token& w)
    {
        return name_token_with(decoded, w, recent_list_table(), [&] { return remembered(detector, w); });
    }
}

namespace dlib
{
    void find_person_names(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        // The words and code points as spans, whose starts stay in registers
        // where a vector's would be read again after each byte the walk
        // writes to its scratch.
        const std::span<const word_token> words(pass.words);
        if (!detector.is_enabled(KIND_PERSON) || words.empty())
            return;
        const decoded_text& decoded = pass.decoded;
        const std::span<const std::uint32_t> cps(decoded.code_points);
        const std::size_t n = words.size();
        // The thread's recent flags, taken once for the walk, which reads
        // the flags of most of its cased words.
        recent_list_detail::answer* const lists = recent_list_table();
        // The per-document memory's answers, once per word and each only
        // when asked: bit 0 worked out whether a remembered name word (bit
        // 1), bit 2 worked out whether a mail word (bit 3). Scratch reused
        // from call to call.
        thread_local std::vector<std::uint8_t> memory_cache;
        memory_cache.assign(n, 0);
        // The data of the thread's scratch, read once rather than through
        // the thread's storage at every question.
        std::uint8_t* const memory_answers = memory_cache.data();
        // The memory's sets as memory_set_lookup asks them: a set of at
        // most a quarter as many words as the text is walked once per call.
        const std::size_t filtered_set_words = n / 4;
        thread_local memory_set_lookup::room name_words_room;
        thread_local memory_set_lookup::room person_values_room;
        const memory_set_lookup name_words(detector.learned_name_words, filtered_set_words, name_words_room);
        const memory_set_lookup person_values(detector.learned_person_values, filtered_set_words,
                                              person_values_room);
        // The keys of the person values, which add_person_value keeps beside
        // the set (held_by_key): while learning, a set past the limit of the
        // quick tests (a short block under a long document's memory) passes
        // every fold, and most of those are none of its values, asked by
        // their keys anyway. Without questions, or under a set with a quick
        // test of its own, the key would cost more than the look-ups it
        // spares.
        const bool probe_person_keys = detector.questions != nullptr &&
                                       detector.learned_person_values.size() > filtered_set_words &&
                                       detector.person_value_keys.size() == detector.learned_person_values.size();
        auto known = [&](std::size_t k) __attribute__((always_inline)) {
            std::uint8_t& m = memory_answers[k];
            if ((m & 1) == 0)
                m = static_cast<std::uint8_t>(
                    m | 1 | (name_words.contains(words[k].folded) ? 2 : 0));
            return (m & 2) != 0;
        };
        // is_mail_word's answer for an empty set, given here without the
        // call: every word of every group is asked.
        const bool no_mail_words = detector.learned_mail_words.empty();
        // is_mail_word's answer and question, with the keys of the mail
        // words that add_mail_word keeps (held_by_key) while learning: most
        // words of the groups are none.
        const bool probe_mail_keys = !no_mail_words && detector.questions != nullptr &&
                                     detector.mail_word_keys.size() == detector.learned_mail_words.size();
        auto is_mail_word = [&](std::string_view folded) {
            if (!probe_mail_keys)
                return detector.is_mail_word(folded);
            return held_by_key(detector, detector.mail_word_keys, pii_detector::mail_word_key(folded),
                               [&] { return detector.learned_mail_words.contains(folded); });
        };
        auto mail = [&](std::size_t k) {
            if (no_mail_words) {
                if (detector.questions != nullptr)
                    detector.questions->mail_words_empty = true;
                return false;
            }
            std::uint8_t& m = memory_answers[k];
            if ((m & 4) == 0)
                m = static_cast<std::uint8_t>(m | 4 | (is_mail_word(words[k].folded) ? 8 : 0));
            return (m & 8) != 0;
        };
        // Name-token answers, computed once per word: a rejected group sends
        // the walk back to its second word, which would otherwise ask again.
        thread_local std::vector<std::int8_t> token_cache;
        token_cache.assign(n, -1);
        std::int8_t* const token_answers = token_cache.data();
        // The answer worked out apart from the look-up of a kept one, which
        // the walk asks far more often and is inlined where it asks.
        auto work_out_token = [&](std::size_t k) __attribute__((noinline)) {
            return static_cast<std::int8_t>(name_token_with(decoded, words[k], lists, [&] { return known(k); }) ? 1 : 0);
        };
        auto token = [&](std::size_t k) {
            // A word with no cased letter is none, as name_token_with answers first.
            if (!is_cased_word(words[k]))
                return false;
            std::int8_t& kept = token_answers[k];
            if (kept < 0)
                kept = work_out_token(k);
            return kept == 1;
        };
        static const word_prefilter determiners(name_determiners());
        // in_recent_list(w, flag_name_particle) with the list's quick test
        // taken once: the walk asks it of nearly every word.
        const word_quick_test& particle_quick_test =
            word_list_detail::quick_tests()[std::countr_zero(static_cast<std::uint32_t>(flag_name_particle))];
        auto is_particle = [&](const word_token& w) {
            if (w.lists == 0 && !particle_quick_test.may_contain(w.folded))
                return false;
            return (recent_list_flags(lists, w) & flag_name_particle) != 0;
        };

        std::size_t i = 0;
        while (i < n) {
            // A word with no cased letter is no name token, and opens a
            // group only as one of particles_after_title after a title:
            // one to three bytes from "d" or "v" whose word before is one of
            // the civil titles (how near is asked below). Most words of
            // prose are passed over here, by pointer: an index costs a
            // product by the size of a word per word.
            const word_token* at = words.data() + i;
            const word_token* const after_words = words.data() + n;
            while (at != after_words && !is_cased_word(*at) &&
                   !(may_follow_title_as_particle(at->folded) && at != words.data() &&
                     in_recent_list(at[-1], flag_civil_title)))
                ++at;
            if (at == after_words)
                break;
            i = static_cast<std::size_t>(at - words.data());
            std::size_t first = i;
            std::size_t last = i;
            std::size_t taken = 1;
            if (!token(i)) {
                const word_token& w = words[i];
                const bool cased = w.casing == casing_capitalised || w.casing == casing_upper;
                // Only a particle may open a group that starts with no name
                // token, and one neither capitalised nor in capitals only
                // after a title: most such words of prose are passed over
                // on the word before. A word with no cased letter comes past
                // the loop above only after a title.
                if (!is_particle(w)) {
                    ++i;
                    continue;
                }
                const bool title_before =
                    !is_cased_word(w) || (i > 0 && in_recent_list(words[i - 1], flag_civil_title));
                if (!cased && !title_before) {
                    ++i;
                    continue;
                }
                bool after_title = false;
                if (title_before) {
                    std::uint64_t from = words[i - 1].end;
                    if (from < cps.size() && cps[from] == '.')
                        ++from;
                    after_title = w.begin >= from && w.begin - from <= 2;
                    for (std::uint64_t k = from; after_title && k < w.begin; ++k)
                        after_title = !is_line_break_or_tab(cps[k]);
                }
                // The memory is asked about the next word only for a cased
                // particle, the one case where its answer counts.
                const bool opens = cased ? after_title || (i + 1 < n && known(i + 1))
                                         : after_title && particles_after_title().contains(w.folded);
                if (!opens) {
                    ++i;
                    continue;
                }
                std::size_t t = i + 1;
                if (after_title && i + 2 < n && is_particle(words[i + 1]) && joined_closely(decoded, w, words[i + 1]))
                    t = i + 2;
                if (t >= n || !joined_closely(decoded, words[t - 1], words[t]) || !token(t)) {
                    ++i;
                    continue;
                }
                last = t;
            }

            // Extension. The words are read through pointers into words,
            // which the walk keeps beside the indexes of its caches: an
            // index costs a product by the size of a word at each read.
            const word_token* const word_at = words.data();
            while (last + 1 < n && taken < max_group_words) {
                const word_token& l = word_at[last];
                const word_token& next = (&l)[1];
                if (!name_joiner_between(cps, l.end, next.begin, l.end - l.begin == 1))
                    break;
                if (token(last + 1)) {
                    ++last;
                    ++taken;
                    continue;
                }
                if (next.casing == casing_upper && next.end - next.begin == 2 && is_vowel_word(next.folded) &&
                    !two_letter_non_names().contains(next.folded) && is_unambiguous_first_name(l) &&
                    (recent_list_flags(next) & (flag_common_word | flag_function_word | flag_civil_title)) == 0 &&
                    (next.end >= cps.size() || !is_letter_or_digit(cps[next.end]))) {
                    ++last;
                    break;
                }
                if (is_particle(next) && next.end - next.begin <= 4 && last + 2 < n &&
                    joined_closely(decoded, next, words[last + 2]) && token(last + 2)) {
                    const word_token& after = words[last + 2];
                    const bool d_period = after.folded == "d" && after.end < cps.size() && cps[after.end] == '.';
                    if (d_period || after.text == "d\u00AA")
                        break;
                    last += 2;
                    taken += 2;
                    continue;
                }
                break;
            }

            // "Rapport de Paul Vodizu" keeps "Paul Vodizu".
            if (last >= first + 2 && is_particle(words[first + 1]) && !in_recent_list(words[first], flag_first_name) &&
                !known(first)) {
                if (is_unambiguous_first_name(words[first + 2]) ||
                    (at_field_start(decoded, words[first].begin) && words[first + 1].casing == casing_other &&
                     (words[first + 1].folded == "de" || words[first + 1].folded == "d")))
                    first += 2;
            }

            if (last > first && in_recent_list(words[first], flag_known_organisation) &&
                !known(first)) {
                bool later_first = false;
                for (std::size_t k = first + 1; k <= last && !later_first; ++k)
                    later_first = in_recent_list(words[k], flag_first_name);
                if (!later_first) {
                    i = first + 1;
                    continue;
                }
            }

            // The group's first and last words, from here on final.
            const word_token* const group_first = word_at + first;
            const word_token* const group_last = word_at + last;
            bool organisation_inside = false;
            for (const word_token* w = group_first; w <= group_last && !organisation_inside; ++w)
                organisation_inside = w->casing != casing_other && in_recent_list(*w, flag_organisation_word);
            if (organisation_inside) {
                i = last + 1;
                continue;
            }

            {
                const word_token& l = *group_last;
                if (l.end < cps.size() && is_name_hyphen(cps[l.end]) && last + 1 < n &&
                    group_last[1].begin == l.end + 1) {
                    const std::string_view f = group_last[1].folded;
                    if ((recent_list_flags(group_last[1]) &
                         (flag_organisation_word | flag_common_word | flag_street_type_fr)) != 0 ||
                        (f.size() > 6 && f.ends_with("strase"))) {
                        i = last + 1;
                        continue;
                    }
                }
            }

            const std::uint64_t begin = group_first->begin;
            std::uint64_t end = group_last->end;
            if (group_last->end - group_last->begin == 1 && end < cps.size() && cps[end] == '.')
                ++end;

            counters c;
            for (std::size_t k = first; k <= last; ++k) {
                const word_token& w = word_at[k];
                // is_particle from the flags that the count reads anyway.
                const std::uint32_t flags = recent_list_flags(lists, w);
                if ((flags & flag_name_particle) != 0 && w.end - w.begin <= 4)
                    continue;
                ++c.words;
                if (w.casing == casing_capitalised || w.casing == casing_camel)
                    ++c.capitalised;
                if (w.casing == casing_upper && w.end - w.begin >= 2)
                    ++c.upper;
                if ((flags & flag_ambiguous_first_name) != 0)
                    ++c.ambiguous;
                else if ((flags & flag_first_name) != 0)
                    ++c.first;
                // Only whether one word is remembered counts.
                if (c.known == 0 && known(k))
                    c.known = 1;
                if (mail(k))
                    ++c.mail;
            }

            int points = 0;  // in halves
            if (c.first >= 1)
                points = 4;
            else if (c.ambiguous >= 1)
                points = c.words < 2 ? 2 : 4;
            if (c.words >= 2)
                points += 1;
            if (c.capitalised >= 1 && c.upper >= 1)
                points += 3;
            if (c.known >= 1)
                points += 6;
            if (detector.learned_person_values.empty()) {
                if (detector.questions != nullptr)
                    detector.questions->person_values_empty = true;
            } else {
                // A group of one word whose bytes are the word's text has
                // the word's fold (folded is fold_text of text); a group of
                // words that single blanks join, their folds so joined.
                // The group's bytes, asked only where the words' own texts
                // and folds do not do.
                const auto bytes = [&] { return utf8_view(decoded, pass.utf8, begin, end); };
                thread_local std::string scratch;
                std::string_view folded = group_first->folded;
                if (first != last || !bytes_are_text(pass.utf8, decoded, begin, end, group_first->text)) {
                    if (end != group_last->end ||
                        !fold_spaced_words(pass.utf8, decoded,
                                           std::span<const word_token>(group_first, last - first + 1), scratch))
                        fold_text_into(bytes(), scratch);
                    folded = scratch;
                }
                if (probe_person_keys ? held_by_key(detector, detector.person_value_keys,
                                                    pii_detector::person_value_key(folded),
                                                    [&] { return person_values.passed_contains(folded); })
                                      : person_values.contains(folded))
                    points += 8;
                else if (!probe_person_keys && detector.questions != nullptr)
                    detector.questions->ask(pii_detector::person_value_key(folded));
            }
            if (c.mail == 1)
                points += 3;
            else if (c.mail >= 2)
                points += 6;
            bool title = false;
            // Every glued title begins with "M" (glued_title_length).
            if (cps[begin] == 'M' && title_length_at(decoded, *group_first) != 0) {
                points += 7;
                title = true;
            }

            const bool has_before = first > 0;
            const word_token* before = has_before ? group_first - 1 : nullptr;
            const bool before_near = has_before && word_just_before(cps, *before, begin, false);
            // Near without a "." is near with one (the "." counts only at a
            // gap of three): asked again only when it was not.
            if (before_near || (has_before && word_just_before(cps, *before, begin, true))) {
                const bool sig_title = (before->folded == "ra" || before->folded == "na") && first >= 2 &&
                                       before[-1].folded == "sig" && before->begin == before[-1].end + 1 &&
                                       cps[before[-1].end] == '.';
                // Four lists asked: the flags at once, not four quick tests.
                const std::uint32_t before_lists = recent_list_flags(lists, *before);
                if ((before_lists & flag_civil_title) != 0 || sig_title) {
                    points += 7;
                    title = true;
                } else if ((before_lists & flag_person_role_cue) != 0) {
                    points += 4;
                } else if ((before_lists & (flag_street_type_fr | flag_organisation_word)) != 0) {
                    i = first + 1;
                    continue;
                }
            }

            if (last + 1 < n) {
                const word_token& after = group_last[1];
                if (after.begin >= end && after.begin - end <= 3 && in_recent_list(after, flag_birth_residence_cue)) {
                    bool same_line = true;
                    for (std::uint64_t k = end; k < after.begin && same_line; ++k)
                        same_line = !is_line_break_or_tab(cps[k]);
                    if (same_line)
                        points += 4;
                }
            }
            if (c.words == 1 && c.known == 0 && at_field_start(decoded, begin))
                points -= 2;
            if (c.upper >= 3 && c.capitalised == 0 && c.known == 0)
                points -= 4;

            // A rejected group and one short of the threshold are passed over
            // alike: the rejections, some of them look-ups, are asked only of
            // a group whose points would take it.
            if (points < threshold_halves) {
                i = first + 1;
                continue;
            }
            const std::string_view first_word = group_first->folded;
            bool rejected = c.known == 0 && is_saint_word(first_word);
            rejected = rejected || (c.words == 1 && c.known == 0 && !title && is_nationality_word(first_word));
            rejected = rejected || (has_before && before->end + 1 == begin && is_name_hyphen(cps[before->end]) &&
                                    is_saint_word(before->folded));
            rejected = rejected || (c.known == 0 && before_near && c.first == 0 &&
                                    (before->folded == "a" || before->folded == "en" || before->folded == "au"));
            rejected = rejected || (c.known == 0 && c.first == 0 && before_near &&
                                    determiners.contains(before->folded) && !is_particle(*group_first));
            if (rejected) {
                i = first + 1;
                continue;
            }
            const bool learn = title || (points >= 7 && c.words >= 2);
            detector.add_candidate(out, begin, end, KIND_PERSON, std::min(1.0, points / 2.0 / 5.0), 0, learn);
            i = last + 1;
        }
        name_words.clear_room();
        person_values.clear_room();
    }
}
