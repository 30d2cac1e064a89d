// The word model of the name refinement: the words of a model span, their
// keys, the tests on one word, on the words of a range and on the gap
// between two spans, and the small word lists that only the refinement
// reads. Positions are code-point indexes, ranges half-open; every test
// only reads the text.
#pragma once

#include "engine/detect/lists/word_set.h"
#include "engine/interface/utf8_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // A name word as a code-point range [begin, end).
    struct name_word
    {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };

    // The word lists of the refinement, each built once on first use.
    const word_set& name_connectors();
    const word_set& surname_particles();
    const word_set& dutch_german_particles();
    const word_set& dotted_form_abbreviations();
    const word_set& standalone_company_forms();
    const word_set& edge_articles();
    const word_set& municipality_words();
    const word_set& municipality_suffixes();
    const word_set& institution_words();
    const word_set& cut_words();
    const word_set& place_qualifiers();
    const word_set& leading_articles();

    // The text that the refinement reads, with the tests it asks.
    class name_text
    {
    public:
        name_text(std::string_view utf8, const decoded_text& decoded) : utf8_(utf8), decoded_(decoded) {}

        std::string_view utf8() const noexcept { return utf8_; }
        const decoded_text& decoded() const noexcept { return decoded_; }
        std::uint64_t size() const noexcept { return decoded_.size(); }

        // The code point at i, 0 at or past the end.
        std::uint32_t at(std::uint64_t i) const noexcept
        {
            return i < decoded_.code_points.size() ? decoded_.code_points[i] : 0;
        }

        // The name words of [a, b): runs of letters and digits that take '&'
        // and '.' wherever they stand, and an apostrophe, '-', '/', U+2010
        // or U+2011 when a letter or digit of the range follows it.
        std::vector<name_word> words(std::uint64_t a, std::uint64_t b) const;

        // fold_text of the UTF-8 bytes of [a, b).
        std::string fold(std::uint64_t a, std::uint64_t b) const;

        // The fold of the word with every '.' and '/' removed.
        std::string key(const name_word& w) const;

        // The word begins with a capital, a letter that lower_code_point
        // changes.
        bool is_capitalised(const name_word& w) const noexcept;
        // The word begins with a small letter (a letter without case counts).
        bool starts_lower_case(const name_word& w) const noexcept;
        // A '.' inside the word is followed by a letter or digit (S.A, G.m.b.H).
        bool has_inner_dot(const name_word& w) const noexcept;
        // A letter of the word is a small letter.
        bool has_small_letter(const name_word& w) const noexcept;

        bool is_short_legal_form(const name_word& w, std::string_view key) const;
        bool is_company_form_word(const name_word& w, std::string_view key) const;
        bool is_organisation_word(const name_word& w, std::string_view key) const;
        bool is_organisation_cue(const name_word& w, std::string_view key) const;
        bool is_company_form_word(const name_word& w) const { return is_company_form_word(w, key(w)); }
        bool is_organisation_word(const name_word& w) const { return is_organisation_word(w, key(w)); }
        bool is_organisation_cue(const name_word& w) const { return is_organisation_cue(w, key(w)); }

        // Tests on the name words of a range.
        bool all_organisation_words(const std::vector<name_word>& words) const;
        bool only_organisation_nouns(const std::vector<name_word>& words) const;
        bool all_standalone_forms(const std::vector<name_word>& words) const;
        bool is_institution_with_name(const std::vector<name_word>& words) const;

        // The fold of the gap's code points without its blanks; empty for a
        // gap longer than 5 code points.
        std::string gap_key(std::uint64_t a, std::uint64_t b) const;
        // The gap is " word " or " word word " ... (one to three words)
        // made of capitalised organisation words and name connectors, at
        // least one of the first sort.
        bool gap_holds_organisation_word(std::uint64_t a, std::uint64_t b) const;
        // A tab, line feed to carriage return, U+2028 or U+2029 in [a, b).
        bool gap_has_line_break(std::uint64_t a, std::uint64_t b) const noexcept;

    private:
        std::string_view utf8_;
        const decoded_text& decoded_;
    };

    // U+0020 or U+00A0.
    inline bool is_name_blank(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0; }
    // U+0027, U+02BC, U+2019.
    inline bool is_refinement_apostrophe(std::uint32_t c) noexcept { return c == '\'' || c == 0x02BC || c == 0x2019; }
    // '-', U+2010, U+2011.
    inline bool is_refinement_hyphen(std::uint32_t c) noexcept { return c == '-' || c == 0x2010 || c == 0x2011; }
    // Tab, line feed to carriage return, U+2028, U+2029.
    inline bool is_gap_break(std::uint32_t c) noexcept { return (c >= 0x09 && c <= 0x0D) || c == 0x2028 || c == 0x2029; }
}
