// The code points that the rule pass's candidate loop has taken, as bits,
// with a second bit set at each taken range's begin. The loop asks whether
// a candidate meets a range taken and adds the candidates that meet none:
// here a question is a load or two instead of a search of the occupied
// set, and the ranges go into the set once at the end, by rising begin.
#pragma once

#include "engine/detect/frame/interval_set.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dlib
{
    class occupied_code_points
    {
    public:
        // Clears the bits for ranges that end by limit, keeping the storage.
        // This and put_into, once a text each, stay out of the rule pass's
        // body, which inlines its hotter calls instead.
        [[gnu::noinline]] void reset(std::uint64_t limit)
        {
            // One word more than the bits of limit: the bit of limit stays
            // clear, which stops the walk for the end of a range.
            const std::size_t words = static_cast<std::size_t>(limit >> 6) + 1;
            taken_.assign(words, 0);
            begins_.assign(words, 0);
        }

        // True when a range added meets [begin, end); begin < end <= limit.
        bool meets(std::uint64_t begin, std::uint64_t end) const noexcept
        {
            const std::uint64_t* const taken = taken_.data();
            std::size_t i = static_cast<std::size_t>(begin >> 6);
            const std::size_t last = static_cast<std::size_t>((end - 1) >> 6);
            const std::uint64_t low = ~std::uint64_t{0} << (begin & 63);
            const std::uint64_t high = ~std::uint64_t{0} >> (63 - ((end - 1) & 63));
            if (i == last)
                return (taken[i] & low & high) != 0;
            if ((taken[i] & low) != 0)
                return true;
            for (++i; i < last; ++i)
                if (taken[i] != 0)
                    return true;
            return (taken[last] & high) != 0;
        }

        // Adds [begin, end), which meets no range added; begin < end <= limit.
        void add(std::uint64_t begin, std::uint64_t end) noexcept
        {
            std::uint64_t* const taken = taken_.data();
            std::size_t i = static_cast<std::size_t>(begin >> 6);
            const std::size_t last = static_cast<std::size_t>((end - 1) >> 6);
            const std::uint64_t low = ~std::uint64_t{0} << (begin & 63);
            const std::uint64_t high = ~std::uint64_t{0} >> (63 - ((end - 1) & 63));
            begins_[i] |= std::uint64_t{1} << (begin & 63);
            if (i == last) {
                taken[i] |= low & high;
                return;
            }
            taken[i] |= low;
            for (++i; i < last; ++i)
                taken[i] = ~std::uint64_t{0};
            taken[last] |= high;
        }

        // Puts the ranges added into set, which is empty, by rising begin.
        // A range ends at the next begin or at the first code point not
        // taken, whichever comes first.
        [[gnu::noinline]] void put_into(interval_set& set) const
        {
            const std::uint64_t* const taken = taken_.data();
            const std::uint64_t* const begins = begins_.data();
            const std::size_t words = begins_.size();
            for (std::size_t j = 0; j < words; ++j) {
                for (std::uint64_t bits = begins[j]; bits != 0; bits &= bits - 1) {
                    const std::uint64_t begin = (static_cast<std::uint64_t>(j) << 6) + std::countr_zero(bits);
                    const std::uint64_t from = begin + 1;
                    std::size_t k = static_cast<std::size_t>(from >> 6);
                    std::uint64_t stops = (begins[k] | ~taken[k]) & (~std::uint64_t{0} << (from & 63));
                    while (stops == 0) {
                        ++k;
                        stops = begins[k] | ~taken[k];
                    }
                    const std::uint64_t end = (static_cast<std::uint64_t>(k) << 6) + std::countr_zero(stops);
                    set.push_back(begin, end);
                }
            }
        }

        // The storage held, in words, to free it when a long text left it large.
        std::size_t capacity() const noexcept { return taken_.capacity(); }

    private:
        std::vector<std::uint64_t> taken_;   // the code points of the ranges added
        std::vector<std::uint64_t> begins_;  // the begins of the ranges added
    };
}
