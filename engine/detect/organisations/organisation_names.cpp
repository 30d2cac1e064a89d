#include "engine/detect/organisations/organisation_names.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/labels/bank_code_fields.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/organisation_left_edge.h"
#include "engine/detect/organisations/organisation_text.h"
#include "engine/interface/entity_kind.h"

namespace dlib
{
namespace
{

const word_set& org_inner_particles()
{
    static const word_set set =
        make_word_set("de du des d la le les l et and of the for pour di del della dei degli delle der fur");
    return set;
}
const word_set& org_boundary_words()
{
    static const word_set set = make_word_set(
        "chez aupres avec entre par dans vers contre sans siege at with by from into via between against mit bei "
        "von zwischen con presso tra fra contra por para");
    return set;
}
const word_set& company_nouns()
{
    static const word_set set = make_word_set(
        "societe ste entreprise entreprises company firme enseigne firma ditta azienda unternehmen gesellschaft "
        "empresa sociedad societa");
    return set;
}
const word_set& org_determiners()
{
    static const word_set set = make_word_set(
        "la le l une un the a this cette notre votre sa il lo i gli el los las una der die das den dem ein eine "
        "einer einem einen");
    return set;
}
const word_set& org_articles()
{
    static const word_set set =
        make_word_set("the le la les il lo gli el los las der die das den dem des ein eine einer einem einen");
    return set;
}
const word_set& dotted_company_forms()
{
    static const word_set set = make_word_set("srl spa snc sas sapa sl slu sll slp sa sau scoop ek ev");
    return set;
}
const word_set& trailing_company_forms()
{
    static const word_set set = make_word_set(
        "sarl sas sasu eurl snc selarl sci scp gmbh ag bv nv llc llp plc ltd limited inc corp srl oy oyj kft zrt "
        "asbl sprl bvba");
    return set;
}
const word_set& firm_partner_words()
{
    static const word_set set = make_word_set(
        "fils associes associe cie compagnie partenaires freres soeurs sons partners co company associates");
    return set;
}
const word_set& professional_firm_words()
{
    static const word_set set =
        make_word_set("notaires notaire avocats avocat huissiers huissier associes architectes geometres");
    return set;
}
const word_set& committee_words()
{
    static const word_set set = make_word_set(
        "travail avis scientifique scientifiques technique techniques financier financiere direction pilotage "
        "suivi coordination projet projets recherche administration surveillance");
    return set;
}
const word_set& geographic_qualifiers()
{
    static const word_set set = make_word_set("france europe ouest atlantique");
    return set;
}
const word_set& org_surname_particles()
{
    static const word_set set = make_word_set("le la de du des van von di da del mac");
    return set;
}
const word_set& public_sector_qualifiers()
{
    static const word_set set = make_word_set(
        "prive privee public publique mutualiste hospitalier hospitaliere universitaire regional regionale "
        "departemental departementale intercommunal intercommunale municipal municipale general generale medical "
        "medicale dentaire veterinaire pluridisciplinaire specialise specialisee psychiatrique");
    return set;
}
const word_set& descriptive_words()
{
    static const word_set set = make_word_set(
        "grand grande petit petite nouveau nouvelle haut haute bas basse premier premiere espace international "
        "internationale global steering working focus advisory research support project task study user customer "
        "parent press sales marketing quality safety private public digital local regional national european");
    return set;
}
const word_set& place_particles_short()
{
    static const word_set set = make_word_set("sur sous les en de du la le aux saint sainte st ste");
    return set;
}
const word_set& agency_words()
{
    static const word_set set = make_word_set("agence agency office");
    return set;
}

// The lists asked for nearly every word, behind their bit tables.
const filtered_word_set& quick_trailing_forms()
{
    static const filtered_word_set set(trailing_company_forms());
    return set;
}
const filtered_word_set& quick_company_forms()
{
    static const filtered_word_set set(company_forms());
    return set;
}
const filtered_word_set& quick_partner_words()
{
    static const filtered_word_set set(firm_partner_words());
    return set;
}
const filtered_word_set& quick_activity_words()
{
    static const filtered_word_set set(business_activity_words());
    return set;
}
const filtered_word_set& quick_organisation_words()
{
    static const filtered_word_set set(organisation_words());
    return set;
}

// Every entry of the lists that the first tests of the readings below ask,
// with "plc" and "ecole": a word in none of them, of three code points or
// more or not followed by '.', is taken by no reading.
const filtered_word_set& quick_reading_words()
{
    static const word_set named = make_word_set("plc ecole");
    static const word_set all =
        merged_word_sets({&trailing_company_forms(), &company_forms(), &firm_partner_words(), &business_activity_words(),
                          &geographic_qualifiers(), &organisation_words(), &named});
    static const filtered_word_set set(all);
    return set;
}

// The words without capitals that a reading below takes by their fold
// alone: a legal form closing a name in small letters, "plc" and the
// "ecole" of "Auto-ecole" (a short word before '.' is taken too, whatever
// it is).
const filtered_word_set& quick_small_letter_reading_words()
{
    static const word_set named = make_word_set("plc ecole");
    static const word_set all = merged_word_sets({&trailing_company_forms(), &named});
    static const filtered_word_set set(all);
    return set;
}

// The lists that head_noun asks of each word after a head noun, behind one
// mask of their bit tables: that word is hashed once for all of them, and a
// list is looked up only when its bit is set. The bits follow the order of
// the sets given to the masks.
struct head_noun_lists
{
    enum : std::uint8_t
    {
        boundary_bit = 1,
        inner_particle_bit = 2,
        form_ext_bit = 4,
        public_sector_bit = 8,
        geographic_bit = 16,
        committee_bit = 32,
    };
    const word_set& boundary_words = org_boundary_words();
    const word_set& inner_particles = org_inner_particles();
    const word_set& forms_ext = company_forms_ext();
    const word_set& public_sector = public_sector_qualifiers();
    const word_set& geographic = geographic_qualifiers();
    const word_set& committee = committee_words();
    filtered_word_masks masks = [this] {
        const filtered_word_set sets[] = {filtered_word_set(boundary_words), filtered_word_set(inner_particles),
                                          filtered_word_set(forms_ext),      filtered_word_set(public_sector),
                                          filtered_word_set(geographic),     filtered_word_set(committee)};
        return filtered_word_masks({&sets[0], &sets[1], &sets[2], &sets[3], &sets[4], &sets[5]});
    }();

    // set.contains(word), told word's mask: a clear bit refuses the word
    // without the lookup.
    static bool holds(std::uint8_t mask, std::uint8_t bit, const word_set& set, std::string_view word)
    {
        return (mask & bit) != 0 && set.contains(word);
    }
};
const head_noun_lists& quick_head_noun_lists()
{
    static const head_noun_lists lists;
    return lists;
}

// The lists that the first tests of the scan below ask of nearly every word,
// and those that head_noun asks of each word after a head noun, read through
// references rather than through their accessors word after word. Taken
// once for all texts: a scan is made for every text, and each accessor
// costs a guarded call.
struct scan_lists
{
    const filtered_word_set& trailing_forms = quick_trailing_forms();
    const filtered_word_set& company_form_words = quick_company_forms();
    const filtered_word_set& partner_set = quick_partner_words();
    const filtered_word_set& activity_words = quick_activity_words();
    const filtered_word_set& head_nouns = quick_organisation_words();
    const word_set& geographic = geographic_qualifiers();
    const filtered_word_set& reading_words = quick_reading_words();
    const head_noun_lists& after_head = quick_head_noun_lists();
    const word_set& nouns = company_nouns();
};
const scan_lists& lists_of_scan()
{
    static const scan_lists lists{};
    return lists;
}

struct scan : scan_lists
{
    const pii_detector& detector;
    const decoded_text& decoded;
    const std::vector<word_token>& words;
    std::vector<rule_span>& out;

    std::uint32_t at(std::uint64_t index) const { return char_at(decoded, index); }
    std::uint64_t length(std::size_t w) const { return words[w].end - words[w].begin; }
    bool common(std::size_t w) const { return in_list(words[w], flag_common_word); }
    bool activity(std::size_t w) const { return activity_words.contains(words[w].folded); }
    bool gap_has_break(std::uint64_t s, std::uint64_t e) const
    {
        return !gap_holds_only(decoded, s, e, [](std::uint32_t c) { return !is_break(c); });
    }
    void add(std::uint64_t begin, std::uint64_t end, double score, std::int32_t bonus)
    {
        detector.add_candidate(out, begin, end, KIND_ORG, score, bonus, false);
    }
    // The end of a trailing legal form, with the '.' of "Inc.", "Co." or "Corp.".
    std::uint64_t form_end(std::size_t w, bool with_co) const
    {
        const std::string_view f = words[w].folded;
        const bool dotted = f == "inc" || f == "corp" || (with_co && f == "co");
        return words[w].end + (dotted && at(words[w].end) == '.' ? 1 : 0);
    }

    // Word a stands on a line written in capitals, or in a piece of a
    // sentence written in capitals (between line breaks and , ; : . ! ?).
    bool in_capitals_heading(std::size_t a) const
    {
        return mostly_capitals(line_letter_counts(decoded, words[a].begin)) ||
               mostly_capitals(line_letter_counts(decoded, words[a].begin, true));
    }

    bool lowercase_form(std::size_t i);
    enum class form_after { not_applied, plain_nothing, other_nothing, appended };
    form_after legal_form_after(std::size_t i, std::size_t& next);
    bool legal_form_before(std::size_t i);
    bool partner_word(std::size_t i);
    bool activity_word(std::size_t i);
    // head_noun is told whether word i is a listed head noun, in capitals
    // or capitalised (listed_head_noun), which its caller has asked.
    bool head_noun(std::size_t i, bool listed);

    // The first tests of the readings above, inline: nearly every word fails
    // them, and a reading whose first test fails returns false (or
    // not_applied) having changed nothing, so the scan skips the call. b is
    // the word's filtered_word_set::bucket_of_word, which the walk works out
    // once for all of them.
    bool may_be_lowercase_form(std::size_t i, std::size_t b) const
    {
        return words[i].casing == casing_other && i != 0 && trailing_forms.contains_at(words[i].folded, b);
    }
    bool may_be_legal_form_after(std::size_t i, std::size_t b) const
    {
        const word_token& w = words[i];
        if (length(i) < 3 && at(w.end) == '.')
            return true;
        const bool shape = w.casing == casing_upper || w.casing == casing_camel ||
                           (w.casing == casing_capitalised && length(i) >= 3) || w.folded == "plc";
        return shape && company_form_words.contains_at(w.folded, b);
    }
    bool may_be_legal_form_before(std::size_t i) const
    {
        return words[i].casing == casing_upper && length(i) > 2;
    }
    bool may_be_partner_word(std::size_t i, std::size_t b) const
    {
        return i != 0 && is_capitalised(words[i]) && partner_set.contains_at(words[i].folded, b);
    }
    bool may_be_activity_word(std::size_t i, std::size_t b) const
    {
        return i != 0 && words[i].casing == casing_capitalised &&
               (activity_words.contains_at(words[i].folded, b) || geographic.contains(words[i].folded));
    }
    // False when no reading takes word i: true for every word that the
    // first tests of the readings (or the walk's own tests) let through.
    bool may_be_read(const word_token& w, std::size_t b) const
    {
        // The code point after a short word read here as char_at reads it,
        // without the call.
        if (w.end - w.begin < 3 && (w.end < decoded.size() ? decoded.code_points[w.end] : 0) == '.')
            return true;
        return reading_words.contains_at(w.folded, b);
    }
    bool listed_head_noun(std::size_t i, std::size_t b) const
    {
        const word_token& w = words[i];
        return (w.casing == casing_capitalised || w.casing == casing_upper) && head_nouns.contains_at(w.folded, b);
    }
};

// A legal form in small letters closing a name in a line of small letters
// ("vodizu sarl").
bool scan::lowercase_form(std::size_t i)
{
    const word_token& w = words[i];
    if (w.casing != casing_other || i == 0 || !quick_trailing_forms().contains(w.folded) ||
        !line_is_lowercase(decoded, w.begin))
        return false;
    const auto is_activity = [&](std::size_t k) {
        return activity(k) || company_forms_ext().contains(words[k].folded);
    };
    std::size_t j = i;
    int count = 0;
    for (int steps = 0; steps < 3 && j > 0; ++steps) {
        if (!joined_by_space(decoded, words, j - 1))
            break;
        const word_token& p = words[j - 1];
        if (p.casing != casing_other || org_boundary_words().contains(p.folded) ||
            company_nouns().contains(p.folded) || in_list(p, flag_function_word) ||
            in_list(p, flag_civil_title) || company_forms().contains(p.folded))
            break;
        const bool is_act = is_activity(j - 1);
        if (common(j - 1) && !is_act)
            break;
        if (!is_act)
            ++count;
        --j;
    }
    while (j < i && is_activity(j))
        ++j;
    if (count < 1 || j >= i)
        return false;
    add(words[j].begin, form_end(i, false), 0.75, 0);
    return true;
}

// A legal form after the name, written as a word ("Vodizu Freres SARL") or
// dotted ("Rossi S.p.A.").
scan::form_after scan::legal_form_after(std::size_t i, std::size_t& next)
{
    const word_token& w = words[i];
    const std::size_t n = words.size();
    bool dotted = false;
    std::size_t last = i;
    std::uint64_t end = w.end;
    if (length(i) < 3 && at(w.end) == '.') {
        std::string gathered(w.folded);
        std::size_t cur = i;
        while (cur + 1 < n && words[cur + 1].begin == words[cur].end + 1 && at(words[cur].end) == '.' &&
               length(cur + 1) <= 2 && gathered.size() + words[cur + 1].folded.size() <= 5) {
            gathered += words[cur + 1].folded;
            ++cur;
        }
        if (cur > i && dotted_company_forms().contains(gathered)) {
            dotted = true;
            last = cur;
            end = words[cur].end + (at(words[cur].end) == '.' ? 1 : 0);
        }
    }
    if (!dotted) {
        const bool shape = w.casing == casing_upper || w.casing == casing_camel ||
                           (w.casing == casing_capitalised && length(i) >= 3) || w.folded == "plc";
        if (!shape || !quick_company_forms().contains(w.folded))
            return form_after::not_applied;
        if (length(i) < 3 && w.casing == casing_upper && i + 1 < n) {
            const word_token& t = words[i + 1];
            if (t.casing == casing_upper && length(i + 1) > 2 && t.begin - w.end < 3 &&
                !gap_has_break(w.end, t.begin) && !company_forms().contains(t.folded))
                return form_after::not_applied;  // "SA VODIZU": the form opens the name
        }
        end = form_end(i, true);
    }

    std::size_t j = i;
    int count = 0;
    for (int steps = 0; steps < 6 && j > 0; ++steps) {
        const word_token& p = words[j - 1];
        const std::uint64_t gs = p.end;
        const std::uint64_t ge = words[j].begin;
        const bool comma = dotted && j == i && ge == gs + 2 && at(gs) == ',' && at(gs + 1) == 0x20;
        if (!comma && !is_organisation_joiner(decoded, gs, ge))
            break;
        if (org_boundary_words().contains(p.folded) || company_nouns().contains(p.folded) ||
            in_list(p, flag_civil_title))
            break;
        // "IBAN and BIC of Acme Ltd": the label of a bank field stays out of the name.
        if (p.casing == casing_upper && is_bank_code_label(decoded, p.begin, p.end))
            break;
        if (p.casing == casing_upper && in_list(p, flag_function_word) &&
            !org_inner_particles().contains(p.folded))
            break;
        if (p.casing == casing_upper && company_forms().contains(p.folded))
            break;
        if ((p.folded == "et" || p.folded == "and") && !firm_partner_words().contains(words[j].folded))
            break;
        const bool article = org_articles().contains(p.folded);
        if (article && p.casing != casing_upper)
            break;
        if (!article && !is_capitalised(p)) {
            if (!company_forms_ext().contains(p.folded))
                break;
        } else if (!common(j - 1) && !org_inner_particles().contains(p.folded) &&
                   !company_forms().contains(p.folded)) {
            ++count;
        }
        --j;
    }
    std::size_t k = j;
    for (; k < i; ++k) {
        const word_token& t = words[k];
        const bool skip =
            t.casing == casing_other || org_inner_particles().contains(t.folded) ||
            (common(k) && (length(k) <= 3 || at_field_start(decoded, t.begin) ||
                           (t.casing == casing_upper && !activity(k) && !company_forms_ext().contains(t.folded))));
        if (!skip)
            break;
    }
    if (count >= 1 && k < i) {
        add(words[org_name_start(decoded, words, k)].begin, end, 0.85, 0);
        next = last + 1;
        return form_after::appended;
    }
    return dotted ? form_after::other_nothing : form_after::plain_nothing;
}

// A legal form in capitals before the name ("SAS MARBEX").
bool scan::legal_form_before(std::size_t i)
{
    const word_token& w = words[i];
    if (w.casing != casing_upper || length(i) <= 2 || i + 1 >= words.size() || words[i + 1].begin - w.end >= 3 ||
        gap_has_break(w.end, words[i + 1].begin))
        return false;
    std::size_t last = i;
    for (std::size_t k = i + 1; k <= i + 4 && k < words.size(); ++k) {
        if (!is_organisation_joiner(decoded, words[k - 1].end, words[k].begin))
            break;
        const word_token& t = words[k];
        if (is_capitalised(t) && !company_forms().contains(t.folded) && !in_list(t, flag_civil_title) &&
            !(common(k) && t.casing == casing_upper)) {
            last = k;
            continue;
        }
        if (t.casing == casing_other && org_inner_particles().contains(t.folded))
            continue;
        break;
    }
    if (last == i || common(last))
        return false;
    add(w.begin, words[last].end, 0.8, 0);
    return true;
}

// A partner word after the name ("Martin & Fils", "Durand et Associes").
bool scan::partner_word(std::size_t i)
{
    const word_token& w = words[i];
    if (i == 0 || !is_capitalised(w) || !quick_partner_words().contains(w.folded))
        return false;
    std::uint64_t b = w.begin;
    while (b > 0 && is_blank(decoded.code_points[b - 1]))
        --b;
    std::size_t j = 0;
    if (b > 0 && decoded.code_points[b - 1] == '&') {
        std::uint64_t a = b - 1;
        while (a > 0 && is_blank(decoded.code_points[a - 1]))
            --a;
        if (a != words[i - 1].end)
            return false;
        j = i - 1;
    } else if (i > 1 && (words[i - 1].folded == "et" || words[i - 1].folded == "and") &&
               joined_by_space(decoded, words, i - 2) && joined_by_space(decoded, words, i - 1)) {
        j = i - 2;
    } else {
        return false;
    }
    if (!is_capitalised(words[j]) || common(j) || in_list(words[j], flag_civil_title) ||
        gap_has_break(words[j].end, w.begin))
        return false;
    add(words[org_name_start(decoded, words, j)].begin, w.end, 0.8, 0);
    return true;
}

// An activity word after the name ("Lebrun Immobilier").
bool scan::activity_word(std::size_t i)
{
    const word_token& w = words[i];
    if (i == 0 || w.casing != casing_capitalised ||
        !(activity(i) || geographic_qualifiers().contains(w.folded)))
        return false;
    if (i + 1 < words.size() && words[i + 1].casing == casing_capitalised && activity(i + 1) &&
        joined_by_space(decoded, words, i))
        return false;  // the last activity word of a run carries the name
    const bool metropolitan = w.folded == "metropole" || w.folded == "agglomeration" || w.folded == "agglo";
    std::size_t j = i;
    int count = 0;
    for (int steps = 0; steps < 3 && j > 0 && joined_by_space(decoded, words, j - 1); ++steps) {
        const word_token& p = words[j - 1];
        if (!(p.casing == casing_capitalised ||
              (metropolitan && (p.casing == casing_upper || p.casing == casing_camel))))
            break;
        if (descriptive_words().contains(p.folded) || in_list(p, flag_organisation_word) ||
            in_list(p, flag_civil_title) || company_forms().contains(p.folded) ||
            org_surname_particles().contains(p.folded) || org_articles().contains(p.folded) ||
            company_nouns().contains(p.folded) || is_nationality_word(p.folded))
            break;
        if (!activity(j - 1)) {
            if (common(j - 1) && !metropolitan)
                break;
            ++count;
        }
        --j;
    }
    while (j < i && activity(j))
        ++j;
    if (count < 1 || j >= i)
        return false;
    add(words[org_name_start(decoded, words, j)].begin, w.end, 0.75, 0);
    return true;
}

// A head noun before the name ("Cabinet Lefevre", "Centre hospitalier
// Saint-Roch", "la Societe Marbex").
bool scan::head_noun(std::size_t i, bool listed)
{
    const word_token& w = words[i];
    const std::size_t n = words.size();
    const bool auto_ecole = w.folded == "ecole" && i > 0 && words[i - 1].folded == "auto" &&
                            words[i - 1].casing == casing_capitalised && words[i - 1].end + 1 == w.begin &&
                            is_hyphen(decoded.code_points[w.begin - 1]);
    if (!auto_ecole && !listed)
        return false;
    if (is_hyphen(at(w.end)) || (!auto_ecole && is_hyphen(char_before(decoded, w.begin))))
        return false;
    // "DIE PRAXIS BLEIBT GESCHLOSSEN": a head noun in capitals after an
    // article in capitals, on a line or in a piece of a sentence written in
    // capitals, is a noun of the heading; after "LA SOCIETE" the name is
    // still taken alone.
    if (w.casing == casing_upper && i > 0 && words[i - 1].casing == casing_upper &&
        org_determiners().contains(words[i - 1].folded) && joined_by_space(decoded, words, i - 1) &&
        !nouns.contains(w.folded) && in_capitals_heading(i - 1))
        return false;

    std::uint64_t e = w.end;
    std::uint64_t l = w.end;
    int taken = 0;
    std::size_t first = n;
    int count = 0;
    bool particle = false;
    bool after_particle = false;
    bool public_body = auto_ecole;
    std::size_t k = i + 1;
    for (; k <= i + 6 && k < n; ++k) {
        const word_token& t = words[k];
        // One blank, the joiner between nearly every two words of a name,
        // told without the call.
        const bool one_blank = t.begin == e + 1 && e < decoded.size() && decoded.code_points[e] == 0x20;
        if (!one_blank && !is_organisation_joiner(decoded, e, t.begin))
            break;
        using hl = head_noun_lists;
        const std::uint8_t tm = after_head.masks.mask(t.folded);
        if (in_list(t, flag_civil_title) || hl::holds(tm, hl::boundary_bit, after_head.boundary_words, t.folded))
            break;
        if ((t.folded == "et" || t.folded == "and") &&
            !(k + 1 < n && firm_partner_words().contains(words[k + 1].folded)))
            break;
        if (hl::holds(tm, hl::inner_particle_bit, after_head.inner_particles, t.folded) ||
            (!is_capitalised(t) && hl::holds(tm, hl::form_ext_bit, after_head.forms_ext, t.folded))) {
            if (taken == 0 && (t.folded == "de" || t.folded == "du" || t.folded == "d"))
                particle = true;
            after_particle = true;
            e = t.end;
            continue;
        }
        if (taken == 0 && !after_particle && t.casing == casing_other &&
            hl::holds(tm, hl::public_sector_bit, after_head.public_sector, t.folded)) {
            public_body = true;
            e = t.end;
            continue;
        }
        if (!is_capitalised(t))
            break;
        if (common(k) && !hl::holds(tm, hl::form_ext_bit, after_head.forms_ext, t.folded) &&
            !hl::holds(tm, hl::geographic_bit, after_head.geographic, t.folded)) {
            if (taken > 0 || (t.casing == casing_upper && w.casing == casing_upper))
                break;
        } else if (taken >= 1 && !after_particle) {
            if (is_hyphen(at(t.end)) && k + 1 < n &&
                (t.folded == "saint" || t.folded == "sainte" || place_particles_short().contains(words[k + 1].folded)))
                break;  // a place name such as Saint-Denis starts
            if (t.casing == casing_upper && words[k - 1].casing == casing_capitalised)
                break;  // a surname in capitals after a first name
        }
        if (taken == 0)
            first = k;
        e = l = t.end;
        ++taken;
        after_particle = false;
        // Only whether a word counts is read after the walk: once one has,
        // the words after it are not looked up.
        if (count == 0 && !hl::holds(tm, hl::committee_bit, after_head.committee, t.folded) &&
            !hl::holds(tm, hl::geographic_bit, after_head.geographic, t.folded))
            ++count;
    }
    if (count == 0 || (particle && agency_words().contains(w.folded)) ||
        (taken == 1 && first == i + 1 && common(first)))
        return false;
    std::uint64_t end = l;
    if (k < n && words[k].begin == l + 1 && at(l) == 0x20 && professional_firm_words().contains(words[k].folded))
        end = words[k].end;
    std::uint64_t begin = w.begin;
    if (auto_ecole) {
        begin = words[i - 1].begin;
    } else if (nouns.contains(w.folded) && first < n && first > i && i > 0 &&
               org_determiners().contains(words[i - 1].folded) && w.begin - words[i - 1].end <= 2 &&
               !gap_has_break(words[i - 1].end, w.begin)) {
        begin = words[first].begin;
    }
    add(begin, end, 0.8, public_body ? 8 : 0);
    return true;
}

}

    std::size_t org_name_start(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t f)
    {
        std::size_t k = f;
        while (k > 0 && words[k].begin > 0 && is_hyphen(decoded.code_points[words[k].begin - 1]) &&
               words[k - 1].end + 1 == words[k].begin)
            --k;
        if (k < f && is_capitalised(words[k]))
            f = k;
        if (f == 0)
            return 0;
        const word_token& p = words[f - 1];
        const std::string_view next = words[f].folded;
        if (org_surname_particles().contains(p.folded) && p.casing == casing_capitalised &&
            joined_by_space(decoded, words, f - 1) && !common_words().contains(next) &&
            !organisation_words().contains(next) && !business_activity_words().contains(next)) {
            if (f >= 2) {
                const word_token& q = words[f - 2];
                if ((q.folded == "de" || q.folded == "du" || q.folded == "van" || q.folded == "von") &&
                    q.casing == casing_other && joined_by_space(decoded, words, f - 2) &&
                    at_line_start(decoded, q.begin))
                    return f - 2;
            }
            return f - 1;
        }
        if (p.folded == "d" && words[f].begin == p.end + 1 && is_apostrophe(char_at(decoded, p.end)) &&
            at_line_start(decoded, p.begin))
            return f - 1;
        return f;
    }

    namespace
    {
        // The walk of find_organisation_names; without skip, every word is
        // read in turn.
        template <bool skip>
        void walk_organisation_names(const pii_detector& detector, const rule_pass_text& pass,
                                     const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates)
        {
            if (!detector.is_enabled(KIND_ORG))
                return;
            scan s{{lists_of_scan()}, detector, pass.decoded, pass.words, candidates};
            const std::size_t count = pass.words.size();
            // The words read through a pointer taken once: the calls below
            // would have the vector read again for every word.
            const word_token* const word_data = pass.words.data();
            walked_words walked(count, listed);
            for (std::size_t i = 0; i < count;) {
                // The bucket of word i, worked out once for the first tests
                // of every reading.
                std::size_t b = 0;
                // Straight to the next word that a reading may take: nearly
                // every word of a text is none.
                if constexpr (skip) {
                    i = walked.next(i, [&](std::size_t k) {
                        b = filtered_word_set::bucket_of_word(word_data[k].folded);
                        return s.may_be_read(word_data[k], b);
                    });
                    if (i == count)
                        break;
                } else {
                    b = filtered_word_set::bucket_of_word(word_data[i].folded);
                }
                std::size_t next = i + 1;
                const word_token& w = pass.words[i];
                if (w.casing == casing_other || w.casing == casing_none) {
                    // A word without capitals only closes a name as a legal
                    // form (in small letters, dotted or "plc") or is the
                    // "ecole" of "Auto-ecole".
                    if (!(s.may_be_lowercase_form(i, b) && s.lowercase_form(i))) {
                        if ((w.end - w.begin < 3 && char_at(pass.decoded, w.end) == '.') || w.folded == "plc")
                            s.legal_form_after(i, next);
                        else if (w.folded == "ecole")
                            s.head_noun(i, s.listed_head_noun(i, b));
                    }
                    i = next;
                    continue;
                }
                // A word with a capital is no legal form in small letters.
                const scan::form_after after =
                    s.may_be_legal_form_after(i, b) ? s.legal_form_after(i, next) : scan::form_after::not_applied;
                if (after != scan::form_after::appended &&
                    !(after == scan::form_after::plain_nothing && s.may_be_legal_form_before(i) &&
                      s.legal_form_before(i)) &&
                    !(s.may_be_partner_word(i, b) && s.partner_word(i)) &&
                    !(s.may_be_activity_word(i, b) && s.activity_word(i))) {
                    // The head noun's first test, whose answer head_noun
                    // takes rather than asking it again.
                    const bool listed = s.listed_head_noun(i, b);
                    if (listed || w.folded == "ecole")
                        s.head_noun(i, listed);
                }
                i = next;
            }
        }
    }

    void find_organisation_names(const pii_detector& detector, const rule_pass_text& pass,
                                 std::vector<rule_span>& candidates)
    {
        walk_organisation_names<true>(detector, pass, nullptr, candidates);
    }

    void find_organisation_names_among(const pii_detector& detector, const rule_pass_text& pass,
                                       const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates)
    {
        walk_organisation_names<true>(detector, pass, listed, candidates);
    }

    const filtered_word_set& organisation_name_openers()
    {
        return quick_reading_words();
    }

    const filtered_word_set& organisation_name_small_letter_openers()
    {
        return quick_small_letter_reading_words();
    }

    void find_organisation_names_word_by_word(const pii_detector& detector, const rule_pass_text& pass,
                                              std::vector<rule_span>& candidates)
    {
        walk_organisation_names<false>(detector, pass, nullptr, candidates);
    }
}
