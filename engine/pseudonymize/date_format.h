// Calendar dates, the layouts in which a text writes them, and the writing
// of a date in a layout. The layout's eight bytes and the order of the month
// names they index are packed into DATE tags, so their codes never change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dlib
{
    struct civil_date
    {
        std::int32_t year = 0;
        std::int32_t month = 0;  // 1 to 12; 0 when absent
        std::int32_t day = 0;    // 1 to 31; 0 when absent
    };

    // How a date is written.
    struct date_layout
    {
        // 0 day-month-year in digits; 1 month-day-year in digits; 2
        // year-month-day in digits; 3 day, month name, year; 4 month name,
        // day, year (also every value above 7); 5 month name, year; 6 month
        // and year in digits; 7 year alone.
        std::uint8_t form = 2;
        // Digit forms: 0 "/", 1 "-", 2 "." (any other "/"). Form 5: 1 for two
        // blanks before the year, otherwise one.
        std::uint8_t separator = 1;
        // Digit forms: 1 two digits. Name forms: 1 two digits, 2 "1er" for
        // day 1, 3 an English ordinal suffix; otherwise plain digits.
        std::uint8_t day_style = 1;
        // Digit forms: 1 two digits. Name forms: the month_names() index.
        std::uint8_t month_form = 1;
        // Name forms: 0 small letters, 1 capitalised, 2 capitals.
        std::uint8_t month_case = 0;
        // Non-zero: the year in two digits.
        std::uint8_t short_year = 0;
        // Non-zero: "," after the day (form 4) or after the name (form 5).
        std::uint8_t comma = 0;
        // Form 3: 1 "D. N Y", 2 "D de N de Y", 3 "1° N Y" for day 1 ("1º N Y"
        // with day_style 2).
        // Form 5: 2 "N de Y".
        std::uint8_t joiner = 0;

        bool operator==(const date_layout&) const = default;
    };

    inline constexpr date_layout default_date_layout{};

    // Days since 1970-01-01 in the proleptic Gregorian calendar, and back.
    // Exact for every date whose day number fits 32 bits (years -5,877,641
    // to 5,879,610); month 1 to 12 and day 1 to 31 expected.
    std::int32_t days_from_civil(std::int32_t year, std::int32_t month, std::int32_t day) noexcept;
    inline std::int32_t days_from_civil(const civil_date& date) noexcept
    {
        return days_from_civil(date.year, date.month, date.day);
    }
    civil_date civil_from_days(std::int32_t days) noexcept;

    // The date written in the layout; append_date_layout appends the same
    // text to out.
    std::string format_date_layout(const civil_date& date, const date_layout& layout);
    void append_date_layout(std::string& out, const civil_date& date, const date_layout& layout);

    // The layout packed into 21 bits, least significant first: form 0-2,
    // separator 3-4, day_style 5-6, the low six bits of month_form 7-12,
    // month_case 13-14, short_year 15, comma 16, joiner 17-18, the top two
    // bits of month_form 19-20.
    std::uint32_t pack_date_layout(const date_layout& layout) noexcept;
    date_layout unpack_date_layout(std::uint32_t code) noexcept;

    // True when the shifted canonical date alone describes the value: year,
    // "-", two-digit month, "-", two-digit day, the year in plain digits.
    bool is_default_date_layout(const date_layout& layout) noexcept;
}
