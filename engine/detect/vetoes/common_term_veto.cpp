/*
 * Decides whether a PERSON, ORG or LOCATION span is mere vocabulary. The span is split into runs
 * of letters and digits, each run is folded, and the folds go through word-list tests where the
 * first return settles the answer. Tests on all the words come first, then those for one or two
 * words in capitals and for greetings, and last those for a lone word. The runs and folds live in
 * per-thread buffers that each call refills, so nothing called from here may re-enter the test.
 */
#include "engine/detect/vetoes/common_term_veto.h"

#include "engine/detect/labels/field_label_table.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/person_names.h"
#include "engine/detect/organisations/joined_organisations.h"
#include "engine/detect/places/countries_and_regions.h"
#include "engine/detect/vetoes/veto_text_tests.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dlib
{
    namespace
    {
        // Looked up only for a one-word span written in capitals, so "IT" is dropped by this list
        // while "it" is not.
        const word_set& common_term_acronyms()
        {
            static const word_set set = make_word_set(
                "pdf url api it ue eu ceo cto cfo coo dsi rssi dpo pme tpe eti ia ai sla kpi roi crm erp cdr pki vpn "
                "ssl tls http https ok nb ps pj ref fyi asap sql mfa sms sps mrt wlan lan csv xml json html ssh ftp "
                "sftp dns dhcp tcp udp usb hdmi ssd hdd cpu gpu ram bios uefi wifi lte gsm ocr ki iot saas sso ldap "
                "scada plc hmi edv rrhh rh hr drh faq nda dpia aipd ti aine pcr ekg ecg irm mri cv rtt tva iva mwst "
                "cdi cdd ttc ht");
            return set;
        }

        // Matched whatever the case of the word, for all three kinds, but only when it is the
        // whole span.
        const word_set& notice_words()
        {
            static const word_set set = make_word_set(
                "important importante confidentiel confidentielle confidential confidencial confidenziale "
                "riservato riservata reservado urgent urgente dringend wichtig vertraulich secret secreto segreto "
                "geheim draft brouillon bozza borrador entwurf");
            return set;
        }

        // A letter without case lowers to itself, so it counts as small here.
        bool is_capital(std::uint32_t c) noexcept { return lower_code_point(c) != c; }
    }

    bool is_all_capitals_run(const decoded_text& decoded, std::pair<std::size_t, std::size_t> run) noexcept
    {
        // Adding two to the start also turns away empty and reversed runs.
        if (run.second > decoded.size() || run.second < run.first + 2)
            return false;
        for (std::size_t i = run.first; i < run.second; ++i) {
            const std::uint32_t c = decoded.code_points[i];
            // Only letters are tested, so a run of digits such as "2024" passes.
            if (is_letter(c) && !is_capital(c))
                return false;
        }
        return true;
    }

    bool is_common_term_span(const pii_detector&, std::string_view utf8, const decoded_text& decoded,
                             std::uint64_t begin, std::uint64_t end, std::int32_t kind, bool attached)
    {
        if (kind != KIND_PERSON && kind != KIND_ORG && kind != KIND_LOCATION)
            return false;
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        end = std::min<std::uint64_t>(end, cps.size());
        const auto letter_at = [&](std::uint64_t i) { return i < cps.size() && is_letter(cps[i]); };
        // An edge between two letters cuts a word, as "PDF" does in "PDFs"; a fragment is kept,
        // since the lists hold whole words.
        if ((begin > 0 && letter_at(begin - 1) && letter_at(begin)) || (end > 0 && letter_at(end - 1) && letter_at(end)))
            return false;
        // The runs and their folds in storage reused from span to span (the
        // test calls nothing that comes back to it).
        thread_local std::vector<std::pair<std::size_t, std::size_t>> runs;
        thread_local std::vector<std::string> folded;
        alnum_runs_into(decoded, begin, end, runs);
        // A span of signs alone names nothing and is dropped.
        if (runs.empty())
            return true;
        if (kind == KIND_LOCATION && is_country_span(utf8, decoded, begin, end))
            return true;

        // The tests below read the whole vector and its last element, so its size must match the
        // runs or folds of an earlier span would be judged too.
        folded.resize(runs.size());
        for (std::size_t k = 0; k < runs.size(); ++k)
            fold_text_into(utf8_view(decoded, utf8, runs[k].first, runs[k].second), folded[k]);

        bool all_function = true;
        bool all_particles = kind != KIND_ORG;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const std::string& f = folded[k];
            if (runs[k].second - runs[k].first == 1) {
                const std::uint32_t c = cps[runs[k].first];
                const bool small = is_letter(c) && !is_capital(c);
                // A lone letter that is a capital or stands before a period may be an initial, so
                // it stops the span from counting as function words.
                if (!small || (runs[k].second < cps.size() && cps[runs[k].second] == '.') ||
                    !function_words().contains(f))
                    all_function = false;
            } else if (!function_words().contains(f)) {
                all_function = false;
            }
            if (kind == KIND_PERSON && !name_particles().contains(f))
                all_particles = false;
            if (kind == KIND_LOCATION && !place_name_particles().contains(f) && !place_joining_words().contains(f))
                all_particles = false;
        }
        // Must precede the function word test: a word can be in both lists, and a person or place
        // made of particles alone is kept.
        if (all_particles)
            return false;
        if (all_function)
            return true;
        if (is_medical_words(folded))
            return true;

        if (runs.size() <= 2 && is_all_capitals_run(decoded, runs.back())) {
            if (runs.size() == 1 && common_term_acronyms().contains(folded.back()))
                return true;
            // PERSON is left out, as a surname in capitals may equal a common word.
            if (kind != KIND_PERSON && common_words().contains(folded.back()) && !first_names().contains(folded.back())) {
                if (runs.size() == 1)
                    return true;
                // The front word needs two code points or more to pass as capitals, so a single
                // letter before the common word does not get the span dropped here.
                if (is_all_capitals_run(decoded, runs.front()) && function_words().contains(folded.front()))
                    return true;
            }
        }
        // "Bonjour Madame" goes, but one first name after the greeting keeps the span.
        if (runs.size() >= 2 && greeting_words().contains(folded.front()) &&
            std::all_of(folded.begin() + 1, folded.end(), [](const std::string& f) {
                return (common_words().contains(f) || function_words().contains(f) || greeting_words().contains(f)) &&
                       !first_names().contains(f);
            }))
            return true;
        // From here on the span is a single word that is no initial.
        if (runs.size() >= 2 || is_initial(decoded, runs.front()))
            return false;

        const std::string& r = folded.front();
        const std::uint32_t h = first_letter_after_elision(decoded, runs.front().first, runs.front().second);
        const bool h_capital = is_letter(h) && is_capital(h);
        if (greeting_words().contains(r) || notice_words().contains(r))
            return true;
        if (salutation_titles().contains(r) && r != "m")
            return true;
        // Final either way: a label word is kept only if it continues the previous span and starts
        // with a capital, and the tests below are then skipped.
        if (is_field_label(r))
            return !(attached && h_capital);
        // A capital at a clause start says nothing about a name; elsewhere in a sentence it keeps
        // the common word.
        if (h_capital && common_words().contains(r) && !first_names().contains(r) &&
            starts_clause_at(decoded, runs.front().first))
            return true;
        // A common word in small letters is dropped as a person or organisation, but kept as a
        // place.
        return kind != KIND_LOCATION && is_letter(h) && lower_code_point(h) == h && common_words().contains(r);
    }
}
