// Names of well-known organisations from the known_organisations list, taken
// in running text only where their case, their neighbours and the words
// after them show that they stand as an organisation. The family
// find_known_organisations is declared in recognizer_families.h.
#pragma once

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/word_set.h"
#include "engine/detect/organisations/organisation_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // The first words of the listed names and the word count of the longest.
    // prefixes holds every leading run of words of every name, its words
    // joined by single blanks, without the connectors "and", "et", "und", "y"
    // and "e" after the first word: a run of words of the text that is none
    // of them cannot grow into a listed name, whatever the connectors.
    struct known_organisation_index
    {
        word_set first_words;
        std::uint64_t longest = 1;
        word_set prefixes;
    };

    // True for the connectors that a listed name may write as "&". Inline,
    // by length first: the walk asks it of the word after every word that
    // may open a name, and nearly none has one to three bytes.
    [[gnu::always_inline]] inline bool is_name_connector(std::string_view folded) noexcept
    {
        switch (folded.size()) {
        case 1: return folded[0] == 'y' || folded[0] == 'e';
        case 2: return folded[0] == 'e' && folded[1] == 't';
        case 3: return (folded[0] == 'a' || folded[0] == 'u') && folded[1] == 'n' && folded[2] == 'd';
        default: return false;
        }
    }

    known_organisation_index build_known_organisation_index(const word_set& names);

    // The longest listed name that words[i] opens, with a number after it
    // when the name with the number is listed: its count of words (0 for
    // none) and its end. utf8 is the text that decoded was made from; key is
    // room that the caller keeps from call to call.
    struct known_name_match
    {
        std::size_t words = 0;
        std::uint64_t end = 0;
    };
    known_name_match longest_known_name(std::string_view utf8, const decoded_text& decoded,
                                        const std::vector<word_token>& words, std::size_t i, std::string& key);

    // True when the first tests of longest_known_name show at once that
    // words[i] opens no listed name (no number follows the word, the next
    // word is no connector and makes with it no key that the prefix tables
    // may hold, and the word is not listed alone); false tells nothing. The walk of
    // find_known_organisations asks it before the lookup of the first words.
    bool opens_no_known_name(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t i);

    // The first words of the listed names behind their bit tables: the
    // first test of the walk of find_known_organisations.
    const filtered_word_set& known_organisation_openers();

    // False for a word that opens no listed name in a text, whatever its
    // fold: one of fewer than three code points in small letters (articles
    // and other short words, frequent and never taken). Inline: it is asked
    // of every word that may open a name.
    inline bool may_open_known_name(const decoded_text& decoded, const word_token& w) noexcept
    {
        return !(w.end - w.begin < 3 && (w.casing == casing_other || w.casing == casing_none) &&
                 !has_capital(decoded, w));
    }

    // True when the folded phrase is listed, or is listed once every " and ",
    // " et ", " und ", " y " and " e " is written " & ".
    bool is_known_organisation(std::string_view folded);

    // The prefixes of the listed names and the listed names, each behind its
    // bit tables, and the prefixes of two words and more cut at their
    // blanks: what the first tests of find_known_organisations read. Built
    // once.
    struct known_name_tables
    {
        const filtered_word_set& prefixes;
        const filtered_word_set& names;
        const filtered_word_pairs& prefix_pairs;
    };
    const known_name_tables& known_name_first_tables();

    namespace known_name_detail
    {
        // The digits that may follow a name ending at e, at once or after one
        // blank: [begin, end), empty when none. A listed name may end with a
        // number.
        struct number_run
        {
            std::uint64_t begin;
            std::uint64_t end;
        };
        [[gnu::always_inline]] inline number_run number_after(const decoded_text& decoded, std::uint64_t e)
        {
            std::uint64_t p = e;
            if (p < decoded.size() && decoded.code_points[p] == 0x20)
                ++p;
            std::uint64_t q = p;
            while (q < decoded.size() && is_digit(decoded.code_points[q]))
                ++q;
            return {p, q};
        }

        // is_known_organisation of the word's fold: from its list flags when
        // they are worked out, else from the list, which listed() asks (a
        // fold without a blank has nothing to write as "&").
        template <typename Listed>
        [[gnu::always_inline]] inline bool is_known_word_by(const word_token& w, Listed&& listed)
        {
            if (w.lists != 0 && (w.lists & flag_known_organisation) != 0)
                return true;
            if (w.lists == 0 && listed())
                return true;
            return w.folded.find(' ') != std::string_view::npos && is_known_organisation(w.folded);
        }
        [[gnu::always_inline]] inline bool is_known_word(const filtered_word_set& names, const word_token& w)
        {
            return is_known_word_by(w, [&] { return names.contains(w.folded); });
        }
    }

    // opens_no_known_name below, told the buckets (filtered_word_set::
    // bucket_of_word) of word i and of the word after it by head_bucket()
    // and tail_bucket(), asked only when a test needs them: a walk that
    // hashes every word for its own tables hands them over instead of the
    // tests hashing the two words again.
    template <typename HeadBucket, typename TailBucket>
    [[gnu::always_inline]] inline bool opens_no_known_name_at(const known_name_tables& tables,
                                                              const decoded_text& decoded, const word_token* words,
                                                              std::size_t n, std::size_t i, HeadBucket&& head_bucket,
                                                              TailBucket&& tail_bucket)
    {
        const word_token& w = words[i];
        const known_name_detail::number_run number = known_name_detail::number_after(decoded, w.end);
        if (number.end > number.begin)
            return false;
        if (i + 1 < n) {
            const word_token& l = words[i + 1];
            // The pair table before the joined test: given the two buckets
            // it costs one load, and it turns away nearly every pair whose
            // first word opens many names ("the", "saint"), which the joined
            // test lets through.
            if (is_name_connector(l.folded) || (tables.prefix_pairs.may_contain_at(head_bucket(), tail_bucket()) &&
                                                tables.prefixes.may_contain_joined(w.folded, l.folded)))
                return false;
        }
        return !known_name_detail::is_known_word_by(w, [&] {
            return tables.names.contains_at(w.folded, head_bucket());
        });
    }

    // opens_no_known_name of the n words at words, with the tables taken
    // once by the caller. Inline: the walks ask it of every word that the
    // first words' bit tables let through, and nearly every word that opens
    // a listed name in running text ("les", "the", "saint") opens none there.
    [[gnu::always_inline]] inline bool opens_no_known_name(const known_name_tables& tables,
                                                           const decoded_text& decoded, const word_token* words,
                                                           std::size_t n, std::size_t i)
    {
        return opens_no_known_name_at(
            tables, decoded, words, n, i, [&] { return filtered_word_set::bucket_of_word(words[i].folded); },
            [&] { return filtered_word_set::bucket_of_word(words[i + 1].folded); });
    }

    // find_known_organisations reading only the words of listed (their
    // indexes, ascending), which holds every word that
    // known_organisation_openers may hold, may_open_known_name lets through
    // and opens_no_known_name does not turn away; every word when listed is
    // null.
    void find_known_organisations_among(const pii_detector& detector, const rule_pass_text& pass,
                                        const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates);
}
