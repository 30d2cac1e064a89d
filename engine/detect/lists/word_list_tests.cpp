/*
 * Answers yes-or-no questions about words and spans by exact lookups in the shared word sets,
 * which are only read here. The word tests expect text that is already folded, while the span test
 * takes the original bytes and folds them itself. Titles and genders are first reduced to the key
 * form their lists use. Nothing is remembered between calls, so the tests can run in any order.
 */
#include "engine/detect/lists/word_list_tests.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/labels/field_label_table.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/interface/text_case.h"

namespace dlib
{
    bool is_listed_common_word(bool full, std::string_view folded)
    {
        if ((full ? common_words() : procurement_terms()).contains(folded))
            return true;
        for (const word_set* set : {&function_words(), &common_acronyms(), &office_titles(), &medical_terms(),
                                    &software_names(), &regulation_acronyms()})
            if (set->contains(folded))
                return true;
        if (is_field_label(folded) || person_role_cues().contains(folded) || greeting_words().contains(folded))
            return true;
        // The floor applies to the whole word, so the stem keeps at least four bytes: "visas" is
        // retried as "visa", but "bus" never as "bu". Only the last byte is cut, so "travaux" is
        // retried as "travau", not "travail".
        if (folded.size() >= 5 && (folded.back() == 's' || folded.back() == 'x')) {
            const std::string_view singular = folded.substr(0, folded.size() - 1);
            for (const word_set* set : {&procurement_terms(), &office_titles(), &medical_terms(), &common_acronyms()})
                if (set->contains(singular))
                    return true;
        }
        return false;
    }

    bool is_common_word_or_compound(std::string_view folded)
    {
        // Asked before splitting, so a listed hyphenated entry passes even if its parts are not
        // listed.
        if (common_words().contains(folded))
            return true;
        if (folded.find('-') == std::string_view::npos)
            return false;
        std::size_t start = 0;
        while (true) {
            const std::size_t stop = folded.find('-', start);
            const std::string_view part =
                folded.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
            // A leading, trailing or doubled hyphen yields an empty part and refuses the word.
            // "vis-a-vis" is tested as "vis", "a" and "vis", and one unlisted part is enough to
            // fail.
            if (part.empty() || (!common_words().contains(part) && !function_words().contains(part)))
                return false;
            if (stop == std::string_view::npos)
                return true;
            start = stop + 1;
        }
    }

    std::string title_key(std::string_view folded)
    {
        if (!folded.empty() && folded.back() == '.')
            folded.remove_suffix(1);
        return std::string(folded);
    }

    std::string gender_key(std::string_view folded)
    {
        std::string key;
        // Dropping single bytes is safe in UTF-8, since these ASCII values never occur inside a
        // longer sequence. "non-binaire" becomes "nonbinaire", so a list entry must be written
        // without these characters to match.
        for (char c : folded)
            if (c != ' ' && c != '-' && c != '.')
                key += c;
        return key;
    }

    bool value_fits_kind(entity_kind kind, std::string_view folded)
    {
        if (folded.empty())
            return false;
        switch (kind) {
            case KIND_TITLE: return salutation_titles().contains(title_key(folded));
            case KIND_GENDER: return gender_words().contains(gender_key(folded));
            // Country names count too, so a field filled with the country instead of the adjective
            // still fits.
            case KIND_NATIONALITY: return is_nationality_word(folded) || country_names().contains(folded);
            default: return false;
        }
    }

    bool is_plain_name_span(std::string_view utf8, const decoded_text& decoded, const rule_span& span)
    {
        // Must come before the offsets are read. An end equal to decoded.size() is allowed, so
        // offsets needs one entry past the last character.
        if (span.begin >= span.end || span.end > decoded.size())
            return true;
        const std::string_view bytes =
            utf8.substr(decoded.offsets[span.begin], decoded.offsets[span.end] - decoded.offsets[span.begin]);
        if (known_organisations().contains(fold_text(bytes)))
            return false;
        return !holds_organisation_word(utf8, decoded, span.begin, span.end);
    }
}
