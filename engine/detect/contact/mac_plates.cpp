#include "engine/detect/contact/mac_plates.h"

#include "engine/detect/contact/text_marks.h"
#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/identifiers/identifier_shapes.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <string_view>

namespace dlib
{
namespace
{

constexpr std::string_view vehicle_cue_words[] = {
    "targa",       "matricula",   "kennzeichen", "kfz*",       "plate",       "immatricul*", "veicol*",
    "vehic*",      "fahrzeug*",   "coche",       "auto",       "automobile",  "pkw",         "lkw",
    "moto*",       "voiture",     "camion*",     "camping-car", "fourgon*",   "scooter",     "wagen",
    "dienstwagen", "firmenwagen", "mietwagen",   "transporter", "registration", "reg",       "vrm",
    "car",         "van",         "lorry",       "truck",      "taxi",        "ford",        "vauxhall",
    "toyota",      "bmw",         "audi",        "volkswagen", "vw",          "renault",     "peugeot",
    "citroen",     "fiat",        "seat",        "skoda",      "opel",        "mercedes",    "nissan",
    "kia",         "hyundai",     "tesla",       "volvo",      "mazda",       "honda",       "dacia",
    "porsche",     "lancia",      "alfa romeo",  "suzuki",     "plaque",      "nummernschild", "kenteken",
    "placa"};
constexpr std::size_t vehicle_cue_window = 32;

constexpr std::string_view french_plate_cue_words[] = {"immatricul*", "plaque",     "vehicule", "voiture",
                                                       "camion",      "moto",       "scooter",  "auto",
                                                       "automobile",  "fourgon",    "remorque"};
constexpr std::size_t french_plate_cue_window = 48;

constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_capital(std::uint32_t c) noexcept { return c >= 'A' && c <= 'Z'; }
// The capitals of a German district code: A to Z and the umlauts (MÜ, GÖ, KÜN).
constexpr bool is_district_capital(std::uint32_t c) noexcept
{
    return is_capital(c) || c == 0xC4 || c == 0xD6 || c == 0xDC;
}
constexpr bool is_hex(std::uint32_t c) noexcept
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint32_t at(const decoded_text& text, std::size_t i) noexcept { return i < text.size() ? text.code_points[i] : 0; }

// A shape starts only after a code point that is neither a letter nor a digit.
inline bool may_start(const decoded_text& text, std::size_t p) noexcept
{
    return p == 0 || !is_letter_or_digit(text.code_points[p - 1]);
}

bool boundary(const decoded_text& text, std::size_t i) noexcept { return !is_letter_or_digit(at(text, i)); }

// The end of the run of digits holding the digit at p. No digit after p in
// it may start a shape, as a digit stands before each.
std::size_t digit_run_end(const decoded_text& text, std::size_t p) noexcept
{
    const std::size_t n = text.size();
    do
        ++p;
    while (p < n && is_digit(text.code_points[p]));
    return p;
}

// Counts the code points from i that pass the test, at most limit of them.
template <typename Test>
std::size_t count_run(const decoded_text& text, std::size_t i, std::size_t limit, Test test)
{
    std::size_t count = 0;
    while (count < limit && test(at(text, i + count)))
        ++count;
    return count;
}

std::size_t german_plate_end(const decoded_text& text, std::size_t q);

}  // namespace

std::size_t vehicle_plate_end(const decoded_text& text, std::size_t p)
{
    // Digits first: 1234 BCD, or 1234BCD (the plate follows a cue).
    if (is_digit(at(text, p))) {
        if (count_run(text, p, 5, is_digit) != 4)
            return 0;
        const std::uint32_t s = at(text, p + 4);
        const std::size_t first = s == ' ' || s == '-' ? p + 5 : p + 4;
        for (std::size_t k = first; k < first + 3; ++k)
            if (!is_plate_letter(at(text, k)))
                return 0;
        return boundary(text, first + 3) ? first + 3 : 0;
    }

    const std::size_t capitals = count_run(text, p, 4, is_capital);
    const std::size_t district = count_run(text, p, 4, is_district_capital);
    if (district == 0 || district == 4)
        return 0;
    const std::size_t q = p + district;
    if (district != capitals)
        return german_plate_end(text, q);
    const bool two_digits = is_digit(at(text, q)) && is_digit(at(text, q + 1));
    if (capitals == 2) {
        // Compact form AB123CD.
        if (count_run(text, q, 3, is_digit) == 3 && is_capital(at(text, q + 3)) && is_capital(at(text, q + 4)) &&
            boundary(text, q + 5))
            return q + 5;
        // British form AB12 CDE or AB12CDE.
        if (two_digits) {
            std::size_t k = q + 2;
            if (at(text, k) == ' ')
                ++k;
            if (count_run(text, k, 3, is_capital) == 3 && boundary(text, k + 3))
                return k + 3;
            return 0;
        }
    }
    // Older Spanish form M-1234-AB.
    if (at(text, q) == '-' && is_digit(at(text, q + 1))) {
        if (capitals > 2)
            return 0;
        if (count_run(text, q + 1, 5, is_digit) != 4 || at(text, q + 5) != '-')
            return 0;
        const std::size_t letters = count_run(text, q + 6, 3, is_capital);
        if (letters < 1 || letters > 2 || !boundary(text, q + 6 + letters))
            return 0;
        return q + 6 + letters;
    }
    return german_plate_end(text, q);
}

namespace
{

// The end of the German form B-AB 1234, M AB 123E, MÜ-AB 12 whose district
// code ends at q, or 0.
std::size_t german_plate_end(const decoded_text& text, std::size_t q)
{
    const std::uint32_t s = at(text, q);
    if (s != '-' && s != ' ')
        return 0;
    const std::size_t letters = count_run(text, q + 1, 3, is_capital);
    if (letters < 1 || letters > 2 || at(text, q + 1 + letters) != ' ')
        return 0;
    const std::size_t d = q + 2 + letters;
    const std::size_t digits = count_run(text, d, 5, is_digit);
    if (digits < 1 || digits > 4)
        return 0;
    std::size_t e = d + digits;
    if (at(text, e) == 'E' || at(text, e) == 'H')
        ++e;
    return boundary(text, e) ? e : 0;
}

}  // namespace

void find_mac_candidates(const contact_scope& scope, const decoded_text& text, std::vector<contact_candidate>& out)
{
    if (!scope.enabled(KIND_MAC))
        return;
    const std::size_t n = text.size();
    const std::uint32_t* cp = text.code_points.data();
    // The end of the address starting at p, or 0.
    const auto address_end = [&](std::size_t p) -> std::size_t {
        const std::uint32_t s = cp[p + 2];
        if ((s != ':' && s != '-' && cp[p + 4] != '.') || !is_hex(cp[p]) || !may_start(text, p))
            return 0;
        if (p + 17 <= n && (s == ':' || s == '-')) {
            bool ok = true;
            for (std::size_t k = 0; k < 6 && ok; ++k) {
                const std::size_t g = p + 3 * k;
                ok = is_hex(at(text, g)) && is_hex(at(text, g + 1)) && (k == 5 || at(text, g + 2) == s);
            }
            return ok && boundary(text, p + 17) ? p + 17 : 0;
        }
        if (p + 14 <= n) {
            bool ok = at(text, p + 4) == '.' && at(text, p + 9) == '.';
            for (std::size_t g = p; g < p + 14 && ok; g += 5)
                ok = count_run(text, g, 4, is_hex) == 4;
            return ok && boundary(text, p + 14) ? p + 14 : 0;
        }
        return 0;
    };
    // Both forms start with hex digits up to their first mark: a ':' or '-'
    // two code points after the start, or a '.' four after it. So only the
    // positions two and four before a mark that follows two hex digits can
    // start an address; the walk goes from one such mark to the next, in
    // order, and tests no position before the end of an address found.
    std::size_t p = 0;
    for (std::size_t m = contact_scan::next_of<':', '-', '.'>(scope, cp, 0, n); m < n;
         m = contact_scan::next_of<':', '-', '.'>(scope, cp, m + 1, n)) {
        if (m < 2 || !is_hex(cp[m - 1]) || !is_hex(cp[m - 2]))
            continue;
        for (std::size_t back : {4, 2}) {
            if (m < back || m - back < p)
                continue;
            const std::size_t start = m - back;
            if (start + 13 > n)
                return;
            const std::size_t end = address_end(start);
            if (end == start + 17) {
                propose(out, start, end, KIND_MAC, 0.95, 0);
                p = end;
            } else if (end == start + 14) {
                out.push_back({start, end, KIND_MAC, 0.9, 0, 85});
                p = end;
            }
        }
    }
}

void find_plate_shape_candidates(const contact_scope& scope, const decoded_text& text,
                                 std::vector<contact_candidate>& out)
{
    if (!scope.enabled(KIND_PLATE))
        return;
    const std::size_t n = text.size();
    std::size_t p = 0;
    while (p + 9 <= n) {
        // Three digits follow at p + 3: jump to the next digit.
        if (!is_digit(text.code_points[p + 3])) {
            p = contact_scan::next_digit(scope, text.code_points.data(), p + 4, n) - 3;
            continue;
        }
        const std::uint32_t s = at(text, p + 2);
        if (is_capital(text.code_points[p]) && (s == '-' || s == ' ') && is_capital(at(text, p + 1)) && may_start(text, p) &&
            count_run(text, p + 3, 3, is_digit) == 3 && at(text, p + 6) == s && is_capital(at(text, p + 7)) &&
            is_capital(at(text, p + 8)) && boundary(text, p + 9)) {
            propose(out, p, p + 9, KIND_PLATE, s == '-' ? 0.9 : 0.7, 0);
            p += 9;
            continue;
        }
        // The next positions whose p + 3 is in the same run of digits have a
        // digit at p + 2, where the form wants a blank or '-'.
        p = digit_run_end(text, p + 3) - 3;
    }
}

void find_french_plate_candidates(const contact_scope& scope, const decoded_text& text,
                                  std::vector<contact_candidate>& out)
{
    if (!scope.enabled(KIND_PLATE))
        return;
    const std::size_t n = text.size();
    std::size_t p = 0;
    while (p < n) {
        // A plate starts at a digit: jump to the next one.
        if (!is_digit(text.code_points[p])) {
            p = contact_scan::next_digit(scope, text.code_points.data(), p + 1, n);
            continue;
        }
        if (!may_start(text, p)) {
            p = digit_run_end(text, p);
            continue;
        }
        const std::size_t digits = count_run(text, p, 5, is_digit);
        // Fewer than five digits counted are the whole run.
        const std::size_t run_end = digits < 5 ? p + digits : digit_run_end(text, p);
        std::size_t i = p + digits;
        const std::uint32_t s = at(text, i);
        const std::size_t letters = digits <= 4 && (s == ' ' || s == '-') ? count_run(text, i + 1, 4, is_capital) : 0;
        if (letters < 1 || letters > 3 || at(text, i + 1 + letters) != s) {
            p = run_end;
            continue;
        }
        i += 2 + letters;
        const std::size_t length =
            count_run(text, i, 5, [](std::uint32_t c) { return is_digit(c) || c == 'A' || c == 'B'; });
        std::string_view department;
        char department_text[4] = {};
        if (length <= 4)
            for (std::size_t k = 0; k < length; ++k)
                department_text[k] = static_cast<char>(at(text, i + k));
        department = std::string_view(department_text, length <= 4 ? length : 0);
        bool accepted = false;
        if (department.size() == 2 && is_digit(static_cast<unsigned char>(department[0])) &&
            is_digit(static_cast<unsigned char>(department[1]))) {
            const int value = (department[0] - '0') * 10 + (department[1] - '0');
            accepted = value != 0 && value != 20 && value < 96;
        } else if (department == "2A" || department == "2B") {
            accepted = true;
        } else if (department.size() == 3 && department >= "971" && department <= "976") {
            accepted = true;
        }
        const std::size_t e = i + department.size();
        if (accepted && boundary(text, e) && has_cue_before(text, p, french_plate_cue_words, french_plate_cue_window)) {
            propose(out, p, e, KIND_PLATE, 0.85, 4);
            p = e;
            continue;
        }
        p = run_end;
    }
}

void find_vehicle_plate_candidates(const contact_scope& scope, const decoded_text& text,
                                   std::vector<contact_candidate>& out)
{
    if (!scope.enabled(KIND_PLATE))
        return;
    const std::size_t n = text.size();
    std::size_t p = 0;
    // Every form holds a digit at most seven code points after its start
    // (MÜ-AB 12): the positions tested are the seven before each digit and
    // the digit; every other one gives no plate end.
    std::size_t window_end = 0;
    while (p < n) {
        if (p >= window_end) {
            const std::size_t digit = contact_scan::next_digit(scope, text.code_points.data(), p, n);
            if (digit == n)
                break;
            p = std::max(p, digit >= 7 ? digit - 7 : 0);
            // A form that starts with capitals reaches its first digit, the
            // first after its start, right after a capital (AB12, M-1234),
            // or after a blank or '-' that follows one (B-AB 1234): without
            // that, only the digit itself may start a plate.
            const std::uint32_t* const cp = text.code_points.data();
            if (digit == 0 || !(is_capital(cp[digit - 1]) ||
                                ((cp[digit - 1] == ' ' || cp[digit - 1] == '-') && digit >= 2 && is_capital(cp[digit - 2]))))
                p = digit;
            // The digits that follow hold their own digit.
            window_end = digit + 1;
            while (window_end < n && is_digit(text.code_points[window_end]))
                ++window_end;
        }
        // Every form starts with a digit or a capital. A digit here is in
        // the run of the window, which ends at window_end.
        const std::uint32_t c = text.code_points[p];
        if ((!is_digit(c) && !is_district_capital(c)) || !may_start(text, p)) {
            // The digits after a digit start nothing: a digit stands before each.
            p = is_digit(c) ? window_end : p + 1;
            continue;
        }
        // A plate that starts with digits starts with a run of four.
        const std::size_t e = is_digit(c) && window_end - p != 4 ? 0 : vehicle_plate_end(text, p);
        if (e != 0 && has_cue_before(text, p, vehicle_cue_words, vehicle_cue_window)) {
            propose(out, p, e, KIND_PLATE, 0.85, 4);
            p = e;
            continue;
        }
        p = is_digit(c) ? window_end : p + 1;
    }
}

}  // namespace dlib
