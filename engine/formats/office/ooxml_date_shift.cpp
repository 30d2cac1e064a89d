#include "engine/formats/office/ooxml_date_shift.h"

#include "engine/interface/text_checks.h"
#include "engine/pseudonymize/date_format.h"

namespace dlib
{
    namespace
    {
        constexpr std::size_t max_serial_digits = 9;
        constexpr std::int32_t lowest_written_year = 1000;
        constexpr std::int32_t highest_written_year = 9999;

        bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

        std::int32_t digits_value(const std::string& text, std::size_t from, std::size_t count) noexcept
        {
            std::int32_t value = 0;
            for (std::size_t i = from; i < from + count; ++i)
                value = value * 10 + (text[i] - '0');
            return value;
        }
    }

    bool shift_serial_date_text(std::string& text, std::int32_t days)
    {
        if (text.empty())
            return false;
        const std::size_t point = text.find('.');
        const std::size_t whole = point == std::string::npos ? text.size() : point;
        if (whole == 0 || whole > max_serial_digits)
            return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (i != point && !is_digit(text[i]))
                return false;
        const std::int64_t sum = static_cast<std::int64_t>(digits_value(text, 0, whole)) + days;
        if (sum < 1 || sum > INT32_MAX)
            return false;
        text = std::to_string(sum) + text.substr(whole);
        return true;
    }

    bool shift_iso_date_text(std::string& text, std::int32_t days)
    {
        if (text.size() < 10 || text[4] != '-' || text[7] != '-')
            return false;
        for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (!is_digit(text[i]))
                return false;
        const std::int32_t year = digits_value(text, 0, 4);
        const std::int32_t month = digits_value(text, 5, 2);
        const std::int32_t day = digits_value(text, 8, 2);
        if (!is_valid_calendar_date(year, month, day))
            return false;
        const civil_date moved = civil_from_days(days_from_civil(year, month, day) + days);
        if (moved.year < lowest_written_year || moved.year > highest_written_year)
            return false;
        text = format_date_layout(moved, default_date_layout) + text.substr(10);
        return true;
    }
}
