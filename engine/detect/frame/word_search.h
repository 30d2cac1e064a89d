// A search over the words of a text for the first that a quick test passes:
// the families that ask a test of every word, which rejects most of them,
// walk the words through it.
#pragma once

#include "engine/detect/frame/word_tokens.h"

namespace dlib
{
    // The first word of [word, end) that passes (pass(word) true), end when
    // none does. Four words a step: the bound is compared once for four
    // tests.
    template <typename Pass>
    [[gnu::always_inline]] inline const word_token* first_word_where(const word_token* word, const word_token* end,
                                                                     Pass&& pass)
    {
        for (auto left = end - word; left >= 4; left -= 4, word += 4) {
            if (pass(word[0]))
                return word;
            if (pass(word[1]))
                return word + 1;
            if (pass(word[2]))
                return word + 2;
            if (pass(word[3]))
                return word + 3;
        }
        while (word != end && !pass(*word))
            ++word;
        return word;
    }
}
