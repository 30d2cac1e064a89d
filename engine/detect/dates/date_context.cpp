/*
 * Decides from the words left of a number whether it is a year, opens a range of years, or
 * neither. date_context_at walks backwards from the first digit over a hyphen, blanks or a colon,
 * takes the run of letters it meets through word_before, and looks the folded word up in fixed
 * lists. Nothing is kept between calls.
 */
#include "engine/detect/dates/date_context.h"

#include "engine/interface/text_case.h"

#include <iterator>

namespace
{

// Entries stand in small letters without accents, because list_contains compares bytes with a
// folded word: "après" is found as "apres".
constexpr std::string_view date_time_words[] = {
    "en", "depuis", "avant", "apres", "fin", "debut", "courant", "vers", "annee", "printemps", "ete", "automne",
    "hiver", "session", "promotion", "promo", "in", "since", "until", "till", "before", "after", "around",
    "circa", "early", "late", "spring", "summer", "autumn", "fall", "winter", "year", "born", "nel", "dal",
    "fino", "anno", "entro", "estate", "inverno", "primavera", "autunno", "inizio", "nato", "nata", "desde",
    "hasta", "ano", "verano", "invierno", "otono", "principios", "finales", "mediados", "nacido", "nacida",
    "seit", "bis", "jahr", "jahre", "sommer", "fruhjahr", "fruhling", "herbst", "anfang", "ende", "mitte",
    "geboren",
};
static_assert(std::size(date_time_words) == 68);

constexpr std::string_view date_range_words[] = {
    "de", "entre", "from", "between", "da", "tra", "fra", "von", "zwischen",
};

constexpr std::string_view birth_label_words[] = {
    "naissance", "birth", "dob", "nascita", "nacimiento", "geburt", "geburtsjahr", "jahrgang",
};

constexpr bool is_apostrophe(std::uint32_t c) noexcept { return c == 0x27 || c == 0x2019 || c == 0x2BC; }
constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

// Gives 0 at the start of the text and for an index out of range, so callers can step left without
// a bounds check of their own.
std::uint32_t before(const decoded_text& text, std::size_t i) noexcept
{
    return i > 0 && i <= text.size() ? text.code_points[i - 1] : 0;
}

// The folded word that ends at position, with its start.
std::string folded_word_before(const decoded_text& text, std::size_t position, std::size_t& start)
{
    return fold_text(word_before(text, position, start));
}

}  // namespace

bool list_contains(std::span<const std::string_view> list, std::string_view word)
{
    for (const std::string_view entry : list)
        if (entry == word)
            return true;
    return false;
}

std::string word_before(const decoded_text& text, std::size_t position, std::size_t& start)
{
    std::size_t i = position < text.size() ? position : text.size();
    const std::size_t end = i;
    while (i > 0 && is_letter(text.code_points[i - 1]))
        --i;
    start = end == i ? position : i;
    std::string word;
    for (std::size_t k = i; k < end; ++k)
        append_utf8(word, lower_code_point(text.code_points[k]));
    return word;
}

int date_context_at(const decoded_text& text, std::size_t position)
{
    if (position == 0 || position > text.size())
        return no_date_context;
    std::size_t start = 0;
    // A joined hyphen settles the answer here: "mid-2020" is a year, while "en-2020" gets no
    // context although "en" is in the list.
    if (before(text, position) == '-') {
        const std::string w = folded_word_before(text, position - 1, start);
        return w == "mi" || w == "mid" ? year_context : no_date_context;
    }

    // Passes at most two blanks, as j stops at position - 2; a third one leaves an empty word and
    // so no context.
    std::size_t j = position;
    while (j + 2 > position && before(text, j) == 0x20)
        --j;
    if (j == position)
        return no_date_context;

    if (before(text, j) == ':') {
        std::size_t k = j - 1;
        while (before(text, k) == 0x20)
            --k;
        const std::string w = folded_word_before(text, k, start);
        return list_contains(birth_label_words, w) ? year_context : no_date_context;
    }

    const std::string raw = word_before(text, j, start);
    // Letters that touch a digit on their left, as in "3in 2020", do not count as a word.
    if (raw.empty() || is_digit(before(text, start)))
        return no_date_context;
    // Compared before folding so that the accent counts; plain "des" gives no context.
    if (raw == "d\xC3\xA8s")
        return year_context;
    const std::string w = fold_text(raw);

    // Counts only after a lone l and an apostrophe: in "l'an 2020" start is 2 and nothing precedes
    // the l. With start 0, start - 1 wraps round and before returns 0.
    if (w == "an") {
        const std::uint32_t l = before(text, start - 1);
        if (start >= 2 && is_apostrophe(before(text, start)) && (l == 'l' || l == 'L') &&
            !is_letter(before(text, start - 2)))
            return year_context;
        return no_date_context;
    }
    if (w == "of") {
        if (before(text, start) != 0x20)
            return no_date_context;
        std::size_t s2 = 0;
        return folded_word_before(text, start - 1, s2) == "class" ? year_context : no_date_context;
    }
    if (list_contains(date_time_words, w))
        return year_context;
    // "session de 2020" is a year, but any other word before "de", or none, leaves it opening a
    // range.
    if (w == "de" && before(text, start) == 0x20) {
        std::size_t s2 = 0;
        const std::string previous = folded_word_before(text, start - 1, s2);
        return previous == "session" || previous == "promotion" ? year_context : range_context;
    }
    if (list_contains(date_range_words, w))
        return range_context;
    return no_date_context;
}
