// The word tokenizer of imposed terms: words are runs of letters and ASCII
// digits in byte offsets; tags of the "[[KIND:" form are stepped over whole;
// a word is joined to the previous one when both stand on one line with at
// most two separator code points and no tag between them.
#pragma once

#include "engine/detect/frame/pii_detector.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    struct term_token
    {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;  // also past invisible characters that end the word
        std::string text;       // letters and digits as written
        std::string folded;     // fold_text of text
        bool joined = false;
    };

    // How far after the kind name the "]]" of a skipped tag may start.
    inline constexpr std::size_t term_tag_search_bytes = 20000;

    // Calls sink for each word of the text, in order.
    void tokenize_terms(std::string_view text, const std::function<void(const term_token&)>& sink);

    // The words of an imposed term (folded unless case-sensitive) and the
    // folded form of its last word, under which the term is indexed.
    struct term_words
    {
        std::vector<std::string> words;
        std::string key;
    };
    term_words tokenize_term_words(std::string_view term, bool case_sensitive);

    // The occurrences of the detector's indexed terms in the text: for each
    // word where one begins, the longest (the first term listed among equals),
    // in the order of their beginnings (not yet freed of overlaps). Memory
    // and time stay linear in the text however the terms nest.
    std::vector<term_match> tokenize_skipping_tags(std::string_view text, const pii_detector& detector);
    // The same into found, whose storage is reused (what it held goes).
    void tokenize_skipping_tags(std::string_view text, const pii_detector& detector, std::vector<term_match>& found);

    // The same, every word handed to the term look-up: the plain path that
    // tokenize_skipping_tags's quick answers for ASCII words are checked
    // against.
    std::vector<term_match> tokenize_skipping_tags_word_by_word(std::string_view text, const pii_detector& detector);

    // Builds what the term search reads of the detector besides its tries
    // (term_starts, the tries' chains and edge tables), once its terms are
    // indexed.
    void index_term_search(pii_detector& detector);
}
