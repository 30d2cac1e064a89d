// The fold of a run of words of the text's word list that single blanks
// join, put together from the words' own folds instead of folding the bytes
// again.
#pragma once

#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/utf8_text.h"

#include <span>
#include <string>
#include <string_view>

namespace dlib
{
    // When the bytes from the first word's begin to the last word's end are
    // the words' texts with one U+0020 byte between each two, writes their
    // fold_text into out and returns true: the words' folds joined by one
    // blank. Else returns false and leaves out as it was. words are
    // consecutive words of the list made from decoded, which utf8 was
    // decoded into; an empty span gives false.
    //
    // Exact: fold_text maps code point after code point, a blank state
    // aside; a letter folds to one byte or more and never to a blank, so
    // each word folds in the run as it does alone, and the one blank
    // between two non-empty folds stays one blank.
    bool fold_spaced_words(std::string_view utf8, const decoded_text& decoded, std::span<const word_token> words,
                           std::string& out);
}
