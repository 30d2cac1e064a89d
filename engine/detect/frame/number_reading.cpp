/*
 * Collects the digits of a number from decoded text, forward from a position, and looks backward
 * from a number for an abbreviation that announces it. The two forward readers run the same loop
 * and differ in what they report: digit_groups_at lists each place where the number could end,
 * digit_run_at gives one final end. Both must accept the same input as read_digit_groups in the
 * header, so a change to the loop belongs in all three. Nothing is kept between calls.
 */
#include "engine/detect/frame/number_reading.h"

#include "engine/interface/text_case.h"

namespace
{

constexpr bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

// True when the code point is one of the separators (a UTF-8 string).
bool is_separator(std::uint32_t c, std::string_view separators)
{
    // The string is decoded rather than searched by byte, so a separator outside ASCII, such as a
    // no-break space, compares as one code point.
    std::size_t i = 0;
    while (i < separators.size())
        if (next_code_point_strict(separators, i) == c)
            return true;
    return false;
}

bool digit_at(const decoded_text& text, std::size_t i)
{
    return i < text.size() && is_ascii_digit(text.code_points[i]);
}

}  // namespace

bool follows_number_label(const decoded_text& text, std::size_t position)
{
    std::size_t i = position < text.size() ? position : text.size();
    while (i > 0 && (text.code_points[i - 1] == 0x20 || text.code_points[i - 1] == 0xA0))
        --i;
    if (i == 0)
        return false;
    const std::uint32_t mark = text.code_points[i - 1];
    // One mark at most is skipped: "No. 12" reaches the "o", while in "No.: 12" the walk stops at
    // the "." and the label stays empty.
    if (mark == '.' || mark == ':' || mark == 0xB0 || mark == 0xBA)
        --i;

    std::string label;
    std::size_t letters = 0;
    while (i > 0 && is_letter(text.code_points[i - 1])) {
        if (++letters > 3)
            return false;  // the label does not start its word
        const std::uint32_t lower = lower_code_point(text.code_points[i - 1]);
        // The label is built from chars, so a letter beyond ASCII must be refused before the cast
        // cuts it down.
        if (lower >= 0x80)
            return false;
        label.insert(label.begin(), static_cast<char>(lower));
        --i;
    }
    return label == "n" || label == "nr" || label == "no";
}

std::vector<digit_group_end> digit_groups_at(const decoded_text& text, std::size_t position,
                                             std::string_view separators, std::size_t max_digits,
                                             std::string& digits)
{
    std::vector<digit_group_end> groups;
    digits.clear();
    std::uint32_t used = 0;
    std::size_t i = position;
    while (i < text.size() && digits.size() < max_digits) {
        const std::uint32_t c = text.code_points[i];
        if (is_ascii_digit(c)) {
            while (i < text.size() && is_ascii_digit(text.code_points[i]) && digits.size() < max_digits) {
                digits += static_cast<char>(text.code_points[i]);
                ++i;
            }
            // Reading "06 12 34" with a blank as separator lists {2, 2}, {5, 4} and {8, 6}. When
            // max_digits falls inside a run, the group ends there: "12345" with 3 gives {3, 3}.
            groups.push_back({i, digits.size()});
            continue;
        }
        if (!is_separator(c, separators) || !digit_at(text, i + 1) || (used != 0 && c != used))
            break;
        used = c;
        ++i;
    }
    return groups;
}

std::string digit_run_at(const decoded_text& text, std::size_t position, std::string_view separators,
                         std::size_t max_digits, std::size_t& end, std::uint32_t* separator)
{
    std::string digits;
    std::uint32_t used = 0;
    end = position;
    std::size_t i = position;
    while (i < text.size() && digits.size() < max_digits) {
        const std::uint32_t c = text.code_points[i];
        if (is_ascii_digit(c)) {
            digits += static_cast<char>(c);
            // The end moves with digits alone, so a separator is counted in only once the digit
            // after it is read.
            end = ++i;
            continue;
        }
        if (!is_separator(c, separators) || !digit_at(text, i + 1) || (used != 0 && c != used))
            break;
        used = c;
        ++i;
    }
    if (separator != nullptr)
        *separator = used;
    return digits;
}
