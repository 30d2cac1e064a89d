/*
 * Walks the words of a text and proposes organisation candidates for public bodies. At each word
 * it tries three readings in a fixed order: an acronym, a listed full name, then a head noun with
 * the words after it. An acronym or full name moves the walk past its last word, while a head noun
 * moves it on by one word, so later readings may start inside its span. The word lists are
 * function-local statics built on first use and shared by all texts. Word positions count code
 * points and are turned into byte offsets just for list lookups on the source text.
 */
#include "engine/detect/organisations/public_bodies.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/organisation_text.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>

namespace dlib
{
namespace
{

// Words that may go on a head noun even in small letters, as "commerce" does in "Tribunal de
// commerce". Entries carry no accents because they are compared with folded words.
const word_set& body_qualifiers()
{
    static const word_set set = make_word_set(
        "judiciaire administratif administrative correctionnel correctionnelle commerce prud'hommes prudhommes "
        "police appel assises cassation instance grande departemental departementale regional regionale municipal "
        "municipale general generale interdepartemental interdepartementale primaire nationale national nationaux "
        "superieur superieure interministeriel interministerielle territorial territoriale territoriaux publique "
        "publiques public publics sociale sociales social economique economiques financiere financieres finances "
        "sante education armees interieur justice culture travail emploi famille familles allocations familiales "
        "assurance maladie vieillesse retraite retraites solidarite solidarites agriculture ecologie transports "
        "logement sports affaires etrangeres europe recherche enseignement jeunesse securite civile douanes impots "
        "statistique protection populations enfance handicap ordinario ordinaria amministrativo amministrativa "
        "regionale provinciale penale minorile lavoro centrale territoriale nacional provincial superior penal "
        "instancia mercantil administrativo administrativa contencioso-administrativo");
    return set;
}
// Link words that head_noun passes over without moving the end of the span, so a trailing "de" or
// "pour" stays outside it.
const word_set& body_particles()
{
    static const word_set set = make_word_set(
        "de du des d l la le les of for the and et pour sur en aux au di del della dello dei degli delle dell y e "
        "el los las der die das und fur");
    return set;
}
// Head nouns that head_noun refuses in small letters, whatever follows them.
const word_set& foreign_body_words()
{
    static const word_set set = make_word_set(
        "comune provincia regione procura commissariato juzgado audiencia subdelegacion delegacion comisaria "
        "diputacion consejeria tesoreria landratsamt finanzamt jobcenter polizeiprasidium polizeiinspektion "
        "polizeidirektion polizeirevier stadtverwaltung kreisverwaltung bezirksregierung regierungsprasidium "
        "standesamt burgeramt ordnungsamt sozialamt jugendamt gesundheitsamt sozialgericht arbeitsgericht "
        "verwaltungsgericht oberlandesgericht finanzgericht landesamt");
    return set;
}
// A subset of body_qualifiers too general to prove a body. In small letters such a word lengthens
// the span without counting as a qualifier, and capitalised it does not count as a name, so
// "Tribunal administratif" alone is not proposed.
const word_set& administrative_qualifiers()
{
    static const word_set set = make_word_set(
        "judiciaire administratif administrative correctionnel correctionnelle departemental departementale "
        "regional regionale municipal municipale general generale interdepartemental interdepartementale primaire "
        "nationale national nationaux superieur superieure interministeriel interministerielle territorial "
        "territoriale territoriaux publique publiques public publics");
    return set;
}
// Looked up for just the word right after the head noun, where it lets a cased branch or council
// word stand without a proper name, provided a further qualifier follows.
const word_set& level_qualifiers()
{
    static const word_set set = make_word_set(
        "national nationale general generale regional regionale departemental departementale interministeriel "
        "interministerielle interdepartemental interdepartementale territorial territoriale superieur superieure "
        "europeen europeenne");
    return set;
}
// Words that name a local office of a firm as readily as one of a public body. head_noun asks more
// evidence of them, and full_name takes one in when it stands before a listed name.
const word_set& branch_words()
{
    static const word_set set = make_word_set("agence direction antenne bureau succursale");
    return set;
}
// Head nouns that also name a company's own organs, so head_noun asks for a name outside
// body_committee_words after them.
const word_set& council_words()
{
    static const word_set set = make_word_set("conseil direction commission office department departement");
    return set;
}
// Last words of listed names that a place may precede; full_name then looks to the left for that
// place.
const word_set& service_words()
{
    static const word_set set = make_word_set("plus advice office agency authority service");
    return set;
}
// Subjects of internal committees and departments. They count as names but not as significant
// ones, so "Conseil Scientifique" alone is dropped.
const word_set& body_committee_words()
{
    static const word_set set = make_word_set(
        "scientifique scientifiques technique techniques financier financiere financiers financieres finances "
        "finance juridique juridiques medical medicale medicaux pedagogique consultatif consultative executif "
        "executive strategique administration surveillance travail avis ethique discipline gestion orientation "
        "coordination pilotage suivi direction communication achats informatique ressources humaines personnel "
        "recherche developpement formation qualite audit budget scientific technical advisory ethics management "
        "steering supervisory works staff");
    return set;
}
// Words after which a place follows directly, with no "de" between. extend_body_name looks up the
// last word of the name so far, so an entry may also be the ending of a longer name.
const word_set& german_body_words()
{
    static const word_set set = make_word_set(
        "finanzamt amtsgericht landgericht oberlandesgericht arbeitsgericht sozialgericht verwaltungsgericht "
        "landessozialgericht landesarbeitsgericht jobcenter landratsamt bezirksamt burgeramt standesamt "
        "ordnungsamt auslanderbehorde polizeiprasidium polizeidirektion polizeiinspektion polizeirevier "
        "stadtverwaltung kreisverwaltung gemeindeverwaltung arbeit");
    return set;
}
// Words that announce a number. Next to a body name they show that the name labels an identifier.
const word_set& body_number_words()
{
    static const word_set set = make_word_set("number no numero num nr n");
    return set;
}
const word_set& embassy_words()
{
    static const word_set set = make_word_set("ambassade consulat embassy consulate");
    return set;
}

// The folded first words of the listed body names and the word count of the
// longest: a capitalised word that opens none is not folded into phrases.
struct body_name_index
{
    word_set first_words;
    std::size_t longest = 1;
};

// Built once from public_body_names, so that full_name can turn down most words by one lookup and
// knows how many words to try at most.
const body_name_index& body_names()
{
    static const body_name_index index = [] {
        body_name_index built;
        for (const std::string_view entry : public_body_names()) {
            std::size_t count = 0;
            // The counter serves twice: its first value picks out the opening word, its last one
            // is the length of the entry.
            for_each_entry_word(entry, [&](std::string_view folded) {
                if (count++ == 0)
                    built.first_words.insert(folded);
            });
            built.longest = std::max(built.longest, count);
        }
        return built;
    }();
    return index;
}

// The lists asked for nearly every word, behind their bit tables.
const filtered_word_set& quick_acronyms()
{
    static const filtered_word_set set(public_body_acronyms());
    return set;
}
const filtered_word_set& quick_first_words()
{
    static const filtered_word_set set(body_names().first_words);
    return set;
}
const filtered_word_set& quick_body_words()
{
    static const filtered_word_set set(public_body_words());
    return set;
}
// The entries of the three lists above: a word that none holds is read by
// no reading, whatever its case.
const filtered_word_set& quick_readable_words()
{
    // Must hold every list that a reading tests first: a word missing here is skipped by the walk
    // before any reading sees it.
    static const word_set all =
        merged_word_sets({&public_body_acronyms(), &body_names().first_words, &public_body_words()});
    static const filtered_word_set set(all);
    return set;
}

// Wider than the joiner test: any character but a break may stand between a number word and the
// name, such as the point in "no. ".
bool no_break(const decoded_text& decoded, std::size_t s, std::size_t e)
{
    return gap_holds_only(decoded, s, e, [](std::uint32_t c) { return !is_break(c); });
}

// Full stops and commas are left out, so a name does not run on across them; full_name allows the
// comma by itself.
bool joiner_code_point(std::uint32_t c)
{
    return is_blank(c) || is_hyphen(c) || c == '&' || is_apostrophe(c);
}

// ":" or "=" at the position, then after blanks an ASCII digit.
bool number_label_at(const decoded_text& decoded, std::size_t p)
{
    // The sign must stand at p itself. full_name steps over blanks before it calls this, acronym
    // does not.
    const std::uint32_t c = char_at(decoded, p);
    if (c != ':' && c != '=')
        return false;
    ++p;
    while (is_blank(char_at(decoded, p)))
        ++p;
    return is_digit(char_at(decoded, p));
}

// The lists of the first tests of the readings below, asked of nearly every
// word: read through references rather than through their accessors word
// after word, and taken once for all texts, as a scan is made for every
// text and each accessor costs a guarded call.
struct body_scan_lists
{
    const filtered_word_set& acronyms = quick_acronyms();
    const filtered_word_set& first_words = quick_first_words();
    const filtered_word_set& body_words = quick_body_words();
    const filtered_word_set& readable_words = quick_readable_words();
};
const body_scan_lists& lists_of_body_scan()
{
    static const body_scan_lists lists{};
    return lists;
}

// State of one walk. It holds references to the text, the words and the output, so it must not
// outlive them, and it is filled by position in walk_public_bodies, which makes the order of the
// members matter.
struct body_scan : body_scan_lists
{
    const pii_detector& detector;
    std::string_view utf8;
    const decoded_text& decoded;
    const std::vector<word_token>& words;
    std::vector<rule_span>& out;

    // The first tests of acronym, full_name and head_noun, inline: a word
    // that fails them is not_applied by the first two, and the third
    // returns at once.
    bool may_be_acronym(const word_token& w) const
    {
        return (w.casing == casing_upper || w.casing == casing_camel) && acronyms.contains(w.folded);
    }
    bool may_open_full_name(const word_token& w) const
    {
        return (w.casing == casing_capitalised || w.casing == casing_upper) && first_words.contains(w.folded);
    }
    // The three tests behind the bit tables of all their lists: nearly
    // every word of a text is in none.
    bool may_be_read(const word_token& w) const
    {
        // The bit tables may let a foreign word through, so the exact tests follow. Together they
        // must accept whatever the readings accept, or the skipping walk would find less than the
        // word-by-word one.
        return readable_words.may_contain(w.folded) &&
               (may_be_acronym(w) || may_open_full_name(w) || body_words.contains(w.folded));
    }

    // Folds the source text between two code point positions. The end may be the length of the
    // text, so offsets needs an entry there too.
    std::string folded(std::uint64_t b, std::uint64_t e) const
    {
        return fold_text(utf8.substr(decoded.offsets[b], decoded.offsets[e] - decoded.offsets[b]));
    }
    bool add(std::uint64_t begin, std::uint64_t end, double score, bool trusted)
    {
        // add_candidate may append nothing. The size is compared first, so that the flag below is
        // not set on an earlier candidate.
        const std::size_t before = out.size();
        detector.add_candidate(out, begin, end, KIND_ORG, score, 10, false);
        if (out.size() == before)
            return false;
        out.back().anchored = trusted;
        return true;
    }

    // not_applied hands the word to the next reading, refused ends the readings at this word
    // without a candidate, and appended ends them with next moved past the name. appended tells
    // that the reading matched, even when add left the candidate out.
    enum class outcome { not_applied, refused, appended };
    outcome acronym(std::size_t i, std::size_t& next);
    outcome full_name(std::size_t i, std::size_t& next);
    void head_noun(std::size_t i);
};

body_scan::outcome body_scan::acronym(std::size_t i, std::size_t& next)
{
    const word_token& w = words[i];
    if (!may_be_acronym(w))
        return outcome::not_applied;
    // At the start of the text there is no character before the word, so the position past the end
    // is tested in its place.
    if (!is_boundary_at(decoded, w.begin == 0 ? decoded.size() : w.begin - 1) || !is_boundary_at(decoded, w.end))
        return outcome::not_applied;  // glued to a digit or a letter
    // "CAF no 123" and "CAF: 123" are labels. Refusing, rather than not applying, keeps the other
    // two readings from proposing the same word.
    if ((i + 1 < words.size() && body_number_words().contains(words[i + 1].folded) &&
         is_body_joiner(decoded, w.end, words[i + 1].begin)) ||
        number_label_at(decoded, w.end))
        return outcome::refused;
    // For "CAF de Paris" at i the extension returns i + 2, so the span ends after "Paris" and the
    // walk resumes at i + 3.
    const std::size_t last = extend_body_name(words, decoded, i).value_or(i);
    add(w.begin, words[last].end, 0.9, false);
    next = last + 1;
    return outcome::appended;
}

// Finds the longest listed name that opens at word i, then widens it to the left and to the right.
// A name that only labels a number gives not_applied, not refused, so head_noun still gets its
// turn.
body_scan::outcome body_scan::full_name(std::size_t i, std::size_t& next)
{
    const word_token& w = words[i];
    if (!may_open_full_name(w))
        return outcome::not_applied;
    std::size_t best = 0;
    const std::size_t longest = std::min<std::size_t>(12, body_names().longest);
    // Goes on after a length that fails, since a longer name may still match, and a later match
    // replaces a shorter one. Twelve words is the upper limit whatever the list holds.
    for (std::size_t m = 1; m <= longest && i + m - 1 < words.size(); ++m) {
        if (m >= 2) {
            const std::uint64_t gs = words[i + m - 2].end;
            const std::uint64_t ge = words[i + m - 1].begin;
            // The order is tested before the subtraction because the positions are unsigned. The
            // comma is allowed here because a listed name may contain one.
            if (ge < gs || ge - gs > 3 ||
                !gap_holds_only(decoded, gs, ge, [](std::uint32_t c) { return joiner_code_point(c) || c == ','; }))
                break;
        }
        // The lookup uses the folded source text with whatever stands between the words, not the
        // words joined anew.
        if (public_body_names().contains(folded(w.begin, words[i + m - 1].end)))
            best = m;
    }
    if (best == 0)
        return outcome::not_applied;
    std::size_t last = i + best - 1;

    // Steps back over "de" or "d'" so that the word before it can be tested: in "numero de" plus a
    // listed name, j lands on "de" and "numero" is found at j - 1.
    std::size_t j = i;
    if (i > 0 && (words[i - 1].folded == "de" || words[i - 1].folded == "d") && w.begin - words[i - 1].end <= 2 &&
        gap_holds_only(decoded, words[i - 1].end, w.begin, joiner_code_point))
        j = i - 1;
    const bool label_before = j > 0 && body_number_words().contains(words[j - 1].folded) &&
                              words[j].begin - words[j - 1].end <= 3 && no_break(decoded, words[j - 1].end, words[j].begin);
    // Blanks before the colon are passed over, and here a colon alone counts, not "=".
    std::size_t after = words[last].end;
    while (is_blank(char_at(decoded, after)))
        ++after;
    if (label_before || (char_at(decoded, after) == ':' && number_label_at(decoded, after)))
        return outcome::not_applied;  // the name labels a number: try it as a head noun

    // The span may start before the listed name: at a cased branch word directly before it, or
    // else at a place before a name that ends in a service word.
    std::size_t s = i;
    if (i > 0 && branch_words().contains(words[i - 1].folded) && words[i - 1].casing != casing_other &&
        w.begin - words[i - 1].end <= 2 && gap_holds_only(decoded, words[i - 1].end, w.begin, joiner_code_point)) {
        s = i - 1;
    } else if (service_words().contains(words[last].folded)) {
        // Takes up to three words to the left, each in the casing of the name and one plain space
        // away. The nearest must not be a common word; further ones may be if they are directions.
        // Before a listed name ending in "advice", "North Vodizu" is thus taken whole, while
        // "North" alone is not if it is a common word.
        for (int steps = 0; steps < 3 && s > 0; ++steps) {
            const word_token& p = words[s - 1];
            if (p.casing != w.casing || p.end + 1 != words[s].begin || decoded.code_points[p.end] != 0x20 ||
                in_list(p, flag_civil_title))
                break;
            const bool common = in_list(p, flag_common_word);
            if (common && (steps == 0 || !direction_words().contains(p.folded)))
                break;
            --s;
        }
    }
    // The extension starts from the last word of the name, so a place after a listed name of
    // several words is taken in too.
    last = extend_body_name(words, decoded, last).value_or(last);
    // The one reading that marks its candidate as anchored, since the whole name stands in a list.
    add(words[s].begin, words[last].end, 0.9, true);
    next = last + 1;
    return outcome::appended;
}

// Reads the words after a head noun, counts the evidence they give and proposes the span if there
// is enough for that kind of noun. It reports nothing back, so the walk goes on at the next word.
void body_scan::head_noun(std::size_t i)
{
    const word_token& w = words[i];
    if (!body_words.contains(w.folded))
        return;
    if (w.casing == casing_other &&
        (w.folded == "ville" || w.folded == "commune" || foreign_body_words().contains(w.folded)))
        return;
    std::uint64_t begin = w.begin;
    // A head noun after a hyphen is the tail of a compound and is dropped, except after "sous",
    // which then opens the span.
    if (is_hyphen(char_before(decoded, w.begin))) {
        if (i > 0 && words[i - 1].folded == "sous" && words[i - 1].end + 1 == w.begin)
            begin = words[i - 1].begin;
        else
            return;
    }
    if (is_hyphen(char_at(decoded, w.end)))
        return;
    const std::size_t n = words.size();
    const bool level = i + 1 < n && level_qualifiers().contains(words[i + 1].folded) &&
                       is_body_joiner(decoded, w.end, words[i + 1].begin);

    // names counts cased words other than administrative qualifiers, strong those of them before
    // any "de" or its like, significant those outside the committee words, and qualifiers the
    // telling words in small letters. first is the index of the first name, or n when there is
    // none.
    std::uint64_t end = w.end;
    int names = 0;
    int strong = 0;
    int significant = 0;
    int qualifiers = 0;
    std::size_t first = n;
    bool particle_seen = false;
    // Reads at most 14 words, each joined to the one before. In "Tribunal de commerce de Cergy",
    // "commerce" gives qualifiers = 1, "Cergy" gives names = 1 and significant = 1, and strong
    // stays 0 because "de" came first.
    for (std::size_t k = i + 1; k <= i + 14 && k < n && is_body_joiner(decoded, words[k - 1].end, words[k].begin);
         ++k) {
        const word_token& t = words[k];
        // Stands before the test for another head noun, which would end the span here if
        // "gendarmerie" is one itself.
        if (w.folded == "brigade" && t.folded == "gendarmerie") {
            ++qualifiers;
            end = t.end;
            continue;
        }
        // Another head noun ends this span; the walk reaches it later and reads it by itself.
        if (public_body_words().contains(t.folded))
            break;
        // A company form in capitals shows the whole to be a firm, so the reading is given up
        // rather than cut short.
        if (t.casing == casing_upper && company_forms().contains(t.folded))
            return;
        if (in_list(t, flag_civil_title) || salutation_titles().contains(t.folded))
            break;
        const bool qualifier = body_qualifiers().contains(t.folded);
        const bool particle = body_particles().contains(t.folded);
        // In a line set in capitals, casing tells nothing about names, so an ordinary word ends
        // the span.
        if (t.casing == casing_upper && in_list(t, flag_common_word) && !qualifier && !particle)
            break;
        const std::string_view f = t.folded;
        // Narrower than body_particles: after "pour" or "la" a name still counts as strong.
        if (f == "de" || f == "du" || f == "d" || f == "des" || f == "di" || f == "del" || f == "della" ||
            f == "dell")
            particle_seen = true;
        const bool administrative = administrative_qualifiers().contains(f);
        if (t.casing == casing_capitalised || t.casing == casing_upper) {
            if (!particle)
                end = t.end;
            if (!(qualifier && administrative)) {
                ++names;
                if (!particle_seen)
                    ++strong;
                if (first == n)
                    first = k;
                if (!body_committee_words().contains(f) && !administrative)
                    ++significant;
            }
        } else if (qualifier) {
            // The span grows for an administrative qualifier too, although it adds no evidence.
            end = t.end;
            if (!administrative)
                ++qualifiers;
        } else if (!particle) {
            break;
        }
    }
    const bool cased = w.casing != casing_other;
    // "agence de Lyon" has no strong name and no qualifier, so it is dropped. A cased branch word
    // followed by a level qualifier goes on to the tests below.
    if (branch_words().contains(w.folded) && strong == 0 && qualifiers == 0 && !(cased && level))
        return;
    if (council_words().contains(w.folded)) {
        // "Direction generale des finances publiques" has no name, but passes: "generale" is the
        // level and "finances" the one qualifier counted. "Direction generale" alone has none and
        // is dropped.
        if (significant < 1 && !(level && qualifiers >= 1 && cased))
            return;
    } else if (names < 1 && !(qualifiers >= 1 && cased)) {
        return;
    }
    if (!cased && branch_words().contains(w.folded) && strong >= 1 && first < n && first > i)
        begin = words[first].begin;  // "agence Vodizu" is the firm Vodizu
    // The lookup starts at the first name, not at the particle. In "Consulat General d'Italie",
    // "General" is no name, so "italie" is what is looked up and the span is dropped.
    if (embassy_words().contains(w.folded) && first < n && first > i &&
        country_names().contains(folded(words[first].begin, end)))
        return;
    add(begin, end, 0.85, false);
}

}

    bool is_body_joiner(const decoded_text& decoded, std::size_t s, std::size_t e) noexcept
    {
        // s <= e must come first: the subtraction is unsigned and would wrap round for a reversed
        // gap.
        return s <= e && e - s <= 2 && gap_holds_only(decoded, s, e, joiner_code_point);
    }

    // Knows two ways to go on: a capitalised name right after a German body word, or "de" and its
    // like followed by a cased word. The result is an index into words, greater than k.
    std::optional<std::size_t> extend_body_name(const std::vector<word_token>& words, const decoded_text& decoded,
                                                std::size_t k)
    {
        const std::size_t n = words.size();
        if (k + 1 >= n || !is_body_joiner(decoded, words[k].end, words[k + 1].begin))
            return std::nullopt;
        const word_token& p = words[k + 1];
        // With no particle to prove the link, the rule is stricter than elsewhere: exactly one
        // plain space, a capitalised word, and neither a common nor a function word.
        if (german_body_words().contains(words[k].folded) && p.casing == casing_capitalised &&
            p.begin == words[k].end + 1 && decoded.code_points[words[k].end] == 0x20 &&
            !in_list(p, flag_common_word) && !in_list(p, flag_function_word)) {
            std::size_t last = k + 1;
            while (last + 1 < n && words[last + 1].begin == words[last].end + 1 &&
                   is_hyphen(decoded.code_points[words[last].end]) && words[last + 1].casing == casing_capitalised)
                ++last;
            return last;  // "Finanzamt Munchen-Nord"
        }
        const std::string_view f = p.folded;
        // "d" and "dell" are elided forms, so the next word must follow after a single code point,
        // as in "d'Orleans".
        const bool glued = k + 2 < n && words[k + 2].begin == p.end + 1;
        if (!(f == "de" || f == "du" || f == "di" || f == "del" || f == "della" ||
              ((f == "d" || f == "dell") && glued)))
            return std::nullopt;
        const std::size_t m = k + 2;
        if (m >= n || !is_body_joiner(decoded, p.end, words[m].begin) ||
            (words[m].casing != casing_capitalised && words[m].casing != casing_upper))
            return std::nullopt;
        std::size_t last = m;
        // Takes at most five words beyond the first word of the place, each one code point away.
        // An apostrophe joins only after a one-letter word, as in "L'Isle".
        while (last + 1 < n && last < k + 7) {
            const word_token& next = words[last + 1];
            const std::uint64_t e = words[last].end;
            const std::uint32_t c = char_at(decoded, e);
            if (next.begin != e + 1 ||
                !(is_hyphen(c) || c == 0x20 || (is_apostrophe(c) && words[last].end - words[last].begin == 1)))
                break;
            // Small letters are accepted for particles inside a place name; any other such word
            // ends it.
            if (next.casing == casing_other && !place_name_particles().contains(next.folded))
                break;
            if (next.casing == casing_upper && in_list(next, flag_common_word) &&
                !place_name_particles().contains(next.folded))
                break;
            ++last;
        }
        // A particle with no name after it is given back. The word at m is cased, so the place
        // keeps at least that word.
        while (last > m && words[last].casing == casing_other)
            --last;
        return last;
    }

    // Shared with the British bodies. In both uses a direction does not suffice as a place: it is
    // accepted once a nearer word has been taken.
    const word_set& direction_words()
    {
        static const word_set set = make_word_set("north south east west little great upper lower new old");
        return set;
    }

    namespace
    {
        // The walk of find_public_bodies; without skip, every word is read
        // in turn.
        template <bool skip>
        void walk_public_bodies(const pii_detector& detector, const rule_pass_text& pass,
                                const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates)
        {
            // Needs both the option and the organisation kind; otherwise the candidates stay
            // untouched.
            if (!detector.options.use_public_bodies || !detector.is_enabled(KIND_ORG))
                return;
            // The inner braces copy the references of the shared lists into the base, the rest
            // follows the order of the members.
            body_scan s{{lists_of_body_scan()}, detector, pass.utf8, pass.decoded, pass.words, candidates};
            const std::size_t count = pass.words.size();
            const word_token* const words = pass.words.data();
            walked_words walked(count, listed);
            // No step in the loop header: each pass sets i from next, which may jump over a whole
            // name.
            for (std::size_t i = 0; i < count;) {
                // Straight to the next word that a reading may take: nearly
                // every word of a text is none.
                if constexpr (skip) {
                    i = walked.next(i, [&](std::size_t k) { return s.may_be_read(words[k]); });
                    if (i == count)
                        break;
                }
                std::size_t next = i + 1;
                const body_scan::outcome acronym = s.acronym(i, next);
                // The && keeps a refused acronym from reaching full_name, and head_noun runs only
                // when both readings before it do not apply.
                if (acronym == body_scan::outcome::not_applied &&
                    s.full_name(i, next) == body_scan::outcome::not_applied)
                    s.head_noun(i);
                i = next;
            }
        }
    }

    void find_public_bodies(const pii_detector& detector, const rule_pass_text& pass,
                            std::vector<rule_span>& candidates)
    {
        walk_public_bodies<true>(detector, pass, nullptr, candidates);
    }

    void find_public_bodies_among(const pii_detector& detector, const rule_pass_text& pass,
                                  const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates)
    {
        walk_public_bodies<true>(detector, pass, listed, candidates);
    }

    // Hands out the same sets that the walk tests, so a caller that builds listed from them agrees
    // with the readings.
    const public_body_first_lists& public_body_openers()
    {
        static const public_body_first_lists lists{quick_acronyms(), quick_first_words(), quick_body_words()};
        return lists;
    }

    void find_public_bodies_word_by_word(const pii_detector& detector, const rule_pass_text& pass,
                                         std::vector<rule_span>& candidates)
    {
        // Runs the same three readings with the skip left out, so a difference from
        // find_public_bodies points to may_be_read.
        walk_public_bodies<false>(detector, pass, nullptr, candidates);
    }
}
