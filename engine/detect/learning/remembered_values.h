// Values that the learning pass of a document remembered ("Marbex SARL",
// "75001 Paris") are proposed again wherever the document writes them, even
// without the evidence that found them first. Words and digit runs are
// matched alike, so remembered values may hold numbers.
#pragma once

#include "engine/detect/frame/word_tokens.h"

#include <vector>

namespace dlib
{
    // The word tokens merged in text order with one token per maximal run
    // of ASCII digits (empty text, the digits as folded, casing_none). The
    // word tokens keep their views of the bytes of words, which must
    // outlive them.
    word_tokens number_tokens(const decoded_text& decoded, const std::vector<word_token>& words);
}
