// Whether a stretch of text holds a word that names something other than a
// person: a legal form, an organisation noun, an activity or trade word or a
// French street type. Words are runs of letters; digits, apostrophes,
// hyphens and dots end them, so "S.A." is two one-letter words.
#include "engine/detect/organisations/holds_organisation_word.h"

#include "engine/detect/lists/word_list_catalogue.h"

#include "engine/interface/text_case.h"

namespace dlib
{
    bool holds_organisation_word(std::string_view utf8, const decoded_text& decoded, std::size_t begin,
                                 std::size_t end)
    {
        end = std::min(end, decoded.size());
        std::size_t i = begin;
        while (i < end) {
            if (!is_letter(decoded.code_points[i])) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < end && is_letter(decoded.code_points[i]))
                ++i;
            const std::string key =
                fold_text(utf8.substr(decoded.offsets[start], decoded.offsets[i] - decoded.offsets[start]));
            if (company_forms().contains(key) || organisation_words().contains(key) ||
                business_activity_words().contains(key) || trade_words().contains(key) ||
                street_types_fr().contains(key))
                return true;
        }
        return false;
    }
}
