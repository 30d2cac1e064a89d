/*
 * Moves the begin of an organisation span: first to the right, to drop words that are no part of
 * the name, then to the left, to take in words that are. settle_organisation_left_edge runs the
 * steps in that order, and span.begin is the one field they change. The line's casing and the end
 * of the previous span come from an organisation_edge_frame built beforehand. A leftward step
 * fetches its neighbour through word_before_span, judges it by word lists and casing, and ends its
 * pass on a refusal. Words are read again from the current span, so a step sees what the earlier
 * ones did.
 */
#include "engine/detect/organisations/organisation_left_edge.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/organisation_text.h"
#include "engine/interface/text_case.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        // How far line_letter_counts looks each way.
        constexpr std::uint64_t line_window = 200;
        // Steps of one pass of the left extension, and extra steps for a
        // span made of organisation words only.
        constexpr int extension_steps = 3;
        constexpr int extra_steps = 2;

        bool is_line_end_code(std::uint32_t c) noexcept
        {
            return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029;
        }

        // The multiplication and division signs, the Greek question mark and the ano teleia are
        // refused before is_letter is asked. The ordinal signs, the micro sign and combining marks
        // are counted whatever is_letter says, so a letter written with a separate accent adds two
        // to the count.
        bool is_counted_letter(std::uint32_t c) noexcept
        {
            if (c == 0xD7 || c == 0xF7 || c == 0x37E || c == 0x387)
                return false;
            return is_letter(c) || c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0x300 && c <= 0x36F);
        }

        bool is_common_or_function(std::string_view key)
        {
            return common_words().contains(key) || function_words().contains(key);
        }

        bool is_elided_shape(const name_text& text, const name_word& w) noexcept
        {
            // The length test comes first so that the two reads after it stay inside the word:
            // "d'A" is the shortest word that passes.
            if (w.end - w.begin < 3 || !is_refinement_apostrophe(text.at(w.begin + 1)) ||
                !is_letter(text.at(w.begin + 2)))
                return false;
            const std::uint32_t first = lower_code_point(text.at(w.begin));
            return first == 'd' || first == 'l';
        }

        bool is_capital_at(const name_text& text, std::uint64_t i) noexcept
        {
            const std::uint32_t c = text.at(i);
            return is_letter(c) && lower_code_point(c) != c;
        }

        // "Paul Martin d'Acme Conseil SA" keeps "Acme Conseil SA".
        void cut_person_before_elision(const name_text& text, model_span& span)
        {
            // Three words are the least that can hold a first name, a surname and the elided word.
            // The span stays as it is unless every test below passes.
            const std::vector<name_word> words = text.words(span.begin, span.end);
            if (words.size() < 3)
                return;
            // words.size() stands for "none found". The search tries indexes 2 and 3, so two or
            // three words of a person's name may come before the elision, and the first match
            // wins.
            std::size_t at = words.size();
            for (std::size_t k = 2; k <= 3 && k < words.size(); ++k)
                if (is_elided_shape(text, words[k])) {
                    at = k;
                    break;
                }
            // The letter after the apostrophe has to be a capital, so a small-letter word such as
            // "d'affaires" leaves the span whole.
            if (at == words.size() || !is_capital_at(text, words[at].begin + 2))
                return;
            // One word before the elision that is uncapitalised, common or an organisation word
            // shows that this is no plain person's name, and nothing is cut.
            for (std::size_t k = 0; k < at; ++k) {
                const std::string key = text.key(words[k]);
                if (!text.is_capitalised(words[k]) || text.is_organisation_word(words[k], key) ||
                    is_common_or_function(key))
                    return;
            }
            // The cue must stand after the elided word. In "Paul Martin d'Acme Conseil SA" the
            // elided word has index 2, so "Conseil" and "SA" are asked; one cue is enough, and the
            // begin moves two code points on, past "d'", to "Acme".
            for (std::size_t k = at + 1; k < words.size(); ++k)
                if (text.is_organisation_cue(words[k])) {
                    span.begin = words[at].begin + 2;
                    return;
                }
        }

        // The words of a heading in capitals before the organisation.
        void cut_heading_words(const name_text& text, const organisation_edge_frame& frame, model_span& span)
        {
            const std::vector<name_word> words = text.words(span.begin, span.end);
            if (!frame.caps_line || words.size() < 2)
                return;
            std::vector<std::string> keys;
            keys.reserve(words.size());
            for (const name_word& w : words)
                keys.push_back(text.key(w));
            // content_after[k]: a word after k is no common, function or
            // connector word.
            std::vector<bool> content_after(words.size() + 1, false);
            // Filled from the right, because each entry builds on the one after it; the extra last
            // entry stays false. For two common words and then a name the entries are true, true,
            // false.
            for (std::size_t k = words.size(); k-- > 0;)
                content_after[k] = content_after[k + 1] ||
                                   (k + 1 < words.size() && !is_common_or_function(keys[k + 1]) &&
                                    !name_connectors().contains(keys[k + 1]));
            std::size_t cut = 0;
            bool set = false;
            // The loop runs on after a match, so the last place that qualifies decides and
            // everything before it goes, skippable or not. The final word is never a candidate,
            // which keeps at least one word in the span.
            for (std::size_t k = 0; k + 1 < words.size(); ++k) {
                // A connector, and the word right after one, may sit inside a name, so neither is
                // a place to cut.
                const bool skippable = is_common_or_function(keys[k]) && !text.is_organisation_word(words[k], keys[k]) &&
                                       !name_connectors().contains(keys[k]) &&
                                       (k == 0 || !name_connectors().contains(keys[k - 1]));
                if (!skippable)
                    continue;
                // A particle directly before a name word belongs to that name. An earlier
                // skippable word can still set the cut, which then leaves the particle in the
                // span.
                if (surname_particles().contains(keys[k]) && !is_common_or_function(keys[k + 1]) &&
                    !text.is_organisation_word(words[k + 1], keys[k + 1]))
                    continue;
                // Without a content word further right, cutting here would leave nothing but
                // common, function and connector words.
                if (content_after[k]) {
                    cut = k + 1;
                    set = true;
                }
            }
            if (set)
                span.begin = words[cut].begin;
        }

        bool skip_back_blanks_to_comma(const name_text& text, std::uint64_t s) noexcept
        {
            while (s > 0 && is_name_blank(text.at(s - 1)))
                --s;
            return s > 0 && text.at(s - 1) == ',';
        }

        // One step of the left extension; false when the pass ends.
        bool extend_left_once(const name_text& text, const organisation_edge_frame& frame, model_span& span)
        {
            // The frame's prev_end bounds the search, so the extension cannot run into the span
            // before.
            const std::optional<name_word> p = word_before_span(text, span.begin, frame.prev_end);
            if (!p)
                return false;
            const std::string key = text.key(*p);
            const bool p_capital = text.is_capitalised(*p);
            // Vocabulary words are tried first and need no further context. Small letters are
            // enough only on a line written in small letters; partner words are left to the tests
            // below.
            if ((p_capital || (frame.lowercase_line && text.starts_lower_case(*p))) &&
                organisation_vocabulary().contains(key) && !partner_words().contains(key)) {
                span.begin = p->begin;
                return true;
            }
            bool particle_ok = false;
            if (surname_particles().contains(key)) {
                // Read afresh on each step, since an earlier step may have put a new word at the
                // front. surname_like means that this front word looks like a family name:
                // capitalised, and no common, organisation or first name.
                const std::vector<name_word> words = text.words(span.begin, span.end);
                bool surname_like = false;
                if (!words.empty()) {
                    const std::string first = text.key(words.front());
                    surname_like = text.is_capitalised(words.front()) && !is_common_or_function(first) &&
                                   !text.is_organisation_word(words.front(), first) && !first_names().contains(first);
                }
                // At the start of a sentence a capital says nothing about the word, so a surname
                // must follow there; elsewhere the capital is enough.
                if (p_capital) {
                    particle_ok = !(at_sentence_start(text, p->begin) && !surname_like);
                } else if (key == "van" || key == "ter" || key == "ten") {
                    particle_ok = true;
                } else if (key == "von") {
                    // The small particle of a name ("Carl von Linde", "von
                    // Ardenne GmbH" at the head of a line), not the
                    // preposition of "Angebot von Bauer GmbH".
                    const std::optional<name_word> q = word_before_span(text, p->begin, frame.prev_end);
                    if (q) {
                        const std::string qk = text.key(*q);
                        particle_ok = text.is_capitalised(*q) && (first_names().contains(qk) ||
                                                                  civil_titles().contains(qk) ||
                                                                  salutation_titles().contains(qk));
                    } else {
                        // No word was found before "von", which also happens after punctuation, so
                        // the text itself is asked: "(von Ardenne GmbH" follows a cut and keeps
                        // its particle.
                        particle_ok = follows_cut(text, p->begin);
                    }
                } else if (key == "der" || key == "den") {
                    // Accepted only as the second half of "van der" or "von der". This step takes
                    // "der" alone; the next one judges "van" or "von" by its own rule.
                    const std::optional<name_word> q = word_before_span(text, p->begin, frame.prev_end);
                    if (q) {
                        const std::string qk = text.key(*q);
                        particle_ok = qk == "van" || qk == "von";
                    }
                } else if (key == "de" || key == "du") {
                    // follows_cut also accepts a comma, which is not enough for "de" or "du",
                    // hence the separate test.
                    particle_ok = surname_like && follows_cut(text, p->begin) &&
                                  !skip_back_blanks_to_comma(text, p->begin);
                }
            }
            // The word's casing has to match the line: capitals on a line in capitals, small
            // letters elsewhere. A small-letter particle already accepted still comes through
            // here, because reaching a head noun takes in more of the name.
            if ((!p_capital || !particle_ok) && p_capital == frame.caps_line &&
                (name_connectors().contains(key) || edge_articles().contains(key))) {
                std::optional<name_word> c;
                const std::optional<name_word> q = word_before_span(text, p->begin, frame.prev_end);
                // Looks past an article and its connector. For "Ministere de la Culture" with the
                // span at "Culture", the word before is "la", then "de", and the candidate is
                // "Ministere".
                if (edge_articles().contains(key) && q && name_connectors().contains(text.key(*q)))
                    c = word_before_span(text, q->begin, frame.prev_end);
                else if (name_connectors().contains(key))
                    c = q;
                if (c) {
                    const std::string ck = text.key(*c);
                    if ((text.is_capitalised(*c) || frame.lowercase_line) && organisation_vocabulary().contains(ck) &&
                        !partner_words().contains(ck) && !company_forms().contains(ck)) {
                        // The begin jumps to the head noun, so the connector and article between
                        // come along in this single step.
                        span.begin = c->begin;
                        return true;
                    }
                }
            }
            if (!particle_ok)
                return false;
            span.begin = p->begin;
            return true;
        }

        // The extra steps before a span made of organisation words only.
        void extend_bare_organisation(const name_text& text, const organisation_edge_frame& frame, model_span& span)
        {
            // Asked once, before the loop: the second step still runs after the first has added a
            // word that is no organisation word.
            if (!text.all_organisation_words(text.words(span.begin, span.end)))
                return;
            for (int step = 0; step < extra_steps; ++step) {
                const std::optional<name_word> p = word_before_span(text, span.begin, frame.prev_end);
                if (!p)
                    return;
                const std::string key = text.key(*p);
                if (greeting_words().contains(key) || civil_titles().contains(key) ||
                    salutation_titles().contains(key))
                    return;
                bool take = false;
                if (text.is_capitalised(*p)) {
                    // A capitalised function word is taken only directly before the original span,
                    // and only where its capital means something: not on a line in capitals nor at
                    // the start of a sentence. Other common words end the extension.
                    if (is_common_or_function(key))
                        take = step == 0 && !frame.caps_line && function_words().contains(key) &&
                               !at_sentence_start(text, p->begin);
                    else
                        take = true;
                } else {
                    take = frame.lowercase_line && !is_common_or_function(key);
                }
                if (!take)
                    return;
                span.begin = p->begin;
            }
        }
    }

    line_letters line_letter_counts(const decoded_text& decoded, std::uint64_t position, bool sentence_piece) noexcept
    {
        line_letters counts;
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        const std::uint64_t n = cps.size();
        // Clamped so that a position past the end counts backwards from the text's end instead of
        // reading outside it.
        position = std::min(position, n);
        const auto count = [&](std::uint32_t c) {
            if (!is_counted_letter(c))
                return;
            ++counts.letters;
            if (lower_code_point(c) != c)
                ++counts.capitals;
        };
        const auto stops = [sentence_piece](std::uint32_t c) {
            if (is_line_end_code(c))
                return true;
            return sentence_piece && (c == '\t' || c == ',' || c == ';' || c == ':' || c == '.' || c == '!' || c == '?');
        };
        // Walks back from the code point before the position, while the loop below starts at the
        // position itself, so none is counted twice. The window limits code points, not letters.
        for (std::uint64_t i = position; i > 0 && position - i < line_window && !stops(cps[i - 1]); --i)
            count(cps[i - 1]);
        for (std::uint64_t i = position; i < n && i - position < line_window && !stops(cps[i]); ++i)
            count(cps[i]);
        return counts;
    }

    organisation_edge_frame make_organisation_edge_frame(const name_text& text, std::uint64_t prev_end,
                                                         std::uint64_t next_begin, std::uint64_t begin)
    {
        organisation_edge_frame frame;
        frame.prev_end = prev_end;
        frame.limit = std::min(text.size(), next_begin);
        const line_letters line = line_letter_counts(text.decoded(), begin);
        // With ten letters on the line, eight capitals pass (80 >= 80) and seven do not (70 < 80).
        frame.caps_line = mostly_capitals(line);
        frame.lowercase_line = line_is_lowercase(text.decoded(), begin);
        return frame;
    }

    std::optional<name_word> word_before_span(const name_text& text, std::uint64_t b, std::uint64_t prev_end)
    {
        // The smallest case is a one-letter word and its blank, which needs b to be at least 2;
        // this also keeps the reads below from going under zero.
        if (b < 2 || !is_name_blank(text.at(b - 1)))
            return std::nullopt;
        const std::uint64_t end = b - 1;
        std::uint64_t start = end;
        while (start > prev_end) {
            const std::uint32_t c = text.at(start - 1);
            if (is_letter_or_digit(c)) {
                --start;
                continue;
            }
            // An apostrophe or hyphen stays in the word when a letter or digit stands before it,
            // so "Saint-Roch" is read whole; otherwise the word begins after the mark.
            if ((is_refinement_apostrophe(c) || is_refinement_hyphen(c)) && start >= 2 &&
                is_letter_or_digit(text.at(start - 2))) {
                --start;
                continue;
            }
            break;
        }
        // A word glued to the span before belongs to it.
        if (start == prev_end && prev_end > 0 && is_letter_or_digit(text.at(prev_end - 1)))
            return std::nullopt;
        name_word w{start, end};
        if (is_elided_shape(text, w))
            w.begin += 2;
        // An empty word means that something other than a word stood before the blank, such as
        // punctuation or a second blank.
        if (w.begin >= w.end || w.begin < prev_end)
            return std::nullopt;
        return w;
    }

    bool at_sentence_start(const name_text& text, std::uint64_t s) noexcept
    {
        if (s == 0)
            return true;
        // Tabs are skipped along with blanks, so an indented word still counts as the first of its
        // line.
        while (s > 0 && (text.at(s - 1) == 0x09 || is_name_blank(text.at(s - 1))))
            --s;
        if (s == 0)
            return true;
        const std::uint32_t c = text.at(s - 1);
        switch (c) {
        case '.': case '!': case '"': case '(': case '-': case ':': case '?':
        case 0xAB: case 0x201C: case 0x2022: case 0x2028: case 0x2029:
            return true;
        default:
            return c >= 0x0A && c <= 0x0D;
        }
    }

    bool follows_cut(const name_text& text, std::uint64_t s)
    {
        // Unlike at_sentence_start, this skips no tab explicitly but lists it as a cut, and it
        // accepts a comma or semicolon but not a full stop.
        while (s > 0 && is_name_blank(text.at(s - 1)))
            --s;
        if (s == 0)
            return true;
        const std::uint32_t c = text.at(s - 1);
        if ((c >= 0x09 && c <= 0x0D) || c == '(' || c == ',' || c == '-' || c == ':' || c == ';' || c == 0x2010 ||
            c == 0x2011 || c == 0x2028 || c == 0x2029)
            return true;
        // With no punctuation before the position, the run of letters that ends there is folded
        // and looked up; an empty run gives false.
        std::uint64_t start = s;
        while (start > 0 && is_letter(text.at(start - 1)))
            --start;
        return start < s && cut_words().contains(text.fold(start, s));
    }

    void settle_organisation_left_edge(const name_text& text, const organisation_edge_frame& frame, model_span& span)
    {
        // Both cuts come before the extension, which would otherwise start from words that are
        // about to be dropped. The heading cut works on what the person cut has left.
        cut_person_before_elision(text, span);
        cut_heading_words(text, frame, span);
        // The second pass exists because extend_bare_organisation may bring new words within
        // reach, such as a particle before a name it has just taken. That extension runs once, so
        // the whole is bounded at 3 + 2 + 3 steps.
        for (int pass = 0; pass < 2; ++pass) {
            for (int step = 0; step < extension_steps; ++step)
                if (!extend_left_once(text, frame, span))
                    break;
            if (pass == 0)
                extend_bare_organisation(text, frame, span);
        }
    }
}
