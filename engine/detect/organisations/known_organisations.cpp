#include "engine/detect/organisations/known_organisations.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/labels/bank_code_fields.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/lists/word_list_flags.h"
#include "engine/detect/organisations/organisation_left_edge.h"
#include "engine/detect/organisations/organisation_text.h"
#include "engine/detect/vetoes/regulation_references.h"
#include "engine/interface/entity_kind.h"

#include <string>

namespace dlib
{
namespace
{

const word_set& known_name_articles()
{
    static const word_set set = make_word_set("the le la les l el il lo der die das de o");
    return set;
}
const word_set& known_name_connectors()
{
    static const word_set set = make_word_set(
        "the le la les l el il lo der die das de du des d o of for and et pour sans contre a au aux en y e di del "
        "della dei do da dos van von zu");
    return set;
}
const known_organisation_index& known_index()
{
    static const known_organisation_index index = build_known_organisation_index(known_organisations());
    return index;
}

bool lowercase_word(const decoded_text& decoded, const word_token& w)
{
    return (w.casing == casing_other || w.casing == casing_none) && !has_capital(decoded, w);
}

// No line break and no tab in [s, e).
bool on_one_line(const decoded_text& decoded, std::uint64_t s, std::uint64_t e)
{
    return gap_holds_only(decoded, s, e, [](std::uint32_t c) { return !is_break(c); });
}

[[gnu::always_inline]] inline bool glued_before(std::uint32_t c)
{
    return is_letter(c) || is_digit(c) || c == '#' || c == '-' || c == '.' || c == '/' || c == '@' || c == '\\' ||
           c == '_' || c == 0x2010 || c == 0x2011;
}

[[gnu::always_inline]] inline bool name_gap_code_point(std::uint32_t c)
{
    return is_blank(c) || c == '&' || c == '\'' || c == '+' || is_hyphen(c) || c == 0x2019 || c == 0x02BC ||
           is_digit(c);
}

using known_name_detail::is_known_word;
using known_name_detail::number_after;
using known_name_detail::number_run;

}

    known_organisation_index build_known_organisation_index(const word_set& names)
    {
        known_organisation_index index;
        // Room for a first word and two longer keys per name, so that the
        // index of the listed names grows its tables seldom.
        index.first_words.reserve(names.size(), 0);
        index.prefixes.reserve(3 * names.size(), 0);
        std::string key;
        for (const std::string_view entry : names) {
            std::uint64_t count = 0;
            for_each_entry_word(entry, [&](std::string_view folded) {
                if (count++ == 0) {
                    index.first_words.insert(folded);
                    key.assign(folded);
                } else if (is_name_connector(folded)) {
                    return;
                } else {
                    key += ' ';
                    key += folded;
                }
                index.prefixes.insert(key);
            });
            index.longest = std::max(index.longest, count);
        }
        return index;
    }

    bool is_known_organisation(std::string_view folded)
    {
        const filtered_word_set& names = known_name_first_tables().names;
        if (names.contains(folded))
            return true;
        if (folded.find(' ') == std::string_view::npos)
            return false;  // no connector between blanks
        std::string copy(folded);
        bool replaced = false;
        for (const std::string_view connector : {" and ", " et ", " und ", " y ", " e "}) {
            std::size_t at = copy.find(connector);
            while (at != std::string::npos) {
                copy.replace(at, connector.size(), " & ");
                replaced = true;
                at = copy.find(connector, at + 3);
            }
        }
        return replaced && names.contains(copy);
    }

    namespace
    {
        // longest_known_name, inlined into the walk of the recognizer (which
        // takes the index and its filter once).
        [[gnu::always_inline]] inline known_name_match longest_name_from(
            const known_organisation_index& index, const filtered_word_set& prefixes, const filtered_word_set& names,
            std::string_view utf8, const decoded_text& decoded, const std::vector<word_token>& words, std::size_t i,
            std::string& key)
        {
            const std::size_t n = words.size();
            const word_token& w = words[i];
            const auto phrase = [&](std::uint64_t b, std::uint64_t e) {
                return fold_text(utf8.substr(decoded.offsets[b], decoded.offsets[e] - decoded.offsets[b]));
            };
            known_name_match best;
            // The words of the phrase so far without its connectors, joined by
            // blanks; written from the second word on, as a first word is a
            // prefix of its names and only the longer keys are looked up.
            key.clear();
            for (std::size_t m = 1; m <= index.longest && i + m <= n; ++m) {
                const word_token& l = words[i + m - 1];
                if (m >= 2) {
                    const std::uint64_t gs = words[i + m - 2].end;
                    if (l.begin <= gs || l.begin - gs > 3 ||
                        !gap_holds_only(decoded, gs, l.begin, [](std::uint32_t c) { return name_gap_code_point(c); }))
                        break;
                    if (!is_name_connector(l.folded)) {
                        if (!prefixes.may_contain_joined(key.empty() ? w.folded : std::string_view(key), l.folded))
                            break;  // refused before the words are joined
                        if (key.empty())
                            key.assign(w.folded);
                        key += ' ';
                        key += l.folded;
                        if (!prefixes.contains(key))
                            break;  // no listed name goes on this way
                    }
                }
                const number_run number = number_after(decoded, l.end);
                if (number.end > number.begin && is_known_organisation(phrase(w.begin, number.end)))
                    best = {m, number.end};
                else if (m == 1 ? is_known_word(names, w) : is_known_organisation(phrase(w.begin, l.end)))
                    best = {m, l.end};
            }
            return best;
        }

    }

    const known_name_tables& known_name_first_tables()
    {
        // The tables built inside the one guarded initialisation: the
        // families ask for them once for every text.
        static const known_name_tables tables = [] {
            static const filtered_word_set prefixes(known_index().prefixes);
            static const filtered_word_set names(known_organisations());
            static const filtered_word_pairs prefix_pairs(known_index().prefixes);
            return known_name_tables{prefixes, names, prefix_pairs};
        }();
        return tables;
    }

    known_name_match longest_known_name(std::string_view utf8, const decoded_text& decoded,
                                        const std::vector<word_token>& words, std::size_t i, std::string& key)
    {
        const known_name_tables& tables = known_name_first_tables();
        return longest_name_from(known_index(), tables.prefixes, tables.names, utf8, decoded, words, i, key);
    }

    bool opens_no_known_name(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t i)
    {
        return opens_no_known_name(known_name_first_tables(), decoded, words.data(), words.size(), i);
    }

    void find_known_organisations(const pii_detector& detector, const rule_pass_text& pass,
                                  std::vector<rule_span>& candidates)
    {
        find_known_organisations_among(detector, pass, nullptr, candidates);
    }

    const filtered_word_set& known_organisation_openers()
    {
        static const filtered_word_set first_words(known_index().first_words);
        return first_words;
    }

    void find_known_organisations_among(const pii_detector& detector, const rule_pass_text& pass,
                                        const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates)
    {
        if (!detector.is_enabled(KIND_ORG))
            return;
        const decoded_text& decoded = pass.decoded;
        const std::vector<word_token>& words = pass.words;
        const known_organisation_index& index = known_index();
        const filtered_word_set& first_words = known_organisation_openers();
        const known_name_tables& tables = known_name_first_tables();
        const std::size_t n = words.size();
        const auto length = [&](std::size_t k) { return words[k].end - words[k].begin; };

        // The words read through a pointer taken once: the calls of the
        // first test would have the vector read again for every word.
        const word_token* const word_data = words.data();
        // Nearly every word is turned away by the bit tables; short words in
        // small letters, and words that the first tests of the search show
        // to open no name, leave before the list lookup. The listed words
        // passed all of these already. Inlined into the walk, which asks it
        // of every word listed.
        const auto may_open = [&](std::size_t k) __attribute__((always_inline)) {
            const word_token& w = word_data[k];
            return (listed != nullptr || (first_words.may_contain(w.folded) && may_open_known_name(decoded, w) &&
                                          !opens_no_known_name(tables, decoded, word_data, n, k))) &&
                   first_words.contains_passed(w.folded) &&
                   !(w.begin > 0 && glued_before(decoded.code_points[w.begin - 1]));
        };
        std::string key;  // room for longest_known_name, kept from word to word
        walked_words walked(n, listed);
        std::size_t i = 0;
        while (i < n) {
            // Straight to the next word that may open a listed name: nearly
            // every word of a text opens none.
            i = walked.next(i, may_open);
            if (i == n)
                break;
            const std::size_t skip_to = i + 1;
            const word_token& w = word_data[i];

            const known_name_match found =
                longest_name_from(index, tables.prefixes, tables.names, pass.utf8, decoded, words, i, key);
            const std::size_t best = found.words;
            std::uint64_t end = found.end;
            // A listed word in small letters is taken only inside a line
            // written in small letters; the case is looked at once a name is
            // found.
            if (best == 0) {
                i = skip_to;
                continue;
            }
            const bool lower = lowercase_word(decoded, w);
            const bool lower_context = lower && line_is_lowercase(decoded, w.begin);
            if (lower && !lower_context) {
                i = skip_to;
                continue;
            }
            std::size_t last = i + best - 1;

            const auto refuse = [&] { i = skip_to; };
            // "BIC" as the label of a bank field, not the firm; "CGI" as the
            // code of law an article cites ("art. 293 B du CGI").
            if (best == 1 && (is_bank_code_label(decoded, w.begin, end) ||
                              (w.casing == casing_upper && follows_article_citation(pass.utf8, decoded, w.begin)))) {
                refuse();
                continue;
            }
            // What follows the name: not a domain, path, handle or longer word.
            if (end < decoded.size()) {
                const std::uint32_t c = decoded.code_points[end];
                if (c == '.' || is_hyphen(c)) {
                    if (end + 1 < decoded.size() &&
                        (is_letter(decoded.code_points[end + 1]) || is_digit(decoded.code_points[end + 1]))) {
                        refuse();
                        continue;
                    }
                } else if (is_letter(c) || is_digit(c) || c == '/' || c == '@' || c == '\\' || c == '_') {
                    refuse();
                    continue;
                }
            }
            // A one-word name in capitals between two words in capitals of a
            // heading written in capitals ("CONDIZIONI GENERALI DI
            // CONTRATTO") is a word of the heading; a head noun or a legal
            // form before it still opens the name ("GROUPE AXA").
            if (best == 1 && w.casing == casing_upper && i > 0 && last + 1 < n) {
                const word_token& p = words[i - 1];
                const word_token& t = words[last + 1];
                const bool joined_before = p.end + 1 == w.begin && is_blank(decoded.code_points[p.end]);
                const bool capitals_after = t.casing == casing_upper && length(last + 1) >= 2 &&
                                            on_one_line(decoded, end, t.begin);
                if (joined_before && p.casing == casing_upper && length(i - 1) >= 2 && capitals_after &&
                    !in_list(p, flag_function_word) && !in_list(p, flag_organisation_word) &&
                    !company_forms().contains(p.folded) && !in_list(p, flag_civil_title)) {
                    if (mostly_capitals(line_letter_counts(decoded, w.begin))) {
                        refuse();
                        continue;
                    }
                }
            }
            // An opening article needs a capitalised word after it, and is
            // not taken inside a heading in capitals.
            if (known_name_articles().contains(w.folded)) {
                if (best == 1) {
                    refuse();
                    continue;
                }
                const word_token& second = words[i + 1];
                if (!(is_capitalised(second) || (second.casing == casing_other && has_capital(decoded, second)))) {
                    refuse();
                    continue;
                }
                const bool capital_before = i > 0 && words[i - 1].casing == casing_upper && length(i - 1) >= 2 &&
                                            on_one_line(decoded, words[i - 1].end, w.begin);
                const bool capital_after = last + 1 < n && words[last + 1].casing == casing_upper &&
                                           length(last + 1) >= 2 && on_one_line(decoded, end, words[last + 1].begin);
                if (w.casing == casing_upper && (capital_before || capital_after)) {
                    refuse();
                    continue;
                }
            }
            // A one-word name that reads as an ordinary word where sentences
            // and fields begin or in a line of small letters ("le lot 42",
            // "Nato il 1 maggio") is not taken.
            if (best == 1 && (lower_context || at_field_start(decoded, w.begin))) {
                const bool common = in_list(w, flag_common_word);
                const bool word_follows = last + 1 < n && words[last + 1].begin == end + 1 &&
                                          lowercase_word(decoded, words[last + 1]) &&
                                          in_list(words[last + 1], flag_function_word);
                if (common || (w.casing == casing_capitalised && word_follows)) {
                    refuse();
                    continue;
                }
            }
            // Part of a street name.
            bool street = false;
            for (std::size_t back = 1; back <= 3 && back <= i; ++back)
                if (in_list(words[i - back], flag_street_type_fr) &&
                    on_one_line(decoded, words[i - back].end, w.begin))
                    street = true;
            if (street) {
                refuse();
                continue;
            }
            // At the start of a sentence, small words inside the name must be
            // connectors.
            if (best >= 2 && !lower_context && at_field_start(decoded, w.begin)) {
                bool plain = true;
                for (std::size_t k = i + 1; k <= last; ++k)
                    if (lowercase_word(decoded, words[k]) && !known_name_connectors().contains(words[k].folded))
                        plain = false;
                if (!plain) {
                    refuse();
                    continue;
                }
            }
            std::size_t start = i;
            if (i > 0) {
                const word_token& p = words[i - 1];
                const bool spaced = p.end + 1 == w.begin && is_blank(decoded.code_points[p.end]);
                const bool dotted = p.end + 2 == w.begin && decoded.code_points[p.end] == '.' &&
                                    decoded.code_points[p.end + 1] == 0x20;
                if (p.casing != casing_other && (spaced || dotted) &&
                    (in_list(p, flag_first_name) || in_list(p, flag_civil_title) ||
                     salutation_titles().contains(p.folded))) {
                    refuse();
                    continue;
                }
                if (spaced && (p.casing == casing_capitalised || p.casing == casing_upper) &&
                    (in_list(p, flag_organisation_word) ||
                     (p.casing == casing_upper && company_forms().contains(p.folded))))
                    start = i - 1;
            }
            // Legal forms, activity, sector and country words after the name.
            bool dropped = false;
            while (last + 1 < n) {
                const word_token& t = words[last + 1];
                if (t.begin != end + 1 || !is_blank(decoded.code_points[end]))
                    break;
                if (t.casing == casing_none || (t.casing == casing_other && !has_capital(decoded, t)))
                    break;
                if (company_forms().contains(t.folded) || business_activity_words().contains(t.folded) ||
                    country_names().contains(t.folded) ||
                    (sector_words().contains(t.folded) && (t.folded != "it" || t.casing == casing_upper))) {
                    end = t.end;
                    ++last;
                    continue;
                }
                if (t.casing == casing_upper && w.casing == casing_upper &&
                    (in_list(t, flag_common_word) || in_list(t, flag_function_word)))
                    break;
                if ((t.end - t.begin >= 2 && in_list(t, flag_function_word)) ||
                    salutation_titles().contains(t.folded) || in_list(t, flag_civil_title) ||
                    greeting_words().contains(t.folded))
                    break;
                dropped = true;  // a longer capitalised name
                break;
            }
            if (dropped) {
                refuse();
                continue;
            }
            const std::size_t before = candidates.size();
            detector.add_candidate(candidates, words[start].begin, end, KIND_ORG, 0.9, 5, false);
            if (candidates.size() > before)
                candidates.back().anchored = true;
            i = last + 1;
        }
    }
}
