/*
 * Tests and converts byte strings one byte at a time, using plain character ranges that do not
 * depend on the locale. The functions keep no state between calls, and only the UUID test leans on
 * a helper, the hexadecimal digit test. The tests report unfit input as false, while the line
 * splitter accepts every line, its quotes closed or not.
 */
#include "engine/interface/text_checks.h"

namespace
{
    bool is_hex_digit(char c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
}

std::string to_hex(const void* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    // Unsigned, so that 0xE9 gives the indexes 14 and 9, "e9"; a signed char could shift to a
    // negative index.
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 0x0F]);
    }
    return out;
}

bool is_ascii(std::string_view text) noexcept
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool is_all_digits(std::string_view text) noexcept
{
    // Without this the loop would pass the empty text.
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool is_uuid_shape(std::string_view text) noexcept
{
    if (text.size() != 36)
        return false;
    bool small = false;
    bool capital = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
            continue;
        }
        if (!is_hex_digit(c))
            return false;
        small = small || (c >= 'a' && c <= 'f');
        capital = capital || (c >= 'A' && c <= 'F');
    }
    // Digits set neither flag, so a text without letters passes; one 'a' and one 'F' anywhere fail
    // it.
    return !(small && capital);
}

bool is_valid_calendar_date(std::int32_t year, std::int32_t month, std::int32_t day) noexcept
{
    static constexpr std::int32_t month_lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Checked first, since the month indexes the table below.
    if (month < 1 || month > 12 || day < 1)
        return false;
    std::int32_t length = month_lengths[month - 1];
    // 2000 and 2024 are leap years, 1900 is not.
    if (month == 2 && (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)))
        length = 29;
    return day <= length;
}

std::vector<std::string> split_delimited_line(std::string_view line, char delimiter)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (true) {
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.push_back(line[i++]);
            }
        }
        // Takes an unquoted field whole, or what follows a closing quote: with a comma as
        // delimiter, "a,b"c gives a,bc. Quotes met here are ordinary bytes.
        while (i < line.size() && line[i] != delimiter)
            field.push_back(line[i++]);
        fields.push_back(std::move(field));
        // Tested before the delimiter is skipped, so a line ending in a delimiter still yields a
        // last, empty field.
        if (i >= line.size())
            break;
        ++i;  // the delimiter; a field follows it even at the end of the line
    }
    return fields;
}

std::string numerals_to_alphabet_text(const std::vector<std::uint32_t>& numerals,
                                      std::string_view alphabet)
{
    std::string out;
    out.reserve(numerals.size());
    for (std::uint32_t n : numerals)
        out.push_back(alphabet[n]);
    return out;
}
