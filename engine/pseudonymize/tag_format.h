// The grammar of tags and the pieces of word bodies shared by the tag builder
// and the tag restorer.
//
//   "[[" KIND ":" BODY "#" CHECK "]]"
//
// KIND is one of the 21 kind names in capitals, BODY depends on the kind and
// CHECK is three Crockford base-32 characters.
#pragma once

#include "engine/detect/lists/word_set.h"
#include "engine/interface/entity_kind.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // The longest text between "[[" and "]]" that is read as a tag. Every tag
    // the builder hands out fits (an opaque body of the longest value it
    // carries is about 16,400 bytes), and its "]]" lies within the 20,000
    // bytes after the kind name that the word tokenizer steps over.
    inline constexpr std::size_t max_tag_region_bytes = 20000;

    // The most letters a letter body may have, and the most bytes they carry
    // (9,626: 26^16384 >= 256^9626). An opaque body adds one end byte, so it
    // carries values of at most 9,625 bytes.
    inline constexpr std::size_t max_body_letters = 16384;
    inline constexpr std::size_t max_letter_bytes = 9626;

    // One run of a value: a word, or a run of separator code points.
    struct value_run
    {
        std::string_view text;
        bool word = false;
    };

    // The value cut into alternating runs of word and separator code points
    // (space, "%" to "/", ":", ";", "=", "?", "@", "_", "~", U+00A0, U+02BC,
    // U+2009, U+2010, U+2011, U+2019, U+202F). Malformed bytes belong to words.
    std::vector<value_run> split_value_words(std::string_view value);

    // The words of a kind that stay as they are in its word body, or null.
    // Building keeps no PERSON word; restoring tries the name particles of
    // PERSON bodies both as they stand and deciphered.
    const word_set* kept_words_of_kind(entity_kind kind, bool restoring);

    // EMAIL only: the index of the top-level domain run when the value has
    // more than 2 runs, a separator run before the last one holds "@" and the
    // run before the last ends with "."; otherwise npos.
    std::size_t kept_word_index(entity_kind kind, const std::vector<value_run>& runs);

    // "attribute." KIND "." nonce
    std::string attribute_tweak(entity_kind kind, std::string_view nonce);

    // Equal lengths and equal bytes, compared without an early exit.
    bool constant_time_equal(std::string_view a, std::string_view b) noexcept;
}
