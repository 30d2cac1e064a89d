// British public bodies and institutions named in English: a place before a
// body word ("Camden Borough Council", "West Midlands Police"), the "City of
// Westminster" form and institutions named after a saint ("St Mary's
// Hospital"). Declared with the other families in recognizer_families.h.
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/organisation_text.h"
#include "engine/detect/organisations/public_bodies.h"
#include "engine/interface/entity_kind.h"

namespace dlib
{
namespace
{

const word_set& uk_body_head_words()
{
    static const word_set set = make_word_set("council court police constabulary authority tribunal");
    return set;
}
const word_set& uk_body_qualifiers()
{
    static const word_set set = make_word_set(
        "city county borough district crown magistrates magistrates' high family coroner's coroners police fire "
        "housing health parish town metropolitan regional state employment immigration asylum works first tier "
        "upper lower tax property social appeal appeals planning licensing");
    return set;
}
const word_set& uk_institution_words()
{
    static const word_set set = make_word_set(
        "hospital hospice school college academy church chapel cathedral infirmary surgery clinic university hall");
    return set;
}
const word_set& uk_place_kind_words()
{
    static const word_set set = make_word_set("town city borough county village");
    return set;
}
const word_set& uk_body_suffix_words()
{
    static const word_set set = make_word_set("department station service force");
    return set;
}

const filtered_word_set& quick_head_words()
{
    static const filtered_word_set set(uk_body_head_words());
    return set;
}

}

    bool may_open_saint_institution(const decoded_text& decoded, const word_token* words, std::size_t count,
                                    std::size_t i)
    {
        const word_token& w = words[i];
        if ((w.folded != "st" && w.folded != "saint") || w.casing != casing_capitalised || i + 2 >= count)
            return false;
        const word_token& name = words[i + 1];
        const std::uint64_t after = w.end + (char_at(decoded, w.end) == '.' ? 1 : 0);
        return name.casing == casing_capitalised && name.begin == after + 1 && is_apostrophe(char_at(decoded, name.end));
    }

namespace
{

// The last word of "St Mary's Hospital" from the word "St" at i.
std::optional<std::size_t> saint_institution(const decoded_text& decoded, const std::vector<word_token>& words,
                                             std::size_t i)
{
    if (!may_open_saint_institution(decoded, words.data(), words.size(), i))
        return std::nullopt;
    const word_token& name = words[i + 1];
    const std::uint64_t u = name.end;
    std::size_t k = 0;
    if (words[i + 2].folded == "s" && words[i + 2].begin == u + 1)
        k = i + 3;
    else if (name.folded.ends_with('s'))
        k = i + 2;
    else
        return std::nullopt;
    std::optional<std::size_t> last;
    for (std::size_t m = k; m <= k + 1 && m < words.size(); ++m) {
        const std::uint64_t gap = words[m].begin - words[m - 1].end;
        if (words[m].casing != casing_capitalised || gap < 1 || gap > 2)
            break;
        if (uk_institution_words().contains(words[m].folded))
            last = m;
    }
    return last;
}

// The last word of "City of Westminster" from the word "City" at i.
std::optional<std::size_t> place_kind(const decoded_text& decoded, const std::vector<word_token>& words,
                                      std::size_t i)
{
    const word_token& w = words[i];
    const auto spaced = [&](std::size_t k) {
        return words[k].begin == words[k - 1].end + 1 && is_blank(decoded.code_points[words[k - 1].end]);
    };
    if (w.casing != casing_capitalised || i + 2 >= words.size() || words[i + 1].folded != "of" ||
        !uk_place_kind_words().contains(w.folded) || !spaced(i + 1) || !spaced(i + 2) ||
        (words[i + 2].casing != casing_capitalised && words[i + 2].casing != casing_upper) ||
        in_list(words[i + 2], flag_common_word))
        return std::nullopt;
    std::size_t last = i + 2;
    while (last < i + 4 && last + 1 < words.size() && words[last + 1].casing == casing_capitalised &&
           spaced(last + 1) && !in_list(words[last + 1], flag_common_word))
        ++last;
    return last;
}

// The first and last words of "Camden Borough Council" from the body word at i.
std::optional<std::pair<std::size_t, std::size_t>> body_word(const decoded_text& decoded,
                                                             const std::vector<word_token>& words, std::size_t i)
{
    const word_token& w = words[i];
    if (i == 0 || w.casing == casing_other || !quick_head_words().contains(w.folded) ||
        is_hyphen(char_before(decoded, w.begin)) || is_hyphen(char_at(decoded, w.end)))
        return std::nullopt;
    std::size_t j = i;
    int places = 0;
    for (int steps = 0; steps < 5 && j > 0; ++steps) {
        const word_token& p = words[j - 1];
        const std::uint64_t gap = words[j].begin - p.end;
        if ((p.casing != casing_capitalised && p.casing != casing_upper) || gap < 1 || gap > 2 ||
            !gap_holds_only(decoded, p.end, words[j].begin,
                            [](std::uint32_t c) { return c == 0x20 || is_apostrophe(c); }))
            break;
        if (in_list(p, flag_civil_title) || is_hyphen(char_before(decoded, p.begin)))
            break;
        if (uk_body_qualifiers().contains(p.folded)) {
            --j;
            continue;
        }
        if (direction_words().contains(p.folded) && places >= 1 && p.casing == casing_capitalised) {
            --j;
            break;
        }
        if (in_list(p, flag_common_word))
            break;
        ++places;
        --j;
    }
    if (places == 0)
        return std::nullopt;
    std::uint64_t b = words[j].begin;
    while (b > 0 && is_blank(decoded.code_points[b - 1]))
        --b;
    if (b > 0 && is_digit(decoded.code_points[b - 1]))
        return std::nullopt;  // an address number
    std::size_t last = i;
    if (i + 1 < words.size() && uk_body_suffix_words().contains(words[i + 1].folded) &&
        words[i + 1].casing != casing_other && words[i + 1].begin == w.end + 1 &&
        decoded.code_points[w.end] == 0x20)
        last = i + 1;
    return std::pair{j, last};
}

}

namespace
{

// The walk of find_uk_public_bodies; without skip, every cased word is
// offered to the three forms in turn.
template <bool skip>
void walk_uk_public_bodies(const pii_detector& detector, const rule_pass_text& pass,
                           const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates)
{
    if (!detector.options.use_public_bodies || !detector.is_enabled(KIND_ORG))
        return;
    const decoded_text& decoded = pass.decoded;
    const std::vector<word_token>& words = pass.words;
    // Read through a pointer and a count taken once: the calls below
    // would have the vector read again for every word.
    const word_token* const word_data = words.data();
    const std::size_t count = words.size();
    const filtered_word_set& head_words = quick_head_words();
    walked_words walked(count, listed);
    for (std::size_t i = 0; i < count;) {
        if (listed != nullptr) {
            i = walked.next(i, [](std::size_t) { return true; });
            if (i == count)
                break;
        }
        const word_token& w = word_data[i];
        if (w.casing == casing_other) {
            ++i;  // every form opens or closes on a cased word
            continue;
        }
        // The first tests of the three forms at once: a saint's name and
        // a place kind open on a capitalised word with two words after
        // it, the second of them "of" for a place kind; a body word is a
        // head word after another word. A word that passes none of them
        // opens no form.
        const bool may_open_saint_or_place =
            w.casing == casing_capitalised && i + 2 < count &&
            (w.folded == "st" || w.folded == "saint" || word_data[i + 1].folded == "of");
        if (skip && !may_open_saint_or_place && (i == 0 || !head_words.contains(w.folded))) {
            ++i;
            continue;
        }
        std::size_t first = i;
        std::optional<std::size_t> last = saint_institution(decoded, words, i);
        if (!last)
            last = place_kind(decoded, words, i);
        if (!last) {
            if (const auto body = body_word(decoded, words, i)) {
                first = body->first;
                last = body->second;
            }
        }
        if (!last) {
            ++i;
            continue;
        }
        detector.add_candidate(candidates, words[first].begin, words[*last].end, KIND_ORG, 0.85, 10, false);
        i = *last + 1;
    }
}

}

    void find_uk_public_bodies(const pii_detector& detector, const rule_pass_text& pass,
                               std::vector<rule_span>& candidates)
    {
        walk_uk_public_bodies<true>(detector, pass, nullptr, candidates);
    }

    void find_uk_public_bodies_among(const pii_detector& detector, const rule_pass_text& pass,
                                     const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates)
    {
        walk_uk_public_bodies<true>(detector, pass, listed, candidates);
    }

    const filtered_word_set& uk_public_body_openers()
    {
        static const word_set words = [] {
            word_set built = make_word_set("st saint");
            for (const std::string_view entry : uk_body_head_words())
                built.insert(entry);
            return built;
        }();
        static const filtered_word_set set(words);
        return set;
    }

    const filtered_word_set& uk_place_kind_links()
    {
        static const word_set words = make_word_set("of");
        static const filtered_word_set set(words);
        return set;
    }

    void find_uk_public_bodies_word_by_word(const pii_detector& detector, const rule_pass_text& pass,
                                            std::vector<rule_span>& candidates)
    {
        walk_uk_public_bodies<false>(detector, pass, nullptr, candidates);
    }
}
