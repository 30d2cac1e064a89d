// Names of laws, regulations, standards and compliance frameworks ("RGPD",
// "ISO 27001", "NIS 2", "PCI DSS", "directive NIS") are written in capitals
// like names but never name a person: the test for one word, and the trim
// that cuts such references off both ends of a candidate.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/word_set.h"
#include "engine/detect/names/word_prefilter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // Law, regulation, standard, certification and requirement nouns in five
    // languages.
    const word_set& regulation_words();

    // Skips U+0020 and U+00A0 from position, then returns the folded letter
    // run there (empty when none).
    std::string word_after(const decoded_text& decoded, std::string_view utf8, std::uint64_t position);

    // True when the word [a, e) names a regulation, law, standard or
    // framework. depth is 0 from outside; a neighbour across a conjunction
    // or comma is asked at depth 1.
    bool is_regulation_reference(std::string_view utf8, const decoded_text& decoded, std::uint64_t a,
                                 std::uint64_t e, int depth = 0);

    // True when the word at begin is the code of law an article number
    // cites: "art. 293 B du CGI", "article L. 441-10 du CCH", "Art. 5 of the
    // GDPR", "art. 2 del CAD", "§ 19 UStG" (after "§" no joining word is
    // needed).
    bool follows_article_citation(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin);

    // Cuts regulation references, with their numbers and joining words, off
    // both ends of [begin, end); end becomes begin when nothing is left, and
    // the range is unchanged when nothing was cut.
    void trim_regulation_reference(std::string_view utf8, const decoded_text& decoded, std::uint64_t& begin,
                                   std::uint64_t& end);

    // The letter runs of the entries of regulation_acronyms and
    // short_regulation_words ("psd2" gives "psd"): a range none of whose
    // words is one of them holds no reference.
    const word_set& reference_letter_parts();

    // Their quick test, with the lookup behind it. Inline, as the rule
    // pass's trims ask it of every word of every name candidate.
    [[gnu::always_inline]] inline const word_prefilter& reference_parts()
    {
        static const word_prefilter parts(reference_letter_parts());
        return parts;
    }

    // The rule pass's trim_regulation_reference (of detector_seams), given
    // first_word: the index of the first word of pass.words that begins at
    // or after begin (pass.words.size() when none does). Inline into the
    // candidate loop: most candidates hold no letter part of a reference,
    // and the walk over their words is a few quick tests.
    inline void trim_regulation_reference(const pii_detector&, const rule_pass_text& pass, std::size_t first_word,
                                          std::uint64_t& begin, std::uint64_t& end)
    {
        const word_prefilter& parts = reference_parts();
        const std::vector<word_token>& words = pass.words;
        if (words.empty()) {
            trim_regulation_reference(pass.utf8, pass.decoded, begin, end);
            return;
        }
        // The first word that ends after begin: the one before first_word
        // when begin lies inside it, as words are in text order and do not
        // overlap.
        std::size_t w = first_word;
        if (w > 0 && words[w - 1].end > begin)
            --w;
        for (; w < words.size() && words[w].begin < end; ++w)
            if (parts.contains(words[w].folded)) {
                trim_regulation_reference(pass.utf8, pass.decoded, begin, end);
                return;
            }
    }
}
