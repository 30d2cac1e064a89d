// word_list_flags of folded words, kept per thread for the words asked of
// late: the name recognizers ask the flags of every cased word, and a text
// names the same words again and again.
#pragma once

#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/word_bytes.h"
#include "engine/detect/lists/word_list_flags.h"

#include <cstdint>
#include <cstring>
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

    // word_list_flags(folded), from a table of recent answers with one slot
    // per hash of the word: a word whose slot another took is worked out
    // again. The flags depend on the fold alone and the lists never change,
    // so a kept answer is the answer.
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
}
