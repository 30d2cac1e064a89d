#include "engine/detect/places/countries_and_regions.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/places/place_text.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace dlib
{
namespace
{
    using namespace places;

    const word_set& country_conjunctions()
    {
        static const word_set set = make_word_set("e ed et y und and");
        return set;
    }

    const word_set& city_state_names()
    {
        static const word_set set = make_phrase_set(
            "luxembourg|singapour|singapore|monaco|djibouti|koweit|kuwait|panama|guatemala|mexico|saint-marin|"
            "san marino");
        return set;
    }

    constexpr std::size_t longest_phrase_words = 5;
    constexpr std::size_t line_window = 48;
    constexpr std::size_t widening_words = 3;

    std::string folded_range(std::string_view utf8, const decoded_text& decoded, std::size_t begin, std::size_t end)
    {
        return fold_text(utf8_range(decoded, utf8, begin, end));
    }

    // Every byte prefix and every byte suffix of the entries of a list.
    struct entry_ends
    {
        word_set starts;
        word_set ends;
    };

    entry_ends ends_of(std::initializer_list<const word_set*> lists)
    {
        entry_ends made;
        for (const word_set* list : lists)
            for (const std::string_view entry : *list)
                for (std::size_t k = 1; k <= entry.size(); ++k) {
                    made.starts.insert(entry.substr(0, k));
                    made.ends.insert(entry.substr(entry.size() - k));
                }
        return made;
    }

    const entry_ends& country_ends()
    {
        static const entry_ends made = ends_of({&country_names()});
        return made;
    }

    const entry_ends& country_and_region_ends()
    {
        static const entry_ends made = ends_of({&country_names(), &region_names()});
        return made;
    }

    // The fold of the text from the start of one run of letters, digits,
    // apostrophes and hyphens to the end of a later one starts with the fold
    // of the first run and ends with the fold of the last: fold_text writes
    // each code point that is no blank as the same bytes wherever it
    // stands, and none of these code points is a blank or folds to one, so
    // no blank is dropped or cut inside either run. A phrase whose first
    // run's fold starts no entry, or whose last run's fold ends none, is no
    // entry and need not be folded. A word that is no such run, or folds to
    // nothing, is not tested (its fold is left empty).
    bool may_be_entry(const entry_ends& ends, std::string_view first_fold, std::string_view last_fold)
    {
        return (first_fold.empty() || ends.starts.contains(first_fold)) &&
               (last_fold.empty() || ends.ends.contains(last_fold));
    }

    bool is_run_code_point(std::uint32_t c) noexcept
    {
        return is_letter_or_digit(c) || is_apostrophe(c) || is_hyphen(c);
    }

    // The fold of each word of [from, to) that is a run, in reused storage.
    void fold_runs(std::string_view utf8, const decoded_text& decoded, const std::vector<word_range>& words,
                   std::size_t from, std::size_t to, std::vector<std::string>& folds)
    {
        if (folds.size() < to - from)
            folds.resize(to - from);
        for (std::size_t i = from; i < to; ++i) {
            std::string& fold = folds[i - from];
            fold.clear();
            bool run = words[i].first < words[i].end && words[i].end <= decoded.size();
            for (std::size_t k = words[i].first; run && k < words[i].end; ++k)
                run = is_run_code_point(decoded.code_points[k]);
            if (run)
                fold_text_into(utf8_view(decoded, utf8, words[i].first, words[i].end), fold);
        }
    }

    // The folded word just before position p: back over blanks, one period,
    // then letters.
    std::string word_before(std::string_view utf8, const decoded_text& decoded, std::size_t p)
    {
        while (p > 0 && is_blank(at(decoded, p - 1)))
            --p;
        if (p > 0 && at(decoded, p - 1) == '.')
            --p;
        const std::size_t end = p;
        while (p > 0 && is_letter(at(decoded, p - 1)))
            --p;
        return folded_range(utf8, decoded, p, end);
    }
}

namespace
{
    // letter_digit_runs written into runs, whose storage is reused.
    void letter_digit_runs_into(const decoded_text& decoded, std::size_t begin, std::size_t end,
                                std::vector<word_range>& runs)
    {
        runs.clear();
        end = std::min(end, decoded.size());
        std::size_t i = begin;
        while (i < end) {
            if (!is_letter_or_digit(at(decoded, i))) {
                ++i;
                continue;
            }
            const std::size_t first = i;
            while (i < end && (is_letter_or_digit(at(decoded, i)) ||
                               ((is_apostrophe(at(decoded, i)) || is_hyphen(at(decoded, i))) && i + 1 < end &&
                                is_letter_or_digit(at(decoded, i + 1)))))
                ++i;
            runs.push_back({first, i});
        }
    }
}

std::vector<word_range> letter_digit_runs(const decoded_text& decoded, std::size_t begin, std::size_t end)
{
    std::vector<word_range> runs;
    letter_digit_runs_into(decoded, begin, end, runs);
    return runs;
}

bool is_country_or_region(std::string_view utf8, const decoded_text& decoded, const std::vector<word_range>& words,
                          std::int32_t kind)
{
    if (words.empty())
        return false;
    // The runs' folds, for the test of may_be_entry before a phrase is folded.
    // Every phrase tried first starts with the first word: when its fold
    // starts no entry, nothing is found and the other words are not folded.
    thread_local std::vector<std::string> folds;
    fold_runs(utf8, decoded, words, 0, 1, folds);
    if (!may_be_entry(country_and_region_ends(), folds[0], {}))
        return false;
    fold_runs(utf8, decoded, words, 0, words.size(), folds);
    return is_country_or_region(utf8, decoded, words, folds, kind);
}

bool is_country_or_region(std::string_view utf8, const decoded_text& decoded, const std::vector<word_range>& words,
                          const std::vector<std::string>& folds, std::int32_t kind)
{
    if (words.empty())
        return false;
    const entry_ends& ends = country_and_region_ends();
    if (!may_be_entry(ends, folds[0], {}))
        return false;
    // A word's fold is the fold of the phrase of that word alone; an empty
    // one may be a word that is no run, folded then.
    const auto phrase_of = [&](std::size_t first, std::size_t last) {
        return first == last && !folds[first].empty() ? folds[first]
                                                       : folded_range(utf8, decoded, words[first].first, words[last].end);
    };
    std::size_t f = 0;
    std::size_t phrases = 0;
    std::string single;
    while (f < words.size()) {
        std::size_t found = 0;
        for (std::size_t count = std::min(longest_phrase_words, words.size() - f); count > 0 && found == 0; --count) {
            if (!may_be_entry(ends, folds[f], folds[f + count - 1]))
                continue;
            const std::string phrase = phrase_of(f, f + count - 1);
            if (region_names().contains(phrase) || (kind != KIND_LOCATION && country_names().contains(phrase))) {
                found = count;
                single = phrase;
            }
        }
        if (found == 0)
            return false;
        ++phrases;
        f += found;
        if (f == words.size())
            break;
        const std::string conjunction = phrase_of(f, f);
        if (!country_conjunctions().contains(conjunction) || f + 1 >= words.size())
            return false;
        ++f;
    }
    if (kind != KIND_PERSON || phrases != 1)
        return true;
    if (first_names().contains(single) || ambiguous_first_names().contains(single))
        return false;
    const std::string before = word_before(utf8, decoded, words.front().first);
    return !salutation_titles().contains(before) && !civil_titles().contains(before) &&
           !first_names().contains(before);
}

bool is_country_span(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin, std::uint64_t end)
{
    if (begin >= end || end > decoded.size())
        return false;
    return is_country_span(utf8, decoded, begin, end, folded_range(utf8, decoded, begin, end));
}

bool is_country_span(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin, std::uint64_t end,
                     std::string_view own)
{
    if (begin >= end || end > decoded.size())
        return false;
    if (country_names().contains(own))
        return !city_state_names().contains(own);

    std::size_t from = begin;
    while (from > 0 && begin - from < line_window && !is_line_break(at(decoded, from - 1)))
        --from;
    std::size_t to = end;
    while (to < decoded.size() && to - end < line_window && !is_line_break(at(decoded, to)))
        ++to;
    // The runs of the window, in storage reused from span to span.
    thread_local std::vector<word_range> words;
    letter_digit_runs_into(decoded, from, to, words);
    if (!words.empty() && words.back().end == to && is_letter_or_digit(at(decoded, to)))
        words.pop_back();
    if (!words.empty() && words.front().first == from && from > 0 && is_letter_or_digit(at(decoded, from - 1)))
        words.erase(words.begin());

    std::size_t t = words.size();
    for (std::size_t i = 0; i < words.size() && t == words.size(); ++i)
        if (words[i].end > begin)
            t = i;
    std::size_t o = words.size();
    for (std::size_t i = words.size(); i > 0 && o == words.size(); --i)
        if (words[i - 1].first < end)
            o = i - 1;
    if (t == words.size() || o == words.size() || o < t)
        return false;
    const std::size_t first_start = t >= widening_words ? t - widening_words : 0;
    const std::size_t last_end = std::min(words.size() - 1, o + widening_words);
    // The folds of the runs that may start a phrase and of those that may
    // end one, for the test of may_be_entry before a phrase is folded; the
    // ends are not folded when no start may start an entry.
    thread_local std::vector<std::string> start_folds;
    thread_local std::vector<std::string> end_folds;
    const entry_ends& ends = country_ends();
    fold_runs(utf8, decoded, words, first_start, t + 1, start_folds);
    bool any_start = false;
    for (std::size_t s = first_start; s <= t && !any_start; ++s)
        any_start = may_be_entry(ends, start_folds[s - first_start], {});
    if (!any_start)
        return false;
    fold_runs(utf8, decoded, words, o, last_end + 1, end_folds);
    for (std::size_t s = first_start; s <= t; ++s)
        for (std::size_t e = o; e < words.size() && e <= o + widening_words; ++e) {
            if (s == t && e == o)
                continue;
            if (!may_be_entry(ends, start_folds[s - first_start], end_folds[e - o]))
                continue;
            if (country_names().contains(folded_range(utf8, decoded, words[s].first, words[e].end)))
                return true;
        }
    return false;
}
}
