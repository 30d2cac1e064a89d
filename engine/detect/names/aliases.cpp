/*
 * Finds names introduced by a cue such as "dit", "alias" or "nom de scene" and adds them as person
 * candidates. find_aliases walks the words of the pass, and cue_at recognises a cue there. From
 * the cue it looks back for a name, which is_name_before_cue judges, and forward for a quoted or
 * cased alias. The class of the cue decides how much of this context is required. Word positions
 * are code point offsets into the decoded text, with the end exclusive, while cue and list lookups
 * use the folded form of the words.
 */
#include "engine/detect/names/aliases.h"

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_search.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/name_text.h"
#include "engine/detect/names/person_names.h"
#include "engine/detect/names/word_prefilter.h"
#include "engine/interface/entity_kind.h"

#include <array>

namespace dlib
{
    namespace
    {
        constexpr double alias_score = 0.9;
        constexpr std::int32_t alias_bonus = 10;
        // Measured from the opening quote to the closing one, so the text between them has at most
        // 59 code points.
        constexpr std::uint64_t max_quoted_code_points = 60;
        constexpr std::size_t max_quoted_words = 4;
        constexpr std::size_t max_alias_words = 3;

        // How much context a cue needs, from the strictest class to the loosest; find_aliases
        // tests the class in three places.
        enum cue_class
        {
            // Needs a name before it, takes no colon or comma after it, and without a comma before
            // it the alias must also end its phrase.
            bare = 0,
            // Needs a name before it, but a colon or comma may stand between cue and alias.
            after_name = 1,
            // Counts without a name before it.
            free_cue = 2,
        };

        struct alias_cue
        {
            // Folded words, compared one by one with the folded words of the text; never empty,
            // since cue_at reads the first.
            std::vector<std::string> words;
            int cue_class = free_cue;
            // Whether "de" or "d'" may stand between the cue and the alias, as in "nom de scene de
            // ...".
            bool takes_de = false;
        };

        const std::vector<alias_cue>& alias_cues()
        {
            // Built once, on the first call; cue_at returns pointers into this vector, so it must
            // not change afterwards. No row is the beginning of another, so the order of the rows
            // does not decide which cue matches.
            static const std::vector<alias_cue> cues = [] {
                struct row
                {
                    const char* words;
                    int cue_class;
                    bool takes_de;
                };
                // The words are in folded form, without accents or apostrophes, and parted by
                // single blanks: two blanks in a row would make an empty word.
                const row rows[] = {
                    {"dit", bare, false},          {"dite", bare, false},
                    {"dits", bare, false},         {"dites", bare, false},
                    {"alias", after_name, false},  {"aka", after_name, false},
                    {"known as", after_name, false}, {"connu sous le nom de", after_name, false},
                    {"connue sous le nom de", after_name, false}, {"surnomme", free_cue, false},
                    {"surnommee", free_cue, false}, {"surnommes", free_cue, false},
                    {"surnommees", free_cue, false}, {"surnom", free_cue, false},
                    {"sobriquet", free_cue, false}, {"nicknamed", free_cue, false},
                    {"nickname", free_cue, false}, {"pseudonyme", free_cue, true},
                    {"pseudonym", free_cue, false}, {"nom de scene", free_cue, true},
                    {"nom d artiste", free_cue, true}, {"nom de plume", free_cue, true},
                    {"nom de guerre", free_cue, true}, {"stage name", free_cue, false},
                    {"pen name", free_cue, false}, {"ring name", free_cue, false},
                    {"artist name", free_cue, false}, {"professional name", free_cue, false},
                };
                std::vector<alias_cue> out;
                for (const row& r : rows) {
                    alias_cue cue;
                    std::string_view rest = r.words;
                    // Splits at blanks: "nom de scene" gives "nom" with "de scene" left, then
                    // "de", then "scene", where no blank is found and the rest becomes empty.
                    while (!rest.empty()) {
                        const std::size_t space = rest.find(' ');
                        cue.words.emplace_back(rest.substr(0, space));
                        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
                    }
                    cue.cue_class = r.cue_class;
                    cue.takes_de = r.takes_de;
                    out.push_back(std::move(cue));
                }
                return out;
            }();
            return cues;
        }

        // The first words of the cues, "a" of "a.k.a." among them: one lookup
        // tells whether a word can open a cue.
        const word_set& cue_first_words()
        {
            // Derived from the cue table, so a new row needs no change here. First words that
            // repeat, such as "nom", are stored once.
            static const word_set set = [] {
                std::string literal = "a";
                for (const alias_cue& cue : alias_cues())
                    literal.append(" ").append(cue.words.front());
                return make_word_set(literal.c_str());
            }();
            return set;
        }

        const word_set& interjection_words()
        {
            static const word_set set = make_word_set("non oui si ok okay stop attention adieu voila yes no well");
            return set;
        }

        const word_set& alias_adverbs()
        {
            static const word_set set = make_word_set("also better best plus mieux aussi");
            return set;
        }

        // Line feed and carriage return are not among these, so the walks over blanks around a cue
        // stop at the end of a line.
        bool is_alias_blank(std::uint32_t c) noexcept
        {
            return c == 0x20 || c == 0x09 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
                   c == 0x202F || c == 0x205F || c == 0x3000;
        }

        // Words that do not speak for a name by themselves. is_name_before_cue leaves them out of
        // its count, and an unquoted alias made up of them alone is dropped.
        bool is_plain_word(std::string_view folded)
        {
            return common_words().contains(folded) || function_words().contains(folded) ||
                   greeting_words().contains(folded) || interjection_words().contains(folded);
        }

        // Returns the closing quote for an opening one, or 0 when c opens no quotation. The
        // alternative is a second accepted closing quote, 0 when there is none; it is reset first
        // so that no earlier value remains.
        std::uint32_t closing_quote_for(std::uint32_t c, std::uint32_t& alternative) noexcept
        {
            alternative = 0;
            switch (c) {
            case 0x22:
                return 0x22;
            case 0xAB:
                return 0xBB;
            case 0x2039:
                return 0x203A;
            case 0x201C:
                return 0x201D;
            case 0x201E:
                // The low opening quote is closed by either of the two high ones.
                alternative = 0x201D;
                return 0x201C;
            default:
                return 0;
            }
        }

        const word_prefilter& cue_first_word_filter()
        {
            static const word_prefilter filter(cue_first_words());
            return filter;
        }

        // The cue at word i: its last word index and end, and its entry.
        // The walk over the words hands in the filter of the first words,
        // and the entry of "a.k.a." is made where it is found: the words the
        // filter passes, "a" most of them, ask no guard of a static.
        const alias_cue* cue_at(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t i,
                                const word_prefilter& first_words, std::size_t& cue_last, std::uint64_t& cue_end)
        {
            const std::vector<std::uint32_t>& cps = decoded.code_points;
            // "a", one of the first words and a common one, opens no cue but
            // "a.k.a.": it is told apart before the lookup.
            if (words[i].folded == "a") {
                // The three words must be parted by exactly one dot each, so "a k a" with blanks
                // is no cue. The third word begins behind the second, which keeps the read at the
                // second word's end inside the text.
                if (i + 2 < words.size() && words[i + 1].folded == "k" && words[i + 2].folded == "a" &&
                    words[i].end < cps.size() && cps[words[i].end] == '.' &&
                    words[i + 1].begin == words[i].end + 1 && cps[words[i + 1].end] == '.' &&
                    words[i + 2].begin == words[i + 1].end + 1) {
                    static const alias_cue aka_dotted{{"a", "k", "a"}, after_name, false};
                    cue_last = i + 2;
                    cue_end = words[i + 2].end;
                    // The dot after the last "a" belongs to the cue when present; otherwise the
                    // search for the alias would start on it and fail.
                    if (cue_end < cps.size() && cps[cue_end] == '.')
                        ++cue_end;
                    return &aka_dotted;
                }
                return nullptr;
            }
            if (!first_words.contains(words[i].folded))
                return nullptr;
            for (const alias_cue& cue : alias_cues()) {
                // The length test comes before the inner loop, which reads words up to i +
                // cue.words.size() - 1.
                if (cue.words.front() != words[i].folded || i + cue.words.size() > words.size())
                    continue;
                bool match = true;
                for (std::size_t k = 1; k < cue.words.size() && match; ++k) {
                    const word_token& prev = words[i + k - 1];
                    const word_token& w = words[i + k];
                    // One or two code points may lie between the words, and they need not be
                    // blanks: the apostrophe of "nom d'artiste" fits the row "nom d artiste". The
                    // loop below turns away line breaks and tabs.
                    match = w.folded == cue.words[k] && w.begin >= prev.end + 1 && w.begin <= prev.end + 2;
                    for (std::uint64_t p = prev.end; match && p < w.begin; ++p)
                        match = !is_line_break_or_tab(cps[p]);
                }
                if (match) {
                    cue_last = i + cue.words.size() - 1;
                    cue_end = words[cue_last].end;
                    return &cue;
                }
            }
            return nullptr;
        }
    }

    // Judges the run of joined, cased words that ends at word last. A run of several words is a
    // name if it opens with a listed first name or holds two significant words. A single word has
    // less to show for itself, so it needs the comma and an unambiguous first name.
    bool is_name_before_cue(const std::vector<word_token>& words, const decoded_text& decoded, std::size_t last,
                            bool comma)
    {
        if (last >= words.size() || !is_cased_word(words[last]))
            return false;
        std::size_t run_first = last;
        // The run has at most four words: with last at 5, run_first goes back no further than 2.
        while (run_first > 0 && last - run_first < 3) {
            const word_token& prev = words[run_first - 1];
            if (!is_cased_word(prev) ||
                !is_name_joiner(decoded, prev.end, words[run_first].begin, prev.end - prev.begin == 1))
                break;
            --run_first;
        }
        if (run_first < last) {
            if (in_list(words[run_first], flag_first_name))
                return true;
            int significant = 0;
            for (std::size_t k = run_first; k <= last; ++k)
                if (!is_plain_word(words[k].folded) && !in_list(words[k], flag_civil_title))
                    ++significant;
            // A title and one other word are not enough: the title is not counted, which leaves
            // one significant word.
            return significant >= 2;
        }
        return comma && in_list(words[last], flag_first_name) &&
               !in_list(words[last], flag_ambiguous_first_name);
    }

    // Each failed test moves on by one word, so the words behind a rejected cue are still tried as
    // cues. In "Jean, dit Momo." the cue is [6, 9), the name must end at 4, before the comma, and
    // the span added is [10, 14).
    void find_aliases(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        const std::vector<word_token>& words = pass.words;
        if (!detector.is_enabled(KIND_PERSON) || words.empty())
            return;
        const decoded_text& decoded = pass.decoded;
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        const std::uint64_t size = cps.size();
        // Gives 0 past the end, which equals none of the marks compared below, so callers need no
        // bounds test of their own.
        auto at = [&](std::uint64_t p) -> std::uint32_t { return p < size ? cps[p] : 0; };
        const word_prefilter& first_words = cue_first_word_filter();
        std::size_t i = 0;
        while (i < words.size()) {
            // Most words open no cue: the quick test of the first words
            // passes them in a tight loop before cue_at looks further.
            i = static_cast<std::size_t>(
                first_word_where(words.data() + i, words.data() + words.size(),
                                 [&first_words](const word_token& w) { return first_words.may_contain(w.folded); }) -
                words.data());
            if (i == words.size())
                break;
            std::size_t cue_last = 0;
            std::uint64_t cue_end = 0;
            const alias_cue* cue = cue_at(decoded, words, i, first_words, cue_last, cue_end);
            // A hyphen right after the cue makes it part of a compound, not a cue.
            if (cue == nullptr || is_name_hyphen(at(cue_end))) {
                ++i;
                continue;
            }
            // Phrase start, over "also", "mieux" and the like.
            std::size_t start = i;
            // An adverb is taken in only across one plain blank; the name is then looked for
            // before the adverb.
            while (start > 0 && alias_adverbs().contains(words[start - 1].folded) &&
                   words[start].begin == words[start - 1].end + 1 && cps[words[start - 1].end] == ' ')
                --start;
            // p goes back over blanks, at most one comma, and the blanks before that, to where the
            // name has to end.
            std::uint64_t p = words[start].begin;
            while (p > 0 && is_alias_blank(cps[p - 1]))
                --p;
            bool comma = false;
            if (p > 0 && cps[p - 1] == ',') {
                comma = true;
                --p;
                while (p > 0 && is_alias_blank(cps[p - 1]))
                    --p;
            }
            bool name_before = false;
            // The word must end exactly at p, so a bracket or other mark in between leaves
            // name_before false. Something must also have been skipped between the name and the
            // cue.
            if (start > 0 && words[start - 1].end == p && p < words[start].begin)
                name_before = is_name_before_cue(words, decoded, start - 1, comma);
            if ((cue->cue_class == bare || cue->cue_class == after_name) && !name_before) {
                ++i;
                continue;
            }
            std::uint64_t q = cue_end;
            while (q < size && is_alias_blank(cps[q]))
                ++q;
            // After a bare cue q stays on the colon or comma, where neither a quote nor a word
            // begins, so the cue is given up below.
            if (cue->cue_class != bare && (at(q) == ':' || at(q) == ',')) {
                ++q;
                while (q < size && is_alias_blank(cps[q]))
                    ++q;
            }
            std::size_t k = first_word_at_or_after(words, q);
            // Steps over the "de" or "d'" that ties the cue to the alias, and moves k along with
            // q: the unquoted branch requires word k to begin at q.
            if (cue->takes_de && k < words.size() && words[k].begin == q &&
                (words[k].folded == "de" || words[k].folded == "d") && words[k].casing == casing_other) {
                q = words[k].end;
                if (is_name_apostrophe(at(q)))
                    ++q;
                else
                    while (q < size && is_alias_blank(cps[q]))
                        ++q;
                ++k;
            }
            // Must come before the closing quote is looked up, which reads cps[q] directly.
            if (q >= size) {
                ++i;
                continue;
            }
            std::uint64_t span_begin = 0;
            std::uint64_t span_end = 0;
            std::size_t alias_first = 0;
            std::size_t alias_last = 0;
            bool quoted = false;
            std::uint32_t alternative = 0;
            const std::uint32_t closing = closing_quote_for(cps[q], alternative);
            if (closing != 0) {
                std::uint64_t e = q + 1;
                // Stops at a closing quote, a line end, the end of the text or the length limit;
                // only the first of these makes an alias.
                while (e < size && e - q <= max_quoted_code_points && cps[e] != closing &&
                       (alternative == 0 || cps[e] != alternative) && !is_line_end(cps[e]))
                    ++e;
                if (e >= size || e - q > max_quoted_code_points || is_line_end(cps[e])) {
                    ++i;
                    continue;
                }
                span_begin = q + 1;
                span_end = e;
                while (span_begin < span_end && (is_alias_blank(cps[span_begin]) || is_line_end(cps[span_begin])))
                    ++span_begin;
                while (span_end > span_begin && (is_alias_blank(cps[span_end - 1]) || is_line_end(cps[span_end - 1])))
                    --span_end;
                // Takes the words that lie wholly inside the quotes. alias_last is one past the
                // last of them here, so an empty quotation gives a count of 0 and is refused; the
                // decrement below makes it inclusive, as in the other branch.
                alias_first = first_word_at_or_after(words, span_begin);
                alias_last = alias_first;
                while (alias_last < words.size() && words[alias_last].end <= span_end)
                    ++alias_last;
                if (alias_last == alias_first || alias_last - alias_first > max_quoted_words) {
                    ++i;
                    continue;
                }
                --alias_last;
                quoted = true;
            } else {
                // Without quotes the alias must begin right at q with a cased word; any mark in
                // between ends the attempt.
                if (k >= words.size() || words[k].begin != q || !is_cased_word(words[k])) {
                    ++i;
                    continue;
                }
                alias_first = k;
                alias_last = k;
                // With alias_first at 7 the alias can reach word 9, three words in all.
                while (alias_last + 1 < words.size() && alias_last + 1 - alias_first < max_alias_words &&
                       is_cased_word(words[alias_last + 1]) &&
                       is_name_joiner(decoded, words[alias_last].end, words[alias_last + 1].begin, false))
                    ++alias_last;
                // A letter or digit directly behind the last word means the word stops inside a
                // longer string, so it is not taken.
                if (is_letter_or_digit(at(words[alias_last].end))) {
                    ++i;
                    continue;
                }
                span_begin = words[alias_first].begin;
                span_end = words[alias_last].end;
            }
            // At least one word must be cased. Quotes alone make the alias significant; an
            // unquoted one needs a word that is not plain.
            bool cased = false;
            bool significant = quoted;
            for (std::size_t w = alias_first; w <= alias_last; ++w) {
                cased = cased || is_cased_word(words[w]);
                significant = significant || !is_plain_word(words[w].folded);
            }
            bool closes = true;
            // "dit" is also an ordinary verb, so without the comma more is asked: the alias must
            // be unquoted and followed, after any blanks and closing quotes, by a line end, the
            // end of the text or one of the marks below. "Momo)" passes, while "Momo" followed by
            // another word does not.
            if (cue->cue_class == bare && !comma) {
                std::uint64_t e = span_end;
                while (e < size && (cps[e] == ' ' || cps[e] == 0xA0 || cps[e] == 0xBB || cps[e] == 0x22 ||
                                    cps[e] == 0x201D))
                    ++e;
                const std::uint32_t c = at(e);
                closes = !quoted && (e >= size || is_line_end(c) || c == ')' || c == ',' || c == '.' || c == ';');
            }
            if (!cased || !significant || !closes || span_begin >= span_end) {
                ++i;
                continue;
            }
            // The span leaves out the cue, and the quotes of a quoted alias.
            detector.add_candidate(out, span_begin, span_end, KIND_PERSON, alias_score, alias_bonus, true);
            // Goes on behind the alias, so its own words are not tried as cues.
            i = std::max(alias_last + 1, i + 1);
        }
    }
}
