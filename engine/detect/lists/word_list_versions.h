// The versions of the shared word lists. The detection models read several
// lists through their lexicon features, so a model is only valid with the
// lists it was trained on: a model file records the digest of each list it
// read, and a changed list shows as a changed digest.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/detect/lists/word_set.h"

namespace dlib
{
    struct named_word_list
    {
        std::string_view name;
        const word_set& (*set)();
    };

    // Every shared list by its accessor's name, in catalogue order, the
    // common words and procurement terms last.
    std::span<const named_word_list> shared_word_lists();

    // Lower-case hexadecimal SHA-256 of the entries sorted bytewise and
    // joined by line feeds: the same for the same entries, whatever order
    // their literal gives them in.
    std::string word_list_digest(const word_set& set);
}
