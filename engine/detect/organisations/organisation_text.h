// Small tests on a decoded text that the organisation recognizers share:
// classes of code points, the case of a word, the lines written in small
// letters, and the gaps that join the words of one name. Positions are
// code-point indexes, ranges half-open.
#pragma once

#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/word_set.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace dlib
{
    inline bool is_line_break(std::uint32_t c) noexcept
    {
        return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029;
    }
    // A line break or a tab: what no name may span.
    inline bool is_break(std::uint32_t c) noexcept { return c == '\t' || is_line_break(c); }
    inline bool is_blank(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0; }
    inline bool is_hyphen(std::uint32_t c) noexcept { return c == '-' || c == 0x2010 || c == 0x2011; }
    inline bool is_apostrophe(std::uint32_t c) noexcept { return c == '\'' || c == 0x2019 || c == 0x02BC; }
    inline bool is_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }

    // Capitalised, in capitals or in camel case.
    inline bool is_capitalised(const word_token& w) noexcept
    {
        return w.casing == casing_capitalised || w.casing == casing_upper || w.casing == casing_camel;
    }

    // True when a code point of the word changes under lower_code_point.
    // Inline: the recognizers ask it of most short words of a text.
    inline bool has_capital(const decoded_text& decoded, const word_token& w) noexcept
    {
        for (std::uint64_t i = w.begin; i < w.end && i < decoded.size(); ++i)
            if (lower_code_point(decoded.code_points[i]) != decoded.code_points[i])
                return true;
        return false;
    }

    // True when the line around the position is written in small letters:
    // over at most 200 code points each way, bounded by line breaks, more
    // than 7 letters and at least 20 letters for each capital.
    bool line_is_lowercase(const decoded_text& decoded, std::size_t position) noexcept;

    // True when the gap [s, e) joins two words of one organisation name: at
    // most 3 code points of blanks, hyphens, '&', apostrophes and '.', and no
    // sentence end after a word of two letters or more.
    bool is_organisation_joiner(const decoded_text& decoded, std::size_t s, std::size_t e) noexcept;

    // True when word w + 1 begins one code point after word w ends, that
    // code point being U+0020.
    bool joined_by_space(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t w) noexcept;

    // True when only U+0020 and U+00A0 stand between the index and the start
    // of the text, a line break, a tab or ':'.
    bool at_line_start(const decoded_text& decoded, std::size_t index) noexcept;

    // A word set with two small bit tables in front of it: a word whose
    // first byte and length, or whose length and first, second and last
    // bytes, match no entry is refused without hashing it. The recognizers
    // ask their hottest lists once or more for every word.
    class filtered_word_set
    {
    public:
        explicit filtered_word_set(const word_set& set) : set_(set), use_lengths_(set.size() <= max_entries_for_lengths)
        {
            for (const std::string_view entry : set) {
                bits_[bucket(entry) / 64] |= std::uint64_t{1} << (bucket(entry) % 64);
                if (!entry.empty())
                    lengths_[static_cast<unsigned char>(entry.front())] |= length_bit(entry.size());
            }
        }
        bool contains(std::string_view word) const noexcept { return may_contain(word) && set_.contains(word); }
        // contains for a word that may_contain has passed already.
        bool contains_passed(std::string_view word) const noexcept { return set_.contains(word); }

        // The bit tables alone: false when the set cannot hold the word.
        bool may_contain(std::string_view word) const noexcept
        {
            // The first table costs two loads and turns away most words of
            // a text for a small set; the empty word goes on to the second.
            if (refused_by_lengths(word))
                return false;
            return holds_bucket(bucket(word));
        }

        // The word's bucket in the second table, the same in every set: a
        // walk that asks several tables about one word (these sets', the
        // masks' and the pairs') hashes it once and hands it to each.
        static std::size_t bucket_of_word(std::string_view word) noexcept { return bucket(word); }
        // may_contain and contains of a word whose bucket_of_word is b.
        bool may_contain_at(std::string_view word, std::size_t b) const noexcept
        {
            return !refused_by_lengths(word) && holds_bucket(b);
        }
        bool contains_at(std::string_view word, std::size_t b) const noexcept
        {
            return may_contain_at(word, b) && set_.contains(word);
        }

        // may_contain(head + " " + tail), read from the two words without
        // joining them: the tables read only the first two bytes, the last
        // and the length. The recognizers join words for a lookup only
        // when this lets them.
        bool may_contain_joined(std::string_view head, std::string_view tail) const noexcept
        {
            const std::size_t size = head.size() + 1 + tail.size();
            const auto first = static_cast<unsigned char>(head.empty() ? ' ' : head.front());
            const auto second = static_cast<unsigned char>(head.size() > 1    ? head[1]
                                                           : head.size() == 1 ? ' '
                                                           : tail.empty()     ? '\0'
                                                                              : tail.front());
            const auto last = static_cast<unsigned char>(tail.empty() ? ' ' : tail.back());
            if (use_lengths_ && (lengths_[first] & length_bit(size)) == 0)
                return false;
            const std::size_t b = bucket_of(first | std::uint32_t{second} << 8, last, size);
            return (bits_[b / 64] >> (b % 64) & 1U) != 0;
        }

    private:
        friend class filtered_word_masks;
        friend class filtered_word_pairs;
        bool refused_by_lengths(std::string_view word) const noexcept
        {
            return use_lengths_ && !word.empty() &&
                   (lengths_[static_cast<unsigned char>(word.front())] & length_bit(word.size())) == 0;
        }
        bool holds_bucket(std::size_t b) const noexcept { return (bits_[b / 64] >> (b % 64) & 1U) != 0; }
        static std::uint32_t length_bit(std::size_t n) noexcept { return 1U << (n < 31 ? n : 31); }
        // The bucket of a word from its first two bytes (the first in the
        // low byte, the second 0 for a word of one byte), its last byte
        // and its length.
        static std::size_t bucket_of(std::uint32_t first_two, std::uint32_t last, std::size_t size) noexcept
        {
            const std::uint32_t mix = (first_two | last << 16) ^ static_cast<std::uint32_t>(size) << 24;
            return (mix * 2654435761U >> 16) % table_bits;
        }
        static std::size_t bucket(std::string_view word) noexcept
        {
            if (word.empty())
                return 0;
            // The first two bytes by one load where there are two.
            std::uint32_t head = static_cast<unsigned char>(word.front());
            if (word.size() > 1) {
                std::uint16_t two = 0;
                std::memcpy(&two, word.data(), 2);
                head = std::endian::native == std::endian::little
                           ? two
                           : head | std::uint32_t{static_cast<unsigned char>(word[1])} << 8;
            }
            return bucket_of(head, static_cast<unsigned char>(word.back()), word.size());
        }
        static constexpr std::size_t table_bits = 65536;
        static constexpr std::size_t max_entries_for_lengths = 512;
        const word_set& set_;
        // A set of many entries sets most bits of the first table, which
        // then turns few words away: only the second is asked.
        bool use_lengths_;
        // Bit min(n, 31) of lengths_[c] for each entry of n bytes from c.
        std::array<std::uint32_t, 256> lengths_{};
        std::array<std::uint64_t, table_bits / 64> bits_{};
    };

    // The second bit tables of up to eight filtered_word_sets, asked by one
    // hashing of a word: bit k of mask(word) is clear when the k-th set does
    // not hold the word (set, it says no more than may_contain does, or
    // less: the first tables are not asked). A walk that reads the words of
    // a text for several recognizers hashes each word once.
    class filtered_word_masks
    {
    public:
        explicit filtered_word_masks(std::initializer_list<const filtered_word_set*> sets)
        {
            std::uint8_t bit = 1;
            for (const filtered_word_set* set : sets) {
                for (std::size_t k = 0; k < set->bits_.size(); ++k)
                    for (std::uint64_t bits = set->bits_[k]; bits != 0; bits &= bits - 1)
                        masks_[k * 64 + static_cast<std::size_t>(std::countr_zero(bits))] |= bit;
                bit = static_cast<std::uint8_t>(bit << 1);
            }
        }
        std::uint8_t mask(std::string_view word) const noexcept { return mask_at(filtered_word_set::bucket(word)); }
        // mask of a word whose filtered_word_set::bucket_of_word is b.
        std::uint8_t mask_at(std::size_t b) const noexcept { return masks_[b]; }

    private:
        std::array<std::uint8_t, filtered_word_set::table_bits> masks_{};
    };

    // One bit table of the entries of a set of phrases, each cut at each of
    // its blanks into a head and a tail: may_contain(head, tail) is false
    // when no entry is head + " " + tail. It hashes the bucket of each word
    // in filtered_word_set's second table (its first two bytes, its last and
    // its length), and so tells apart the pairs that may_contain_joined,
    // which reads only the head's first two bytes and the tail's last, takes
    // alike ("the times" and "thus tries").
    class filtered_word_pairs
    {
    public:
        explicit filtered_word_pairs(const word_set& phrases);
        bool may_contain(std::string_view head, std::string_view tail) const noexcept
        {
            return may_contain_at(filtered_word_set::bucket(head), filtered_word_set::bucket(tail));
        }
        // may_contain of the words whose filtered_word_set::bucket_of_word
        // are head_bucket and tail_bucket.
        bool may_contain_at(std::size_t head_bucket, std::size_t tail_bucket) const noexcept
        {
            const std::size_t b = slot(head_bucket, tail_bucket);
            return (bits_[b / 64] >> (b % 64) & 1U) != 0;
        }

    private:
        // The two buckets (each below 2^16) side by side, scattered by an
        // odd multiplier, which keeps distinct pairs distinct, and read
        // from the top bits.
        static std::size_t slot(std::size_t head, std::size_t tail) noexcept
        {
            const auto both = static_cast<std::uint32_t>(head << 16 | tail);
            return static_cast<std::uint32_t>(both * 2654435761U) >> (32 - table_log);
        }
        static constexpr unsigned table_log = 17;
        std::array<std::uint64_t, (std::size_t{1} << table_log) / 64> bits_{};
    };

    // The words of a text that a walk reads: every word, or only the words
    // of a list (their indexes, ascending) that holds every word the walk's
    // first test may take.
    class walked_words
    {
    public:
        walked_words(std::size_t count, const std::vector<std::size_t>* listed) noexcept
            : count_(count), listed_(listed != nullptr)
        {
            if (listed != nullptr) {
                at_ = listed->data();
                end_ = at_ + listed->size();
            }
        }
        // The first word at or after i that passes test, or the count of
        // words. Asked with i never smaller than the word it last returned.
        template <typename Test>
        std::size_t next(std::size_t i, Test&& test) noexcept
        {
            if (!listed_) {
                while (i < count_ && !test(i))
                    ++i;
                return i;
            }
            for (;; ++i) {
                while (at_ != end_ && *at_ < i)
                    ++at_;
                if (at_ == end_)
                    return count_;
                i = *at_;
                if (test(i))
                    return i;
            }
        }

    private:
        std::size_t count_;
        bool listed_;
        const std::size_t* at_ = nullptr;
        const std::size_t* end_ = nullptr;
    };

    // The entries of the lists in their order, each once: the set behind a
    // filter that stands for several lists.
    word_set merged_word_sets(std::initializer_list<const word_set*> lists);

    // True when the entry holds no byte beyond ASCII and no capital: its
    // words are then its runs of small ASCII letters, as they are.
    bool is_small_ascii(std::string_view entry) noexcept;

    // visit(folded) for the fold of each word that tokenize_words finds in
    // the list entry, in order, for the indexes that the recognizers build
    // once from their lists: an entry in small ASCII letters (as nearly
    // every listed entry is) is split in place, any other is decoded and
    // tokenized.
    template <typename Visit>
    void for_each_entry_word(std::string_view entry, Visit&& visit)
    {
        if (!is_small_ascii(entry)) {
            const decoded_text decoded(entry, false);
            const word_tokens words = tokenize_words(decoded);
            for (const word_token& w : words)
                visit(w.folded);
            return;
        }
        const auto small = [&](std::size_t k) { return std::uint32_t{static_cast<unsigned char>(entry[k])} - 'a' < 26u; };
        std::size_t k = 0;
        while (k < entry.size()) {
            while (k < entry.size() && !small(k))
                ++k;
            const std::size_t start = k;
            while (k < entry.size() && small(k))
                ++k;
            if (k > start)
                visit(entry.substr(start, k - start));
        }
    }

    // True when every code point of [s, e) passes the test.
    template <typename Test>
    bool gap_holds_only(const decoded_text& decoded, std::size_t s, std::size_t e, Test test)
    {
        for (std::size_t i = s; i < e && i < decoded.size(); ++i)
            if (!test(decoded.code_points[i]))
                return false;
        return true;
    }
}
