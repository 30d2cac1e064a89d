/*
 * Finds the street part of postal addresses and adds each one as a KIND_ADDRESS candidate.
 * find_street_addresses scans the words once with find_street_words, which keeps the index and
 * flags of the few words that can mark a street. Three passes then walk that short list: French
 * (number, type, name), English (number, name, type) and the word orders of other languages. The
 * passes look around a marked word for name words and a house number; the third leaves the number
 * to house_number_end, which also takes in Spanish floor and door parts. Two hashed bit tables
 * stand in front of the word lists, so a word added to a list must also reach its table, which is
 * filled from the lists on first use.
 */
#include "engine/detect/places/street_addresses.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/places/place_text.h"
#include "engine/interface/entity_kind.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
namespace
{
    using namespace places;

    // Takes words away from the French pass: a word that is both here and in street_types_fr does
    // not get street_french_type. The English pass does not read this set; it goes by
    // street_types_en.
    const word_set& english_street_words()
    {
        static const word_set set = make_word_set(
            "street st road rd lane ln drive dr blvd court ct way terrace highway hwy ave close crescent grove "
            "gardens parade row walk mews hill park circle plaza parkway trail");
        return set;
    }

    // Only the last name word of a French street is looked up here, to decide whether a year after
    // it belongs to the name.
    const word_set& french_month_words()
    {
        static const word_set set =
            make_word_set("janvier fevrier mars avril mai juin juillet aout septembre octobre novembre decembre");
        return set;
    }

    // Looked up only for an all-capitals word of at most two code points right after an English
    // street word, as in "Main Street NW".
    const word_set& compass_suffixes()
    {
        static const word_set set = make_word_set("n s e w ne nw se sw");
        return set;
    }

    const word_set& street_prefix_words()
    {
        static const word_set set = make_word_set(
            "ul ulica calle avenida avda carrer rua travessa via viale piazza piazzale corso largo strada calea str "
            "bulevardul ulitsa prospekt vulytsia cesta trg namesti rruga odos jalan plaza paseo ronda camino "
            "carretera travesia glorieta rambla passeig vicolo contrada lungomare");
        return set;
    }

    // These count as a street word only with a full stop right after them, a test
    // other_languages_pass makes. "pl. Nowy 3" can match, "pl Nowy 3" cannot.
    const word_set& abbreviated_street_prefixes()
    {
        static const word_set set = make_word_set("al pl");
        return set;
    }

    // Several of these are also plain English words ("gate", "tie"), and other_languages_pass
    // takes them only in casing_other, so a capitalised "Gate" after a name does not count through
    // this set.
    const word_set& lowercase_street_suffixes()
    {
        static const word_set set =
            make_word_set("utca ut korut ter gate gata gaten vei veien vej gade gatan vagen tie katu");
        return set;
    }

    const word_set& street_suffix_words()
    {
        // The bytes c4 b1 are the UTF-8 form of the dotless i, listed beside the spelling with a
        // plain "i". A hex escape runs on over following hex digits, so the space after each one
        // is needed to end it.
        static const word_set set = make_word_set(
            "sokak sokag\xc4\xb1 sokagi caddesi cad bulvar\xc4\xb1 bulvari yolu strasse strase str gasse platz allee "
            "straat laan kade plein");
        return set;
    }

    // Particles do not count as names. other_languages_pass steps over one only when a name word
    // follows it at once or after one more particle.
    const word_set& street_name_particles()
    {
        static const word_set set = make_word_set(
            "de del della dei degli di da do das dos la las los le les du des van von der den e y i");
        return set;
    }

    const word_set& door_side_words()
    {
        static const word_set set = make_word_set("izq izda izquierda dcha drcha derecha ctro centro");
        return set;
    }

    // The street words of every grammar in one set: most tokens of a text are
    // in none, and one lookup tells so.
    const word_set& street_trigger_words()
    {
        static const word_set set = [] {
            word_set all;
            // A new list of street words must be added here as well as in street_word_flags_of.
            // The filter is built from this union, so a word missing from it is normally turned
            // away before its own list is looked up.
            for (const word_set* list : {&street_types_fr(), &street_types_en(), &street_prefix_words(),
                                         &abbreviated_street_prefixes(), &street_suffix_words(),
                                         &lowercase_street_suffixes()})
                for (std::string_view entry : *list)
                    all.insert(entry);
            return all;
        }();
        return set;
    }

    // 65536 bits, set and read by a key below 65536: the table of the two
    // filters below, read with one shift.
    class key_bits
    {
    public:
        // The key picks a 64-bit word and a bit in it: 130 is bit 2 of word 2. There is no bounds
        // check, so both key functions must keep to 16 bits.
        void set(std::size_t k) noexcept { words_[k / 64] |= std::uint64_t{1} << (k % 64); }
        bool test(std::size_t k) const noexcept { return ((words_[k / 64] >> (k % 64)) & 1U) != 0; }

    private:
        std::array<std::uint64_t, 65536 / 64> words_{};
    };

    // A filter in front of street_trigger_words and the "c" of "C/": one bit
    // of a hash of the first two and last two bytes (all the bytes of a
    // shorter word) and the length of each of those words. A word whose bit
    // is clear is none of them; nearly every word of a text is turned away
    // so.
    class street_word_filter
    {
    public:
        street_word_filter()
        {
            for (const std::string_view w : street_trigger_words())
                bits_.set(key(w));
            // "c" is in none of the lists, so it needs its own bit; without it the "C/" test in
            // street_word_flags_of would not be reached.
            bits_.set(key("c"));
        }
        bool may_hold(std::string_view w) const noexcept { return bits_.test(key(w)); }

    private:
        // Below 65536. Two loads of two bytes for a word of any length from
        // two bytes on, so that the short words of prose, as the long ones,
        // take one path with no branch on their length.
        static std::size_t key(std::string_view w) noexcept
        {
            const std::size_t n = w.size();
            std::uint64_t bytes = 0;
            // The two loads may overlap: "ave" gives "av" and "ve", and "rd" gives "rd" twice. The
            // copy through memcpy makes the reads valid at any alignment.
            if (n >= 2) {
                std::uint16_t head = 0;
                std::uint16_t tail = 0;
                std::memcpy(&head, w.data(), 2);
                std::memcpy(&tail, w.data() + n - 2, 2);
                bytes = head | std::uint64_t{tail} << 16;
            } else if (n == 1) {
                bytes = static_cast<unsigned char>(w[0]);
            }
            // The length goes in above the 32 bits of text, so two words with the same ends but
            // different lengths hash different inputs. The shift by 48 keeps the top 16 bits of
            // the product, which is what holds the key below 65536.
            return static_cast<std::size_t>(((bytes ^ std::uint64_t{n} << 32) * 0x9E3779B97F4A7C15ULL) >> 48);
        }
        key_bits bits_;
    };

    // Built on the first call and kept for the life of the program. The first call also builds
    // street_trigger_words and the lists under it.
    const street_word_filter& street_filter()
    {
        static const street_word_filter filter;
        return filter;
    }

    // The count must match the number of entries: too few would leave empty views at the end, and
    // compound_suffix_of reads the last byte of each entry. Entries need at least three bytes for
    // the ending filter, and must be spelled as folded words are.
    constexpr std::array<std::string_view, 24> compound_street_suffixes = {
        "strasse", "strase", "str",   "gasse", "weg",   "platz", "allee", "gracht",
        "straat",  "laan",   "markt", "damm",  "ufer",  "veien", "vegen", "gade",
        "gatan",   "gata",   "vagen", "katu",  "utca",  "ulica", "kade",  "plein"};

    // Byte by byte from the end, where a word and a suffix of the same last
    // bytes mostly part within a few bytes.
    bool ends_with(std::string_view word, std::string_view tail)
    {
        // Without this test the loop below could step back past the start of a word shorter than
        // the suffix.
        if (word.size() < tail.size())
            return false;
        const char* w = word.data() + word.size();
        const char* t = tail.data() + tail.size();
        while (t != tail.data())
            if (*--w != *--t)
                return false;
        return true;
    }

    // The last two bytes of a word of two bytes or more, as one number.
    std::size_t pair_at_end(std::string_view w) noexcept
    {
        // The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the
        // higher bits. "platz" gives 't' in the high byte and 'z' in the low one, 0x747A.
        return static_cast<std::size_t>(static_cast<unsigned char>(w[w.size() - 2])) << 8 |
               static_cast<unsigned char>(w.back());
    }

    // A filter of the last three bytes of the compound suffixes (all have
    // three or more): one bit of a hash of them for each. A word of four
    // bytes or more whose bit is clear ends in none of them.
    class compound_ending_filter
    {
    public:
        compound_ending_filter()
        {
            for (const std::string_view suffix : compound_street_suffixes) {
                // One byte before, so that the suffix is read as the words are.
                bits_.set(key("x" + std::string(suffix)));
            }
        }

        // False when the folded word ends in no compound suffix; true says
        // nothing.
        bool may_end_in_suffix(std::string_view folded) const noexcept
        {
            // The length test must come first, since key reads the four bytes before the end of
            // the word.
            return folded.size() >= 4 && bits_.test(key(folded));
        }

    private:
        // Below 65536; w has four bytes or more, whose last four are read at
        // once.
        static std::size_t key(std::string_view w) noexcept
        {
            std::uint32_t tail = 0;
            std::memcpy(&tail, w.data() + w.size() - 4, 4);
            // Drops the first of the four bytes in memory: the low byte on a little-endian
            // machine, the high one on a big-endian one. Only the last three bytes are hashed.
            const std::uint32_t three = std::endian::native == std::endian::little ? tail >> 8 : tail & 0xFFFFFFu;
            return static_cast<std::size_t>((three * 0x9E3779B1u) >> 16);
        }
        key_bits bits_;
    };

    const compound_ending_filter& compound_endings()
    {
        static const compound_ending_filter filter;
        return filter;
    }

    // The compound suffix the folded word ends with (the first in table
    // order), or an empty view.
    std::string_view compound_suffix_of(std::string_view folded)
    {
        // The entries of the table by their last byte, in table order.
        static const std::array<std::vector<std::string_view>, 256> by_last = [] {
            std::array<std::vector<std::string_view>, 256> table;
            for (std::string_view suffix : compound_street_suffixes)
                table[static_cast<unsigned char>(suffix.back())].push_back(suffix);
            return table;
        }();
        // This is more than a shortcut: it also turns away words under four bytes, which
        // pair_at_end and back() below could not read when there are too few bytes.
        if (!compound_endings().may_end_in_suffix(folded))
            return {};
        // The last two bytes first: they differ for most entries that share
        // the last byte.
        const std::size_t pair = pair_at_end(folded);
        // A bit shared by chance is settled here, because ends_with compares the whole suffix. For
        // "hauptstrasse" the bucket of 'e' is walked and "strasse" is the first entry that fits.
        for (std::string_view suffix : by_last[static_cast<unsigned char>(folded.back())])
            if (pair_at_end(suffix) == pair && ends_with(folded, suffix))
                return suffix;
        return {};
    }

    // The street_word_flags of a word that passed the quick tests: may_trigger
    // when street_filter may hold it, may_be_compound when it is name-cased
    // and may end in a compound suffix. Out of line, so that the loop over
    // the words keeps its few values in registers.
    [[gnu::noinline]] std::uint8_t street_word_flags_of(const decoded_text& text, const word_token& token,
                                                        bool may_trigger, bool may_be_compound)
    {
        const std::string_view folded = token.folded;
        std::uint8_t f = 0;
        // may_trigger can be a chance hit in the filter, so the full set is asked once before the
        // separate lists. The tests below are independent, and one word can carry several flags
        // and be read by more than one pass.
        if (may_trigger && street_trigger_words().contains(folded)) {
            if (street_types_fr().contains(folded) && !english_street_words().contains(folded))
                f |= street_french_type;
            if (street_types_en().contains(folded))
                f |= street_english_type;
            if (street_prefix_words().contains(folded))
                f |= street_prefix_word;
            if (abbreviated_street_prefixes().contains(folded))
                f |= street_abbreviated_prefix;
            if (street_suffix_words().contains(folded))
                f |= street_suffix_word;
            if (lowercase_street_suffixes().contains(folded))
                f |= street_lowercase_suffix;
        }
        // The slash must touch the letter, and a lower-case "c" is not taken. The position is in
        // code points of the text, while folded is measured in bytes.
        if (may_trigger && folded == "c" && token.casing != casing_other && at(text, token.end) == '/')
            f |= street_slash_prefix;
        if (may_be_compound && !compound_suffix_of(folded).empty())
            f |= street_compound_name;
        return f;
    }

    // Looks at the range from "from" up to but not including "to", cut off at the end of the text.
    // The French and English passes use it to keep a number and its street from being joined
    // across a break.
    bool has_break(const decoded_text& text, std::uint64_t from, std::uint64_t to)
    {
        for (std::uint64_t i = from; i < to && i < text.size(); ++i)
            if (is_break(text.code_points[i]))
                return true;
        return false;
    }

    // The ASCII letters from i, lower-cased, at most limit of them (one more
    // is read so that callers see a longer word).
    std::string ascii_word_at(const decoded_text& text, std::uint64_t i, std::size_t limit)
    {
        // Setting bit 0x20 turns an ASCII capital into its small letter. With limit 3, "North"
        // gives "nort", which cannot be mistaken for the label "no"; a word cut at exactly the
        // limit could not be told from a whole one.
        std::string word;
        while (word.size() <= limit && is_ascii_letter(at(text, i)))
            word.push_back(static_cast<char>(at(text, i++) | 0x20));
        return word;
    }

    // Keeps organisations and acronyms out of the third pass, both as name words and as compounds.
    bool is_listed_name(const word_token& w)
    {
        return in_list(w, flag_known_organisation) || common_acronyms().contains(w.folded);
    }

    // A name word of the third pass: name-cased, no organisation, no acronym.
    bool is_plain_name_word(const word_token& w) { return is_name_cased(w) && !is_listed_name(w); }

    // 1 to max_gap code points between from and to, all joining characters.
    bool joined_by(const decoded_text& text, std::uint64_t from, std::uint64_t to, std::uint64_t max_gap)
    {
        // Touching words have no gap and fail here. The order of the two tests matters, since the
        // unsigned difference would wrap if "to" lay before "from".
        if (to <= from || to - from > max_gap)
            return false;
        for (std::uint64_t i = from; i < to; ++i)
            if (!is_joining(text.code_points[i]))
                return false;
        return true;
    }

    // One designator at t (after ", "): the position after it, or t.
    std::uint64_t designator_end(const decoded_text& text, std::uint64_t t, bool& stop)
    {
        std::uint64_t i = t;
        while (i - t < 2 && is_digit(at(text, i)))
            ++i;
        if (i > t) {
            if (at(text, i) == '.')
                ++i;
            const std::uint32_t sign = at(text, i);
            // The three signs are ª, ° and º. Digits without one of them are not a floor, so in
            // "Calle Mayor 5, 28 Madrid" the address ends after the 5.
            if (sign != 0xAA && sign != 0xB0 && sign != 0xBA) {
                stop = true;
                return t;
            }
            const std::uint64_t x = i + 1;
            if (at(text, x) != ' ')
                return x;
            // In "3º B" x is just past the sign, the capital stands at x + 1, and the end is x +
            // 2. The check on the code point after it keeps the "M" of "3º Madrid" from being
            // taken as a door.
            if (is_capital(at(text, x + 1)) && !is_letter_or_digit(at(text, x + 2)))
                return x + 2;
            const std::string word = ascii_word_at(text, x + 1, 10);
            // The size test rejects a word longer than the limit, and the is_letter test one that
            // goes on with a non-ASCII letter. If the word is no door side, only the floor is
            // kept.
            if (!word.empty() && word.size() <= 10 && !is_letter(at(text, x + 1 + word.size())) &&
                door_side_words().contains(word)) {
                std::uint64_t end = x + 1 + word.size();
                if (at(text, end) == '.')
                    ++end;
                return end;
            }
            return x;
        }
        const std::string word = ascii_word_at(text, t, 32);
        const std::uint64_t after = t + word.size();
        // The ASCII letters stop at an accent, so this turns away a word of which only the front
        // part was read, such as the "m" of "Málaga".
        if (is_letter(at(text, after))) {
            stop = true;
            return t;
        }
        if (word == "bajo" || word == "entresuelo" || word == "atico")
            return after;
        if (word == "portal" || word == "local" || word == "piso" || word == "puerta" || word == "esc") {
            std::uint64_t j = after;
            if (at(text, j) == '.')
                ++j;
            if (at(text, j) == ' ')
                ++j;
            // The label needs a full stop or a space before its value. Up to three digits or
            // capitals follow, so "esc. 2" and "puerta B" are read whole, while "piso 1234" gives
            // nothing.
            if (j == after)
                return t;
            const std::uint64_t first = j;
            while (j - first < 3 && (is_digit(at(text, j)) || is_capital(at(text, j))))
                ++j;
            if (j > first && !is_letter_or_digit(at(text, j)))
                return j;
            return t;
        }
        stop = true;
        return t;
    }

    // Reads backwards from the type word for a house number, then forwards for the name. The
    // number is optional here, unlike in the other two passes, so the tests on unnumbered streets
    // carry more weight.
    void french_pass(const pii_detector& detector, const rule_pass_text& pass, const street_words& found,
                     std::vector<rule_span>& out)
    {
        const decoded_text& text = pass.decoded;
        const std::vector<word_token>& words = pass.words;
        for (std::size_t n = 0; n < found.indexes.size(); ++n) {
            const std::size_t i = found.indexes[n];
            const word_token& street = words[i];
            if ((found.flags[n] & street_french_type) == 0)
                continue;
            // A capitalised type word that opens a field may be the first word of a sentence or
            // label, as in "Place the order", so it is passed over when an uncapitalised word
            // follows.
            if (street.casing == casing_capitalised && at_field_start(text, street.begin) && i + 1 < words.size() &&
                words[i + 1].casing == casing_other)
                continue;

            // House number, with "bis", "ter", "quater" or a capital letter.
            std::uint64_t b = street.begin;
            while (b > 0 && (at(text, b - 1) == ' ' || at(text, b - 1) == ',' || at(text, b - 1) == 0xA0))
                --b;
            // Applies only when the word before ends exactly where the walk back stopped. For "12
            // bis, rue" the walk skips the space and comma, steps over "bis" and its blank, and
            // leaves b right after the 12.
            if (i > 0 && words[i - 1].end == b) {
                const word_token& extra = words[i - 1];
                if (extra.folded == "bis" || extra.folded == "ter" || extra.folded == "quater" ||
                    (extra.end - extra.begin == 1 && extra.casing == casing_upper)) {
                    b = extra.begin;
                    while (b > 0 && is_blank(at(text, b - 1)))
                        --b;
                }
            }
            std::uint64_t digits = 0;
            // A fifth digit is read only to disprove a house number: "75001 rue" counts 5 and is
            // not numbered. The test b > digits keeps the index from going below zero at the start
            // of the text.
            while (digits < 5 && b > digits && is_digit(at(text, b - digits - 1)))
                ++digits;
            const std::uint64_t first_digit = b - digits;
            const bool numbered = digits >= 1 && digits <= 4 &&
                                  (first_digit == 0 || !is_letter_or_digit(at(text, first_digit - 1))) &&
                                  !has_break(text, first_digit, street.begin);
            // A lower-case type word without a number is weak evidence. "mail" is dropped
            // outright, and so is a type word followed by "de" or "d" and a capitalised first
            // name, as in "place de Marie".
            if (!numbered && street.casing == casing_other) {
                if (street.folded == "mail")
                    continue;
                if (i + 2 < words.size() && (words[i + 1].folded == "de" || words[i + 1].folded == "d") &&
                    words[i + 2].casing == casing_capitalised && in_list(words[i + 2], flag_first_name))
                    continue;
            }
            const std::uint64_t start = numbered ? first_digit : street.begin;

            // The name words.
            std::uint64_t position = street.end;
            std::uint64_t end = street.end;
            std::size_t names = 0;
            std::size_t last = i;
            for (std::size_t j = i + 1; j < words.size() && j <= i + 8; ++j) {
                const word_token& w = words[j];
                // Digits are allowed in the gap so that the 8 of "rue du 8 Mai" can lie between
                // two words; " 8 " is three code points, within the limit of seven.
                if (w.begin - position > 7)
                    break;
                bool gap_ok = true;
                for (std::uint64_t k = position; k < w.begin; ++k) {
                    const std::uint32_t c = text.code_points[k];
                    if (!(is_blank(c) || is_apostrophe(c) || is_hyphen(c) || is_digit(c)))
                        gap_ok = false;
                }
                if (!gap_ok)
                    break;
                // An uncapitalised word of this list moves position but not end, so the walk can
                // go on through it while the address still ends at the last name word.
                if (street_type_words().contains(w.folded) && w.casing != casing_capitalised) {
                    position = w.end;
                    last = j;
                    continue;
                }
                if (!is_name_cased(w))
                    break;
                // The first name word may be a common word, since streets are named after such
                // words; later ones may not, which stops the name from running on into a
                // capitalised sentence.
                if (names > 0 && in_list(w, flag_common_word) && !street_type_words().contains(w.folded))
                    break;
                ++names;
                end = position = w.end;
                last = j;
            }
            if (names == 0)
                continue;
            // A single one-letter name is too little without a house number; with a number it is
            // kept.
            if (!numbered && names == 1 && end <= words[last].begin + 1)
                continue;
            // "rue du 8 Mai 1945".
            if (french_month_words().contains(words[last].folded) && words[last].end == end &&
                at(text, end) == ' ') {
                std::uint64_t k = end + 1;
                // Reads up to five digits so that a longer number is seen and refused. In "Mai
                // 1945" k moves four places past the space, and end is moved to take in the year.
                while (k - end - 1 < 5 && is_digit(at(text, k)))
                    ++k;
                if (k - end - 1 == 4 && !is_letter_or_digit(at(text, k)))
                    end = k;
            }
            detector.add_candidate(out, start, end, KIND_ADDRESS, numbered ? 0.9 : 0.6, 0, false);
        }
    }

    // Starts at the street word and walks back over the name to the number. A number is required,
    // so "Baker Street" alone adds nothing.
    void english_pass(const pii_detector& detector, const rule_pass_text& pass, const street_words& found,
                      std::vector<rule_span>& out)
    {
        const decoded_text& text = pass.decoded;
        const std::vector<word_token>& words = pass.words;
        for (std::size_t n = 0; n < found.indexes.size(); ++n) {
            const std::size_t i = found.indexes[n];
            const word_token& street = words[i];
            if (i == 0 || (found.flags[n] & street_english_type) == 0 || !is_capitalised_or_upper(street))
                continue;
            // A hyphen on either side makes the street word part of a larger one, as in
            // "Drive-In".
            if (is_hyphen(char_before(text, street.begin)) || is_hyphen(at(text, street.end)))
                continue;
            std::size_t first = i;
            // Takes up to four name words before the street word. With a longer name the walk
            // stops short of the number, and the digit test below then rejects it.
            for (std::size_t j = i; j > 0 && i - j < 4; --j) {
                const word_token& w = words[j - 1];
                if (!is_name_cased(w) || words[j].begin - w.end > 2 || has_break(text, w.end, words[j].begin))
                    break;
                first = j - 1;
            }
            if (first == i)
                continue;
            std::uint64_t p = words[first].begin;
            while (p > 0 && is_blank(at(text, p - 1)))
                --p;
            // Steps over the letter of "221B Baker Street", so that the digits are counted from
            // the 221. The candidate starts at the first digit and so still holds the letter.
            if (p >= 2 && is_ascii_capital(at(text, p - 1)) && is_digit(at(text, p - 2)))
                --p;
            std::uint64_t digits = 0;
            // Up to five digits are accepted here, one more than in the French pass. A sixth is
            // found by the test on the code point before first_digit, which rejects the number.
            while (digits < 5 && p > digits && is_digit(at(text, p - digits - 1)))
                ++digits;
            const std::uint64_t first_digit = p - digits;
            if (digits == 0 || (first_digit > 0 && is_letter_or_digit(at(text, first_digit - 1))) ||
                has_break(text, first_digit, words[first].begin))
                continue;
            std::uint64_t end = street.end;
            if (i + 1 < words.size()) {
                const word_token& compass = words[i + 1];
                if (compass.begin == end + 1 && compass.casing == casing_upper && compass.end - compass.begin <= 2 &&
                    compass_suffixes().contains(compass.folded))
                    end = compass.end;
            }
            detector.add_candidate(out, first_digit, end, KIND_ADDRESS, 0.9, 0, false);
        }
    }

    // Tries three forms for each marked word, in order: street word before the name, after the
    // name, and as the end of a compound. Each one needs house_number_end to move past its start,
    // so no address is added without a number or "s/n".
    void other_languages_pass(const pii_detector& detector, const rule_pass_text& pass, const street_words& found,
                              std::vector<rule_span>& out)
    {
        const decoded_text& text = pass.decoded;
        const std::vector<word_token>& words = pass.words;
        for (std::size_t n = 0; n < found.indexes.size(); ++n) {
            const std::size_t i = found.indexes[n];
            const std::uint8_t flags = found.flags[n];
            const word_token& token = words[i];
            if (i > 0 && is_digit(char_before(text, token.begin)))
                continue;

            // A street word before the name.
            const bool slash = (flags & street_slash_prefix) != 0;
            if ((flags & street_prefix_word) != 0 || slash ||
                ((flags & street_abbreviated_prefix) != 0 && at(text, token.end) == '.')) {
                // w is the end of the last part accepted and position the point from which the
                // next gap is measured. They part at a particle, which moves only position, so the
                // number is looked for right after a name word.
                std::uint64_t w = token.end;
                if (at(text, w) == '.' || slash)
                    ++w;
                std::uint64_t position = w;
                std::size_t names = 0;
                for (std::size_t j = i + 1; j < words.size() && j <= i + 6; ++j) {
                    const word_token& next = words[j];
                    if (!joined_by(text, position, next.begin, 3))
                        break;
                    // In "Calle de la Paz 3", "de" passes because "la" and then "Paz" follow, and
                    // "la" because "Paz" does. A particle that leads to no name is not stepped
                    // over here.
                    if (next.casing == casing_other && street_name_particles().contains(next.folded)) {
                        const bool before_name = j + 1 < words.size() && is_plain_name_word(words[j + 1]);
                        const bool before_particle = j + 2 < words.size() && words[j + 1].casing == casing_other &&
                                                     street_name_particles().contains(words[j + 1].folded) &&
                                                     is_plain_name_word(words[j + 2]);
                        if (before_name || before_particle) {
                            position = next.end;
                            continue;
                        }
                    }
                    if (!is_plain_name_word(next))
                        break;
                    ++names;
                    w = position = next.end;
                }
                if (names > 0) {
                    const std::uint64_t u = house_number_end(text, w);
                    if (u > w) {
                        std::uint64_t start = token.begin;
                        // "Gran" stands before the street word and would be left out, so for "Gran
                        // Via Carles 5" the start is moved back to it. Only one joining character
                        // may lie between the two.
                        if (token.folded == "via" && i > 0) {
                            const word_token& gran = words[i - 1];
                            if (gran.folded == "gran" && gran.casing == casing_capitalised &&
                                gran.end + 1 == token.begin && is_joining(at(text, gran.end)))
                                start = gran.begin;
                        }
                        detector.add_candidate(out, start, u, KIND_ADDRESS, 0.85, 0, false);
                        continue;
                    }
                }
            }

            // A street word after the name.
            if (i > 0 && ((flags & street_suffix_word) != 0 ||
                          (token.casing == casing_other && (flags & street_lowercase_suffix) != 0))) {
                std::size_t first = i;
                for (std::size_t j = i; j > 0 && i - j < 4; --j) {
                    const word_token& w = words[j - 1];
                    if (!is_plain_name_word(w) || !joined_by(text, w.end, words[j].begin, 3))
                        break;
                    first = j - 1;
                }
                if (first < i) {
                    const std::uint64_t u = house_number_end(text, token.end);
                    if (u > token.end)
                        detector.add_candidate(out, words[first].begin, u, KIND_ADDRESS, 0.85, 0, false);
                }
                continue;
            }

            // A compound that ends in a street word: "Hauptstraße 5".
            if ((flags & street_compound_name) == 0)
                continue;
            // The flag says only that some suffix fits, so the suffix is looked up again for its
            // length. At least three bytes must stand before it: "hauptstrasse" has 12 against 7 +
            // 3, while "markt" alone has 5 against 5 + 3.
            const std::string_view suffix = compound_suffix_of(token.folded);
            if (token.folded.size() >= suffix.size() + 3 && !is_listed_name(token) &&
                !in_list(token, flag_common_word)) {
                const std::uint64_t u = house_number_end(text, token.end);
                if (u > token.end)
                    detector.add_candidate(out, token.begin, u, KIND_ADDRESS, 0.85, 0, false);
            }
        }
    }
}

// Returns the end of the house number that follows p, with its range, letter and floor or door
// parts, or p itself when there is none. Callers compare the result with p, so each failure must
// return p and not a position part of the way.
std::uint64_t house_number_end(const decoded_text& text, std::uint64_t p)
{
    const std::uint64_t n = text.size();
    std::uint64_t t = p;
    // The full stop belongs to an abbreviated street word, as in "Hauptstr. 5". It is taken before
    // the comma, so ".," is skipped but ",." is not.
    if (p < n && at(text, p) == '.')
        t = p + 1;
    if (t < n && at(text, t) == ',')
        ++t;
    while (t < n && is_blank(at(text, t)))
        ++t;
    // "s/n" takes the place of a number in Spanish addresses. It returns at once, so no floor or
    // door is read after it.
    if (t + 2 < n && (at(text, t) | 0x20) == 's' && at(text, t + 1) == '/' && (at(text, t + 2) | 0x20) == 'n' &&
        !is_letter_or_digit(at(text, t + 3)))
        return t + 3;

    // "nr", "no" or "n" before the number.
    const std::string label = ascii_word_at(text, t, 3);
    if (label == "nr" || label == "no" || label == "n") {
        const std::uint32_t after = at(text, t + label.size());
        // The label counts only with a separator after it; otherwise t stays where it is and the
        // digits are looked for at the label itself, which then fails.
        if (after == ' ' || after == '.' || after == ':' || after == 0xB0) {
            t += label.size();
            while (at(text, t) == ' ' || at(text, t) == '.' || at(text, t) == ':' || at(text, t) == 0xB0)
                ++t;
        }
    }
    std::uint64_t e = t;
    while (e - t < 5 && is_digit(at(text, e)))
        ++e;
    // One to four digits make a house number. A fifth is read only to refuse it, so the postcode
    // in "Calle Mayor 28013" is not taken as one.
    if (e == t || e - t > 4)
        return p;
    // Takes one letter ("12b") or a second number ("12-14", "5/7"), not both. In "5th" the letter
    // is followed by another, so e stays put and the next test returns p.
    if (is_letter(at(text, e)) && !is_letter(at(text, e + 1))) {
        ++e;
    } else if ((at(text, e) == '-' || at(text, e) == '/') && is_digit(at(text, e + 1))) {
        ++e;
        while (is_digit(at(text, e)))
            ++e;
    }
    if (is_letter_or_digit(at(text, e)))
        return p;

    // Takes up to three parts, each after a comma and one space: "5, 3º B" moves e past the B.
    // When a part is not recognised, e stays before its comma and the number found so far still
    // counts.
    for (int count = 0; count < 3; ++count) {
        if (at(text, e) != ',' || at(text, e + 1) != ' ')
            break;
        bool stop = false;
        const std::uint64_t d = designator_end(text, e + 2, stop);
        if (stop || d == e + 2)
            break;
        e = d;
    }
    return e;
}

// Makes two parallel lists, in text order: indexes[n] is a position in words and flags[n] its
// street_word_flags. The passes rely on both having the same length, so they must be filled
// together.
street_words find_street_words(const decoded_text& text, const std::vector<word_token>& words)
{
    street_words found;
    // Both tables are fetched once before the loop, so their first-use check is not repeated for
    // each word.
    const street_word_filter& filter = street_filter();
    const compound_ending_filter& endings = compound_endings();
    const word_token* const w = words.data();
    const word_token* const last = w + words.size();
    for (const word_token* p = w; p != last; ++p) {
        const word_token& token = *p;
        // Most words are no street word, no "c" and no name-cased word
        // ending in the last two bytes of a compound suffix: the quick tests
        // alone pass them over.
        // A word that is not name-cased and that the first test turns away,
        // most words of prose, goes on at once.
        const bool may_trigger = filter.may_hold(token.folded);
        if (!may_trigger && !is_name_cased(token))
            continue;
        const bool may_be_compound = is_name_cased(token) && endings.may_end_in_suffix(token.folded);
        if (!may_trigger && !may_be_compound)
            continue;
        const std::uint8_t f = street_word_flags_of(text, token, may_trigger, may_be_compound);
        // Zero means that the quick tests let through a word that is in no list and has no
        // compound ending; leaving it out spares the three passes.
        if (f != 0) {
            found.indexes.push_back(static_cast<std::size_t>(p - w));
            found.flags.push_back(f);
        }
    }
    return found;
}

// Does nothing when addresses are turned off. The passes share one scan and do not look at what an
// earlier one put in out, so one stretch of text can be added by more than one of them.
void find_street_addresses(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
{
    if (!detector.is_enabled(KIND_ADDRESS))
        return;
    const street_words found = find_street_words(pass.decoded, pass.words);
    french_pass(detector, pass, found, out);
    english_pass(detector, pass, found, out);
    other_languages_pass(detector, pass, found, out);
}
}
