/*
 * Tells whether the text left of a position announces an expiry date. It steps back over
 * separators to the nearest word, which either suffices alone or needs a fitting word before it;
 * both are folded and looked up in the lists.
 */
#include "engine/detect/dates/expiry_context.h"

#include "engine/detect/dates/date_context.h"
#include "engine/interface/text_case.h"

#include <string>
#include <string_view>

namespace
{

constexpr std::string_view expiry_words[] = {
    "expiry", "expiration", "expires", "expire", "exp", "expira", "expiracion", "scadenza", "scad",
    "caducidad", "caduca", "vencimiento", "vence", "ablaufdatum", "verfallsdatum", "ablauf", "validite",
};
constexpr std::string_view date_words[] = {"date", "datum", "data", "fecha"};
constexpr std::string_view until_words[] = {"thru", "through", "until", "bis", "hasta", "fino"};
constexpr std::string_view validity_words[] = {"valid", "good", "gultig", "valida", "valido", "valable"};

std::uint32_t before(const decoded_text& text, std::size_t i) noexcept
{
    return i > 0 && i <= text.size() ? text.code_points[i - 1] : 0;
}

}  // namespace

bool expiry_context_before(const decoded_text& text, std::size_t position)
{
    std::size_t i = position < text.size() ? position : text.size();
    // Passes up to four separators, enough for "exp. : 05/27"; a fifth would leave the cue empty
    // and the answer false.
    for (int steps = 0; steps < 4 && i > 0; ++steps) {
        const std::uint32_t c = before(text, i);
        if (c != 0x20 && c != ',' && c != '.' && c != ':' && c != 0xA0)
            break;
        --i;
    }
    std::size_t start = 0;
    const std::string cue = fold_text(word_before(text, i, start));
    if (cue.empty())
        return false;
    if (list_contains(expiry_words, cue))
        return true;
    // "date" or "until" alone proves nothing about expiry, so the word before must qualify it.
    const bool date_word = list_contains(date_words, cue);
    const bool until_word = list_contains(until_words, cue);
    if (!date_word && !until_word)
        return false;
    // Only blanks, at most three, may part the two words; punctuation between them leaves the
    // qualifier empty.
    std::size_t j = start;
    for (int steps = 0; steps < 3 && j > 0; ++steps) {
        const std::uint32_t c = before(text, j);
        if (c != 0x20 && c != 0xA0)
            break;
        --j;
    }
    std::size_t qualifier_start = 0;
    const std::string qualifier = fold_text(word_before(text, j, qualifier_start));
    // The pairs do not mix: "expiry date" and "valid thru" pass, "valid date" does not.
    if (date_word && list_contains(expiry_words, qualifier))
        return true;
    return until_word && list_contains(validity_words, qualifier);
}
