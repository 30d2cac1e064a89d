#include "engine/detect/names/recent_list_flags.h"

#include <cstring>
#include <string>
#include <vector>

namespace dlib
{
    namespace
    {
        constexpr int slot_bits = 12;
        constexpr std::size_t slot_count = std::size_t{1} << slot_bits;

        struct answer
        {
            std::string word;
            std::uint32_t flags = 0;  // 0 for an empty slot: an answer holds flags_known
        };

        // The slot of a word: its length and its first and last four bytes
        // (all of a shorter word), mixed by one product. Words that share a
        // slot are told apart by the comparison; the hash decides nothing
        // but the speed.
        std::size_t slot_of(std::string_view w) noexcept
        {
            const std::size_t n = w.size();
            std::uint64_t v = n;
            if (n >= 4) {
                std::uint32_t head;
                std::uint32_t tail;
                std::memcpy(&head, w.data(), 4);
                std::memcpy(&tail, w.data() + n - 4, 4);
                v ^= (std::uint64_t{head} << 32 | tail) << 1;
            } else {
                for (std::size_t k = 0; k < n; ++k)
                    v ^= std::uint64_t{static_cast<unsigned char>(w[k])} << (8 * k + 8);
            }
            return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15ULL) >> (64 - slot_bits));
        }

        // Apart from the look-up, so that a kept answer costs no more than
        // the hash and one comparison.
        [[gnu::noinline]] std::uint32_t work_out(answer& slot, std::string_view folded)
        {
            const std::uint32_t flags = word_list_flags(folded);
            slot.word.assign(folded);
            slot.flags = flags;
            return flags;
        }
    }

    std::uint32_t recent_word_list_flags(std::string_view folded)
    {
        thread_local std::vector<answer> answers(slot_count);
        answer& slot = answers[slot_of(folded)];
        if (slot.flags != 0 && slot.word.size() == folded.size() &&
            (folded.empty() || std::memcmp(slot.word.data(), folded.data(), folded.size()) == 0))
            return slot.flags;
        return work_out(slot, folded);
    }
}
