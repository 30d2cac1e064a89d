// The four organisation families of the rule pass read as one: a first walk
// hashes each word once against the bit tables of the first tests of
// find_organisation_names, find_known_organisations, find_public_bodies and
// find_uk_public_bodies, and lists for each the words it may read; each
// family then reads its list alone. Declared with the other families in
// recognizer_families.h.
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/organisations/known_organisations.h"
#include "engine/detect/organisations/organisation_names.h"
#include "engine/detect/organisations/organisation_text.h"
#include "engine/detect/organisations/public_bodies.h"
#include "engine/interface/entity_kind.h"

#include <cstdint>
#include <iterator>
#include <vector>

namespace dlib
{
namespace
{

// The bits of the masks, one for each set of opener_masks.
enum : std::uint8_t
{
    names_bit = 1,
    known_bit = 2,
    uk_bit = 4,
    uk_link_bit = 8,
    public_acronym_bit = 16,
    public_first_word_bit = 32,
    public_head_noun_bit = 64,
    names_small_letters_bit = 128,
};

// The bit of the names' openers asked of a word of each casing: a word
// without a capital is read by their readings only as a legal form, "plc"
// or "ecole", and not as a word of the other lists in small letters
// ("company", "group"), which are frequent.
constexpr std::uint8_t names_bits[] = {names_small_letters_bit, names_bit, names_bit, names_bit,
                                       names_small_letters_bit};
static_assert(casing_other == 0 && casing_none == 4 && std::size(names_bits) == 5);

const filtered_word_masks& opener_masks()
{
    static const filtered_word_masks masks = [] {
        const public_body_first_lists& public_lists = public_body_openers();
        return filtered_word_masks({&organisation_name_openers(), &known_organisation_openers(),
                                    &uk_public_body_openers(), &uk_place_kind_links(), &public_lists.acronyms,
                                    &public_lists.first_words, &public_lists.body_words,
                                    &organisation_name_small_letter_openers()});
    }();
    return masks;
}

// The tables that the first walk reads, taken once for all texts: the walk
// is made for every text, and each accessor costs a guarded call.
struct walk_tables
{
    const filtered_word_masks& masks = opener_masks();
    const known_name_tables& known = known_name_first_tables();
    const public_body_first_lists& public_lists = public_body_openers();
};
const walk_tables& tables_of_walk()
{
    static const walk_tables tables{};
    return tables;
}

// The words that each family may read, kept on the thread from text to text.
struct family_words
{
    std::vector<std::size_t> names;
    std::vector<std::size_t> known;
    std::vector<std::size_t> public_bodies;
    std::vector<std::size_t> uk;
};

}

    void find_organisations(const pii_detector& detector, const rule_pass_text& pass,
                            std::vector<rule_span>& candidates)
    {
        if (!detector.is_enabled(KIND_ORG))
            return;  // as each of the four families does
        thread_local family_words lists;
        lists.names.clear();
        lists.known.clear();
        lists.public_bodies.clear();
        lists.uk.clear();
        const walk_tables& tables = tables_of_walk();
        const filtered_word_masks& masks = tables.masks;
        const known_name_tables& known = tables.known;
        const public_body_first_lists& public_lists = tables.public_lists;
        const decoded_text& decoded = pass.decoded;
        const std::uint32_t* const code_points = decoded.code_points.data();
        const std::size_t size = decoded.size();
        const word_token* const words = pass.words.data();
        const std::size_t count = pass.words.size();
        // A word of fewer than three code points is read as a legal form
        // when '.' follows it, whatever the lists hold.
        const auto short_before_dot = [&](const word_token& w) {
            return w.end - w.begin < 3 && w.end < size && code_points[w.end] == '.';
        };
        for (std::size_t k = 0; k < count; ++k) {
            const word_token& w = words[k];
            // The word's bucket, hashed once for the masks and the tables
            // that its first tests ask.
            const std::size_t bucket = filtered_word_set::bucket_of_word(w.folded);
            const std::uint8_t here = masks.mask_at(bucket);
            if (here == 0) {
                if (short_before_dot(w))
                    lists.names.push_back(k);
                continue;
            }
            if ((here & names_bits[w.casing]) != 0 || short_before_dot(w))
                lists.names.push_back(k);
            // The first tests of the walk of the known names, asked here
            // where the word is at hand: most words they let through open no
            // listed name.
            if ((here & known_bit) != 0 && may_open_known_name(decoded, w) &&
                !opens_no_known_name_at(
                    known, decoded, words, count, k, [&] { return bucket; },
                    [&] { return filtered_word_set::bucket_of_word(words[k + 1].folded); }))
                lists.known.push_back(k);
            // The first tests of the readings of the public bodies: an
            // acronym in capitals or camel case, a listed name's first word
            // capitalised or in capitals, or a head noun, which is looked up
            // here as nearly every word that its bit table lets through is
            // a frequent word in small letters ("the").
            if (((here & public_acronym_bit) != 0 && (w.casing == casing_upper || w.casing == casing_camel)) ||
                ((here & public_first_word_bit) != 0 &&
                 (w.casing == casing_capitalised || w.casing == casing_upper)) ||
                ((here & public_head_noun_bit) != 0 && public_lists.body_words.contains_at(w.folded, bucket)))
                lists.public_bodies.push_back(k);
            // A cased word before "of" may open a place kind: it is listed
            // before the word itself, which keeps the list in text order.
            if ((here & uk_link_bit) != 0 && k > 0 && words[k - 1].casing != casing_other &&
                (lists.uk.empty() || lists.uk.back() != k - 1))
                lists.uk.push_back(k - 1);
            // "St" and "Saint" open an institution alone, which their first
            // tests nearly always refuse ("St James Street").
            if ((here & uk_bit) != 0 && w.casing != casing_other &&
                ((w.folded != "st" && w.folded != "saint") ||
                 may_open_saint_institution(decoded, words, count, k)))
                lists.uk.push_back(k);
        }
        // A family given no word reads none and finds nothing, and is not
        // called: most texts give one family or more no word.
        if (!lists.names.empty())
            find_organisation_names_among(detector, pass, &lists.names, candidates);
        if (!lists.known.empty())
            find_known_organisations_among(detector, pass, &lists.known, candidates);
        if (!lists.public_bodies.empty())
            find_public_bodies_among(detector, pass, &lists.public_bodies, candidates);
        if (!lists.uk.empty())
            find_uk_public_bodies_among(detector, pass, &lists.uk, candidates);
    }
}
