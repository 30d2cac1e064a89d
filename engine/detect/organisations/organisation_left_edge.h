// The left edge of an organisation span of the name refinement: a person's
// name written before "d'" and the organisation is cut off, so are the words
// of a heading in capitals before it, and the span grows to the left over
// the words that belong to its name (head nouns, particles, "Banque de",
// "Ministere de la").
#pragma once

#include "engine/detect/frame/model_span.h"
#include "engine/detect/names/name_refinement_words.h"

#include <cstdint>
#include <optional>

namespace dlib
{
    // What the edge steps of one organisation span read, computed once
    // before they change it.
    struct organisation_edge_frame
    {
        std::uint64_t prev_end = 0;  // end of the span before, 0 for the first
        std::uint64_t limit = 0;     // the next span's begin or the text's end, whichever is smaller
        bool caps_line = false;      // the line is written in capitals
        bool lowercase_line = false; // the line is written in small letters
    };

    organisation_edge_frame make_organisation_edge_frame(const name_text& text, std::uint64_t prev_end,
                                                         std::uint64_t next_begin, std::uint64_t begin);

    // Letters and capitals of the line around the position, over at most
    // 200 code points each way; with sentence_piece, of the piece of
    // sentence around it (the count also stops at a tab and at , ; : . ! ?).
    struct line_letters
    {
        std::uint64_t letters = 0;
        std::uint64_t capitals = 0;
    };
    line_letters line_letter_counts(const decoded_text& decoded, std::uint64_t position,
                                    bool sentence_piece = false) noexcept;

    // Eight letters or more, at least 80% of them capitals: written in capitals.
    inline bool mostly_capitals(const line_letters& counts) noexcept
    {
        return counts.letters >= 8 && counts.capitals * 10 >= counts.letters * 8;
    }

    // The word before position b as the left extension reads it: glued to
    // it by one blank, not reaching back before prev_end, a leading d' or l'
    // passed over; none otherwise.
    std::optional<name_word> word_before_span(const name_text& text, std::uint64_t b, std::uint64_t prev_end);

    // True when the word beginning at s starts a sentence.
    bool at_sentence_start(const name_text& text, std::uint64_t s) noexcept;

    // True when position s follows a cut: the text's start, a line break,
    // punctuation or one of cut_words, blanks skipped.
    bool follows_cut(const name_text& text, std::uint64_t s);

    // Moves the span's begin: the person before "d'", the heading in
    // capitals, then the left extension.
    void settle_organisation_left_edge(const name_text& text, const organisation_edge_frame& frame, model_span& span);
}
