#include "engine/detect/names/recent_list_flags.h"

#include "engine/detect/lists/word_bytes.h"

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
            std::uint64_t key = 0;    // word_key(word)
            std::uint32_t flags = 0;  // 0 for an empty slot: an answer holds flags_known
        };

        // The slot of a word: its length and key, mixed by one product.
        // Words that share a slot are told apart by the comparison; the hash
        // decides nothing but the speed.
        std::size_t slot_of(std::size_t size, std::uint64_t key) noexcept
        {
            const std::uint64_t v = size ^ (key << 1);
            return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15ULL) >> (64 - slot_bits));
        }

        // Apart from the look-up, so that a kept answer costs no more than
        // the hash and one comparison.
        [[gnu::noinline]] std::uint32_t work_out(answer& slot, std::string_view folded, std::uint64_t key)
        {
            const std::uint32_t flags = word_list_flags(folded);
            slot.word.assign(folded);
            slot.key = key;
            slot.flags = flags;
            return flags;
        }

        // The thread's table, made on its first word and freed when the
        // thread ends.
        [[gnu::noinline]] answer* make_answers()
        {
            thread_local std::vector<answer> answers(slot_count);
            return answers.data();
        }
    }

    std::uint32_t recent_word_list_flags(std::string_view folded)
    {
        // A plain pointer, read without the guard of a table built on first
        // use.
        thread_local answer* answers = nullptr;
        if (answers == nullptr) [[unlikely]]
            answers = make_answers();
        const std::size_t n = folded.size();
        const std::uint64_t key = word_key(folded);
        answer& slot = answers[slot_of(n, key)];
        // Equal lengths and keys are equal words up to eight bytes; a longer
        // word compares its bytes.
        if (slot.flags != 0 && slot.key == key && slot.word.size() == n &&
            (n <= 8 || word_bytes::same(slot.word.data(), folded.data(), n)))
            return slot.flags;
        return work_out(slot, folded, key);
    }
}
