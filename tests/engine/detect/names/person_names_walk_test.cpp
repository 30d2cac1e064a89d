// find_person_names against its plain walk (the definition it had before it
// passed over the words that cannot open a group, put quick tests before the
// memory's sets and asked the rejections of groups over the threshold only),
// over generated texts: the same candidates and the same questions to the
// memory, word for word.
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/civil_title_reading.h"
#include "engine/detect/names/name_text.h"
#include "engine/detect/names/recent_list_flags.h"
#include "engine/detect/names/spaced_word_fold.h"
#include "engine/detect/names/word_prefilter.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The plain walk, as find_person_names was written before.
namespace dlib::plain_walk
{
    namespace
    {
        // A group grows by at most this many words from its first name token.
        constexpr std::size_t max_group_words = 7;
        constexpr double threshold = 2.5;

        const word_set& particles_after_title()
        {
            static const word_set set = make_word_set("de du des d van von di da del");
            return set;
        }

        const word_set& two_letter_non_names()
        {
            static const word_set set = make_word_set(
                "ok oh ah eh nu mi re fa go up am pm id tv ue eu uk ci ai ia es ex ie io op os ya cv rh");
            return set;
        }

        const word_set& name_determiners()
        {
            static const word_set set = make_word_set(
                "le la les un une ce cet cette ces son sa ses mon ma mes ton ta tes notre nos votre vos leur leurs "
                "the an this that these those my his her its our their your");
            return set;
        }

        bool is_joiner_code_point(std::uint32_t c) noexcept
        {
            return is_space_or_nbsp(c) || is_name_hyphen(c) || is_name_apostrophe(c);
        }

        // Exactly one joiner code point, or two blanks, between the words.
        bool joined_closely(const decoded_text& decoded, const word_token& a, const word_token& b)
        {
            if (b.begin == a.end + 1)
                return is_joiner_code_point(decoded.code_points[a.end]);
            return b.begin == a.end + 2 && is_space_or_nbsp(decoded.code_points[a.end]) &&
                   is_space_or_nbsp(decoded.code_points[a.end + 1]);
        }

        bool is_vowel_word(std::string_view folded)
        {
            return folded.find_first_of("aeiouy") != std::string_view::npos;
        }

        bool is_unambiguous_first_name(const word_token& w)
        {
            return (recent_list_flags(w) & (flag_first_name | flag_ambiguous_first_name)) == flag_first_name;
        }

        bool remembered(const pii_detector& detector, const word_token& w)
        {
            return !detector.learned_name_words.empty() && detector.learned_name_words.contains(w.folded);
        }

        // The word before ends on the same line, 0 to 2 code points before
        // begin (or 3 with a "." first when dotted is allowed).
        bool word_just_before(const decoded_text& decoded, const word_token& before, std::uint64_t begin,
                              bool dotted)
        {
            if (before.end > begin)
                return false;
            const std::uint64_t gap = begin - before.end;
            if (gap > 3 || (gap == 3 && (!dotted || decoded.code_points[before.end] != '.')))
                return false;
            // A code joiner ("fr#ABC", "dr/Smith") binds no title or cue to a name.
            for (std::uint64_t k = before.end; k < begin; ++k) {
                const std::uint32_t c = decoded.code_points[k];
                if (is_line_break_or_tab(c) || c == '#' || c == '@' || c == '/' || c == '\\' || c == '_' ||
                    c == '=' || (c >= '0' && c <= '9'))
                    return false;
            }
            return true;
        }

        struct counters
        {
            int words = 0;
            int capitalised = 0;
            int upper = 0;
            int first = 0;
            int ambiguous = 0;
            int known = 0;
            int mail = 0;
        };
    }

    bool is_saint_word(std::string_view folded)
    {
        return folded == "saint" || folded == "sainte" || folded == "st" || folded == "ste";
    }

    bool is_name_joiner(const decoded_text& decoded, std::uint64_t start, std::uint64_t end, bool single_letter)
    {
        if (end <= start || end - start >= 3 || end > decoded.size())
            return false;
        const std::uint32_t a = decoded.code_points[start];
        if (end - start == 1)
            return is_space_or_nbsp(a) || is_name_hyphen(a) || is_name_apostrophe(a) || (a == '.' && single_letter);
        const std::uint32_t b = decoded.code_points[start + 1];
        if (is_space_or_nbsp(a) && is_space_or_nbsp(b))
            return true;
        return single_letter && a == '.' && (is_space_or_nbsp(b) || is_name_hyphen(b));
    }


    namespace
    {
        // is_name_token with the memory's answer for the word asked of
        // is_remembered(), so that find_person_names can share it with its
        // own count of remembered words.
        template <class Remembered>
        bool name_token_with(const decoded_text& decoded, const word_token& w, Remembered&& is_remembered)
        {
            if (!is_cased_word(w))
                return false;
            const std::vector<std::uint32_t>& cps = decoded.code_points;
            if (w.end - w.begin == 1) {
                if (w.casing != casing_upper || w.end >= cps.size())
                    return false;
                const std::uint32_t c = cps[w.end];
                if (is_name_apostrophe(c)) {
                    if (w.end + 1 < cps.size() && is_capital(cps[w.end + 1]))
                        return w.folded == "n" || w.folded == "o" || w.folded == "m" || w.folded == "d";
                    return false;
                }
                if (c != '.')
                    return false;
                if (!in_recent_list(w, flag_civil_title))
                    return true;
                // A civil-title letter ("M") is an initial only inside "J.-M." or "M.-J.".
                if (w.begin >= 2 && cps[w.begin - 2] == '.' && is_name_hyphen(cps[w.begin - 1]))
                    return true;
                return w.end + 3 < cps.size() && is_name_hyphen(cps[w.end + 1]) && is_capital(cps[w.end + 2]) &&
                       cps[w.end + 3] == '.';
            }
            if (is_remembered())
                return true;
            const std::string_view f = w.folded;
            if (in_recent_list(w, flag_non_name_word))
                return false;
            if (w.casing != casing_upper)
                return true;
            if (w.end - w.begin >= 3 && is_vowel_word(f))
                return true;
            return in_recent_list(w, flag_first_name);
        }
    }

}

namespace dlib::plain_walk
{
    void plain_person_names(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        const std::vector<word_token>& words = pass.words;
        if (!detector.is_enabled(KIND_PERSON) || words.empty())
            return;
        const decoded_text& decoded = pass.decoded;
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        const std::size_t n = words.size();
        // The per-document memory's answers, once per word and each only
        // when asked: bit 0 worked out whether a remembered name word (bit
        // 1), bit 2 worked out whether a mail word (bit 3). Scratch reused
        // from call to call.
        thread_local std::vector<std::uint8_t> memory_cache;
        memory_cache.assign(n, 0);
        auto known = [&](std::size_t k) {
            std::uint8_t& m = memory_cache[k];
            if ((m & 1) == 0)
                m = static_cast<std::uint8_t>(m | 1 | (remembered(detector, words[k]) ? 2 : 0));
            return (m & 2) != 0;
        };
        auto mail = [&](std::size_t k) {
            std::uint8_t& m = memory_cache[k];
            if ((m & 4) == 0)
                m = static_cast<std::uint8_t>(
                    m | 4 |
                    (detector.is_mail_word(words[k].folded) ? 8 : 0));
            return (m & 8) != 0;
        };
        // Name-token answers, computed once per word: a rejected group sends
        // the walk back to its second word, which would otherwise ask again.
        thread_local std::vector<std::int8_t> token_cache;
        token_cache.assign(n, -1);
        auto token = [&](std::size_t k) {
            // A word with no cased letter is none, as name_token_with answers first.
            if (!is_cased_word(words[k]))
                return false;
            if (token_cache[k] < 0)
                token_cache[k] = name_token_with(decoded, words[k], [&] { return known(k); }) ? 1 : 0;
            return token_cache[k] == 1;
        };
        static const word_prefilter determiners(name_determiners());
        // in_recent_list(w, flag_name_particle) with the list's quick test
        // taken once: the walk asks it of nearly every word.
        const word_quick_test& particle_quick_test =
            word_list_detail::quick_tests()[std::countr_zero(static_cast<std::uint32_t>(flag_name_particle))];
        auto is_particle = [&](const word_token& w) {
            if (w.lists == 0 && !particle_quick_test.may_contain(w.folded))
                return false;
            return (recent_list_flags(w) & flag_name_particle) != 0;
        };

        std::size_t i = 0;
        while (i < n) {
            std::size_t first = i;
            std::size_t last = i;
            std::size_t taken = 1;
            if (!token(i)) {
                // Only a particle may open a group that starts with no name token.
                if (!is_particle(words[i])) {
                    ++i;
                    continue;
                }
                bool after_title = false;
                if (i > 0 && in_recent_list(words[i - 1], flag_civil_title)) {
                    std::uint64_t from = words[i - 1].end;
                    if (from < cps.size() && cps[from] == '.')
                        ++from;
                    after_title = words[i].begin >= from && words[i].begin - from <= 2;
                    for (std::uint64_t k = from; after_title && k < words[i].begin; ++k)
                        after_title = !is_line_break_or_tab(cps[k]);
                }
                const word_token& w = words[i];
                // The memory is asked about the next word only for a cased
                // particle, the one case where its answer counts.
                const bool cased = w.casing == casing_capitalised || w.casing == casing_upper;
                const bool opens = cased ? after_title || (i + 1 < n && known(i + 1))
                                         : after_title && particles_after_title().contains(w.folded);
                if (!opens) {
                    ++i;
                    continue;
                }
                std::size_t t = i + 1;
                if (after_title && i + 2 < n && is_particle(words[i + 1]) && joined_closely(decoded, w, words[i + 1]))
                    t = i + 2;
                if (t >= n || !joined_closely(decoded, words[t - 1], words[t]) || !token(t)) {
                    ++i;
                    continue;
                }
                last = t;
            }

            // Extension.
            while (last + 1 < n && taken < max_group_words) {
                const word_token& l = words[last];
                const word_token& next = words[last + 1];
                if (!is_name_joiner(decoded, l.end, next.begin, l.end - l.begin == 1))
                    break;
                if (token(last + 1)) {
                    ++last;
                    ++taken;
                    continue;
                }
                if (next.casing == casing_upper && next.end - next.begin == 2 && is_vowel_word(next.folded) &&
                    !two_letter_non_names().contains(next.folded) && is_unambiguous_first_name(l) &&
                    (recent_list_flags(next) & (flag_common_word | flag_function_word | flag_civil_title)) == 0 &&
                    (next.end >= cps.size() || !is_letter_or_digit(cps[next.end]))) {
                    ++last;
                    break;
                }
                if (is_particle(next) && next.end - next.begin <= 4 && last + 2 < n &&
                    joined_closely(decoded, next, words[last + 2]) && token(last + 2)) {
                    const word_token& after = words[last + 2];
                    const bool d_period = after.folded == "d" && after.end < cps.size() && cps[after.end] == '.';
                    if (d_period || after.text == "d\u00AA")
                        break;
                    last += 2;
                    taken += 2;
                    continue;
                }
                break;
            }

            // "Rapport de Paul Vodizu" keeps "Paul Vodizu".
            if (last >= first + 2 && is_particle(words[first + 1]) && !in_recent_list(words[first], flag_first_name) &&
                !known(first)) {
                if (is_unambiguous_first_name(words[first + 2]) ||
                    (at_field_start(decoded, words[first].begin) && words[first + 1].casing == casing_other &&
                     (words[first + 1].folded == "de" || words[first + 1].folded == "d")))
                    first += 2;
            }

            if (last > first && in_recent_list(words[first], flag_known_organisation) &&
                !known(first)) {
                bool later_first = false;
                for (std::size_t k = first + 1; k <= last && !later_first; ++k)
                    later_first = in_recent_list(words[k], flag_first_name);
                if (!later_first) {
                    i = first + 1;
                    continue;
                }
            }

            bool organisation_inside = false;
            for (std::size_t k = first; k <= last && !organisation_inside; ++k)
                organisation_inside =
                    words[k].casing != casing_other && in_recent_list(words[k], flag_organisation_word);
            if (organisation_inside) {
                i = last + 1;
                continue;
            }

            {
                const word_token& l = words[last];
                if (l.end < cps.size() && is_name_hyphen(cps[l.end]) && last + 1 < n &&
                    words[last + 1].begin == l.end + 1) {
                    const std::string_view f = words[last + 1].folded;
                    if ((recent_list_flags(words[last + 1]) &
                         (flag_organisation_word | flag_common_word | flag_street_type_fr)) != 0 ||
                        (f.size() > 6 && f.ends_with("strase"))) {
                        i = last + 1;
                        continue;
                    }
                }
            }

            const std::uint64_t begin = words[first].begin;
            std::uint64_t end = words[last].end;
            if (words[last].end - words[last].begin == 1 && end < cps.size() && cps[end] == '.')
                ++end;

            counters c;
            for (std::size_t k = first; k <= last; ++k) {
                const word_token& w = words[k];
                if (is_particle(w) && w.end - w.begin <= 4)
                    continue;
                ++c.words;
                if (w.casing == casing_capitalised || w.casing == casing_camel)
                    ++c.capitalised;
                if (w.casing == casing_upper && w.end - w.begin >= 2)
                    ++c.upper;
                const std::uint32_t lists = recent_list_flags(w);
                if ((lists & flag_ambiguous_first_name) != 0)
                    ++c.ambiguous;
                else if ((lists & flag_first_name) != 0)
                    ++c.first;
                if (known(k))
                    ++c.known;
                if (mail(k))
                    ++c.mail;
            }

            double points = 0.0;
            if (c.first >= 1)
                points = 2.0;
            else if (c.ambiguous >= 1)
                points = c.words < 2 ? 1.0 : 2.0;
            if (c.words >= 2)
                points += 0.5;
            if (c.capitalised >= 1 && c.upper >= 1)
                points += 1.5;
            if (c.known >= 1)
                points += 3.0;
            if (detector.learned_person_values.empty()) {
                if (detector.questions != nullptr)
                    detector.questions->person_values_empty = true;
            } else {
                // A group of one word whose bytes are the word's text has
                // the word's fold (folded is fold_text of text); a group of
                // words that single blanks join, their folds so joined.
                const std::string_view bytes = utf8_view(decoded, pass.utf8, begin, end);
                thread_local std::string scratch;
                std::string_view folded = words[first].folded;
                if (first != last || bytes != words[first].text) {
                    if (end != words[last].end ||
                        !fold_spaced_words(pass.utf8, decoded,
                                           std::span<const word_token>(words.data() + first, last - first + 1),
                                           scratch))
                        fold_text_into(bytes, scratch);
                    folded = scratch;
                }
                if (detector.learned_person_values.contains(folded))
                    points += 4.0;
                else if (detector.questions != nullptr)
                    detector.questions->ask(pii_detector::person_value_key(folded));
            }
            if (c.mail == 1)
                points += 1.5;
            else if (c.mail >= 2)
                points += 3.0;
            bool title = false;
            if (title_length_at(decoded, words[first]) != 0) {
                points += 3.5;
                title = true;
            }

            const bool has_before = first > 0;
            const word_token* before = has_before ? &words[first - 1] : nullptr;
            const bool before_near = has_before && word_just_before(decoded, *before, begin, false);
            // Near without a "." is near with one (the "." counts only at a
            // gap of three): asked again only when it was not.
            if (before_near || (has_before && word_just_before(decoded, *before, begin, true))) {
                const bool sig_title = (before->folded == "ra" || before->folded == "na") && first >= 2 &&
                                       words[first - 2].folded == "sig" && before->begin == words[first - 2].end + 1 &&
                                       cps[words[first - 2].end] == '.';
                if (in_recent_list(*before, flag_civil_title) || sig_title) {
                    points += 3.5;
                    title = true;
                } else if (in_recent_list(*before, flag_person_role_cue)) {
                    points += 2.0;
                } else if (in_recent_list(*before, flag_street_type_fr) ||
                           in_recent_list(*before, flag_organisation_word)) {
                    i = first + 1;
                    continue;
                }
            }

            if (last + 1 < n) {
                const word_token& after = words[last + 1];
                if (after.begin >= end && after.begin - end <= 3 && in_recent_list(after, flag_birth_residence_cue)) {
                    bool same_line = true;
                    for (std::uint64_t k = end; k < after.begin && same_line; ++k)
                        same_line = !is_line_break_or_tab(cps[k]);
                    if (same_line)
                        points += 2.0;
                }
            }
            if (c.words == 1 && c.known == 0 && at_field_start(decoded, begin))
                points -= 1.0;
            const std::string_view first_word = words[first].folded;
            bool rejected = c.known == 0 && is_saint_word(first_word);
            rejected = rejected || (c.words == 1 && c.known == 0 && !title && is_nationality_word(first_word));
            rejected = rejected || (has_before && is_saint_word(before->folded) && begin >= 1 &&
                                    before->end + 1 == begin && is_name_hyphen(cps[before->end]));
            rejected = rejected || (c.known == 0 && before_near && c.first == 0 &&
                                    (before->folded == "a" || before->folded == "en" || before->folded == "au"));
            rejected = rejected || (c.known == 0 && c.first == 0 && before_near &&
                                    determiners.contains(before->folded) && !is_particle(words[first]));
            if (rejected) {
                i = first + 1;
                continue;
            }
            if (c.upper >= 3 && c.capitalised == 0 && c.known == 0)
                points -= 2.0;

            if (points < threshold) {
                i = first + 1;
                continue;
            }
            const bool learn = title || (points >= 3.5 && c.words >= 2);
            detector.add_candidate(out, begin, end, KIND_PERSON, std::min(1.0, points / 5.0), 0, learn);
            i = last + 1;
        }
    }
}

namespace
{
    // Words and joins that reach every branch of the walk: first names and
    // surnames in each casing, particles, titles glued and apart, cue words,
    // street and organisation words, saints, determiners, initials, non-ASCII
    // and invisible characters, tags and malformed bytes.
    const char* const words[] = {
        "Paul", "Jeanne", "Marie", "Anne", "Jean", "Claire", "Pierre", "Sophie", "John", "Hans", "Vodizu",
        "Martin", "Martyn", "Vodizo", "Wo", "Durand", "DURAND", "VODIZU", "PAUL", "WU", "OK", "AI", "EU", "Girard", "Müller", "García",
        "Lefèvre", "ÉLODIE", "Élodie", "de", "De", "DE", "du", "des", "d", "d'", "D'", "van", "Van", "von", "di",
        "da", "del", "la", "le", "La", "Le", "the", "The", "a", "en", "au", "ma", "M", "M.", "Mme", "Mr", "Ms",
        "Dr", "Madame", "Monsieur", "MmeVodizu", "MonsieurDupont", "MADAMEDURAND", "Sig.ra", "Sig.na", "Saint",
        "St", "Sainte", "Saint-", "rue", "Rue", "Banque", "Société", "ACME", "Microsoft", "Google", "française",
        "Français", "Allemand", "deutschen", "né", "habite", "signé", "par", "chez", "avocat", "Projet",
        "Orion", "Atelier", "Vega", "Villeurbanne", "Tuesday", "Rapport", "J", "P", "K", "O", "N", "J.",
        "J.-P.", "M.-J.", "O'", "N'", "dª", "d\u00AA", "x9", "12", "straße", "Hauptstrase", "Καλημέρα", "東京",
        "ǅemal", "ﬁne", "İstanbul", "McDonald", "DeVito", "l'", "qu'", "Ok", "Id",
        // Longer than eight bytes, with the first and last four bytes and
        // the length of a remembered word.
        "Vodizaberg", "Vodizoberg",
        // Of 64 bytes and more, which the memory's quick test reads at its
        // length modulo 64.
        "Vodizuaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Vodizuaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    };
    const char* const joins[] = {
        " ", " ", " ", " ", " ", "  ", "   ", "\t", "\n", "\r\n", "-", "'", "\u2019", "\u00A0", ". ", ".", ", ",
        ",", "#", "/", "@", "_", "=", "3", ".-", "\u200B", "\u00AD", "\uFEFF", "\u2010", "\u2028", "\xff",
        "\xc3", " [[PERSON:Abc#XYZ]] ", " (", ") ", ": ", " & ", " et ", "\"",
        // Every code point that parts a title from a name, and neighbours of
        // them that do not.
        "\\", "\u2029", "\f", "\v", " 9", "0", "?", "^", "`", "A", "\x7f", "\u2027",
    };


    struct walk_result
    {
        std::vector<rule_span> spans;
        std::vector<dlib::pii_detector::short_key_type> keys;
        bool person_values_empty = false;
        bool mail_words_empty = false;
    };

    walk_result run_walk(void (*walk)(const dlib::pii_detector&, const dlib::rule_pass_text&, std::vector<rule_span>&),
                         dlib::pii_detector& detector, const std::string& text, bool learning)
    {
        const names_test::pass_view view(text);
        dlib::pii_detector::memory_questions questions;
        detector.questions = learning ? &questions : nullptr;
        walk_result r;
        walk(detector, view.pass, r.spans);
        detector.questions = nullptr;
        r.keys.assign(questions.keys.begin(), questions.keys.end());
        r.person_values_empty = questions.person_values_empty;
        r.mail_words_empty = questions.mail_words_empty;
        return r;
    }

    // The walks' results, candidate for candidate; the number compared.
    std::size_t expect_same_walks(dlib::pii_detector& detector, const std::string& text, bool learning)
    {
        const walk_result fast = run_walk(dlib::find_person_names, detector, text, learning);
        const walk_result plain = run_walk(dlib::plain_walk::plain_person_names, detector, text, learning);
        EXPECT_EQ(fast.spans.size(), plain.spans.size());
        for (std::size_t k = 0; k < fast.spans.size() && k < plain.spans.size(); ++k) {
            EXPECT_EQ(fast.spans[k].begin, plain.spans[k].begin);
            EXPECT_EQ(fast.spans[k].end, plain.spans[k].end);
            EXPECT_EQ(fast.spans[k].kind, plain.spans[k].kind);
            EXPECT_EQ(fast.spans[k].priority, plain.spans[k].priority);
            EXPECT_EQ(fast.spans[k].score, plain.spans[k].score);
            EXPECT_EQ(fast.spans[k].vouched, plain.spans[k].vouched);
        }
        EXPECT_EQ(fast.keys, plain.keys);
        EXPECT_EQ(fast.person_values_empty, plain.person_values_empty);
        EXPECT_EQ(fast.mail_words_empty, plain.mail_words_empty);
        return fast.spans.size();
    }

    TEST(person_names_walk, same_candidates_and_questions_as_the_plain_walk)
    {
        std::mt19937 random(20261229);
        const auto detector = detector_test::make_detector();
        std::size_t candidates = 0;
        for (int round = 0; round < 4000; ++round) {
            // Memory empty, partly filled, or holding the names of the texts.
            detector->learned_name_words.clear();
            detector->learned_person_values.clear();
            detector->learned_mail_words.clear();
            if (round % 3 != 0) {
                // Several words of one first byte, some of one length too.
                for (const char* w : {"vodizu", "martin", "marie", "martyn", "girard", "anne", "wu", "vodizoberg"})
                    detector->learned_name_words.insert(w);
                for (const char* v :
                     {"paul vodizu", "jeanne martin", "jeanne", "vodizu", "wu", "anne  durand", "vodizaberg"})
                    detector->learned_person_values.insert(v);
            }
            // Sets too large for the walk's quick tests of the memory (a
            // quarter of the words of the text), which then pass every word.
            if (round % 5 == 4) {
                for (const char* w : {"jean", "claire", "hans", "lefevre", "elodie", "muller", "garcia", "pierre",
                                      "sophie", "john", "durand"}) {
                    detector->learned_name_words.insert(w);
                    detector->learned_person_values.insert(w);
                }
            }
            if (round % 3 == 2)
                for (const char* w : {"paul", "durand", "j"})
                    detector->learned_mail_words.insert(w);
            const std::string text = names_test::generated_text(random, words, joins, 40);
            SCOPED_TRACE(text);
            candidates += expect_same_walks(*detector, text, round % 2 == 0);
            if (HasFailure())
                return;
        }
        // The texts reach the scoring, not only the walk.
        EXPECT_GT(candidates, 1000u);
    }

    TEST(person_names_walk, same_candidates_with_a_memory_of_many_words)
    {
        // Long texts, so that memories of up to the listed maximum of 256
        // words are listed, and a few past it: the names of the texts among
        // words of the same first bytes and lengths ("martia", "vodizuaberg"),
        // which crowd the table of listed words.
        std::mt19937 random(20261230);
        const auto detector = detector_test::make_detector();
        const char* const names[] = {"paul", "jeanne", "martin", "marie", "vodizu", "girard", "anne", "wu",
                                     "vodizaberg", "durand", "jean", "claire", "j",
                                     "vodizuaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
        std::size_t candidates = 0;
        for (int round = 0; round < 60; ++round) {
            detector->learned_name_words.clear();
            detector->learned_person_values.clear();
            detector->learned_mail_words.clear();
            const std::size_t extra = round % 6 == 5 ? 300 : static_cast<std::size_t>(round) * 4;
            for (std::size_t k = 0; k < extra; ++k) {
                std::string w = names[k % std::size(names)];
                w.back() = static_cast<char>('a' + (k / std::size(names)) % 26);
                w += std::string(k / (26 * std::size(names)), 'a');
                detector->learned_name_words.insert(w);
                detector->learned_person_values.insert(w + " " + names[(k + 1) % std::size(names)]);
            }
            for (const char* w : names)
                if (round % 2 == 0)
                    detector->learned_name_words.insert(w);
            for (const char* v : {"paul vodizu", "jeanne martin", "jeanne", "anne  durand", "vodizaberg"})
                if (round % 3 != 0)
                    detector->learned_person_values.insert(v);
            const std::string text = names_test::generated_text(random, words, joins, 1600);
            candidates += expect_same_walks(*detector, text, round % 2 == 1);
            if (HasFailure()) {
                ADD_FAILURE() << text;
                return;
            }
        }
        EXPECT_GT(candidates, 1000u);
    }

    TEST(person_names_walk, same_candidates_when_the_memory_changes_between_calls)
    {
        // The walk keeps the room of its quick tests of the memory on the
        // thread: each call must test the words of its own memory, whatever
        // the calls before it held. One text is asked again under memories
        // whose words begin with other bytes, shrink, grow past the quick
        // test's limit and empty, in turn and back.
        std::mt19937 random(20261231);
        const auto detector = detector_test::make_detector();
        const std::vector<std::vector<const char*>> memories = {
            {"vodizu", "vodizaberg", "wu"},
            {"martin", "marie", "paul"},
            {},
            {"jeanne", "girard", "anne", "durand", "martyn", "claire", "jean", "hans", "pierre", "sophie", "john",
             "lefevre", "elodie", "muller", "garcia", "vodizu", "wu", "paul", "martin", "marie"},
            {"martin"},
            {"vodizu", "vodizaberg", "wu"},
        };
        std::size_t candidates = 0;
        for (int round = 0; round < 40; ++round) {
            const std::string text = names_test::generated_text(random, words, joins, 40);
            SCOPED_TRACE(text);
            for (std::size_t m = 0; m < memories.size() * 2; ++m) {
                const std::size_t at = (m * 5 + static_cast<std::size_t>(round)) % memories.size();
                const std::vector<const char*>& memory = memories[at];
                detector->learned_name_words.clear();
                detector->learned_person_values.clear();
                // Person values of their own: the two sets' quick tests
                // and tables are apart.
                for (std::size_t k = 0; k < memory.size(); ++k) {
                    detector->learned_name_words.insert(memory[k]);
                    if (k % 2 == 0)
                        detector->learned_person_values.insert(memory[k]);
                    else
                        detector->learned_person_values.insert(std::string(memory[k - 1]) + " " + memory[k]);
                }
                candidates += expect_same_walks(*detector, text, m % 2 == 0);
                if (HasFailure())
                    return;
            }
        }
        EXPECT_GT(candidates, 100u);
    }

    TEST(person_names_walk, same_candidates_when_the_memory_is_keyed)
    {
        // Person values and mail words learned as the learning pass learns
        // them, with their keys, person values past a quarter of the words
        // of short texts: the walk then tells most folds and words that the
        // memory does not hold by the keys. Each text is asked again as the
        // memory grows (an entry learned between two calls), with an entry
        // put in without a key (the keys then no longer cover the whole set)
        // and after the memory is emptied and learned again to the same
        // counts of other entries.
        std::mt19937 random(20261232);
        const auto detector = detector_test::make_detector();
        const std::vector<std::string> held = {"paul vodizu", "jeanne martin", "jeanne", "vodizu", "wu",
                                               "anne  durand", "vodizaberg", "martin", "paul", "girard"};
        const std::vector<std::string> mail = {"paul", "durand", "j", "vodizu", "martin", "wu"};
        std::vector<std::string> others;
        for (const char* w : {"jean", "claire", "hans", "lefevre", "elodie", "muller", "garcia", "pierre"})
            for (const char* v : {"durand", "martyn", "vodizo"})
                others.push_back(std::string(w) + " " + v);
        // Every entry, a few or none of those of the texts, and others: the
        // walk's folds and words are found, or all told apart by the keys.
        const auto learn = [&](std::size_t from, std::size_t step, std::size_t mail_from) {
            for (std::size_t k = from; k < held.size(); ++k)
                detector->add_person_value(held[k]);
            for (std::size_t k = 0; k < others.size(); k += step)
                detector->add_person_value(others[k]);
            for (std::size_t k = mail_from; k < mail.size(); ++k)
                detector->add_mail_word(mail[k]);
            for (std::size_t k = 0; k < others.size(); k += step)
                detector->add_mail_word(others[k].substr(others[k].find(' ') + 1) + std::to_string(k));
        };
        std::size_t candidates = 0;
        for (int round = 0; round < 300; ++round) {
            const std::string text = names_test::generated_text(random, words, joins, 40);
            SCOPED_TRACE(text);
            detector->reset_memory();
            const std::size_t from = round % 3 == 0 ? held.size() : round % held.size();
            const std::size_t mail_from = round % 5 == 0 ? mail.size() : round % mail.size();
            learn(from, 1 + round % 4, mail_from);
            candidates += expect_same_walks(*detector, text, true);
            for (std::size_t k = 0; k < from && k < 3; ++k) {
                detector->add_person_value(held[k]);
                if (k < mail_from)
                    detector->add_mail_word(mail[k]);
                candidates += expect_same_walks(*detector, text, true);
            }
            if (round % 4 == 1) {
                detector->learned_person_values.insert(held[(round / 4) % held.size()] + " durand");
                detector->learned_person_values.insert(held[(round / 4 + 1) % held.size()]);
                detector->learned_mail_words.insert(mail[(round / 4) % mail.size()]);
                candidates += expect_same_walks(*detector, text, true);
            }
            if (round % 4 == 2) {
                // As many entries as before, others of them.
                const std::size_t values = detector->learned_person_values.size();
                const std::size_t mail_words = detector->learned_mail_words.size();
                detector->reset_memory();
                for (std::size_t k = 0; k < values; ++k)
                    detector->add_person_value(k < held.size() ? held[held.size() - 1 - k]
                                                               : others[k % others.size()] + " " + std::to_string(k));
                for (std::size_t k = 0; k < mail_words; ++k)
                    detector->add_mail_word(k < mail.size() ? mail[mail.size() - 1 - k] : "w" + std::to_string(k));
                candidates += expect_same_walks(*detector, text, true);
            }
            candidates += expect_same_walks(*detector, text, false);
            if (HasFailure())
                return;
        }
        EXPECT_GT(candidates, 1000u);
    }

    // Two words of small letters, "vodiz" and five letters on, whose keys
    // by key have the same short key, as the memory keeps it.
    std::pair<std::string, std::string> words_of_one_short_key(std::uint64_t (*key)(std::string_view))
    {
        std::unordered_map<dlib::pii_detector::short_key_type, std::string> seen;
        for (std::uint32_t k = 0;; ++k) {
            std::string w = "vodiz";
            for (std::uint32_t rest = k, d = 0; d < 5; ++d, rest /= 26)
                w += static_cast<char>('a' + rest % 26);
            const auto [at, added] = seen.emplace(dlib::pii_detector::short_key(key(w)), w);
            if (!added)
                return {at->second, w};
        }
    }

    TEST(person_names_walk, same_candidates_for_a_word_with_the_key_of_a_learned_one)
    {
        // A fold or word that the memory does not hold, whose short key is
        // that of a person value or mail word it holds: the keys let it past,
        // and only the set tells it apart.
        const auto detector = detector_test::make_detector();
        for (const auto key : {&dlib::pii_detector::person_value_key, &dlib::pii_detector::mail_word_key}) {
            const auto [one, other] = words_of_one_short_key(key);
            ASSERT_NE(one, other);
            for (const auto& [held, asked] : {std::pair{one, other}, std::pair{other, one}}) {
                std::string capitalised = asked;
                capitalised[0] = 'V';
                const std::string text = "Madame " + capitalised + " et Paul " + capitalised + ".";
                SCOPED_TRACE(text);
                detector->reset_memory();
                if (key == &dlib::pii_detector::person_value_key)
                    detector->add_person_value(held);
                else
                    detector->add_mail_word(held);
                detector->add_person_value("jeanne martin");
                detector->add_mail_word("durand");
                EXPECT_EQ(expect_same_walks(*detector, text, true), 2u);
            }
        }
    }
}
