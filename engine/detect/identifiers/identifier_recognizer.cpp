#include "engine/detect/identifiers/identifier_recognizer.h"

#include <array>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/identifiers/identifier_checksums.h"
#include "engine/detect/identifiers/identifier_cues.h"
#include "engine/detect/identifiers/identifier_shapes.h"
#include "engine/detect/identifiers/value_start_search.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_checks.h"

namespace dlib
{

namespace
{

namespace pc = pii_checks;
namespace shapes = identifier_shapes;

constexpr bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_capital(std::uint32_t c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_small_hex_letter(std::uint32_t c) noexcept { return c >= 'a' && c <= 'f'; }

// The longest digit run the run step reads; a longer run ends on a digit and
// is refused by the end test.
constexpr std::size_t longest_digit_run = spaced_digit_runs::most_digits;

// A value never starts right after one of these: it would start inside a
// word or a number.
// (A letter, an ASCII digit, '-', '.', '/' or '_': the ASCII ones by table,
// since the scan asks it of every code point.)
constexpr std::array<bool, 128> ascii_continues_value = [] {
    std::array<bool, 128> t{};
    for (std::uint32_t c = 0; c < 128; ++c)
        t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '-' || c == '.' ||
               c == '/' || c == '_';
    return t;
}();
bool continues_value(std::uint32_t c) noexcept
{
    return c < 0x80 ? ascii_continues_value[c] : is_letter(c);
}

// An ASCII digit, capital or small hex letter: where the scan may start.
constexpr std::array<bool, 128> ascii_may_start = [] {
    std::array<bool, 128> t{};
    for (std::uint32_t c = 0; c < 128; ++c)
        t[c] = is_ascii_digit(c) || is_ascii_capital(c) || is_small_hex_letter(c);
    return t;
}();

std::size_t count_capitals(std::string_view value) noexcept
{
    std::size_t n = 0;
    for (char c : value)
        n += c >= 'A' && c <= 'Z' ? 1 : 0;
    return n;
}

// The second code point of the shapes that a capital or a small hex letter
// starts: after a capital a capital, a hex digit or "-" (every such shape
// has 'A', 'X', 'd', 'h' or '-' second), after a small hex letter a hex
// digit (only the UUID starts so). A position failing this proposes nothing.
constexpr bool second_of_capital_shapes(std::span<const std::string_view> list)
{
    for (const std::string_view shape : list)
        if (shape.size() < 2 || (shape[1] != 'A' && shape[1] != 'X' && shape[1] != 'd' && shape[1] != 'h' &&
                                 shape[1] != '-'))
            return false;
    return true;
}
static_assert(second_of_capital_shapes(shapes::uuid) && second_of_capital_shapes(shapes::it_codice_fiscale) &&
              second_of_capital_shapes(shapes::mx_curp) && second_of_capital_shapes(shapes::vin) &&
              second_of_capital_shapes(shapes::uk_nino) && second_of_capital_shapes(shapes::es_nie) &&
              second_of_capital_shapes(shapes::ramq) && second_of_capital_shapes(shapes::national_id_card));
static_assert(shapes::uuid[0][1] == 'h');

// Of those second symbols only 'h' takes a small letter, and a shape with
// 'h' second has 'h' first and third: after a capital a small letter opens
// a shape only when the capital and the code point after the small letter
// are hex digits, as a small hex letter needs two hex digits after it.
constexpr bool small_second_only_in_hex_lead(std::span<const std::string_view> list)
{
    for (const std::string_view shape : list)
        if (shape[1] == 'h' && (shape[0] != 'h' || shape.size() < 3 || shape[2] != 'h'))
            return false;
    return true;
}
static_assert(small_second_only_in_hex_lead(shapes::uuid) && small_second_only_in_hex_lead(shapes::it_codice_fiscale) &&
              small_second_only_in_hex_lead(shapes::mx_curp) && small_second_only_in_hex_lead(shapes::vin) &&
              small_second_only_in_hex_lead(shapes::uk_nino) && small_second_only_in_hex_lead(shapes::es_nie) &&
              small_second_only_in_hex_lead(shapes::ramq) &&
              small_second_only_in_hex_lead(shapes::national_id_card));

constexpr bool is_class_char(std::uint32_t c) noexcept { return is_ascii_digit(c) || is_ascii_capital(c); }
constexpr bool is_hex_char(std::uint32_t c) noexcept
{
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The hex digits before the first '-' of the UUID shape.
constexpr std::size_t uuid_hex_lead = 8;
static_assert(shapes::uuid[0].find('-') == uuid_hex_lead && shapes::uuid[0].find_first_not_of('h') == uuid_hex_lead);

// Whether a capital or small hex letter first, followed by second and
// third (0 past the end), may open a shape: a capital before a capital, a
// digit or '-', or a hex digit before two hex digits.
bool letter_may_open(std::uint32_t first, std::uint32_t second, std::uint32_t third) noexcept
{
    if (is_ascii_capital(first) && (is_ascii_capital(second) || is_ascii_digit(second) || second == '-'))
        return true;
    return is_hex_char(first) && is_hex_char(second) && is_hex_char(third);
}

namespace vs = value_start_search;


// What the run of ASCII capitals and digits at the start (and, for the
// UUID, of hex digits) must be for a shape to match there. The shape's
// leading 'A', 'X' and 'd' each need one of them, so the run must be at
// least as long as those; and exactly as long unless an 'h' or a literal
// capital or digit follows them: any other character of a shape, and the
// boundary after its end, is neither. A shape that opens with 'h' (the
// UUID: eight and a '-') needs exactly that many hex digits.
struct shape_lead
{
    std::size_t length = 0;  // leading 'A', 'X' and 'd'; leading 'h' for hex
    bool exact = false;
    bool hex = false;
    // The leading 'd' of the shape, and whether what follows them may be a
    // digit ('X', 'h' or a literal digit): run_allows_shape's reading of the
    // shape, worked out once with the table.
    std::size_t digits = 0;
    bool digit_may_follow = false;

    constexpr bool allows(std::size_t class_run, std::size_t hex_run) const noexcept
    {
        if (hex)
            return !exact || hex_run == length;
        return exact ? class_run == length : class_run >= length;
    }

    // run_allows_shape(shape, digit_run) from the two numbers above: the walk
    // over the leading 'd' refuses exactly when the run is shorter than them.
    constexpr bool allows_digit_run(std::size_t digit_run) const noexcept
    {
        return digit_run >= digits && (digit_may_follow || digit_run == digits);
    }
};

// Whether the run of ASCII digits at the start can begin the shape: a
// shape that opens with k digits needs at least k, and exactly k when
// what follows them in the shape is no digit (a capital, a sign, the
// end: a match never ends before a digit). Asked at digits only: at a
// letter the shape's first character refuses as soon. The plain walk; the
// scan reads shape_lead::allows_digit_run, checked against it below.
constexpr bool run_allows_shape(std::string_view shape, std::size_t digit_run) noexcept
{
    std::size_t k = 0;
    while (k < shape.size() && shape[k] == 'd') {
        if (k == digit_run)
            return false;  // the shape opens with more digits than the run has
        ++k;
    }
    const bool digit_may_follow =
        k < shape.size() && (shape[k] == 'X' || shape[k] == 'h' || (shape[k] >= '0' && shape[k] <= '9'));
    return digit_may_follow || digit_run == k;
}

constexpr bool is_class_literal(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

constexpr shape_lead lead_of(std::string_view shape)
{
    shape_lead lead;
    while (lead.digits < shape.size() && shape[lead.digits] == 'd')
        ++lead.digits;
    const std::size_t k = lead.digits;
    lead.digit_may_follow =
        k < shape.size() && (shape[k] == 'X' || shape[k] == 'h' || (shape[k] >= '0' && shape[k] <= '9'));
    if (!shape.empty() && shape[0] == 'h') {
        lead.hex = true;
        while (lead.length < shape.size() && shape[lead.length] == 'h')
            ++lead.length;
        // The scan counts hex digits to uuid_hex_lead + 1 at most.
        lead.exact = lead.length == uuid_hex_lead && lead.length < shape.size() &&
                     !is_hex_char(static_cast<unsigned char>(shape[lead.length]));
        return lead;
    }
    while (lead.length < shape.size() &&
           (shape[lead.length] == 'A' || shape[lead.length] == 'X' || shape[lead.length] == 'd'))
        ++lead.length;
    lead.exact = lead.length > 0 && (lead.length == shape.size() ||
                                     (shape[lead.length] != 'h' && !is_class_literal(shape[lead.length])));
    return lead;
}

template <std::size_t n>
constexpr std::array<shape_lead, n> shape_leads(const std::string_view (&list)[n])
{
    std::array<shape_lead, n> leads{};
    for (std::size_t i = 0; i < n; ++i)
        leads[i] = lead_of(list[i]);
    return leads;
}
// allows_digit_run answers as the walk does, for every shape of the scan and
// every run longer than any shape.
template <std::size_t n>
constexpr bool digit_leads_agree(const std::string_view (&list)[n])
{
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t run = 0; run <= 40; ++run)
            if (lead_of(list[i]).allows_digit_run(run) != run_allows_shape(list[i], run))
                return false;
    return true;
}
static_assert(digit_leads_agree(shapes::uuid) && digit_leads_agree(shapes::it_codice_fiscale) &&
              digit_leads_agree(shapes::mx_curp) && digit_leads_agree(shapes::cn_resident_id) &&
              digit_leads_agree(shapes::vin) && digit_leads_agree(shapes::uk_nino) &&
              digit_leads_agree(shapes::es_nie) && digit_leads_agree(shapes::ramq) &&
              digit_leads_agree(shapes::national_id_card) && digit_leads_agree(shapes::es_dni) &&
              digit_leads_agree(shapes::be_national_number) && digit_leads_agree(shapes::es_nuss) &&
              digit_leads_agree(shapes::ch_ahv) && digit_leads_agree(shapes::us_ssn) &&
              digit_leads_agree(shapes::fr_rib) && digit_leads_agree(shapes::imei) &&
              digit_leads_agree(shapes::fr_passport) && digit_leads_agree(shapes::fi_hetu) &&
              digit_leads_agree(shapes::cz_birth_number_10) && digit_leads_agree(shapes::cz_birth_number_9) &&
              digit_leads_agree(shapes::kr_rrn) && digit_leads_agree(shapes::br_cpf) &&
              digit_leads_agree(shapes::ar_cuit) && digit_leads_agree(shapes::cl_rut_dotted) &&
              digit_leads_agree(shapes::cl_rut) && digit_leads_agree(shapes::ca_sin) &&
              digit_leads_agree(shapes::nl_bsn_dotted) && digit_leads_agree(shapes::nordic) &&
              digit_leads_agree(shapes::ie_ppsn));
static_assert(lead_of(shapes::uuid[0]).exact && lead_of(shapes::uuid[0]).length == uuid_hex_lead);
static_assert(lead_of("AAddddddA").exact && lead_of("AAddddddA").length == 9);
static_assert(lead_of("AA dd dd dd A").exact && lead_of("AA dd dd dd A").length == 2);
static_assert(lead_of("ddddddddddXXXXXXXXXXXdd").exact && lead_of("ddddddddddXXXXXXXXXXXdd").length == 23);

// The scan at one start position: the shape steps in order, then the digit
// runs. Each step returns true when it proposed a candidate, which ends the
// work at the position.
class identifier_scan
{
public:
    identifier_scan(const decoded_text& text, const unsigned char* narrowed, std::vector<identifier_candidate>& out)
        : text_(text), narrowed_(narrowed), out_(out)
    {
    }

    void run()
    {
        const std::size_t n = text_.size();
        const std::uint32_t* const cp = text_.code_points.data();
        value_start_search::found_block found;
        // The walk keeps its position in a local, out of the steps' reach,
        // and takes back the one a proposal moved.
        for (std::size_t i = 0; i < n; ++i) {
            // The jump passes only positions that the two tests below
            // refuse; a start after a code point beyond ASCII is judged here.
            i = next_value_start(cp, i, n, found, narrowed_);
            if (i == n)
                break;
            const std::uint32_t c = cp[i];
            if (c >= 0x80 || !ascii_may_start[c])
                continue;
            if (i > 0 && continues_value(cp[i - 1]))
                continue;
            if (!is_ascii_digit(c) && !letter_may_open(c, i + 1 < n ? cp[i + 1] : 0, i + 2 < n ? cp[i + 2] : 0))
                continue;
            position_ = i;
            first_ = position_;
            digit_run_ = 0;
            while (first_ + digit_run_ < n && is_ascii_digit(text_.code_points[first_ + digit_run_]))
                ++digit_run_;
            class_run_ = digit_run_;
            while (first_ + class_run_ < n && is_class_char(text_.code_points[first_ + class_run_]))
                ++class_run_;
            // The digits are hex digits too.
            hex_run_ = digit_run_ < uuid_hex_lead + 1 ? digit_run_ : uuid_hex_lead + 1;
            while (hex_run_ <= uuid_hex_lead && first_ + hex_run_ < n &&
                   is_hex_char(text_.code_points[first_ + hex_run_]))
                ++hex_run_;
            at_start(c);
            i = position_;
        }
    }

private:
    // Adds [first, end) and moves the scan to the candidate's last code
    // point, so that the loop goes on right after it.
    void emit_identifier(double score, std::int32_t bonus)
    {
        out_.push_back(identifier_candidate{first_, end_, score, bonus});
        position_ = end_ - 1;
    }

    // The first of the shapes that matches at the start; its value is in
    // value_ and its end in end_.
    template <const auto& shape_list>
    bool match_first()
    {
        return match_first_of<shape_list>(std::make_index_sequence<std::size(shape_list)>{});
    }

    template <const auto& shape_list, std::size_t... I>
    bool match_first_of(std::index_sequence<I...>)
    {
        static constexpr auto leads = shape_leads(shape_list);
        return (((digit_run_ == 0 || leads[I].allows_digit_run(digit_run_)) &&
                 leads[I].allows(class_run_, hex_run_) && match_here<shape_list, I>()) ||
                ...);
    }

    // A failed try leaves end_ and value_ as they were: they are read only
    // after a match.
    template <const auto& shape_list, std::size_t i>
    bool match_here()
    {
        return match_known_shape<shape_list, i>(text_, first_, end_, value_, value_chars_);
    }

    bool cue(cue_list cues) const { return has_id_cue(text_, first_, cues); }
    // cue_and_valid's answer with the two tests the other way round: the
    // validators are pure and cannot throw, so the answer is the same, and
    // the check of the value costs far less than the search for a cue.
    bool cue_and(cue_list cues, pc::validator check) const { return check(value_) && cue(cues); }

    void at_start(std::uint32_t c)
    {
        if (match_first<shapes::uuid>() && is_uuid_shape(ascii_range(text_, first_, end_)))
            return emit_identifier(0.9, 12);
        if (is_small_hex_letter(c))
            return;
        const bool capital = is_ascii_capital(c);
        if (capital) {
            if (match_first<shapes::it_codice_fiscale>() && pc::it_codice_fiscale(value_))
                return emit_identifier(0.95, 12);
            if (match_first<shapes::mx_curp>() && pc::mx_curp(value_))
                return emit_identifier(0.9, 12);
        } else if (match_first<shapes::cn_resident_id>() && pc::cn_resident_id(value_)) {
            return emit_identifier(0.85, 10);
        }
        if (match_first<shapes::vin>() && pc::vin_shape(value_)) {
            if (cue(vin_cues))
                return emit_identifier(0.95, 12);
            if (count_capitals(value_) >= 3 && pc::vin_check_digit(value_))
                return emit_identifier(0.8, 8);
        }
        if (capital)
            capital_steps(c);
        else
            digit_steps();
    }

    void capital_steps(std::uint32_t c)
    {
        if (match_first<shapes::uk_nino>() && pc::uk_nino(value_))
            return emit_identifier(0.85, 10);
        if ((c == 'X' || c == 'Y' || c == 'Z') && match_first<shapes::es_nie>() && pc::es_dni(value_))
            return emit_identifier(0.9, 12);
        if (match_first<shapes::ramq>() && cue(ramq_cues))
            return emit_identifier(0.9, 10);
        if (match_first<shapes::national_id_card>() && cue(national_id_card_cues))
            return emit_identifier(0.85, 10);
    }

    void digit_steps()
    {
        if (match_first<shapes::es_dni>() && pc::es_dni(value_))
            return emit_identifier(0.9, 12);
        if (match_first<shapes::be_national_number>() && pc::be_national_number(value_))
            return emit_identifier(0.95, 12);
        if (match_first<shapes::es_nuss>() && pc::es_nuss(value_))
            return emit_identifier(0.9, 12);
        if (match_first<shapes::ch_ahv>() && pc::ch_ahv(value_))
            return emit_identifier(0.95, 12);
        if (match_first<shapes::us_ssn>() && (pc::us_ssn(value_) || pc::us_itin(value_)))
            return emit_identifier(0.8, 8);
        if (match_first<shapes::fr_rib>() && pc::fr_rib(value_))
            return emit_identifier(0.95, 12);
        if (match_first<shapes::imei>() && pc::luhn(value_))
            return emit_identifier(0.9, 12);
        if (match_first<shapes::fr_passport>() && cue(passport_cues))
            return emit_identifier(0.95, 12);
        if (finnish_step())
            return;
        if (match_first<shapes::cz_birth_number_10>() && pc::cz_birth_number(value_)) {
            if (cue(cz_birth_number_cues))
                return emit_identifier(0.95, 12);
            return emit_identifier(0.75, 6);
        }
        if (match_first<shapes::cz_birth_number_9>() && cue_and(cz_birth_number_cues, pc::cz_birth_number))
            return emit_identifier(0.9, 10);
        if (match_first<shapes::kr_rrn>() && pc::kr_rrn(value_)) {
            if (cue(kr_rrn_cues))
                return emit_identifier(0.95, 12);
            return emit_identifier(0.8, 8);
        }
        if (match_first<shapes::br_cpf>() && pc::br_cpf(value_))
            return emit_identifier(0.9, 12);
        if (match_first<shapes::ar_cuit>() && pc::ar_cuit(value_))
            return emit_identifier(0.9, 12);
        if (match_first<shapes::cl_rut_dotted>() && pc::cl_rut(value_))
            return emit_identifier(0.85, 10);
        if (match_first<shapes::cl_rut>() && cue_and(cl_rut_cues, pc::cl_rut))
            return emit_identifier(0.9, 10);
        if (match_first<shapes::ca_sin>() && cue_and(ca_sin_cues, pc::ca_sin))
            return emit_identifier(0.95, 12);
        if (match_first<shapes::nl_bsn_dotted>() && cue_and(nl_bsn_cues, pc::nl_bsn))
            return emit_identifier(0.95, 12);
        if (match_first<shapes::nordic>() &&
            (cue_and(se_personnummer_cues, pc::se_personnummer) || cue_and(dk_cpr_cues, pc::dk_cpr) ||
             cue_and(is_kennitala_cues, pc::is_kennitala)))
            return emit_identifier(0.95, 12);
        if (match_first<shapes::ie_ppsn>() && cue_and(ie_ppsn_cues, pc::ie_ppsn))
            return emit_identifier(0.95, 12);
        digit_run_step();
    }

    // Unlike the other steps, every Finnish shape is tried in turn. A code
    // with the sign '-' and a digit as check character needs a Finnish cue;
    // without one it is left to the Scandinavian step.
    bool finnish_step()
    {
        return finnish_shapes(std::make_index_sequence<std::size(shapes::fi_hetu)>{});
    }

    template <std::size_t... i>
    bool finnish_shapes(std::index_sequence<i...>)
    {
        return (finnish_shape<i>() || ...);
    }

    template <std::size_t i>
    bool finnish_shape()
    {
        static constexpr auto leads = shape_leads(shapes::fi_hetu);
        if ((digit_run_ != 0 && !leads[i].allows_digit_run(digit_run_)) || !match_here<shapes::fi_hetu, i>())
            return false;
        const std::string code = finnish_code(text_, first_, value_);
        if (!pc::fi_hetu(code))
            return false;
        const char check = code.back();
        if (code[6] != '-' || check < '0' || check > '9' || cue(fi_hetu_cues)) {
            emit_identifier(0.9, 12);
            return true;
        }
        return false;
    }

    // The plain run, then the run whose digits may be joined by single
    // spaces; the spaced run is skipped when it ends where the plain one
    // does. Both are read as digit_run_at reads them with the separators ""
    // and " ", into a buffer rather than a string: the plain run is the
    // first digit_run_ digits (at most longest_digit_run of them); the
    // spaced one takes the same digits up to plain_end, and goes on past it
    // only when it has room for a digit more and a U+0020 and a digit stand
    // there, over each U+0020 that a digit follows.
    void digit_run_step()
    {
        const std::uint32_t* const cp = text_.code_points.data();
        char digits[longest_digit_run];
        const std::size_t count = digit_run_ < longest_digit_run ? digit_run_ : longest_digit_run;
        for (std::size_t k = 0; k < count; ++k)
            digits[k] = static_cast<char>(cp[first_ + k]);
        const std::size_t plain_end = first_ + count;
        if (digit_run_end_ok(text_, plain_end) && propose_run(std::string_view(digits, count), plain_end))
            return;
        if (!spaced_digit_run_goes_on(text_, count, longest_digit_run, plain_end))
            return;
        const spaced_digit_runs::run spaced = spaced_runs_.read(text_, first_, count);
        if (spaced.end_ok)
            propose_run(spaced.digits, spaced.end);
    }

    bool propose_run(std::string_view digits, std::size_t run_end)
    {
        const digit_run_rule* rule = match_digit_run(text_, first_, digits);
        if (rule == nullptr)
            return false;
        end_ = run_end;
        emit_identifier(rule->score, rule->bonus);
        return true;
    }

    const decoded_text& text_;
    const unsigned char* narrowed_;  // the text's narrowed code points, or null
    std::vector<identifier_candidate>& out_;
    std::size_t position_ = 0;  // the scan's position; a proposal moves it
    std::size_t first_ = 0;     // the candidate's first code point
    std::size_t end_ = 0;       // the end of the last match
    std::size_t digit_run_ = 0; // ASCII digits from first_ on
    std::size_t class_run_ = 0; // ASCII capitals and digits from first_ on
    std::size_t hex_run_ = 0;   // hex digits from first_ on, counted to uuid_hex_lead + 1 at most
    std::string_view value_;    // the compact value of the last match, in value_chars_
    char value_chars_[known_shape_value_room];
    spaced_digit_runs spaced_runs_;
};

}  // namespace

// The first position from i on that ascii_may_start, letter_may_open
// (for a letter) and ascii_continues_value leave open
// (value_start_search::next_start). Declared in the header for its test.
std::size_t next_value_start(const std::uint32_t* cp, std::size_t i, std::size_t n) noexcept
{
    vs::found_block none;
    return next_value_start(cp, i, n, none);
}

std::size_t next_value_start(const std::uint32_t* cp, std::size_t i, std::size_t n, vs::found_block& kept,
                             const unsigned char* narrowed) noexcept
{
    return vs::next_start(
        cp, i, n,
        [](std::uint32_t c, std::uint32_t next, std::uint32_t next_two) noexcept {
            return c < 0x80 && ascii_may_start[c] && (is_ascii_digit(c) || letter_may_open(c, next, next_two));
        },
        [](std::uint32_t c) noexcept { return ascii_continues_value[c]; },
        // A digit; a capital before a capital, a digit or '-'; a hex digit
        // before two hex digits. (The classes repeated below are worked out
        // once. No class of these lanes or the joins' holds 0 or a byte
        // beyond ASCII, so that they may read the narrowed bytes.)
        MVT_VALUE_START_LANES(_mm_or_si128(
            vs::lanes::in_range(v, '0', 10),
            _mm_or_si128(
                _mm_and_si128(vs::lanes::in_range(v, 'A', 26),
                              vs::lanes::next_lane(_mm_or_si128(
                                  _mm_or_si128(vs::lanes::in_range(v, 'A', 26), vs::lanes::in_range(v, '0', 10)),
                                  vs::lanes::equal(v, '-')))),
                _mm_and_si128(vs::lanes::hex_digit(v),
                              _mm_and_si128(vs::lanes::next_lane(vs::lanes::hex_digit(v)),
                                            vs::lanes::lane_after_next(vs::lanes::hex_digit(v))))))),
        MVT_VALUE_START_LANES(_mm_or_si128(
            _mm_or_si128(vs::lanes::ascii_letter(v), vs::lanes::in_range(v, '0', 10)),
            _mm_or_si128(vs::lanes::in_range(v, '-', 3), vs::lanes::equal(v, '_')))),
        kept, narrowed);
}

std::vector<identifier_candidate> scan_identifiers(const decoded_text& text, const unsigned char* narrowed)
{
    std::vector<identifier_candidate> out;
    identifier_scan(text, narrowed, out).run();
    return out;
}

}  // namespace dlib
