/*
 * Settles where an organisation name found in a text ends, given a span that already covers part
 * of it. The span first grows to the right over legal forms, partner and activity words, closing
 * brackets and abbreviation dots. It is then cut after a legal form that stands inside it, and
 * what follows may come back as a second span, a firm or a place. Last, noise words and a
 * sentence's full stop are taken off its edges. The steps share one span that each changes in
 * place, and the frame gives the limit for reading ahead and the casing of the line.
 */
#include "engine/detect/organisations/organisation_right_edge.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        // Iterations of the right extension.
        constexpr int max_right_steps = 8;
        // How far ahead the right extension reads its next words.
        constexpr std::uint64_t comma_form_window = 20;
        constexpr std::uint64_t next_word_window = 60;

        bool is_common_or_function(std::string_view key)
        {
            return common_words().contains(key) || function_words().contains(key);
        }

        // Only the net count matters: "Rossi (Italia" gives 1 and so may take a ')', while "Rossi
        // (Italia)" gives 0 and takes none.
        bool more_opening_brackets(const name_text& text, const model_span& span) noexcept
        {
            std::int64_t balance = 0;
            for (std::uint64_t i = span.begin; i < span.end; ++i) {
                if (text.at(i) == '(')
                    ++balance;
                else if (text.at(i) == ')')
                    --balance;
            }
            return balance > 0;
        }

        bool is_abbreviation(const name_text& text, const name_word& w)
        {
            return text.has_inner_dot(w) || dotted_form_abbreviations().contains(text.key(w));
        }

        // The first name word of [from, to) when it begins at from.
        std::optional<name_word> word_starting_at(const name_text& text, std::uint64_t from, std::uint64_t to)
        {
            // A second blank or a punctuation mark at from yields no word, so callers extend only
            // over text that follows directly.
            const std::vector<name_word> words = text.words(from, to);
            if (words.empty() || words.front().begin != from)
                return std::nullopt;
            return words.front();
        }

        // A name word that is no common, function or organisation word.
        bool holds_content_word(const name_text& text, const std::vector<name_word>& words)
        {
            return std::any_of(words.begin(), words.end(), [&](const name_word& w) {
                const std::string key = text.key(w);
                return !is_common_or_function(key) && !text.is_organisation_word(w, key);
            });
        }

        // A capital and its dot after " & ": the partners of "Menegatti &
        // C.", part of the firm's name.
        bool is_ampersand_initial(const name_text& text, const name_word& w)
        {
            // The length test comes before the read at begin + 1, and begin >= 3 keeps the
            // unsigned subtractions from wrapping at the start of the text.
            return w.end - w.begin >= 2 && text.is_capitalised(w) && text.at(w.begin + 1) == '.' &&
                   w.begin >= 3 && is_name_blank(text.at(w.begin - 1)) && text.at(w.begin - 2) == '&' &&
                   is_name_blank(text.at(w.begin - 3));
        }

        // The '.' at dot is followed only by blanks, then a line end or the
        // end of the text.
        bool dot_ends_line(const name_text& text, std::uint64_t dot) noexcept
        {
            std::uint64_t i = dot + 1;
            while (i < text.size() && (is_name_blank(text.at(i)) || text.at(i) == '\t'))
                ++i;
            return i >= text.size() || is_gap_break(text.at(i));
        }

        // The first '.' of w that is followed by a small letter, after at
        // least two code points of w; w.end when there is none.
        std::uint64_t file_extension_dot(const name_text& text, const name_word& w)
        {
            // Stopping one short of w.end leaves room to read the next code point, so a dot that
            // closes the word is not found here. In "Lefèvre.backup.csv" the result is begin + 7.
            for (std::uint64_t i = w.begin + 2; i + 1 < w.end; ++i) {
                const std::uint32_t next = text.at(i + 1);
                if (text.at(i) == '.' && is_letter(next) && lower_code_point(next) == next)
                    return i;
            }
            return w.end;
        }

        // The absorption of the name words after an institution or a
        // bare organisation noun; true when a word was taken.
        bool absorb_name_words(const name_text& text, const organisation_edge_frame& frame, model_span& span,
                               const std::vector<name_word>& words)
        {
            const bool institution = text.is_institution_with_name(words) ||
                                     (words.size() == 1 && institution_words().contains(text.key(words.front())));
            // Signed, because an institution may already have more than three words. It is filled
            // up to three in all: one word may take two more, two words one more, and from three
            // on count is zero or less and nothing is taken. Other bare nouns or forms may take
            // two whatever their number.
            const std::int64_t n = static_cast<std::int64_t>(words.size());
            std::int64_t count = 0;
            if (text.only_organisation_nouns(words) || text.all_standalone_forms(words))
                count = institution ? 3 - n : 2;
            else if (institution)
                count = 3 - n;
            else
                return false;
            // The caller has already checked that span.end + 1 lies below the limit and that a
            // blank stands at span.end.
            const std::vector<name_word> after =
                text.words(span.end + 1, std::min(span.end + 1 + next_word_window - 1, frame.limit));
            std::uint64_t last = span.end;
            std::int64_t taken = 0;
            for (const name_word& w : after) {
                if (taken >= count)
                    break;
                // Each word must begin exactly one blank after the one before, so a comma, a line
                // break or a double blank ends the name.
                if (w.begin != last + 1 || !is_name_blank(text.at(last)))
                    break;
                const std::string key = text.key(w);
                // A capitalised word is refused when it is an ordinary word, a greeting, a title
                // or a legal form; the form is left for the next step of extend_right. A small
                // word counts as a name only on a line written in small letters.
                bool fails = false;
                if (text.is_capitalised(w))
                    fails = is_common_or_function(key) || greeting_words().contains(key) ||
                            civil_titles().contains(key) || text.is_company_form_word(w, key);
                else
                    fails = !frame.lowercase_line || is_common_or_function(key);
                if (fails)
                    break;
                // A file name glued to the word ("Lefèvre.backup.csv"): the
                // name ends at the dot and its extension stays outside.
                const std::uint64_t dot = file_extension_dot(text, w);
                if (dot < w.end) {
                    last = dot;
                    ++taken;
                    break;
                }
                last = w.end;
                ++taken;
            }
            // The span is still untouched here, and false tells extend_right that nothing more can
            // be gained.
            if (taken == 0)
                return false;
            span.end = last;
            return true;
        }

        // Each step adds one piece and starts again, because the new last word decides what may
        // follow. "Cabinet Lefevre SARL", with a lone organisation noun as the span, takes
        // "Lefevre" by absorption and "SARL" in the next step.
        void extend_right(const name_text& text, const organisation_edge_frame& frame, model_span& span)
        {
            bool absorbed = false;
            for (int step = 0; step < max_right_steps; ++step) {
                const std::vector<name_word> words = text.words(span.begin, span.end);
                if (words.empty())
                    return;
                const name_word last = words.back();
                const std::uint64_t end = span.end;
                // Comes before the tests on the next word: with an open bracket, the ')' at the
                // end would otherwise stop the extension, since those tests need a blank there.
                if (more_opening_brackets(text, span) && end < frame.limit && text.at(end) == ')') {
                    ++span.end;
                    continue;
                }
                // The dot must touch the last word and not follow another dot, so an ellipsis adds
                // nothing. trim_edges can still give the dot back when it closes the line.
                if (end < frame.limit && text.at(end) == '.' && last.end == end && text.at(end - 1) != '.' &&
                    is_abbreviation(text, last)) {
                    ++span.end;
                    continue;
                }
                // A comma normally ends a name; it is crossed only between a legal form and one of
                // four others, as in "Co., Ltd". There w begins at end + 2 and the span grows by
                // five code points.
                if (end + 2 < frame.limit && text.at(end) == ',' && is_name_blank(text.at(end + 1)) &&
                    text.is_company_form_word(last)) {
                    const std::optional<name_word> w =
                        word_starting_at(text, end + 2, std::min(end + comma_form_window, frame.limit));
                    if (w) {
                        const std::string key = text.key(*w);
                        if (key == "ltd" || key == "limited" || key == "inc" || key == "llc") {
                            span.end = w->end;
                            continue;
                        }
                    }
                }
                if (end + 1 >= frame.limit || !is_name_blank(text.at(end)))
                    return;
                const std::optional<name_word> w =
                    word_starting_at(text, end + 1, std::min(end + next_word_window, frame.limit));
                if (!w)
                    return;
                const std::string key = text.key(*w);
                const bool w_capital = text.is_capitalised(*w);
                // Keys are compared in small letters, so the capital test is what separates "AU"
                // after a legal form from the French word "au".
                if (text.is_company_form_word(*w, key) || partner_words().contains(key) ||
                    (key == "au" && w_capital && text.is_company_form_word(last)) ||
                    municipality_suffixes().contains(key)) {
                    span.end = w->end;
                    continue;
                }
                // An activity word joins only a span that already holds a real name word, and not
                // after a legal form, which closes the name.
                if (holds_content_word(text, words) && organisation_vocabulary().contains(key) &&
                    !text.is_company_form_word(last) &&
                    (w_capital || (frame.lowercase_line && text.starts_lower_case(*w)))) {
                    span.end = w->end;
                    continue;
                }
                // Neither word is a sign of a firm by itself, so both are taken together or not at
                // all.
                if ((key == "private" || key == "public") && w_capital) {
                    const std::optional<name_word> second =
                        w->end + 1 < frame.limit && is_name_blank(text.at(w->end))
                            ? word_starting_at(text, w->end + 1, std::min(w->end + next_word_window, frame.limit))
                            : std::nullopt;
                    if (second && text.key(*second) == "limited") {
                        span.end = second->end;
                        continue;
                    }
                }
                // Absorption is allowed once. Without the flag, a span still made of an
                // institution and its name could go on taking words in later steps.
                if (absorbed)
                    return;
                absorbed = true;
                if (!absorb_name_words(text, frame, span, words))
                    return;
            }
        }

        // Cuts the span after an inner legal form; gives what follows
        // when it is another firm or a place.
        std::optional<model_span> split_after_inner_form(const name_text& text, model_span& span)
        {
            const std::vector<name_word> words = text.words(span.begin, span.end);
            const std::size_t n = words.size();
            if (n < 3)
                return std::nullopt;
            // Starts at 1, so a form that opens the name, as in "SAS MARBEX", cuts nothing; a form
            // in last place is not an inner one either.
            std::size_t k = 1;
            for (; k + 1 < n; ++k) {
                if (!text.is_company_form_word(words[k]))
                    continue;
                const name_word& next = words[k + 1];
                const std::string key = text.key(next);
                // The form does not end the name when the next word still belongs to it: another
                // form, an organisation or partner word, "au", or a connector that leads to a
                // further form.
                const bool continues = text.is_company_form_word(next, key) || text.is_organisation_word(next, key) ||
                                       partner_words().contains(key) || key == "au" ||
                                       (name_connectors().contains(key) && k + 2 < n &&
                                        text.is_company_form_word(words[k + 2]));
                if (!continues)
                    break;
            }
            if (k + 1 >= n)
                return std::nullopt;
            bool paren = false;
            bool comma = false;
            for (std::uint64_t i = words[k].end; i < words[k + 1].begin; ++i) {
                paren = paren || text.at(i) == '(';
                comma = comma || text.at(i) == ',';
            }
            // Steps over small linking words. With "Vodizu SARL et Rossi SpA", k is 1, "et" is
            // passed if listed as a function word, and j is 3, so the second span begins at
            // "Rossi".
            std::size_t j = k + 1;
            while (j < n && text.starts_lower_case(words[j]) && function_words().contains(text.key(words[j])))
                ++j;
            bool firm = false;
            // A place needs a bracket or comma before it and at most three words, as "Paris" in
            // "Marbex SARL (Paris)". The loop below withdraws it on a word without a capital, a
            // cue, or an ordinary word that is no place qualifier.
            bool place = (paren || comma) && n - j <= 3;
            for (std::size_t i = j; i < n; ++i) {
                const std::string key = text.key(words[i]);
                if (text.is_company_form_word(words[i], key) || partner_words().contains(key))
                    firm = true;
                if (!text.is_capitalised(words[i]) || text.is_organisation_cue(words[i], key) ||
                    (!place_qualifiers().contains(key) && is_common_or_function(key)))
                    place = false;
            }
            // The cut holds even when nothing is returned: in "Marbex SARL Paris" no bracket or
            // comma marks a place, so "Paris" is simply dropped.
            span.end = words[k].end;
            if (j < n && text.is_capitalised(words[j]) && (firm || place)) {
                // Copied from the span so that its other fields carry over; a firm wins over a
                // place when both hold.
                model_span split = span;
                split.begin = words[j].begin;
                split.end = words[n - 1].end;
                split.kind = firm ? KIND_ORG : KIND_LOCATION;
                return split;
            }
            return std::nullopt;
        }

        // Noise off both edges, then the final dot.
        void trim_edges(const name_text& text, const organisation_edge_frame& frame, model_span& span)
        {
            const std::vector<name_word> words = text.words(span.begin, span.end);
            const std::size_t n = words.size();
            if (n == 0)
                return;
            // Both loops leave at least one word: the left one stops before the last word, the
            // right one at l.
            std::size_t l = 0;
            while (l + 1 < n && is_edge_noise_word(text, frame, words[l], words[l + 1]))
                ++l;
            std::size_t m = n - 1;
            if (l + 1 < n) {
                while (l < m) {
                    const name_word& w = words[m];
                    const std::string key = text.key(w);
                    const bool capital = text.is_capitalised(w);
                    if (key.empty() || text.is_organisation_word(w, key) ||
                        (key == "au" && capital && text.is_company_form_word(words[m - 1])) ||
                        is_ampersand_initial(text, w))
                        break;
                    // Stricter than on the left edge: a function word goes here even with a
                    // capital, while a common word with a capital stays unless the whole line is
                    // in capitals.
                    if (greeting_words().contains(key) || function_words().contains(key) ||
                        (common_words().contains(key) && (!capital || frame.caps_line) &&
                         !first_names().contains(key)))
                        --m;
                    else
                        break;
                }
                // The last word is joined by a hyphen to text outside the span, so it is only half
                // of a compound and goes too.
                if (l + 1 < m && is_refinement_hyphen(text.at(words[m].end)) && is_letter(text.at(words[m].end + 1)))
                    --m;
            }
            span.begin = words[l].begin;
            // Restarting from the word's end drops any punctuation after it; a closing bracket
            // lost this way is put back at the end if its partner is inside.
            std::uint64_t end = words[m].end;
            const bool abbrev = is_abbreviation(text, words[m]) || is_ampersand_initial(text, words[m]);
            // "Ltd." closing its line: the dot is the full stop, as the
            // rule families read it ("S.A." keeps its dot, part of the form).
            const auto full_stop = [&](std::uint64_t dot) {
                return !text.has_inner_dot(words[m]) && dot_ends_line(text, dot);
            };
            while (end >= 2 && text.at(end - 1) == '.' && text.at(end - 2) == '.' && end > words[m].begin + 1)
                --end;
            // This test and the next are complementary: a dot removed here fails the second test,
            // so it is never added back.
            if (end > 0 && text.at(end - 1) == '.' && (!abbrev || full_stop(end - 1)))
                --end;
            if (end < frame.limit && text.at(end) == '.' && end > 0 && text.at(end - 1) != '.' && abbrev &&
                !full_stop(end))
                ++end;
            span.end = end;
            if (more_opening_brackets(text, span) && span.end < frame.limit && text.at(span.end) == ')')
                ++span.end;
        }
    }

    bool is_edge_noise_word(const name_text& text, const organisation_edge_frame& frame, const name_word& w,
                            const name_word& x)
    {
        const std::string key = text.key(w);
        if (key.empty() || text.is_organisation_word(w, key))
            return false;
        if (greeting_words().contains(key))
            return true;
        // Capitals tell an acronym only where the rest of the line is not in capitals too. An
        // acronym does not count as name-like, so a listed article with a capital before it is
        // noise, while a surname particle before an ordinary name word stays.
        const std::string x_key = text.key(x);
        const bool acronym = !frame.caps_line && x.end - x.begin >= 2 && !text.has_small_letter(x);
        const bool name_like = !is_common_or_function(x_key) && !text.is_organisation_word(x, x_key) && !acronym;
        if (surname_particles().contains(key) && name_like)
            return false;
        const bool capital = text.is_capitalised(w);
        if (edge_articles().contains(key) && capital && !frame.caps_line && !name_like)
            return true;
        // Off a line in capitals, a capital suggests that the function word belongs to the name;
        // on such a line it says nothing.
        if (function_words().contains(key))
            return !(capital && !frame.caps_line);
        if (common_words().contains(key) && (!capital || frame.caps_line))
            return !first_names().contains(key);
        return false;
    }

    std::optional<model_span> settle_organisation_right_edge(const name_text& text,
                                                             const organisation_edge_frame& frame, model_span& span)
    {
        // The order matters: the extension can bring in the form at which the split cuts, and
        // trimming must see the span after the cut. The split itself is returned untrimmed, with
        // its edges on its first and last words.
        extend_right(text, frame, span);
        std::optional<model_span> split = split_after_inner_form(text, span);
        trim_edges(text, frame, span);
        return split;
    }
}
