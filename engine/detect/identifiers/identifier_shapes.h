// Shapes of identifiers and the tests that pair a cue list with a validator:
// the pure parts of the identifier recognizer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/identifiers/identifier_checksums.h"
#include "engine/interface/utf8_text.h"

// Matches a shape at start: 'd' an ASCII digit, 'A' an ASCII capital, 'X' a
// capital or digit, 'h' a hexadecimal digit (case kept), ' ' one U+0020, any
// other character itself. value receives the characters matched by d, A, X
// and h. True when the whole shape matches and the match ends at a boundary
// (the end of the text, or no letter or digit next, nor '.' and a digit, nor
// '-' and a letter or digit); end is then the position after the match.
bool match_shape(const decoded_text& text, std::size_t start, std::string_view shape, std::size_t& end,
                 std::string& value);

// The boundary test of match_shape for a match ending at end (at most the
// text's size): the end of the text, or no letter or digit next, nor '.'
// and a digit, nor '-' and a letter or digit.
bool shape_match_ends(const decoded_text& text, std::size_t end) noexcept;

// match_shape(text, start, shape_list[i], end, value) for a shape known
// when compiled: the same answer, with the literal characters compared
// first at their fixed offsets (most tries fail there), then the classes,
// and the value copied only once the whole shape holds, into chars (room
// for known_shape_value_room bytes), value viewing it. After a failure end
// and value are left as they were.
inline constexpr std::size_t known_shape_value_room = 64;

namespace known_shapes
{
constexpr bool is_class_symbol(char s) noexcept { return s == 'd' || s == 'A' || s == 'X' || s == 'h'; }

// A character of the shape that stands for itself: the code point must be
// it. True for a class symbol, which class_holds tests.
template <char s>
constexpr bool literal_holds(std::uint32_t c) noexcept
{
    if constexpr (is_class_symbol(s))
        return true;
    else
        return c == static_cast<unsigned char>(s);
}

template <char s>
constexpr bool class_holds(std::uint32_t c) noexcept
{
    if constexpr (s == 'd')
        return c - '0' < 10u;
    else if constexpr (s == 'A')
        return c - 'A' < 26u;
    else if constexpr (s == 'X')
        return c - 'A' < 26u || c - '0' < 10u;
    else if constexpr (s == 'h')
        return c - '0' < 10u || (c | 0x20) - 'a' < 6u;
    else
        return true;
}

// Where each character of the shape goes in the value: its place among the
// class symbols, or the shape's size for a literal; the last entry is the
// value's length.
template <std::size_t size>
constexpr std::array<std::size_t, size + 1> value_places(std::string_view shape) noexcept
{
    std::array<std::size_t, size + 1> places{};
    std::size_t taken = 0;
    for (std::size_t k = 0; k < size; ++k)
        places[k] = is_class_symbol(shape[k]) ? taken++ : size;
    places[size] = taken;
    return places;
}

template <const auto& shape_list, std::size_t i, std::size_t... k>
bool match(const decoded_text& text, std::size_t start, std::size_t& end, std::string_view& value, char* chars,
           std::index_sequence<k...>) noexcept
{
    static constexpr std::string_view shape = shape_list[i];
    static_assert(shape.size() <= known_shape_value_room);
    const std::size_t n = text.size();
    if (start > n || shape.size() > n - start)
        return false;
    const std::uint32_t* const p = text.code_points.data() + start;
    if (!(literal_holds<shape[k]>(p[k]) && ...) || !(class_holds<shape[k]>(p[k]) && ...))
        return false;
    if (!shape_match_ends(text, start + shape.size()))
        return false;
    static constexpr auto places = value_places<shape.size()>(shape);
    ((places[k] < shape.size() ? void(chars[places[k]] = static_cast<char>(p[k])) : void()), ...);
    end = start + shape.size();
    value = std::string_view(chars, places[shape.size()]);
    return true;
}
}  // namespace known_shapes

template <const auto& shape_list, std::size_t i>
bool match_known_shape(const decoded_text& text, std::size_t start, std::size_t& end, std::string_view& value,
                       char* chars) noexcept
{
    return known_shapes::match<shape_list, i>(text, start, end, value, chars,
                                              std::make_index_sequence<shape_list[i].size()>{});
}

// A capital A to Z other than the vowels and Q: the letters of plates.
bool is_plate_letter(std::uint32_t c) noexcept;

// A cue of the list within 40 code points before first.
bool has_id_cue(const decoded_text& text, std::size_t first, cue_list cues);

// has_id_cue, and then the validator accepts the candidate string; the
// validator is not called when no cue stands before first.
bool cue_and_valid(const decoded_text& text, std::size_t first, cue_list cues, dlib::pii_checks::validator check,
                   std::string_view candidate);

// One test of the digit-run table: the run's digit count selects the rows,
// tried in order; a row holds when its cue (if it needs one) stands before
// the run and its check (if it has one) accepts the digits.
struct digit_run_rule
{
    std::size_t digits;
    cue_list cues;                       // empty: no cue looked for
    dlib::pii_checks::validator check;   // nullptr: no check
    double score;
    int bonus;
};

// fold_code_points of count code points all below U+0180, written into
// folded (room for two bytes a code point) with its length; false, and
// nothing told, when one of them is U+0180 or beyond.
bool fold_short_latin_window(const std::uint32_t* first, std::size_t count, char* folded, std::size_t& length);

// The rows of the digit-run table in order.
std::span<const digit_run_rule> digit_run_rules();

// The first row that holds for a run of digits beginning at first, or
// nullptr when none does (and for every count without a row).
const digit_run_rule* match_digit_run(const decoded_text& text, std::size_t first, std::string_view digits);

// True when digit_run_at(text, position, " ", max_digits, end) ends after
// plain_end, the end of digit_run_at(text, position, "", max_digits, end)
// that read plain_digits digits: both read the same digits up to plain_end,
// and the spaced reading goes on only with room for a digit more and a
// U+0020 and a digit at plain_end.
inline bool spaced_digit_run_goes_on(const decoded_text& text, std::size_t plain_digits, std::size_t max_digits,
                                     std::size_t plain_end) noexcept
{
    return plain_digits < max_digits && plain_end + 1 < text.size() && text.code_points[plain_end] == 0x20 &&
           text.code_points[plain_end + 1] - '0' < 10u;
}

// The end of a digit run is examined only at the end of the text or before
// a code point that is neither a letter nor a digit, nor a '.' followed by a
// digit.
bool digit_run_end_ok(const decoded_text& text, std::size_t end) noexcept;

// The spaced readings of the identifier scan's digit runs:
// digit_run_at(text, first, " ", most_digits, end) for a run whose plain
// reading took plain_count digits and where spaced_digit_run_goes_on
// holds, read into a buffer, with digit_run_end_ok of its end.
//
// A run starting after a U+0020 inside the run read last, when that
// reading ended before the room for digits ran out, is the rest of it: its
// own reading takes the same digits to the same end, with room to spare.
// The reader then answers from the last run; the scan asks for its runs in
// increasing order, the runs of one text from one reader.
class spaced_digit_runs
{
public:
    static constexpr std::size_t most_digits = 21;

    struct run
    {
        std::string_view digits;  // valid until the next read
        std::size_t end = 0;
        bool end_ok = false;
    };

    run read(const decoded_text& text, std::size_t first, std::size_t plain_count) noexcept;

private:
    char digits_[most_digits];
    std::size_t places_[most_digits];  // the place of each digit
    std::size_t count_ = 0;
    std::size_t end_ = 0;
    bool end_ok_ = false;
    bool whole_ = false;  // the reading stopped before taking most_digits
};

// The printed shapes of the shape steps of the identifier scan, in the order
// in which they are tried.
namespace identifier_shapes
{
inline constexpr std::string_view uuid[] = {"hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh"};
inline constexpr std::string_view it_codice_fiscale[] = {"XXXXXXXXXXXXXXXX"};
inline constexpr std::string_view mx_curp[] = {"AAAAddddddAAAAAAXd"};
inline constexpr std::string_view cn_resident_id[] = {"dddddddddddddddddX"};
inline constexpr std::string_view vin[] = {"XXXXXXXXXXXXXXXXX"};
inline constexpr std::string_view uk_nino[] = {"AAddddddA", "AA dd dd dd A", "AA dddddd A"};
inline constexpr std::string_view es_nie[] = {"AdddddddA", "Addddddd-A", "A-ddddddd-A"};
inline constexpr std::string_view ramq[] = {"AAAAdddddddd", "AAAA dddd dddd"};
inline constexpr std::string_view national_id_card[] = {"AAdddddd", "Adddddd", "AAddddd", "Addddd"};
inline constexpr std::string_view es_dni[] = {"ddddddddA", "dddddddd-A", "dddddddd A"};
inline constexpr std::string_view be_national_number[] = {"dd.dd.dd-ddd.dd"};
inline constexpr std::string_view es_nuss[] = {"dd/dddddddd/dd", "dd/dddddddd-dd", "dd-dddddddd-dd", "dd dddddddd dd"};
inline constexpr std::string_view ch_ahv[] = {"ddd.dddd.dddd.dd"};
inline constexpr std::string_view us_ssn[] = {"ddd-dd-dddd"};
inline constexpr std::string_view fr_rib[] = {"ddddd ddddd XXXXXXXXXXX dd", "dddddddddd XXXXXXXXXXX dd",
                                              "ddddddddddXXXXXXXXXXXdd"};
inline constexpr std::string_view imei[] = {"dd-dddddd-dddddd-d"};
inline constexpr std::string_view fr_passport[] = {"ddAAddddd"};
inline constexpr std::string_view fi_hetu[] = {"dddddd-dddX", "dddddd+dddX", "ddddddAdddX"};
inline constexpr std::string_view cz_birth_number_10[] = {"dddddd/dddd"};
inline constexpr std::string_view cz_birth_number_9[] = {"dddddd/ddd"};
inline constexpr std::string_view kr_rrn[] = {"dddddd-ddddddd"};
inline constexpr std::string_view br_cpf[] = {"ddd.ddd.ddd-dd"};
inline constexpr std::string_view ar_cuit[] = {"dd-dddddddd-d"};
inline constexpr std::string_view cl_rut_dotted[] = {"dd.ddd.ddd-X", "d.ddd.ddd-X"};
inline constexpr std::string_view cl_rut[] = {"dddddddd-X", "ddddddd-X"};
inline constexpr std::string_view ca_sin[] = {"ddd-ddd-ddd"};
inline constexpr std::string_view nl_bsn_dotted[] = {"dddd.dd.ddd"};
inline constexpr std::string_view nordic[] = {"dddddd-dddd", "dddddd+dddd", "dddddddd-dddd"};
inline constexpr std::string_view ie_ppsn[] = {"dddddddAA", "dddddddA"};
}  // namespace identifier_shapes

// The Finnish code of a match of the Finnish shapes: a 10-character value
// gets back its century sign (the code point at start + 6) in the seventh
// place; an 11-character value is the code already.
std::string finnish_code(const decoded_text& text, std::size_t start, std::string_view value);
