// The first two views of a decoded text that the rule pass builds before any
// recognizer runs: its words with their case forms, and the ranges of the
// tags of this installation already written in it, which no candidate may
// touch. Positions are code-point indexes, ranges half-open.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/lists/word_list_flags.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    enum word_casing : std::int32_t
    {
        casing_other = 0,        // small letters, or a first letter that is no capital
        casing_capitalised = 1,  // one capital, the first letter, and small letters
        casing_upper = 2,        // capitals and no small letter
        casing_camel = 3,        // capital first, a capital right after a small letter
        casing_none = 4,         // no cased letter
    };

    struct word_token
    {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::string text;    // UTF-8
        std::string folded;  // fold_text of text
        std::int32_t casing = casing_other;
        // word_list_flags of folded, worked out on the first question that
        // the lists' quick tests cannot answer; 0 until then. A word whose
        // fold is changed must have it set back to 0.
        mutable std::uint32_t lists = 0;
    };

    // The word's list flags, worked out now when the word carries none.
    inline std::uint32_t list_flags(const word_token& w)
    {
        if (w.lists == 0)
            w.lists = word_list_flags(w.folded);
        return w.lists;
    }

    // True when the list of the flag (one flag) holds the word's fold. A word
    // whose flags are not worked out yet and that the list's quick test
    // rejects is answered without them.
    inline bool in_list(const word_token& w, word_list_flag flag)
    {
        if (w.lists == 0 && !word_list_may_hold(flag, w.folded))
            return false;
        return (list_flags(w) & flag) != 0;
    }

    // The maximal runs of letters of the text, in text order.
    std::vector<word_token> tokenize_words(const decoded_text& text);

    // The longest body between the kind's ":" and the "#" of the check
    // characters that is read as a tag; every tag the engine builds fits.
    inline constexpr std::size_t max_tag_body_code_points = 20000;

    // The ranges of "[[KIND:body#CCC]]" tags in text order, accepting only
    // kind names of tag_kind_names, bodies without "[" or "]" of at most
    // max_tag_body_code_points, and tags that the verifier confirms (none
    // without a verifier). utf8 is the text that decoded was made from.
    std::vector<code_point_range> find_existing_tags(const decoded_text& decoded, std::string_view utf8,
                                               const pii_detector::tag_verifier& verify);

    // The 21 kind names PERSON to NATIONALITY, built once.
    const text_set& tag_kind_names();

    // A code point with a capital form of its own, or one of U+00DF,
    // U+0138, U+0149, U+017F, U+03C2.
    bool is_lower_letter(std::uint32_t c) noexcept;

    // A code point with a small-letter form of its own.
    bool is_upper_letter(std::uint32_t c) noexcept;
}
