/*
 * Finds towns written beside a postcode and adds them, with the code, as LOCATION spans. The entry
 * point builds a locality_scan over the decoded text and its words, and its scan visits the digits
 * and capitals that may open a code. Capitals are tried as British postcodes and state codes; then
 * a postcode of any form is measured and a town is sought after it, then before it. Those last
 * groups need support: a street line or segment before, a country name after, or a line of their
 * own. Positions count code points, and the binary searches need the words in text order.
 */
#include "engine/detect/places/postal_localities.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/places/place_text.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

namespace dlib
{
namespace
{
    using namespace places;

    // Codes of the United States, Australia and Canada, in small letters because they are compared
    // with folded words. Several are also ordinary words ("in", "or", "me", "de"), so both callers
    // first require the word to be in capitals.
    const word_set& state_codes()
    {
        static const word_set set = make_word_set(
            "al ak az ar ca co ct de dc fl ga hi id il in ia ks ky la me md ma mi mn ms mo mt ne nv nh nj nm ny nc "
            "nd oh ok or pa ri sc sd tn tx ut vt va wa wv wi wy nsw vic qld sa tas act nt on qc bc ab mb sk ns nb "
            "nl pe yt nu");
        return set;
    }

    // Small words that may stand inside a town name but neither open nor close it: they are taken
    // only together with the word on their far side, as "am" in "Frankfurt am Main".
    const word_set& town_name_particles()
    {
        static const word_set set = make_word_set(
            "am an der den de del della di do da dos das du la las los el on upon op aan nad pod sur les le sous en "
            "lez aux au");
        return set;
    }

    // Words that may stand in front of a town even when is_town_word refuses them as common words.
    // Only the backward walk of town_start_before reads them, and they must still be capitalised
    // or in capitals.
    const word_set& town_name_openers()
    {
        static const word_set set = make_word_set(
            "east west north south new old tel le la les el al los las san santa santo sao port fort mount mont "
            "saint st ste great little upper lower grand bad den de rio");
        return set;
    }

    // Words often written beside a number or a code, such as box, floor and currency words.
    // Without them an amount or a box number next to a capitalised word could pass for a postcode
    // and its town.
    const word_set& not_town_words()
    {
        static const word_set set = make_word_set(
            "bp cs tsa cp po box postfach apartado casilla cedex case casier lot bat km no nr flat unit suite apt "
            "appt room floor etage bureau porte tel fax ref euro euros eur dollar dollars usd franc francs chf "
            "livre livres pound pounds gbp yen yuan ht ttc habitants hab");
        return set;
    }

    // Street words looked up as whole words, beside the French and English lists. They are read
    // only through has_street_word, so they matter only when a postcode could be a year.
    const word_set& foreign_street_words()
    {
        static const word_set set = make_word_set(
            "ul ulica utca ut calle avenida avda rua via viale piazza corso strada calea str bulevardul ulitsa "
            "prospekt vulytsia cesta trg namesti laan straat plein kade veien vegen vei vej gade gatan vagen katu "
            "tie kuja sokak caddesi cad marg nagar strasse strase gasse allee platz");
        return set;
    }

    // Endings of compound street names: "hauptstrasse" ends in "strasse". has_street_word wants
    // the word longer than the ending, so a bare "ring" does not match here.
    constexpr std::array<std::string_view, 24> street_word_endings = {
        "strasse", "strase", "gasse", "weg",   "platz", "allee", "gracht", "straat",
        "laan",    "markt",  "ring",  "damm",  "ufer",  "veien", "vegen",  "gade",
        "gatan",   "vagen",  "katu",  "utca",  "ulica", "quai",  "kade",   "plein"};

    // The most code points context_holds reads back over a street line or segment, which bounds
    // the work on text without line breaks.
    constexpr std::uint64_t context_reach = 80;
    // How far before the postcode the opening bracket of a region may stand, as in "Toronto
    // (Ontario) M5V 3L9".
    constexpr std::uint64_t bracket_reach = 32;

    // False when no postcode of postcode_end opens with c then second: each
    // form has a digit, a hyphen or a capital A-Z after a first capital, and
    // a second digit after a first digit.
    bool may_open_postcode(std::uint32_t c, std::uint32_t second)
    {
        return is_digit(second) || (is_ascii_capital(c) && (second == '-' || is_ascii_capital(second)));
    }

    // postcode_end for a g below the size with no letter or digit before it,
    // as the scan knows it: the scan reads it inline.
    [[gnu::always_inline]] inline std::uint64_t postcode_end_after_boundary(const decoded_text& text, std::uint64_t g)
    {
        // A code must not run on into a letter or digit, or the front of a longer number or
        // reference would be taken for it.
        auto free_after = [&](std::uint64_t p) { return !is_letter_or_digit(at(text, p)); };
        auto digits_from = [&](std::uint64_t p) {
            std::uint64_t i = p;
            while (is_digit(at(text, i)))
                ++i;
            return i - p;
        };
        const std::uint32_t c = at(text, g);
        if (is_ascii_capital(c)) {
            if (!may_open_postcode(c, at(text, g + 1)))
                return g;
            // Canadian form, "K1A 0B1": seven code points with the space. It is tested before the
            // prefixed forms, which allow no letter after the first digit.
            if (is_digit(at(text, g + 1)) && is_ascii_capital(at(text, g + 2)) && at(text, g + 3) == ' ' &&
                is_digit(at(text, g + 4)) && is_ascii_capital(at(text, g + 5)) && is_digit(at(text, g + 6)) &&
                free_after(g + 7))
                return g + 7;
            // "L-1234", "D-12345", "CH-1234", "F-75001", "A1234".
            const std::uint64_t capitals = is_ascii_capital(at(text, g + 1)) ? 2 : 1;
            const std::uint64_t after = g + capitals;
            // The hyphen may be left out only with one capital and four digits ("A1234"). Five
            // digits, or two capitals, need it, so "AB1234" is no postcode.
            const bool hyphen = at(text, after) == '-';
            const std::uint64_t run = hyphen ? after + 1 : after;
            const std::uint64_t d = digits_from(run);
            if (free_after(run + d) &&
                ((capitals == 1 && d == 4) || (hyphen && d == 5) || (capitals == 2 && hyphen && d == 4)))
                return run + d;
            // Irish: "D02 X285", "A65 F4E2".
            if (is_digit(at(text, g + 1)) && (is_digit(at(text, g + 2)) || is_ascii_capital(at(text, g + 2))) &&
                at(text, g + 3) == ' ') {
                bool shape = true;
                bool digit = false;
                // The last four must hold at least one digit, otherwise a road number before a
                // word in capitals would match: "A12 ROAD" has the shape but is refused.
                for (std::uint64_t i = g + 4; i < g + 8; ++i) {
                    shape = shape && (is_digit(at(text, i)) || is_ascii_capital(at(text, i)));
                    digit = digit || is_digit(at(text, i));
                }
                if (shape && digit && free_after(g + 8))
                    return g + 8;
            }
            return g;
        }
        if (!is_digit(c) || !may_open_postcode(c, at(text, g + 1)))
            return g;
        const std::uint64_t d = digits_from(g);
        const std::uint64_t j = g + d;
        // The accepted groupings are 2-3, 4-3, 5-3 and 3-4 digits: "00-950", "1000-205",
        // "01310-100", "100-0001". Any other grouping ends the test here, so "1234-56" does not
        // fall through and give "1234" as a postcode.
        if (at(text, j) == '-' && is_digit(at(text, j + 1))) {
            const std::uint64_t second = digits_from(j + 1);
            if ((((d == 2 || d == 4 || d == 5) && second == 3) || (d == 3 && second == 4)) &&
                free_after(j + 1 + second))
                return j + 1 + second;
            return g;
        }
        // Dutch form, "1012 AB Amsterdam", tried before the plain four digits so that the two
        // letters join the code. The space after them is required: in "1000 BRUXELLES" a third
        // letter follows, and only "1000" is the code.
        if (d == 4 && at(text, j) == ' ' && is_ascii_capital(at(text, j + 1)) &&
            is_ascii_capital(at(text, j + 2)) && at(text, j + 3) == ' ')
            return j + 3;
        if (d == 4 && free_after(j))
            return j;
        if (d >= 5 && d <= 7 && free_after(j))
            return j;
        // Three digits, a space and two digits, as "113 46": the end is three past the space's own
        // position, six from g.
        if (d == 3 && at(text, j) == ' ' && digits_from(j + 1) == 2 && free_after(j + 3))
            return j + 3;
        return g;
    }

    // The strict test for a word that can carry a town name alone. Words of mixed casing fail, as
    // do common words, which may be capitalised merely because they open a sentence.
    bool is_town_word(const word_token& w)
    {
        return is_capitalised_or_upper(w) && !in_list(w, flag_common_word) &&
               !not_town_words().contains(w.folded);
    }

    // The inputs of one call, held by reference, so a scan must not outlive them. It is built by
    // listing the members in this order, and text and words are parts of pass.
    struct locality_scan
    {
        const pii_detector& detector;
        const rule_pass_text& pass;
        const decoded_text& text;
        const std::vector<word_token>& words;
        std::vector<rule_span>& out;

        std::uint64_t size() const { return text.size(); }

        // The words are runs of letters: none begins or ends at a digit, and
        // the searches below skip the digits of the codes at once.
        std::size_t token_starting_at(std::uint64_t p) const
        {
            // Returning words.size() means no word. The same value answers every failed search, so
            // callers must compare before they index words.
            if (is_digit(at(text, p)))
                return words.size();
            const auto it = std::lower_bound(words.begin(), words.end(), p,
                                             [](const word_token& w, std::uint64_t v) { return w.begin < v; });
            return it != words.end() && it->begin == p ? static_cast<std::size_t>(it - words.begin()) : words.size();
        }

        std::size_t token_ending_at(std::uint64_t p) const
        {
            if (p > 0 && is_digit(at(text, p - 1)))
                return words.size();
            const auto it = std::lower_bound(words.begin(), words.end(), p,
                                             [](const word_token& w, std::uint64_t v) { return w.end < v; });
            return it != words.end() && it->end == p ? static_cast<std::size_t>(it - words.begin()) : words.size();
        }

        // One space or hyphen between words[j - 1] and words[j].
        bool joined_to_previous(std::size_t j) const
        {
            // The test for j > 0 comes first and guards words[j - 1]. A true result therefore also
            // tells the caller that it may step back one word.
            return j > 0 && words[j - 1].end + 1 == words[j].begin &&
                   (at(text, words[j - 1].end) == ' ' || is_hyphen(at(text, words[j - 1].end)));
        }

        // Walks back from a over at most four capitalised words joined by one space or hyphen and
        // gives the start of the first, or a itself when no such word ends at a. It is looser than
        // town_start_before: the lists of country and non-town words are not asked, since the
        // callers have already matched a stricter code.
        std::uint64_t capitalised_words_before(std::uint64_t a) const
        {
            std::size_t j = token_ending_at(a);
            if (j == words.size())
                return a;
            std::uint64_t start = a;
            for (int taken = 0; taken < 4; ++taken) {
                const word_token& w = words[j];
                if (!is_capitalised_or_upper(w) || in_list(w, flag_common_word))
                    break;
                start = w.begin;
                if (!joined_to_previous(j))
                    break;
                --j;
            }
            return start;
        }

        // Tells whether a town can be complete at p: the end of the text, a comma, a tab or line
        // break, or a space before a bracket or hyphen. A full stop or a further word does not
        // count.
        bool town_boundary_at(std::uint64_t p) const
        {
            if (p >= size())
                return true;
            const std::uint32_t c = at(text, p);
            if (c == ',' || is_break(c))
                return true;
            return c == ' ' && (at(text, p + 1) == '(' || is_hyphen(at(text, p + 1)));
        }

        // Walks forward from a over a town name and gives its end, or a itself when no town word
        // begins there. Up to three steps follow the first word, and a particle with the word
        // after it counts as one step.
        std::uint64_t town_end_after(std::uint64_t a) const
        {
            std::size_t j = token_starting_at(a);
            if (j == words.size() || !is_town_word(words[j]))
                return a;
            std::uint64_t end = words[j].end;
            for (int step = 0; step < 3 && j + 1 < words.size(); ++step) {
                const word_token& next = words[j + 1];
                bool abbreviation = false;
                // After "St" or "Ste" a full stop and a space are allowed as the join. In "St.
                // Gallen" the first word ends at 2 and the next begins at 4, which the
                // one-character join below would refuse.
                if ((words[j].folded == "st" || words[j].folded == "ste") && at(text, end) == '.' &&
                    at(text, end + 1) == ' ' && next.begin == end + 2 && is_capitalised_or_upper(next))
                    abbreviation = true;
                else if (!(next.begin == end + 1 && (at(text, end) == ' ' || is_hyphen(at(text, end)))))
                    break;
                // A country name stops the walk, so "Paris France" gives only "Paris". A
                // capitalised word that is_town_word refuses is still taken when the town ends
                // right after it, unless it is a function word; in running text it is more likely
                // the start of other words.
                if (!country_names().contains(next.folded) &&
                    (is_town_word(next) || abbreviation ||
                     (is_capitalised_or_upper(next) && town_boundary_at(next.end) &&
                      !in_list(next, flag_function_word)))) {
                    end = next.end;
                    ++j;
                    continue;
                }
                // A particle is taken only if a capitalised word follows it, so the town cannot
                // end on "am" or "de". Both words are then consumed at once.
                if (town_name_particles().contains(next.folded) && j + 2 < words.size()) {
                    const word_token& after = words[j + 2];
                    if (after.begin == next.end + 1 && (at(text, next.end) == ' ' || is_hyphen(at(text, next.end))) &&
                        is_capitalised_or_upper(after)) {
                        end = after.end;
                        j += 2;
                        continue;
                    }
                }
                break;
            }
            return end;
        }

        bool has_letter_and_digit(std::uint64_t a, std::uint64_t b) const
        {
            bool letter = false;
            bool digit = false;
            for (std::uint64_t i = a; i < b && i < size(); ++i) {
                letter = letter || is_letter(text.code_points[i]);
                digit = digit || is_digit(text.code_points[i]);
            }
            return letter && digit;
        }

        // Looks only at words lying wholly inside [a, b). The early stop at the first word past b
        // relies on the words being in text order.
        bool has_street_word(std::uint64_t a, std::uint64_t b) const
        {
            for (const word_token& w : words) {
                if (w.begin < a)
                    continue;
                if (w.end > b)
                    break;
                if (in_list(w, flag_street_type_fr) || street_types_en().contains(w.folded) ||
                    foreign_street_words().contains(w.folded))
                    return true;
                for (std::string_view ending : street_word_endings)
                    if (w.folded.size() > ending.size() &&
                        std::string_view(w.folded).substr(w.folded.size() - ending.size()) == ending)
                        return true;
            }
            return false;
        }

        // Four digits from 1950 to 2039 may be a date rather than a postcode. "2000" is year-like
        // and needs stronger support; "3000" is not. A code with a prefix or a hyphen is longer
        // than four and never counts.
        bool looks_like_year(std::uint64_t p, std::uint64_t q) const
        {
            if (q - p != 4)
                return false;
            unsigned value = 0;
            for (std::uint64_t i = p; i < q; ++i) {
                if (!is_digit(at(text, i)))
                    return false;
                value = value * 10 + (at(text, i) - '0');
            }
            return value >= 1950 && value <= 2039;
        }

        // The street line or segment before position s holds a letter and a
        // digit (and a street word before a year-like postcode).
        bool context_holds(std::uint64_t s, bool year_like) const
        {
            std::uint64_t q = s;
            while (q > 0 && is_blank(at(text, q - 1)))
                --q;
            if (q == 0)
                return false;
            std::uint64_t from = 0;
            std::uint64_t to = 0;
            const std::uint32_t c = at(text, q - 1);
            if (is_line_break(c)) {
                // Steps back over the line breaks and spaces between the two lines. More than
                // three of them mean the line above is too far off: one "\r\n" passes, two in a
                // row make four and fail.
                std::uint64_t n_end = q;
                while (n_end > 0 && (is_line_break(at(text, n_end - 1)) || at(text, n_end - 1) == ' '))
                    --n_end;
                if (n_end == 0 || q - n_end > 3)
                    return false;
                from = n_end;
                while (from > 0 && n_end - from < context_reach && !is_line_break(at(text, from - 1)))
                    --from;
                to = n_end;
            } else if (c == ',') {
                // The segment before the comma may itself hold commas, since only a tab or line
                // break ends it. In "Hauptstrasse 5, 2000 Neuchâtel" it is "Hauptstrasse 5": a
                // letter and a digit are there, and the year-like code is accepted because the
                // word ends in "strasse".
                to = q - 1;
                from = to;
                while (from > 0 && to - from < context_reach && !is_break(at(text, from - 1)))
                    --from;
            } else {
                return false;
            }
            return has_letter_and_digit(from, to) && (!year_like || has_street_word(from, to));
        }

        // [s, t) is the whole group, [p, q) the postcode in it and w the start of the town. Only
        // blanks may lie between the group and the nearest tab, line break or end of the text on
        // both sides.
        bool stands_on_own_line(std::uint64_t s, std::uint64_t t, std::uint64_t p, std::uint64_t q,
                                std::uint64_t w) const
        {
            for (std::uint64_t i = s; i > 0 && !is_break(at(text, i - 1)); --i)
                if (!is_blank(at(text, i - 1)))
                    return false;
            for (std::uint64_t i = t; i < size() && !is_break(at(text, i)); ++i)
                if (!is_blank(at(text, i)))
                    return false;
            bool digits = true;
            for (std::uint64_t i = p; i < q; ++i)
                digits = digits && is_digit(at(text, i));
            // A code with a letter, hyphen or space, or of six digits or more, is distinctive
            // enough alone. A shorter plain number is not, so the town must then not begin with a
            // known first name or organisation.
            if (!digits || q - p >= 6)
                return true;
            const std::size_t j = token_starting_at(w);
            return j < words.size() && !in_list(words[j], flag_first_name) &&
                   !in_list(words[j], flag_known_organisation);
        }

        // True when a country name begins within one to four separators after p. Line breaks count
        // as separators, so the country may stand on the next line.
        bool country_follows(std::uint64_t p) const
        {
            std::uint64_t i = p;
            auto separator = [](std::uint32_t c) { return is_blank(c) || c == ',' || is_hyphen(c) || is_line_break(c); };
            while (i < size() && i - p < 4 && separator(at(text, i)))
                ++i;
            if (i == p || i >= size() || !is_capital(at(text, i)))
                return false;
            const std::uint64_t start = i;
            for (int count = 0; count < 4; ++count) {
                while (i < size() && (is_letter(at(text, i)) || is_apostrophe(at(text, i))))
                    ++i;
                // The name is tried again after each added word, up to four: "United" is no
                // country, so the loop goes on to "United Kingdom". Positions are turned into a
                // byte range before folding, as the text is kept in UTF-8.
                if (country_names().contains(fold_text(utf8_range(text, pass.utf8, start, i))))
                    return true;
                if (!((at(text, i) == ' ' || is_hyphen(at(text, i))) && is_letter(at(text, i + 1))))
                    return false;
                ++i;
            }
            return false;
        }

        void add(std::vector<rule_span>& found, std::uint64_t begin, std::uint64_t end, bool anchored) const
        {
            const std::size_t mark = found.size();
            detector.add_candidate(found, begin, end, KIND_LOCATION, 0.85, 4, false);
            // The size is compared because the call may append nothing; without the check an
            // earlier span would be marked as anchored.
            if (anchored && found.size() > mark)
                found.back().anchored = true;
        }

        // "Springfield, IL 62704": the state code begins at f - 3 (after ", ").
        void state_code_at(std::uint64_t g, std::vector<rule_span>& found) const
        {
            const std::uint64_t n = size();
            if (g < 3 || at(text, g - 2) != ',' || at(text, g - 1) != ' ')
                return;
            const std::size_t k = token_starting_at(g);
            if (k == words.size())
                return;
            const word_token& w = words[k];
            if (w.casing != casing_upper || !state_codes().contains(w.folded) || at(text, w.end) != ' ' ||
                w.end + 1 >= n)
                return;
            const std::uint64_t f = w.end + 1;
            std::uint64_t i = f;
            // Counting stops at six, which is enough to tell a longer run from one of four or five
            // digits and so refuse it.
            while (i < n && i - f < 6 && is_digit(at(text, i)))
                ++i;
            std::uint64_t end = f;
            if (i - f == 5 && !is_ascii_capital(at(text, i))) {
                end = i;
                if (is_hyphen(at(text, i)) && is_digit(at(text, i + 1)) && is_digit(at(text, i + 4)))
                    end = i + 5;
            } else if (i - f == 4 && !is_ascii_capital(at(text, i))) {
                end = i;
            } else if (is_ascii_capital(at(text, f)) && is_digit(at(text, f + 1)) && is_ascii_capital(at(text, f + 2)) &&
                       at(text, f + 3) == ' ' && is_digit(at(text, f + 4)) && is_ascii_capital(at(text, f + 5)) &&
                       is_digit(at(text, f + 6)) && !is_letter_or_digit(at(text, f + 7))) {
                end = f + 7;
            }
            if (end == f)
                return;
            // For "Springfield, IL 62704" the state begins at 13, so the comma is at 11 and the
            // town is [0, 11); the code is [16, 21). The state lies in neither span, and the code
            // is added even when no town stands before the comma.
            const std::uint64_t comma = w.begin - 2;
            const std::uint64_t town = capitalised_words_before(comma);
            if (town < comma)
                add(found, town, comma, false);
            add(found, f, end, false);
        }

        // "London SW1A 1AA": the postcode begins at g, after the town and a space.
        void british_postcode_at(std::uint64_t g, std::vector<rule_span>& found) const
        {
            if (g < 2 || at(text, g - 1) != ' ')
                return;
            // Reads one or two capitals, a digit and perhaps one more digit or capital. In "SW1A
            // 1AA" i moves four places to the space, and the digit and two capitals after it put
            // the end at i + 4.
            std::uint64_t i = g;
            while (i - g < 2 && is_ascii_capital(at(text, i)))
                ++i;
            if (i == g || !is_digit(at(text, i)))
                return;
            ++i;
            if (is_digit(at(text, i)) || is_ascii_capital(at(text, i)))
                ++i;
            if (at(text, i) != ' ' || !is_digit(at(text, i + 1)) || !is_ascii_capital(at(text, i + 2)) ||
                !is_ascii_capital(at(text, i + 3)) || is_letter_or_digit(at(text, i + 4)))
                return;
            const std::size_t k = token_ending_at(g - 1);
            if (k == words.size() || words[k].casing != casing_capitalised || size() - words[k].end < 7)
                return;
            const std::uint64_t town = capitalised_words_before(words[k].end);
            // Town and postcode make one span here, unlike the state form: "London SW1A 1AA" is
            // added as [0, 15).
            if (town < words[k].end)
                add(found, town, i + 4, false);
        }

        // One scan of the positions: the state-code and British forms (added
        // first, in text order) at every capital after a space, and the
        // postcode then town and town then postcode forms, which jump past
        // each group they accept.
        void scan() const
        {
            const std::uint64_t n = size();
            std::vector<rule_span> late;
            std::uint64_t resume = 0;
            const std::uint32_t* const cp = text.code_points.data();
            // Scratch reused from call to call: the scan does not come back
            // to itself. Only the digits and capitals A-Z after no ASCII
            // letter or digit are visited, and of the capitals before a
            // small letter only the few at a last lane of the marks; the
            // letters beyond ASCII are tested here.
            thread_local std::vector<std::uint64_t> openings;
            code_point_search::mark_opening_digits_or_lone_capitals(cp, n, openings);
            for (std::size_t block = 0; block < openings.size(); ++block) {
                // Each mark word covers 64 positions, and clearing its lowest set bit visits them
                // in rising order: bit 5 of block 2 is position 133. The resume test depends on
                // that order.
                for (std::uint64_t marks = openings[block]; marks != 0; marks &= marks - 1) {
                    const std::uint64_t g = block * 64 + static_cast<std::uint64_t>(std::countr_zero(marks));
                    const std::uint32_t c = cp[g];
                    const auto after_letter_or_digit = [&] { return g > 0 && is_letter_or_digit(cp[g - 1]); };
                    if (is_ascii_capital(c)) {
                        // A capital before a small letter opens no British
                        // postcode, no state code (a word in capitals) and
                        // no postcode: most capitals of prose are passed
                        // over so, before the code point before them is
                        // read.
                        if (at(text, g + 1) - 'a' < 26u || after_letter_or_digit())
                            continue;
                        british_postcode_at(g, out);
                        state_code_at(g, out);
                    } else if (after_letter_or_digit()) {
                        continue;
                    }
                    // Where no postcode opens, postcode_groups_at would give
                    // g + 1: resume stays at or below the next mark either way.
                    if (g >= resume && may_open_postcode(c, at(text, g + 1)))
                        resume = postcode_groups_at(g, late);
                }
            }
            // The groups go behind the spans already in out, including those the caller had put
            // there.
            out.insert(out.end(), late.begin(), late.end());
        }

        // The groups of a postcode starting at g; the next position that may
        // start one.
        std::uint64_t postcode_groups_at(std::uint64_t g, std::vector<rule_span>& found) const
        {
            {
                const std::uint64_t e = postcode_end_after_boundary(text, g);
                if (e == g)
                    return g + 1;
                const bool year_like = looks_like_year(g, e);
                bool five_digits = e - g == 5;
                for (std::uint64_t i = g; i < e && five_digits; ++i)
                    five_digits = is_digit(at(text, i));
                // A plain five-digit code is not paired with a town after it here; it can only be
                // paired with one before it below. One or two blanks may stand between the code
                // and the town.
                if (!five_digits && is_blank(at(text, e))) {
                    const std::uint64_t h = is_blank(at(text, e + 1)) ? e + 2 : e + 1;
                    const std::uint64_t l = town_end_after(h);
                    // One kind of support is enough. A year-like code cannot rely on standing
                    // alone on its line, where a heading such as a month and year could look the
                    // same.
                    if (l > h && (context_holds(g, year_like) || country_follows(l) ||
                                  (!year_like && stands_on_own_line(g, l, g, e, h)))) {
                        add(found, g, l, true);
                        return l + 1;
                    }
                }
                if (g >= 2 && is_blank(at(text, g - 1)) && !is_letter_or_digit(at(text, e))) {
                    // Here t is where the town must end. It starts at the blank before the code
                    // and moves back when a state or region stands between them.
                    std::uint64_t t = g - 1;
                    bool refused = false;
                    const std::size_t state = token_ending_at(g - 1);
                    if (state < words.size() && words[state].casing == casing_upper &&
                        state_codes().contains(words[state].folded) && words[state].begin >= 2 &&
                        at(text, words[state].begin - 1) == ' ') {
                        // In "Melbourne VIC 3000" the code begins at 14 and the state at 10, so t
                        // becomes 9, the end of the town.
                        t = words[state].begin - 1;
                    } else if (at(text, g - 2) == ')' && e - g == 7 && is_ascii_capital(at(text, g))) {
                        std::uint64_t open = g - 2;
                        while (open > 0 && g - open <= bracket_reach && at(text, open) != '(')
                            --open;
                        // Without an opening bracket in reach, with a space and some text before
                        // it, the group is refused outright rather than read as a town ending at
                        // the bracket.
                        if (at(text, open) != '(' || open == 0 || at(text, open - 1) != ' ')
                            refused = true;
                        else
                            t = open - 1;
                    } else if (at(text, g - 2) == ',' && g >= 8 && is_ascii_capital(at(text, g - 3)) &&
                               is_ascii_capital(at(text, g - 4)) && at(text, g - 5) == ' ' &&
                               is_hyphen(at(text, g - 6)) && at(text, g - 7) == ' ') {
                        // Skips a hyphen and two capitals: in "São Paulo - SP, 01310-100" the code
                        // begins at 16 and t becomes 9, the end of "Paulo".
                        t = g - 7;
                    }
                    const std::uint64_t u = refused ? t : town_start_before(text, words, t);
                    if (u < t && (context_holds(u, year_like) || country_follows(e) ||
                                  (!year_like && stands_on_own_line(u, e, g, e, u)))) {
                        // When a state or region was skipped, town and code are added as two
                        // spans, so that what lies between them stays outside both.
                        if (t != g - 1) {
                            add(found, u, t, true);
                            add(found, g, e, true);
                        } else {
                            add(found, u, e, true);
                        }
                        return e + 1;
                    }
                }
                return g + 1;
            }
        }
    };
}

// Gives the end of the postcode beginning at g, or g itself when there is none, so callers compare
// the result with g. A letter or digit just before g refuses it, as g would then lie inside a
// longer word or number.
std::uint64_t postcode_end(const decoded_text& text, std::uint64_t g)
{
    if (g >= text.size() || (g > 0 && is_letter_or_digit(at(text, g - 1))))
        return g;
    return postcode_end_after_boundary(text, g);
}

// Walks back from a to the start of the town ending there, or gives a when no town word does. At
// most three steps are taken after the last word, and a particle with the word before it is one
// step.
std::uint64_t town_start_before(const decoded_text& text, const std::vector<word_token>& words, std::uint64_t a)
{
    // No word, a run of letters, ends at a digit.
    if (a > 0 && is_digit(at(text, a - 1)))
        return a;
    const auto it = std::lower_bound(words.begin(), words.end(), a,
                                     [](const word_token& w, std::uint64_t v) { return w.end < v; });
    if (it == words.end() || it->end != a || !is_town_word(*it))
        return a;
    std::size_t j = static_cast<std::size_t>(it - words.begin());
    // Joined: the word before ends one space or hyphen before this one begins.
    auto joined = [&](std::size_t k) {
        return k > 0 && words[k - 1].end + 1 == words[k].begin &&
               (at(text, words[k - 1].end) == ' ' || is_hyphen(at(text, words[k - 1].end)));
    };
    // A country name in front of the town is left out of it, unless it is also an opener. An
    // opener passes even if it is a common word.
    auto opens = [&](const word_token& w) {
        return (is_town_word(w) && !country_names().contains(w.folded)) ||
               (is_capitalised_or_upper(w) && town_name_openers().contains(w.folded));
    };
    for (int step = 0; step < 3 && joined(j); ++step) {
        const word_token& before = words[j - 1];
        if (opens(before)) {
            --j;
            continue;
        }
        // The second joined test also proves that words[j - 2] exists. From "Main" the step goes
        // over "am" to "Frankfurt"; a particle with no fitting word before it ends the walk, so
        // the town never begins with it here.
        if (town_name_particles().contains(before.folded) && joined(j - 1) &&
            (is_town_word(words[j - 2]) ||
             (is_capitalised_or_upper(words[j - 2]) && town_name_openers().contains(words[j - 2].folded)))) {
            j -= 2;
            continue;
        }
        break;
    }
    return words[j].begin;
}

// Appends to out and leaves it untouched when LOCATION is switched off. The words of pass must
// belong to its decoded text, since their positions index it directly.
void find_postal_localities(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
{
    if (!detector.is_enabled(KIND_LOCATION))
        return;
    const locality_scan scan{detector, pass, pass.decoded, pass.words, out};
    scan.scan();
}
}
