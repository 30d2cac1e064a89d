#include "engine/detect/vetoes/name_place_vetoes.h"

#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/labels/bank_code_fields.h"
#include "engine/detect/labels/field_label_table.h"
#include "engine/detect/labels/field_labels.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/lists/word_list_tests.h"
#include "engine/detect/names/person_names.h"
#include "engine/detect/organisations/holds_organisation_word.h"
#include "engine/detect/organisations/joined_organisations.h"
#include "engine/detect/organisations/organisation_left_edge.h"
#include "engine/detect/places/countries_and_regions.h"
#include "engine/detect/vetoes/regulation_references.h"
#include "engine/detect/vetoes/span_vetoes.h"
#include "engine/detect/vetoes/veto_text_tests.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        using run = std::pair<std::size_t, std::size_t>;

        // Letters and digits added on a side of a cut word that still make
        // a truncated word.
        constexpr std::uint64_t max_truncation = 2;

        const word_set& code_literals()
        {
            static const word_set set = make_word_set("true false none null nullptr undefined");
            return set;
        }

        const word_set& port_protocol_words()
        {
            static const word_set set = make_word_set(
                "http https tcp udp ssh sftp ftp ftps smtp smtps imap imaps pop3 ldap ldaps rdp snmp dns ntp tls ssl "
                "port ports porta porte puerto puertos postgresql postgres mysql mariadb redis mongodb mssql oracle "
                "kafka amqp mqtt vnc winrm smb nfs");
            return set;
        }

        const word_set& large_city_names()
        {
            static const word_set set =
                make_word_set("bordeaux brest lille lyon marseille nantes nice paris rennes toulouse");
            return set;
        }

        const word_set& authorship_prepositions()
        {
            static const word_set set = make_word_set("by par von vom da dal dalla por from with avec mit con");
            return set;
        }

        const word_set& savings_bank_words()
        {
            static const word_set set = make_word_set("sparkasse volksbank raiffeisenbank");
            return set;
        }

        bool is_ascii_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
        bool is_capital(std::uint32_t c) noexcept { return lower_code_point(c) != c; }
        bool is_small(std::uint32_t c) noexcept { return is_letter(c) && !is_capital(c); }
        bool is_hyphen_code(std::uint32_t c) noexcept { return c == '-' || c == 0x2010 || c == 0x2011; }
        bool is_blank(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0; }
        bool is_line_end(std::uint32_t c) noexcept { return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029; }

        class span_view
        {
        public:
            span_view(const rule_pass_text& pass) : utf8(pass.utf8), decoded(pass.decoded), cps(decoded.code_points) {}

            std::uint32_t at(std::uint64_t i) const noexcept { return i < cps.size() ? cps[i] : 0; }
            std::uint32_t before(std::uint64_t i) const noexcept { return i > 0 && i <= cps.size() ? cps[i - 1] : 0; }
            std::string fold(std::uint64_t a, std::uint64_t b) const { return fold_range(utf8, decoded, a, b); }
            std::string fold(const run& r) const { return fold(r.first, r.second); }

            std::string_view utf8;
            const decoded_text& decoded;
            const std::vector<std::uint32_t>& cps;
        };

        bool holds_small_letter(const span_view& v, std::uint64_t begin, std::uint64_t end)
        {
            for (std::uint64_t i = begin; i < end; ++i)
                if (is_small(v.at(i)))
                    return true;
            return false;
        }

        // Words that name a department or a team of a firm, not the firm:
        // "Payroll Department", "Risorse Umane", "Atención al Cliente".
        const word_set& department_words()
        {
            static const word_set set = make_word_set(
                "department departement departamento dipartimento abteilung reparto ufficio area team equipe "
                "equipo squadra payroll accounts accounting comptabilite contabilita contabilidad buchhaltung "
                "finanzbuchhaltung lohnbuchhaltung ressources humaines human resources risorse umane recursos "
                "humanos rrhh rr hh hr rh drh personalabteilung purchasing achats acquisti compras einkauf sales "
                "ventes vendite ventas vertrieb marketing customer client clients cliente clienti clientes "
                "kundenservice kundendienst atencion assistenza helpdesk desk care board trustees directors "
                "amministrazione administracion controlling controllo logistics logistique logistica logistik "
                "fournisseurs suppliers fornitori proveedores");
            return set;
        }

        // Every word a department word or a function word, one at least a
        // department word.
        bool is_department_name(const std::vector<std::string>& keys)
        {
            bool department = false;
            for (const std::string& k : keys) {
                if (department_words().contains(k))
                    department = true;
                else if (!function_words().contains(k))
                    return false;
            }
            return department;
        }

        // A span in capitals inside a heading written in capitals that holds
        // function words in capitals ("FORMA DE PAGO", "ACTA DE LA JUNTA
        // GENERAL ORDINARIA DE ACCIONISTAS"), made of the heading's words,
        // with nothing in it that marks a firm or a person: no legal form,
        // organisation or trade word, listed firm or first name.
        bool is_line_break_code(std::uint32_t c) noexcept
        {
            return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029;
        }

        bool is_heading_words(const span_view& v, const std::vector<std::string>& keys, std::uint64_t begin,
                              std::uint64_t end)
        {
            for (std::uint64_t i = begin; i < end; ++i)
                if (is_small(v.at(i)))
                    return false;
            const line_letters line = line_letter_counts(v.decoded, begin);
            if (line.letters < 8 || line.capitals * 10 < line.letters * 8)
                return false;
            for (const std::string& k : keys)
                if (first_names().contains(k) || known_organisations().contains(k) || partner_words().contains(k) ||
                    public_body_words().contains(k))
                    return false;
            if (holds_organisation_word(v.utf8, v.decoded, begin, end) ||
                known_organisations().contains(v.fold(begin, end)))
                return false;
            // The span reads as words of the heading: it holds a function
            // word, or all its words are common words ("LUNES"); a name in
            // capitals alone ("LETTRE DE VODIZU") stays.
            const bool inner_function_word = std::any_of(
                keys.begin(), keys.end(), [](const std::string& k) { return function_words().contains(k); });
            const bool all_common = std::all_of(keys.begin(), keys.end(),
                                                [](const std::string& k) { return is_common_word(k, true); });
            if (!inner_function_word && !all_common)
                return false;
            // A function word in capitals on the line.
            std::uint64_t a = begin;
            for (int k = 0; k < 200 && a > 0 && !is_line_break_code(v.at(a - 1)); ++k)
                --a;
            std::uint64_t b = end;
            for (int k = 0; k < 200 && b < v.cps.size() && !is_line_break_code(v.at(b)); ++k)
                ++b;
            for (const run& r : alnum_runs(v.decoded, a, b)) {
                if (is_capital(v.at(r.first)) && function_words().contains(v.fold(r)))
                    return true;
            }
            return false;
        }

        // A place right after "12,5 " or "1.200 ".
        bool follows_decimal_number(const span_view& v, std::uint64_t begin)
        {
            if (begin < 4 || !is_blank(v.at(begin - 1)))
                return false;
            std::uint64_t d = begin - 1;
            while (d > 0 && is_ascii_digit(v.at(d - 1)))
                --d;
            if (d == begin - 1 || d < 2)
                return false;
            return (v.at(d - 1) == ',' || v.at(d - 1) == '.') && is_ascii_digit(v.at(d - 2));
        }

        // One or two capitals and up to three digits: "AB12", "X7".
        bool is_capitals_then_digits(const span_view& v, std::uint64_t begin, std::uint64_t end)
        {
            std::uint64_t i = begin;
            while (i < end && i - begin < 3 && is_capital(v.at(i)) && is_letter(v.at(i)))
                ++i;
            const std::uint64_t capitals = i - begin;
            if (capitals < 1 || capitals > 2)
                return false;
            const std::uint64_t digits_from = i;
            while (i < end && is_ascii_digit(v.at(i)))
                ++i;
            return i == end && end - digits_from >= 1 && end - digits_from <= 3;
        }

        bool holds_capital(const span_view& v, std::uint64_t begin, std::uint64_t end)
        {
            for (std::uint64_t i = begin; i < end; ++i)
                if (is_capital(v.at(i)))
                    return true;
            return false;
        }

        bool all_digits(const span_view& v, std::uint64_t begin, std::uint64_t end)
        {
            for (std::uint64_t i = begin; i < end; ++i)
                if (!is_ascii_digit(v.at(i)))
                    return false;
            return true;
        }

        // A number after a protocol or port word: "port 8080", "https: 443".
        bool follows_protocol_word(const span_view& v, std::uint64_t begin)
        {
            std::uint64_t p = begin;
            while (p > 0 && (v.at(p - 1) == 0x20 || v.at(p - 1) == ':' || v.at(p - 1) == 0xA0))
                --p;
            std::uint64_t s = p;
            while (s > 0 && is_letter(v.at(s - 1)))
                --s;
            return s < p && port_protocol_words().contains(v.fold(s, p));
        }

        const word_set& field_label_last_words();

        bool is_ascii_letter_or_digit(std::uint32_t c) noexcept
        {
            return c - '0' < 10u || (c | 0x20) - 'a' < 26u;
        }

        // False when the text [a, b) surely makes no field label by the
        // word it ends with: ASCII letters and digits after an ASCII blank
        // or hyphen, or from a. The key of such a text ends with the word in
        // small letters, after that blank or hyphen or alone: fold_text
        // lowers ASCII letters and keeps a blank (or drops it at the start)
        // and a hyphen, and the signs normalize_field_label cuts at the end
        // (a period after b among them) stop at the word's last letter or
        // digit. A number word that the key spells anew is itself one of
        // field_label_last_words. True says nothing.
        bool may_end_field_label(const span_view& v, std::uint64_t a, std::uint64_t b)
        {
            std::uint64_t s = b;
            while (s > a && is_ascii_letter_or_digit(v.at(s - 1)))
                --s;
            if (s == b || b - s > longest_field_label_key || (s > a && v.at(s - 1) != ' ' && v.at(s - 1) != '-'))
                return true;
            char small[longest_field_label_key];
            for (std::uint64_t i = s; i < b; ++i) {
                const std::uint32_t c = v.at(i);
                small[i - s] = static_cast<char>(c <= '9' ? c : c | 0x20);
            }
            static const word_set& last_words = field_label_last_words();
            return last_words.contains(std::string_view(small, b - s));
        }

        // The bytes [a, b), with a period right after b, make a field label.
        bool is_field_label_range(const span_view& v, std::uint64_t a, std::uint64_t b)
        {
            if (!may_end_field_label(v, a, b))
                return false;
            if (v.at(b) == '.')
                ++b;
            const std::uint64_t ob = v.decoded.offsets[a];
            const std::uint64_t oe = b < v.cps.size() ? v.decoded.offsets[b] : v.utf8.size();
            const std::string_view label = v.utf8.substr(ob, oe - ob);
            return oe - ob <= longest_field_label_key && may_be_field_label(label) &&
                   is_field_label(normalize_field_label(label));
        }

        bool is_field_label_joint(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0 || c == '-'; }

        // The word before [begin, end) (one blank or hyphen between) and the
        // span make a field label; the word before may close on a period or
        // a degree sign ("SS" of "N° SS").
        bool follows_field_label_start(const span_view& v, std::uint64_t begin, std::uint64_t end)
        {
            if (begin < 2 || !is_field_label_joint(v.before(begin)))
                return false;
            std::uint64_t b = begin - 1;
            const std::uint32_t last = v.before(b);
            if (last == '.' || last == 0xB0 || last == 0xBA)
                --b;
            if (b == 0 || !is_letter(v.at(b - 1)))
                return false;
            while (b > 0 && is_letter(v.at(b - 1)))
                --b;
            return !is_letter_or_digit(v.before(b)) && is_field_label_range(v, b, end);
        }

        // The last word of each field label (its letters and digits after
        // its last blank or sign) and the number words ("nr", "no"), which a
        // label's key spells "number". A word that is none of them ends no
        // label, so the label test, which normalises the bytes, is skipped.
        const word_set& field_label_last_words()
        {
            static const word_set set = [] {
                const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
                std::string words = "n no num nr number";
                for (const auto& entry : field_labels()) {
                    const std::string& key = entry.first;
                    std::size_t s = key.size();
                    while (s > 0 && alnum(key[s - 1]))
                        --s;
                    if (s < key.size()) {
                        words += ' ';
                        words.append(key, s, std::string::npos);
                    }
                }
                return make_word_set(words.c_str());
            }();
            return set;
        }

        // The span and the word right after it or right before it (one
        // blank or hyphen between) make a field label: "Partita" of
        // "Partita IVA", "Kunden" of "Kunden-Nr.".
        bool is_piece_of_field_label(const span_view& v, std::uint64_t begin, std::uint64_t end)
        {
            if (is_field_label_joint(v.at(end)) && is_letter(v.at(end + 1))) {
                std::uint64_t e = end + 1;
                while (e < v.cps.size() && is_letter(v.at(e)))
                    ++e;
                if (!is_letter_or_digit(v.at(e)) && is_field_label_range(v, begin, e))
                    return true;
            }
            return follows_field_label_start(v, begin, end);
        }

        // Constants such as "MAX_AB_1".
        bool is_underscore_code(const span_view& v, std::uint64_t begin, std::uint64_t end)
        {
            bool underscore = v.before(begin) == '_' || v.at(end) == '_';
            for (std::uint64_t i = begin; i < end; ++i)
                underscore = underscore || v.at(i) == '_';
            return underscore && is_short_code_parts(v.decoded, begin, end);
        }

        // A span that cuts a word.
        bool vetoes_cut_word(const pii_detector& detector, const rule_pass_text& pass, const span_view& v,
                             std::uint64_t begin, std::uint64_t end, std::int32_t kind)
        {
            const bool cuts_begin = begin > 0 && is_letter(v.before(begin)) && is_letter(v.at(begin));
            const bool cuts_end = end > 0 && is_letter(v.before(end)) && is_letter(v.at(end));
            if (!cuts_begin && !cuts_end)
                return false;
            std::uint64_t s = begin;
            std::uint64_t e = end;
            while (s > 0 && is_letter_or_digit(v.at(s - 1)))
                --s;
            while (e < v.cps.size() && is_letter_or_digit(v.at(e)))
                ++e;
            if (begin - s <= max_truncation && e - end <= max_truncation && (begin - s) + (e - end) >= 1)
                return true;
            if (rejects_candidate(detector, pass, s, e, kind))
                return true;
            return is_common_word(v.fold(s, e), true);
        }

        bool is_initial_run(const span_view& v, const run& r) { return is_initial(v.decoded, r); }

        // The code point that starts the word once "l'", "d'" is passed over.
        std::uint32_t elision_start(const span_view& v, const run& r)
        {
            return first_letter_after_elision(v.decoded, r.first, r.second);
        }

        // The word before a capitalised common word tells a name.
        bool vetoes_lone_common_name(const span_view& v, std::uint64_t begin)
        {
            std::uint64_t p = begin;
            bool colon = false;
            while (p > 0 && (v.at(p - 1) == 0x20 || v.at(p - 1) == '.' || v.at(p - 1) == ':' || v.at(p - 1) == 0xA0)) {
                colon = colon || v.at(p - 1) == ':';
                --p;
            }
            if (colon)
                return false;
            std::uint64_t s = p;
            while (s > 0 && is_letter(v.at(s - 1)))
                --s;
            const std::string previous = v.fold(s, p);
            return !salutation_titles().contains(previous) && !civil_titles().contains(previous) &&
                   !first_names().contains(previous) && !person_role_cues().contains(previous) &&
                   !authorship_prepositions().contains(previous) && !is_field_label(previous);
        }

        // "Bureau a ...", "Bureau au ...": a common word before a verb.
        bool common_word_before_a(const span_view& v, const run& r)
        {
            if (!is_blank(v.at(r.second)))
                return false;
            std::uint64_t e = r.second + 1;
            while (e < v.cps.size() && is_letter(v.at(e)))
                ++e;
            const std::string after = v.fold(r.second + 1, e);
            return (after == "a" || after == "au" || after == "aux") && is_blank(v.at(e));
        }

        // The line of the span holds a capital outside it.
        bool line_has_capital_outside(const span_view& v, std::uint64_t begin, std::uint64_t end)
        {
            for (std::uint64_t i = begin; i > 0 && !is_line_end(v.at(i - 1)); --i)
                if (is_capital(v.at(i - 1)))
                    return true;
            for (std::uint64_t i = end; i < v.cps.size() && !is_line_end(v.at(i)); ++i)
                if (is_capital(v.at(i)))
                    return true;
            return false;
        }

        bool vetoes_organisation_words(const span_view& v, const std::vector<run>& words, bool text_has_capitals,
                                       std::uint64_t begin, std::uint64_t end)
        {
            if (words.size() == 1) {
                const std::string w = v.fold(words.front());
                if (!known_organisations().contains(w) && !savings_bank_words().contains(w) &&
                    (is_common_word_or_compound(w) || organisation_vocabulary().contains(w) ||
                     civil_titles().contains(w)))
                    return true;
                if (!known_organisations().contains(w) && is_letter(v.at(words.front().first)) &&
                    !holds_capital(v, words.front().first, words.front().second) &&
                    line_has_capital_outside(v, begin, end))
                    return true;
                return false;
            }
            const std::string first = v.fold(words.front());
            if (text_has_capitals && is_small(elision_start(v, words.front())) && common_words().contains(first) &&
                !organisation_words().contains(first) && !name_particles().contains(first))
                return true;
            return function_words().contains(first) && is_small(v.at(words[1].first));
        }

        // The tests of vetoes_name_or_place before the cut word; folded is
        // the span's fold.
        bool vetoes_before_cut_word(const span_view& v, const std::string& folded, std::uint64_t begin,
                                    std::uint64_t end, std::int32_t kind)
        {
            const bool person = kind == KIND_PERSON;
            const bool place = kind == KIND_LOCATION;

            if (code_literals().contains(folded))
                return true;
            if (is_bank_code_label(v.decoded, begin, end) || is_labelled_bank_code(v.decoded, begin, end))
                return true;
            if (place && (follows_standard_name(v.utf8, v.decoded, begin, end) || follows_decimal_number(v, begin)))
                return true;
            if ((person || place) &&
                (is_capitals_then_digits(v, begin, end) || has_digits_and_hyphen(v.decoded, begin, end)))
                return true;
            if (!holds_capital(v, begin, end) &&
                ((is_hyphen_code(v.at(end)) && is_small(v.at(end + 1))) ||
                 (begin >= 2 && is_hyphen_code(v.at(begin - 1)) && is_small(v.at(begin - 2)))))
                return true;
            if (place && all_digits(v, begin, end) && follows_protocol_word(v, begin))
                return true;
            return is_underscore_code(v, begin, end);
        }

        // The tests of vetoes_name_or_place after the cut word.
        bool vetoes_after_cut_word(const span_view& v, const std::string& folded, std::uint64_t begin,
                                   std::uint64_t end, std::int32_t kind, bool text_has_capitals)
        {
            const bool person = kind == KIND_PERSON;
            const bool organisation = kind == KIND_ORG;
            const bool place = kind == KIND_LOCATION;

            if (place && end - begin <= 3 && all_digits(v, begin, end))
                return true;
            if ((is_letter(v.before(begin)) && is_small(v.at(begin))) || (is_letter(v.before(end)) && is_small(v.at(end))))
                return true;
            if ((is_letter(v.before(begin)) && is_letter(v.at(begin)) && enclosing_word_is_short(v.decoded, begin)) ||
                (end > 0 && is_letter(v.before(end)) && is_letter(v.at(end)) && enclosing_word_is_short(v.decoded, end - 1)))
                return true;
            if ((organisation || place) && end - begin == 1)
                return true;

            // The words, their folds and their ranges in storage reused from
            // span to span (nothing the vetoes call comes back here).
            thread_local std::vector<run> words;
            thread_local std::vector<std::string> keys;
            thread_local std::vector<word_range> ranges;
            alnum_runs_into(v.decoded, begin, end, words);
            if (words.empty())
                return true;
            keys.resize(words.size());
            for (std::size_t k = 0; k < words.size(); ++k)
                fold_text_into(utf8_view(v.decoded, v.utf8, words[k].first, words[k].second), keys[k]);
            const bool any_initial = std::any_of(words.begin(), words.end(), [&](const run& r) { return is_initial_run(v, r); });
            if (!any_initial && std::all_of(keys.begin(), keys.end(), [](const std::string& k) { return function_words().contains(k); }))
                return true;
            if (is_medical_words(keys))
                return true;
            if ((person || organisation) && is_department_name(keys))
                return true;
            if (is_piece_of_field_label(v, begin, end))
                return true;
            // The code of law an article cites, with the article's number or
            // without it ("du CGI", "§ 19 UStG").
            if (is_capital(v.at(words.back().first)) &&
                std::all_of(words.begin(), words.end() - 1,
                            [&](const run& r) { return all_digits(v, r.first, r.second); }) &&
                follows_article_citation(v.utf8, v.decoded, words.back().first))
                return true;
            // A protocol or service in capitals ("NTP", "DNS"), not a listed firm.
            if ((person || organisation) && keys.size() == 1 && port_protocol_words().contains(keys.front()) &&
                !holds_small_letter(v, begin, end) && !known_organisations().contains(keys.front()))
                return true;
            if ((person || organisation) && is_heading_words(v, keys, begin, end))
                return true;
            if (person && words.size() >= 2 && common_acronyms().contains(keys.back()) && !first_names().contains(keys.back()))
                return true;

            // A capitalised common word that only opens the sentence.
            const run& first = words.front();
            if (starts_clause_at(v.decoded, begin) && is_capital(v.at(first.first)) && first.second - first.first >= 2 &&
                is_lower_letter(v.at(first.first + 1)) && is_common_word_or_compound(keys.front()) &&
                !first_names().contains(keys.front()) && !ambiguous_first_names().contains(keys.front()) &&
                !known_organisations().contains(keys.front()) && !(place && large_city_names().contains(keys.front()))) {
                if (words.size() == 1)
                    return true;
                if (std::all_of(words.begin() + 1, words.end(), [&](const run& r) { return is_lower_letter(v.at(r.first)); }))
                    return true;
            }

            if (organisation && country_names().contains(folded))
                return true;
            // The span's fold and its words' folds are those the tests
            // would make.
            if (place && is_country_span(v.utf8, v.decoded, begin, end, folded))
                return true;
            ranges.clear();
            for (const run& r : words)
                ranges.push_back({r.first, r.second});
            if (is_country_or_region(v.utf8, v.decoded, ranges, keys, kind))
                return true;
            if (person && end - begin <= 2 && v.at(begin) == 'M' &&
                ((end - begin == 1 && v.at(end) == '.') || (end - begin == 2 && v.at(begin + 1) == '.'))) {
                const std::string before = folded_word_before(v.utf8, v.decoded, begin);
                if (!salutation_titles().contains(before) && !civil_titles().contains(before))
                    return true;
            }
            if (words.size() == 1 && (keys.front() == "page" || keys.front() == "seite" || keys.front() == "pagina")) {
                std::uint64_t p = first.second;
                if (v.at(p) == 0x20)
                    ++p;
                if (is_ascii_digit(v.at(p)))
                    return true;
            }

            const bool lone_word = words.size() == 1 && !is_initial_run(v, first);
            const std::string& w = keys.front();
            if (person && lone_word) {
                if ((civil_titles().contains(w) || office_titles().contains(w)) && !first_names().contains(w) &&
                    !ambiguous_first_names().contains(w) && !salutation_titles().contains(w))
                    return true;
                if (is_capital(v.at(first.first)) && is_common_word_or_compound(w) && !first_names().contains(w) &&
                    !ambiguous_first_names().contains(w) && vetoes_lone_common_name(v, begin))
                    return true;
            }
            if (lone_word) {
                if ((person || organisation) && common_words().contains(w) && !first_names().contains(w) &&
                    !known_organisations().contains(w) && folded_word_before(v.utf8, v.decoded, first.first).empty() &&
                    common_word_before_a(v, first))
                    return true;
                if (greeting_words().contains(w) || is_field_label(w))
                    return true;
                const std::uint32_t h = elision_start(v, first);
                if (is_small(h) && common_words().contains(w) && (!place || !large_city_names().contains(w)))
                    return true;
                if (!organisation && text_has_capitals && is_letter(h) && !holds_capital(v, first.first, first.second) &&
                    (place || !first_names().contains(w) || ambiguous_first_names().contains(w)))
                    return true;
            }
            if (organisation)
                return vetoes_organisation_words(v, words, text_has_capitals, begin, end);

            // Capitalised words mixed with small words that are no particles.
            bool capitalised = false;
            bool mixed = false;
            for (std::size_t k = 0; k < words.size(); ++k) {
                if (is_initial_run(v, words[k]))
                    continue;
                const std::uint32_t h = elision_start(v, words[k]);
                if (is_capital(h))
                    capitalised = true;
                else if (is_small(h) && !is_kind_particle(kind, keys[k]))
                    mixed = true;
            }
            return capitalised && mixed;
        }
    }

    bool vetoes_name_or_place(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                              std::uint64_t end, std::int32_t kind, bool text_has_capitals)
    {
        const text_vetoes text = name_or_place_text_vetoes(pass, begin, end, kind, text_has_capitals);
        return text.before || vetoes_cut_name(detector, pass, begin, end, kind) || text.after;
    }

    bool vetoes_cut_name(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                         std::uint64_t end, std::int32_t kind)
    {
        return vetoes_cut_word(detector, pass, span_view(pass), begin, end, kind);
    }

    text_vetoes name_or_place_text_vetoes(const rule_pass_text& pass, std::uint64_t begin, std::uint64_t end,
                                          std::int32_t kind, bool text_has_capitals)
    {
        const span_view v(pass);
        const std::string folded = v.fold(begin, end);
        text_vetoes answer;
        answer.before = vetoes_before_cut_word(v, folded, begin, end, kind);
        if (!answer.before)
            answer.after = vetoes_after_cut_word(v, folded, begin, end, kind, text_has_capitals);
        return answer;
    }

    bool makes_field_label(const rule_pass_text& pass, std::uint64_t a, std::uint64_t b)
    {
        return is_field_label_range(span_view(pass), a, b);
    }

    std::uint64_t after_field_label_piece(const rule_pass_text& pass, std::uint64_t begin, std::uint64_t end)
    {
        // Nearly every model name fails one of the quick tests below, in the
        // order of their cost; the label test itself is asked last.
        const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
        if (begin < 2 || begin >= end || end > cps.size() || !is_field_label_joint(cps[begin - 1]))
            return begin;
        // The word before closes on a letter, a period or a degree sign.
        const std::uint32_t closing = cps[begin - 2];
        if (closing != '.' && closing != 0xB0 && closing != 0xBA && !is_letter(closing))
            return begin;
        // The first word's letters, in small letters when they are ASCII
        // letters (their fold).
        char small[24];
        std::size_t length = 0;
        bool ascii = true;
        std::uint64_t e = begin;
        for (; e < end; ++e) {
            std::uint32_t c = cps[e];
            if (c - 'A' < 26u)
                c += 32;
            else if (c - 'a' >= 26u) {
                if (c < 0x80 || !is_letter(c))
                    break;
                ascii = false;
            }
            if (length < sizeof small)
                small[length] = static_cast<char>(c);
            ++length;
        }
        if (e == begin || (e < end && is_letter_or_digit(cps[e])))
            return begin;
        // A label that ends with the word ends with its folded letters.
        static const word_set& last_words = field_label_last_words();
        const span_view v(pass);
        const bool last_word = ascii && length <= sizeof small ? last_words.contains(std::string_view(small, length))
                                                               : last_words.contains(v.fold(begin, e));
        if (!last_word || !follows_field_label_start(v, begin, e))
            return begin;
        while (e < end && !is_letter_or_digit(cps[e]))
            ++e;
        return e;
    }
}
