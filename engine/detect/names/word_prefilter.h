// A quick test before a word-set lookup: from the first two bytes, the last
// byte and the length of a set's words it rejects, without hashing, most
// words that cannot be in the set; the lookup through it also reads the last
// two bytes. The recognizers that ask a small set about every word of a text
// use it; a word it passes is then looked up as usual.
#pragma once

#include "engine/detect/lists/word_set.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

namespace dlib
{
    // The quick test alone, of the words added to it: its bits are the
    // union of those of its words, whatever their order.
    class word_quick_test
    {
    public:
        void add(std::string_view w) noexcept
        {
            if (w.empty())
                return;
            // A word of 64 bytes or more lets every length of its first
            // byte pass, since may_contain reads the bit of the length
            // modulo 64.
            std::uint64_t& lengths = lengths_[static_cast<unsigned char>(w.front())];
            lengths = w.size() < 64 ? lengths | std::uint64_t{1} << w.size() : ~std::uint64_t{0};
            last_[static_cast<unsigned char>(w.back())] = true;
            heads_.set(head_of(w));
            tails_.set(tail_of(w));
        }

        // False when no word added can be w, since each word added has set
        // the bits that it reads. (head_of and tail_of are below 65536, so
        // the unchecked bit reads are safe.)
        [[gnu::always_inline]] bool may_contain(std::string_view w) const noexcept
        {
            return !w.empty() && ((lengths_[static_cast<unsigned char>(w.front())] >> (w.size() & 63)) & 1U) != 0 &&
                   last_[static_cast<unsigned char>(w.back())] && heads_[head_of(w)];
        }

    protected:
        // One more bit read, of the last two bytes with the length: a word
        // of prose that shares a member's first bytes, last byte and length
        // seldom shares these.
        [[gnu::always_inline]] bool tail_may_match(std::string_view w) const noexcept { return tails_[tail_of(w)]; }

    private:
        static std::size_t head_of(std::string_view w) noexcept
        {
            const std::size_t second = w.size() > 1 ? static_cast<unsigned char>(w[1]) : 0;
            return static_cast<std::size_t>(static_cast<unsigned char>(w.front())) << 8 | second;
        }

        // The last two bytes and the length, hashed to 16 bits: words that
        // share their first bytes and length mostly differ there.
        static std::size_t tail_of(std::string_view w) noexcept
        {
            const std::uint64_t before = w.size() > 1 ? static_cast<unsigned char>(w[w.size() - 2]) : 0;
            const std::uint64_t key = static_cast<unsigned char>(w.back()) | before << 8 | std::uint64_t{w.size()} << 16;
            return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 48);
        }

        // Bit n of lengths_[b] for each word of first byte b and length n
        // below 64, all bits for a longer one: a length read modulo 64 needs
        // no bound, and shifts the bits rather than building one.
        std::array<std::uint64_t, 256> lengths_{};
        std::array<bool, 256> last_{};
        std::bitset<65536> heads_;
        std::bitset<65536> tails_;
    };

    class word_prefilter : public word_quick_test
    {
    public:
        explicit word_prefilter(const word_set& set) : set_(set)
        {
            for (const std::string_view w : set)
                add(w);
        }

        // The lookup behind the quick test and the test of the last two
        // bytes. Inlined into the loops over every word that ask it.
        [[gnu::always_inline]] bool contains(std::string_view w) const noexcept
        {
            return may_contain(w) && tail_may_match(w) && set_.contains(w);
        }

    private:
        const word_set& set_;
    };
}
