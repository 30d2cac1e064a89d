// Code-point classes and word lookups shared by the name recognizers and the
// final passes over names: line breaks, blanks, hyphens, apostrophes, capitals,
// and the word of a token list at or around a position.
#pragma once

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/vetoes/candidate_vetoes.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dlib
{
    // Tab, line feed, vertical tab, form feed, carriage return, U+2028, U+2029.
    inline bool is_line_break_or_tab(std::uint32_t c) noexcept
    {
        return (c >= 0x09 && c <= 0x0D) || c == 0x2028 || c == 0x2029;
    }

    // Line feed to carriage return, U+2028, U+2029.
    // U+000A to U+000D, U+2028 or U+2029, in two tests.
    inline bool is_line_end(std::uint32_t c) noexcept { return c - 0x0A <= 3u || (c | 1u) == 0x2029; }

    inline bool is_space_or_nbsp(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0; }

    inline bool is_name_hyphen(std::uint32_t c) noexcept { return c == '-' || c == 0x2010 || c == 0x2011; }

    inline bool is_name_apostrophe(std::uint32_t c) noexcept { return c == '\'' || c == 0x2019 || c == 0x02BC; }

    // A code point that lower_code_point changes.
    inline bool is_capital(std::uint32_t c) noexcept { return lower_code_point(c) != c; }

    inline bool is_cased_word(const word_token& w) noexcept
    {
        return w.casing == casing_capitalised || w.casing == casing_upper || w.casing == casing_camel;
    }

    // The index of the first word that begins at or after position.
    inline std::size_t first_word_at_or_after(const std::vector<word_token>& words, std::uint64_t position)
    {
        return static_cast<std::size_t>(
            std::lower_bound(words.begin(), words.end(), position,
                             [](const word_token& w, std::uint64_t p) { return w.begin < p; }) -
            words.begin());
    }

    // first_word_at_or_after over the pass's words, through the table of
    // the pass's first_word_finder when it has one.
    inline std::size_t first_word_at_or_after(const rule_pass_text& pass, std::uint64_t position)
    {
        if (pass.first_words != nullptr && pass.first_words->tabled() && position <= pass.decoded.size())
            return (*pass.first_words)(position);
        return first_word_at_or_after(pass.words, position);
    }

    // The index of the word of the pass that begins exactly at position,
    // else words.size().
    inline std::size_t word_index_at(const rule_pass_text& pass, std::uint64_t position)
    {
        const std::size_t k = first_word_at_or_after(pass, position);
        return k < pass.words.size() && pass.words[k].begin == position ? k : pass.words.size();
    }

    // The index of the word of the pass that ends exactly at position, else
    // words.size(). The words are in text order, do not overlap and are not
    // empty: the first one ending at or after position is the last one
    // beginning before it, when that one reaches position, else the first
    // one beginning at or after it.
    inline std::size_t word_index_ending_at(const rule_pass_text& pass, std::uint64_t position)
    {
        const std::vector<word_token>& words = pass.words;
        std::size_t k = first_word_at_or_after(pass, position);
        if (k > 0 && words[k - 1].end >= position)
            --k;
        return k < words.size() && words[k].end == position ? k : words.size();
    }

    // word_index_ending_at(pass, position) for a position after the begin
    // of the pass's word first (an index below words.size()): the word that
    // ends there, when one does, is first or one after it, as the words end
    // in text order and the ones before first end at or before its begin.
    // Found by stepping on from first, which for a span of a few words is a
    // step or two rather than a look-up.
    inline std::size_t word_index_ending_at_from(const rule_pass_text& pass, std::size_t first, std::uint64_t position)
    {
        const std::vector<word_token>& words = pass.words;
        std::size_t k = first;
        while (k < words.size() && words[k].end < position)
            ++k;
        return k < words.size() && words[k].end == position ? k : words.size();
    }
}
