/*
 * Turns calendar dates into day numbers and back, and writes a date as text in the style a
 * date_layout describes. append_date_layout branches on the layout's form: digit forms are put
 * together in a fixed buffer, while forms with a month name ask month_name_for for a spelling
 * close to the layout's own. A layout can also be packed into a 21-bit code and unpacked again.
 * month_form has two meanings: in digit forms 1 asks for a two-digit month, in name forms it is an
 * index into the month name table.
 */
#include "engine/pseudonymize/date_format.h"

#include "engine/detect/dates/month_names.h"
#include "engine/interface/text_case.h"

#include <charconv>

namespace dlib
{
    namespace
    {
        // Groups of like month names: an index in [begin, end) whose month
        // does not fit is replaced by the first fitting entry of
        // [begin, search_end).
        struct month_group
        {
            int begin;
            int end;
            int search_end;
        };

        // The ranges follow one another without gaps, so an index in the table falls in exactly
        // one group. In two groups search_end lies below end: the entries between them are
        // accepted as an index but not offered as a replacement.
        constexpr month_group month_groups[] = {
            {0, 15, 12},      // French full names and unaccented variants
            {15, 25, 25},     // French abbreviations with a dot
            {25, 29, 29},     // French abbreviations without a dot
            {29, 41, 41},     // English full names
            {41, 53, 53},     // English abbreviations without a dot
            {53, 65, 65},     // English abbreviations with a dot
            {65, 77, 77},     // Italian full names
            {77, 89, 89},     // Italian abbreviations
            {89, 101, 101},   // Spanish full names
            {101, 113, 113},  // Spanish abbreviations
            {113, 127, 125},  // German full names and spellings without umlaut
            {127, 138, 138},  // German abbreviations
        };
        // If the table grows and its groups do not, some names would belong to no group; the build
        // stops instead.
        static_assert(month_groups[11].end == month_name_count);

        // Room for a date in digits: three numbers of at most eleven
        // characters (an int32 in decimal, or a '0' and one digit) and two
        // separators.
        constexpr std::size_t digit_date_room = 40;

        // Writes the value in decimal digits at p as std::to_string writes
        // it, after a '0' for a value 0 to 9 when two_digits is set; returns
        // the end. Days, months and four-digit years are written digit by
        // digit.
        char* put_number(char* p, std::int32_t value, bool two_digits) noexcept
        {
            // two_digits matters only below 10: 7 gives 07 or 7, while 123 is written the same
            // either way.
            if (value >= 0 && value < 100) {
                if (two_digits || value >= 10)
                    *p++ = static_cast<char>('0' + value / 10);
                *p++ = static_cast<char>('0' + value % 10);
                return p;
            }
            if (value >= 1000 && value < 10000) {
                p[0] = static_cast<char>('0' + value / 1000);
                p[1] = static_cast<char>('0' + value / 100 % 10);
                p[2] = static_cast<char>('0' + value / 10 % 10);
                p[3] = static_cast<char>('0' + value % 10);
                return p + 4;
            }
            // The longest value, -2147483648, takes 11 characters. The callers' buffers leave the
            // 12 claimed here even for the third number of a date, which starts at most 24
            // characters into the 40.
            return std::to_chars(p, p + 12, value).ptr;
        }

        char* put_year(char* p, std::int32_t year, const date_layout& layout) noexcept
        {
            // Adding 100 keeps a short year within 0 to 99 when the year is negative: -5 % 100 is
            // -5, which becomes 95.
            if (layout.short_year != 0)
                return put_number(p, ((year % 100) + 100) % 100, true);
            return put_number(p, year, false);
        }

        void append_number(std::string& out, std::int32_t value, bool two_digits)
        {
            char digits[12];
            out.append(digits, put_number(digits, value, two_digits));
        }

        // The entry to write for the month: the layout's own when it names
        // that month, else the first of its group, else the first full name
        // of its language; empty beyond the table.
        std::string_view month_name_for(std::int32_t month, int index)
        {
            const auto& table = month_names();
            if (index < 0 || index >= month_name_count)
                return {};
            if (table[static_cast<std::size_t>(index)].month == month)
                return table[static_cast<std::size_t>(index)].name;
            for (const month_group& g : month_groups) {
                if (index < g.begin || index >= g.end)
                    continue;
                for (int e = g.begin; e < g.search_end; ++e)
                    if (table[static_cast<std::size_t>(e)].month == month)
                        return table[static_cast<std::size_t>(e)].name;
            }
            // Reached when the group lacks the month. The French abbreviations without a dot have
            // 4 entries, so at least eight months end up here and are written as full names.
            const int first = month_block_begin[month_name_language(index)];
            for (int e = first; e < first + 12; ++e)
                if (table[static_cast<std::size_t>(e)].month == month)
                    return table[static_cast<std::size_t>(e)].name;
            return {};
        }

        void append_name_day(std::string& out, std::int32_t day, std::uint8_t style)
        {
            switch (style) {
            case 1: append_number(out, day, true); break;
            case 2:
                append_number(out, day, false);
                if (day == 1)
                    out += "er";
                break;
            case 3: {
                append_number(out, day, false);
                // Looking at two digits before one lets 11, 12 and 13 take "th" while 1, 21 and 31
                // take "st".
                const std::int32_t last_two = ((day % 100) + 100) % 100;
                const std::int32_t last = last_two % 10;
                if (last_two >= 11 && last_two <= 13)
                    out += "th";
                else if (last == 1)
                    out += "st";
                else if (last == 2)
                    out += "nd";
                else if (last == 3)
                    out += "rd";
                else
                    out += "th";
                break;
            }
            default: append_number(out, day, false); break;
            }
        }

        void append_year(std::string& out, std::int32_t year, const date_layout& layout)
        {
            char digits[12];
            out.append(digits, put_year(digits, year, layout));
        }
    }

    std::int32_t days_from_civil(std::int32_t year, std::int32_t month, std::int32_t day) noexcept
    {
        // Years start in March so that the leap day ends the year; eras are
        // 400-year cycles of 146,097 days.
        const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
        // Division rounds towards zero, so 399 is taken off first to make negative years round
        // down: year -1 falls in era -1 with year_of_era 399.
        const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
        const std::int64_t year_of_era = y - era * 400;
        const std::int64_t m = month;
        // (153 * n + 2) / 5 is the number of days before the n-th month counted from March: 0, 31,
        // 61 and 92 for n = 0 to 3. The day is not checked, so day 0 gives the last day of the
        // month before.
        const std::int64_t day_of_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
        const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
        // The offset makes 1970-01-01 day 0: era 4 begins at 584,388, the date is day 135,080 of
        // that era, and the sum is 719,468.
        return static_cast<std::int32_t>(era * 146097 + day_of_era - 719468);
    }

    civil_date civil_from_days(std::int32_t days) noexcept
    {
        // The sum is made in 64 bits, as a day number near the int32 limit would overflow it.
        const std::int64_t z = static_cast<std::int64_t>(days) + 719468;
        const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const std::int64_t day_of_era = z - era * 146097;
        // Takes the leap days out before dividing by 365. The last term matters only on the era's
        // final day: 146,096 - 100 + 4 - 1 over 365 is 399, where 400 would come out without it.
        const std::int64_t year_of_era =
            (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
        const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
        // Inverts the month formula of days_from_civil: day 306 gives mp 10, which is January.
        const std::int64_t mp = (5 * day_of_year + 2) / 153;
        const std::int64_t d = day_of_year - (153 * mp + 2) / 5 + 1;
        const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
        // January and February close a year that began in March, so they belong to the next
        // calendar year.
        const std::int64_t y = year_of_era + era * 400 + (m <= 2 ? 1 : 0);
        return civil_date{static_cast<std::int32_t>(y), static_cast<std::int32_t>(m), static_cast<std::int32_t>(d)};
    }

    std::string format_date_layout(const civil_date& date, const date_layout& layout)
    {
        std::string out;
        append_date_layout(out, date, layout);
        return out;
    }

    void append_date_layout(std::string& out, const civil_date& date, const date_layout& layout)
    {
        const std::uint8_t form = layout.form;
        if (form == 0 || form == 1 || form == 2 || form == 6) {
            // Any separator code other than 1 and 2 is written as a slash.
            const char separator = layout.separator == 1 ? '-' : layout.separator == 2 ? '.' : '/';
            const bool two_digit_month = layout.month_form == 1;
            const bool two_digit_day = layout.day_style == 1;
            char text[digit_date_room];
            char* p = text;
            switch (form) {
            case 0:
                p = put_number(p, date.day, two_digit_day);
                *p++ = separator;
                p = put_number(p, date.month, two_digit_month);
                *p++ = separator;
                p = put_year(p, date.year, layout);
                break;
            case 1:
                p = put_number(p, date.month, two_digit_month);
                *p++ = separator;
                p = put_number(p, date.day, two_digit_day);
                *p++ = separator;
                p = put_year(p, date.year, layout);
                break;
            case 2:
                p = put_year(p, date.year, layout);
                *p++ = separator;
                p = put_number(p, date.month, two_digit_month);
                *p++ = separator;
                p = put_number(p, date.day, two_digit_day);
                break;
            // Form 6 is month and year, without the day.
            default:
                p = put_number(p, date.month, two_digit_month);
                *p++ = separator;
                p = put_year(p, date.year, layout);
                break;
            }
            out.append(text, p);
            return;
        }
        if (form == 7) {
            append_year(out, date.year, layout);
            return;
        }

        // When no entry is found the name is empty, and the rest of the date is still written
        // around it.
        const std::string_view plain_name = month_name_for(date.month, layout.month_form);
        std::string cased;
        if (layout.month_case == 1)
            cased = capitalize_utf8(plain_name);
        else if (layout.month_case == 2)
            cased = to_upper_utf8(plain_name);
        // name may point into cased, so cased has to live until the text is written.
        const std::string_view name = layout.month_case == 1 || layout.month_case == 2 ? cased : plain_name;

        if (form == 3) {
            // The joiner decides what stands between day and name: 3 with joiner 1 starts "3. ",
            // and with joiner 2 "3 de ", which also puts " de " before the year.
            switch (layout.joiner) {
            case 1:
                append_name_day(out, date.day, layout.day_style);
                out += ". ";
                break;
            case 2:
                append_name_day(out, date.day, layout.day_style);
                out += " de ";
                break;
            case 3:
                // Day 1 as "1°", or as "1º" with the ordinal indicator (day style 2).
                if (date.day == 1)
                    out += layout.day_style == 2 ? "1\xC2\xBA" : "1\xC2\xB0";
                else if (layout.day_style == 2)
                    append_number(out, date.day, false);
                else
                    append_name_day(out, date.day, layout.day_style);
                out += ' ';
                break;
            default:
                append_name_day(out, date.day, layout.day_style);
                out += ' ';
                break;
            }
            out += name;
            out += layout.joiner == 2 ? " de " : " ";
            append_year(out, date.year, layout);
            return;
        }
        if (form == 5) {
            out += name;
            if (layout.joiner == 2)
                out += " de ";
            else {
                if (layout.comma != 0)
                    out += ',';
                // Here separator stands for no character of its own: 1 asks for two spaces before
                // the year.
                out += layout.separator == 1 ? "  " : " ";
            }
            append_year(out, date.year, layout);
            return;
        }
        // What is left, form 4 among it, puts the name before the day, with an optional comma
        // before the year.
        out += name;
        out += ' ';
        append_name_day(out, date.day, layout.day_style);
        if (layout.comma != 0)
            out += ',';
        out += ' ';
        append_year(out, date.year, layout);
    }

    std::uint32_t pack_date_layout(const date_layout& l) noexcept
    {
        // Form 2 with separator 1, day style 1, month form 1 and zeros elsewhere gives 2 + 8 + 32
        // + 128 = 170. The masks keep an oversized field from spilling into its neighbours.
        std::uint32_t code = 0;
        code |= static_cast<std::uint32_t>(l.form & 7u);
        code |= static_cast<std::uint32_t>(l.separator & 3u) << 3;
        code |= static_cast<std::uint32_t>(l.day_style & 3u) << 5;
        code |= static_cast<std::uint32_t>(l.month_form & 63u) << 7;
        code |= static_cast<std::uint32_t>(l.month_case & 3u) << 13;
        code |= static_cast<std::uint32_t>(l.short_year != 0) << 15;
        code |= static_cast<std::uint32_t>(l.comma != 0) << 16;
        code |= static_cast<std::uint32_t>(l.joiner & 3u) << 17;
        // Month name indexes reach 137 and need 8 bits, so the top two go above the joiner. Index
        // 100 is stored as 36 in the low part and 1 here.
        code |= static_cast<std::uint32_t>((l.month_form >> 6) & 3u) << 19;
        return code;
    }

    date_layout unpack_date_layout(std::uint32_t code) noexcept
    {
        date_layout l;
        l.form = static_cast<std::uint8_t>(code & 7u);
        l.separator = static_cast<std::uint8_t>((code >> 3) & 3u);
        l.day_style = static_cast<std::uint8_t>((code >> 5) & 3u);
        // Joins the two parts again: 36 | (1 << 6) is 100. Shifts and widths must match
        // pack_date_layout exactly.
        l.month_form = static_cast<std::uint8_t>(((code >> 7) & 63u) | (((code >> 19) & 3u) << 6));
        l.month_case = static_cast<std::uint8_t>((code >> 13) & 3u);
        l.short_year = static_cast<std::uint8_t>((code >> 15) & 1u);
        l.comma = static_cast<std::uint8_t>((code >> 16) & 1u);
        l.joiner = static_cast<std::uint8_t>((code >> 17) & 3u);
        return l;
    }

    bool is_default_date_layout(const date_layout& l) noexcept
    {
        // This is the style of 2024-03-05. month_case, comma and joiner are not compared, because
        // the digit forms do not read them.
        return l.form == 2 && l.separator == 1 && l.day_style == 1 && l.month_form == 1 && l.short_year == 0;
    }
}
