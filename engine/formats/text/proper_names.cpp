/*
 * Decides from spelling whether a value can pass for a proper name, in one pass over its code
 * points that stops at the first violation; the word list is consulted last, for single words.
 */
#include "engine/formats/text/proper_names.h"

#include "engine/detect/lists/common_words.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

namespace
{
    constexpr std::size_t max_name_characters = 40;
    constexpr std::size_t max_name_words = 5;

    bool is_joiner(std::uint32_t c) noexcept { return c == ' ' || c == '\'' || c == 0x2019 || c == '-'; }
}

bool looks_like_proper_name(std::string_view value)
{
    std::size_t characters = 0;
    std::size_t words = 1;
    bool previous_joiner = true;  // no joiner may open the value
    std::size_t position = 0;
    bool first = true;
    while (position < value.size()) {
        const std::uint32_t c = next_code_point_strict(value, position);
        if (++characters > max_name_characters)
            return false;
        if (first) {
            first = false;
            // A letter that lowering leaves unchanged is not a capital.
            if (!is_letter(c) || lower_code_point(c) == c)
                return false;
            previous_joiner = false;
            continue;
        }
        if (is_joiner(c)) {
            if (previous_joiner)
                return false;
            previous_joiner = true;
            // Spaces alone start a new word, so "Jean-Paul" counts as one; a fifth space would
            // open a sixth word and fails.
            if (c == ' ' && ++words > max_name_words)
                return false;
            continue;
        }
        if (!is_letter(c))
            return false;
        previous_joiner = false;
    }
    // Refuses an empty value and a joiner at the end, as in "Anna-".
    if (characters == 0 || previous_joiner)
        return false;
    return words > 1 || !dlib::common_words().contains(fold_text(value));
}
