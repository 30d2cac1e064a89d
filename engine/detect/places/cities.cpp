#include "engine/detect/places/cities.h"

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/places/place_text.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>
#include <string>

namespace dlib
{
namespace
{
    using namespace places;

    const word_set& major_french_cities()
    {
        static const word_set set = make_word_set("paris lyon marseille rennes nantes bordeaux lille toulouse nice brest");
        return set;
    }

    // One to three digits from index, not followed by another digit: a
    // level or a version ("RAID 5", "WINDOWS 11"), shorter than a postcode.
    bool short_number_at(const decoded_text& text, std::uint64_t index)
    {
        std::uint64_t e = index;
        while (e < text.size() && e - index < 4 && is_digit(at(text, e)))
            ++e;
        return e > index && e - index <= 3;
    }

    const word_set& postcode_amount_words()
    {
        static const word_set set = make_word_set(
            "euro euros eur dollar dollars usd franc francs chf livre livres pound pounds gbp yen yuan ht ttc km "
            "habitants hab");
        return set;
    }

    const word_set& street_prefixes_it_es()
    {
        static const word_set set = make_word_set(
            "via viale piazza piazzale corso largo vicolo calle avenida avda plaza paseo camino carretera ronda "
            "travesia c");
        return set;
    }

    bool single_joiner_between(const decoded_text& text, std::uint64_t p, std::uint64_t q)
    {
        return q == p + 1 && is_joining(at(text, p));
    }

    bool is_residence_verb(std::string_view folded)
    {
        if (folded.size() < 6 || folded.size() > 8 || (folded[0] != 'h' && folded[0] != 'r'))
            return false;
        return folded == "habite" || folded == "habitent" || folded == "reside" || folded == "resident";
    }

    bool is_city_cue(std::string_view folded)
    {
        switch (folded.size()) {
        case 1: return folded[0] == 'a' || folded[0] == 'd';
        case 2: return folded == "au" || folded == "en" || folded == "in" || folded == "at" || folded == "de" ||
                       folded == "di";
        case 3: return folded == "aux";
        case 6:
        case 8: return is_residence_verb(folded);
        default: return false;
        }
    }

    // The towns after a postcode, among the words after a blank and a digit:
    // the postcode is the five digits before the blank, with no letter,
    // digit, dot or comma before them and no time ("12:34567"). A postcode
    // is read from its town back, so that the text is not searched for
    // digits; the towns come in text order, as the postcodes do.
    void postcode_and_town(const pii_detector& detector, const rule_pass_text& pass,
                           const std::vector<std::size_t>& after_digits, std::vector<rule_span>& out)
    {
        const decoded_text& text = pass.decoded;
        const std::vector<word_token>& words = pass.words;
        const std::uint32_t* const cp = text.code_points.data();
        for (const std::size_t k : after_digits) {
            const word_token& town = words[k];
            if (town.begin < 6 || !is_capitalised_or_upper(town))
                continue;
            const std::uint64_t e = town.begin - 1;  // the blank
            const std::uint64_t d = e - 5;
            bool five_digits = true;
            for (std::uint64_t i = d; i < e && five_digits; ++i)
                five_digits = is_digit(cp[i]);
            if (!five_digits)
                continue;
            if (d > 0) {
                const std::uint32_t before = cp[d - 1];
                if (is_letter_or_digit(before) || before == '.' || before == ',')
                    continue;
            }
            if (d >= 2 && is_digit(cp[d - 2]) && cp[d - 1] == ':')
                continue;
            if (common_acronyms().contains(town.folded) || postcode_amount_words().contains(town.folded))
                continue;
            const bool article = (town.folded == "le" || town.folded == "la" || town.folded == "les" ||
                                  town.folded == "l") &&
                                 k + 1 < words.size() && is_name_cased(words[k + 1]) &&
                                 single_joiner_between(text, town.end, words[k + 1].begin);
            if (!in_list(town, flag_common_word) || major_french_cities().contains(town.folded) || article)
                detector.add_candidate(out, d, city_end_after(text, words, k), KIND_LOCATION, 0.85, 0, false);
        }
    }

    // True for casing_capitalised, casing_upper and casing_camel, as
    // is_name_cased, in one comparison.
    bool name_cased_casing(std::int32_t casing) noexcept
    {
        return static_cast<std::uint32_t>(casing) - casing_capitalised <= casing_camel - casing_capitalised;
    }

    void residence_cues_towns(const pii_detector& detector, const rule_pass_text& pass,
                              const std::vector<std::size_t>& cues, std::vector<rule_span>& out)
    {
        const decoded_text& text = pass.decoded;
        const std::vector<word_token>& words = pass.words;
        for (const std::size_t i : cues) {
            const word_token& cue = words[i];
            if (is_hyphen(at(text, cue.end)) || (cue.begin > 0 && is_hyphen(at(text, cue.begin - 1))))
                continue;
            const word_token& town = words[i + 1];
            if (!is_name_cased(town) || town.begin != cue.end + 1 || is_break(at(text, cue.end)))
                continue;
            if (in_list(town, flag_common_word) && !major_french_cities().contains(town.folded))
                continue;
            if (common_acronyms().contains(town.folded) || street_prefixes_it_es().contains(town.folded) ||
                in_list(town, flag_street_type_fr))
                continue;
            if (in_list(town, flag_first_name) && !in_list(town, flag_ambiguous_first_name))
                continue;
            // "en RAID 5": a word in capitals with a short number after it
            // names a technical level or version, not a town; a large city's
            // district keeps its number ("PARIS 15"), and a town keeps the
            // postcode written after it ("BREST 29200").
            if (town.casing == casing_upper && is_blank(at(text, town.end)) &&
                short_number_at(text, town.end + 1) && !major_french_cities().contains(town.folded))
                continue;
            bool evidence = is_residence_verb(cue.folded);
            if (!evidence) {
                const std::size_t reach = (cue.folded == "de" || cue.folded == "d") ? 1 : 10;
                // No break lies from checked to the cue: each word back reads
                // only the code points up to the ones read before.
                std::uint64_t checked = cue.begin;
                for (std::size_t j = i; j > 0 && i - j < reach; --j) {
                    const word_token& w = words[j - 1];
                    bool broken = false;
                    for (std::uint64_t c = w.end; c < checked && !broken; ++c)
                        broken = is_break(text.code_points[c]);
                    if (broken)
                        break;
                    checked = std::min(checked, w.end);
                    if (residence_cues().contains(w.folded)) {
                        evidence = true;
                        break;
                    }
                }
            }
            if (evidence)
                detector.add_candidate(out, town.begin, city_end_after(text, words, i + 1), KIND_LOCATION, 0.85, 0,
                                       false);
        }
    }

    // "Paris, le 3 mars 2024", "Berlin, den 3. März", "Roma, 3/4/2024".
    void place_and_date(const pii_detector& detector, const rule_pass_text& pass,
                        const std::vector<std::size_t>& line_starts, std::vector<rule_span>& out)
    {
        const decoded_text& text = pass.decoded;
        const std::vector<word_token>& words = pass.words;
        const std::uint64_t n = text.size();
        for (const std::size_t f : line_starts) {
            const word_token& town = words[f];
            if (!comma_after_words(text, words, f))
                continue;
            const std::uint64_t e = city_end_after(text, words, f);
            if (at(text, e) != ',' || at(text, e + 1) != ' ' || e + 4 > n)
                continue;
            std::uint64_t i = e + 2;
            bool article = false;
            std::uint64_t w = i;
            while (w < n && is_letter(at(text, w)))
                ++w;
            if (w > i && at(text, w) == ' ') {
                std::string word;
                for (std::uint64_t c = i; c < w; ++c)
                    append_utf8(word, text.code_points[c]);
                const std::string folded = fold_text(word);
                if (folded == "le" || folded == "den" || folded == "a" || folded == "li" || folded == "il" ||
                    folded == "el") {
                    article = true;
                    i = w + 1;
                }
            }
            std::uint64_t j = i;
            while (j < n && j - i < 3 && is_digit(at(text, j)))
                ++j;
            if (j == i || j - i > 2 || j + 1 > n)
                continue;
            const std::uint32_t after = at(text, j);
            bool accepted = false;
            if (article && (after == ' ' || after == '.'))
                accepted = true;
            else if ((after == '/' || (!article && after == '.')) && is_digit(at(text, j + 1)))
                accepted = true;
            else if (after == '.' && at(text, j + 1) == ' ' && is_letter(at(text, j + 2)))
                accepted = true;
            else if (after == 0xB0 || (after == ' ' && is_lower_letter(at(text, j + 1))))
                accepted = true;
            if (!accepted)
                continue;
            if (in_list(town, flag_common_word) && !major_french_cities().contains(town.folded))
                continue;
            detector.add_candidate(out, town.begin, e, KIND_LOCATION, 0.85, 0, false);
        }
    }
}

std::uint64_t city_end_after(const decoded_text& text, const std::vector<word_token>& words, std::size_t k)
{
    std::uint64_t end = words[k].end;
    std::size_t next = k + 1;
    while (next < words.size() && next <= k + 6) {
        const word_token& w = words[next];
        if (!single_joiner_between(text, end, w.begin) || w.folded == "cedex")
            break;
        if (is_name_cased(w)) {
            if (in_list(w, flag_common_word) && !place_name_particles().contains(w.folded))
                break;
            end = w.end;
            ++next;
            continue;
        }
        const bool connector = place_name_particles().contains(w.folded) ||
                               (w.folded == "a" && is_hyphen(at(text, w.begin - 1)) && is_hyphen(at(text, w.end)));
        if (!connector || next + 1 >= words.size())
            break;
        const word_token& after = words[next + 1];
        if (!single_joiner_between(text, w.end, after.begin) || !is_name_cased(after))
            break;
        end = after.end;
        next += 2;
    }
    return end;
}

bool comma_after_words(const decoded_text& text, const std::vector<word_token>& words, std::size_t f)
{
    const std::uint32_t* const cp = text.code_points.data();
    const std::uint64_t n = text.size();
    for (std::size_t k = f; k < f + 8; ++k) {
        // A word ends at no letter and begins after none: the next word
        // begins right after the joining character when a letter is there.
        const std::uint64_t p = words[k].end;
        if (p + 1 >= n)
            return false;
        if (cp[p] == ',')
            return true;
        if (!is_joining(cp[p]) || k + 1 == words.size() || words[k + 1].begin != p + 1)
            return false;
    }
    return false;
}

void find_city_openers(const decoded_text& text, const std::vector<word_token>& words, city_openers& found)
{
    found.cues.clear();
    found.line_starts.clear();
    found.after_digits.clear();
    const std::size_t count = words.size();
    const word_token* const w = words.data();
    const std::uint32_t* const cp = text.code_points.data();
    // The settings turn on a name-cased word: a line start is one (the last
    // word excepted), a cue comes right before one, a town after a postcode
    // is one. Most words of prose are in small letters and are passed over
    // on their case alone, in a loop of their own that reads nothing else.
    const word_token* const last = w + count;
    for (const word_token* p = w;; ++p) {
        while (p != last && !name_cased_casing(p->casing))
            ++p;
        if (p == last)
            break;
        // The index is worked out only for what is kept.
        const auto index = [w](const word_token* q) { return static_cast<std::size_t>(q - w); };
        if (p != w && p->begin == p[-1].end + 1) {
            if (is_city_cue(p[-1].folded))
                found.cues.push_back(index(p - 1));
            // One code point parts the word from the one before, whose last
            // letter is no blank: the word opens a line when that code point
            // is a line break.
            if (p + 1 != last && is_line_break(cp[p->begin - 1]))
                found.line_starts.push_back(index(p));
            continue;
        }
        // A word one code point after the word before follows a letter: only
        // a word further from it may follow a blank after a digit.
        if (p->begin >= 2 && is_blank(cp[p->begin - 1]) && is_digit(cp[p->begin - 2]))
            found.after_digits.push_back(index(p));
        if (p + 1 != last) {
            // The word lies in the text: every position before it is one.
            std::uint64_t b = p->begin;
            while (b > 0 && (cp[b - 1] == ' ' || cp[b - 1] == '\t'))
                --b;
            if (b == 0 || is_line_break(cp[b - 1]))
                found.line_starts.push_back(index(p));
        }
    }
}

void find_cities(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
{
    if (!detector.is_enabled(KIND_LOCATION))
        return;
    // Scratch reused from call to call: find_cities does not come back to itself.
    thread_local city_openers openers;
    find_city_openers(pass.decoded, pass.words, openers);
    postcode_and_town(detector, pass, openers.after_digits, out);
    residence_cues_towns(detector, pass, openers.cues, out);
    place_and_date(detector, pass, openers.line_starts, out);
}
}
