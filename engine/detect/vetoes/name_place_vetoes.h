// The span vetoes for persons, organisations and places proposed by a
// learned model: code literals, numbers and codes, pieces of longer words,
// common and function words, medical vocabulary, capitalised words that
// only open a sentence, countries and regions, page references, titles
// without a name, and groups that mix capitalised words with small ones.
#pragma once

#include "engine/detect/frame/model_span.h"
#include "engine/detect/frame/recognizer_families.h"

#include <cstdint>

namespace dlib
{
    // The PERSON, ORG and LOCATION branch of vetoes_span.
    bool vetoes_name_or_place(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                              std::uint64_t end, std::int32_t kind, bool text_has_capitals);

    // The branch split at its one test that reads the memory, the span that
    // cuts a word (a learned value may pass it): vetoes_name_or_place is
    // before || vetoes_cut_name || after, asked in that order.
    text_vetoes name_or_place_text_vetoes(const rule_pass_text& pass, std::uint64_t begin, std::uint64_t end,
                                          std::int32_t kind, bool text_has_capitals);
    bool vetoes_cut_name(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                         std::uint64_t end, std::int32_t kind);

    // Where a model name starts once its first word is passed over when that
    // word makes a field label with the word before it ("SS" of "N° SS Marie
    // Lefèvre" leaves "Marie Lefèvre"): begin when the first word is no such
    // piece, end when nothing but the piece is left.
    std::uint64_t after_field_label_piece(const rule_pass_text& pass, std::uint64_t begin, std::uint64_t end);

    // The text of [a, b), with the period right after b when there is one,
    // is a field label (is_field_label of its normalize_field_label): the
    // test of the label vetoes, which turns most texts away by the word
    // they end with.
    bool makes_field_label(const rule_pass_text& pass, std::uint64_t a, std::uint64_t b);
}
