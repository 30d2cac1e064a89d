// word_list_flags of folded words, kept per thread for the words asked of
// late: the name recognizers ask the flags of every cased word, and a text
// names the same words again and again.
#pragma once

#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/word_bytes.h"
#include "engine/detect/lists/word_list_flags.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dlib
{
    // A word's first and last four bytes, or all the bytes of a shorter
    // word: with the length, all the bytes of a word of at most eight.
    inline std::uint64_t word_key(std::string_view w) noexcept
    {
        const std::size_t n = w.size();
        if (n >= 4) {
            std::uint32_t head;
            std::uint32_t tail;
            std::memcpy(&head, w.data(), 4);
            std::memcpy(&tail, w.data() + n - 4, 4);
            return std::uint64_t{head} << 32 | tail;
        }
        return word_bytes::short_number(w.data(), n);
    }

    namespace recent_list_detail
    {
        inline constexpr int slot_bits = 12;

        struct answer
        {
            std::string word;
            std::uint64_t key = 0;    // word_key(word)
            std::uint32_t flags = 0;  // 0 for an empty slot: an answer holds flags_known
        };

        // The slot of a word: its length and key, mixed by one product.
        // Words that share a slot are told apart by the comparison; the hash
        // decides nothing but the speed.
        inline std::size_t slot_of(std::size_t size, std::uint64_t key) noexcept
        {
            const std::uint64_t v = size ^ (key << 1);
            return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15ULL) >> (64 - slot_bits));
        }

        // Works out the flags of a word that its slot of table does not
        // hold, and keeps them there.
        std::uint32_t work_out(answer* table, std::string_view folded, std::uint64_t key);
    }

    // The thread's table of recent answers, made on its first call; it
    // stays where it is until the thread ends.
    recent_list_detail::answer* recent_list_table();

    // word_list_flags(folded), from a table of recent answers with one slot
    // per hash of the word: a word whose slot another took is worked out
    // again. The flags depend on the fold alone and the lists never change,
    // so a kept answer is the answer. table is recent_list_table(), which a
    // walk that asks many words takes once: the look-up of a kept answer is
    // then inlined where it asks, without the thread's storage.
    inline std::uint32_t recent_word_list_flags(recent_list_detail::answer* table, std::string_view folded)
    {
        const std::size_t n = folded.size();
        const std::uint64_t key = word_key(folded);
        const recent_list_detail::answer& slot = table[recent_list_detail::slot_of(n, key)];
        // Equal lengths and keys are equal words up to eight bytes; a longer
        // word compares its bytes.
        if (slot.flags != 0 && slot.key == key && slot.word.size() == n &&
            (n <= 8 || word_bytes::same(slot.word.data(), folded.data(), n)))
            return slot.flags;
        return recent_list_detail::work_out(table, folded, key);
    }

    // The same from the thread's table.
    std::uint32_t recent_word_list_flags(std::string_view folded);

    // list_flags and in_list of word_tokens.h, with the flags worked out by
    // recent_word_list_flags.
    inline std::uint32_t recent_list_flags(const word_token& w)
    {
        return list_flags_from<recent_word_list_flags>(w);
    }

    inline bool in_recent_list(const word_token& w, word_list_flag flag)
    {
        return in_list_from<recent_word_list_flags>(w, flag);
    }

    // recent_list_flags with the flags worked out from table, recent_list_table().
    inline std::uint32_t recent_list_flags(recent_list_detail::answer* table, const word_token& w)
    {
        if (w.lists == 0)
            w.lists = recent_word_list_flags(table, w.folded);
        return w.lists;
    }
}
