// The date members of the pseudonymizer: DATE bodies that carry the shifted
// date in canonical form with the code of the value's layout, their
// restoring, and the shifted date written the way the value was written.
#include "engine/pseudonymize/pseudonymizer.h"

#include "engine/detect/dates/date_candidates.h"
#include "engine/detect/dates/month_names.h"
#include "engine/pseudonymize/crockford.h"
#include "engine/pseudonymize/date_format.h"
#include "engine/interface/text_checks.h"

#include <string>

namespace dlib
{
    namespace
    {
        // The layout code takes four characters below 2^20, else five.
        constexpr std::uint32_t short_code_limit = 1u << 20;

        // Full dates, months with years, and years alone move by days, months
        // and years.
        enum class date_precision { day, month, year };

        date_precision precision_of(const date_layout& layout) noexcept
        {
            if (layout.form < 5)
                return date_precision::day;
            if (layout.form == 5 || layout.form == 6)
                return date_precision::month;
            return date_precision::year;
        }

        // Floor division, so that months before year 0 stay in 1 to 12.
        std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept
        {
            const std::int64_t q = a / b;
            return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
        }

        civil_date add_months(const civil_date& date, std::int64_t months) noexcept
        {
            const std::int64_t t = static_cast<std::int64_t>(date.year) * 12 + date.month - 1 + months;
            const std::int64_t year = floor_div(t, 12);
            return civil_date{static_cast<std::int32_t>(year), static_cast<std::int32_t>(t - year * 12 + 1), 0};
        }

        // The date moved by the installation's shift, forwards (+1) or back
        // (-1) in the direction of the shift's sign.
        civil_date moved(const pseudonymizer& p, const civil_date& date, const date_layout& layout, int direction)
        {
            switch (precision_of(layout)) {
            case date_precision::day: {
                const std::int64_t n = static_cast<std::int64_t>(days_from_civil(date)) +
                                       static_cast<std::int64_t>(direction) * p.shift_days();
                return civil_from_days(static_cast<std::int32_t>(n));
            }
            case date_precision::month:
                return add_months(date, static_cast<std::int64_t>(direction) * p.shift_months());
            case date_precision::year:
            default:
                return civil_date{date.year + direction * p.shift_years(), 0, 0};
            }
        }

        std::string padded_year(std::int32_t year)
        {
            std::string text = std::to_string(year);
            if (text.size() < 4)
                text.insert(0, 4 - text.size(), '0');
            return text;
        }

        std::string two_digits(std::int32_t value)
        {
            std::string text = std::to_string(value);
            if (text.size() < 2)
                text.insert(0, 1, '0');
            return text;
        }

        // A month name that several languages spell alike ("Mai", "Marzo",
        // "Nov.") first reads as the earliest language of the table. When the
        // text tells the language (language >= 0), the name is read in it if
        // it spells the name so; the twin has the same spelling, so the
        // value is written back the same, and a shifted month is named in the
        // text's own language. A name whose language its phrase fixes
        // ("5. Okt.", "5 de mayo") keeps its reading.
        void read_in_language(date_layout& layout, int language)
        {
            const bool name_form = layout.form == 3 || layout.form == 4 || layout.form == 5 || layout.form > 7;
            if (language < 0 || !name_form || layout.joiner != 0)
                return;
            const int twin = month_name_in_language(layout.month_form, language);
            if (month_name_language(twin) == language)
                layout.month_form = static_cast<std::uint8_t>(twin);
        }

        // The value read as a date whose layout writes it back byte for byte.
        bool read_exact(const pseudonymizer& p, std::string_view value, civil_date& date, date_layout& layout,
                        int language)
        {
            if (!parse_date_value(value, p.month_first() != 0 ? date_order_month_first : 0, date, layout))
                return false;
            read_in_language(layout, language);
            return format_date_layout(date, layout) == value;
        }

        // The value's date moved by the shift, or false when the moved date
        // cannot stand for it: its year must keep four digits for the DATE
        // body, and its own layout must write a text that reads back as the
        // moved date. The second test turns away, among others, a two-digit
        // year that crosses the century the reader assumes ("03/01/50" is
        // 1950, but 1949 would be written "49" and read as 2049) and years
        // that leave the range in which the reader takes a text as a date.
        bool shifted_date(const pseudonymizer& p, const civil_date& date, const date_layout& layout,
                          civil_date& out, std::string& written)
        {
            const civil_date s = moved(p, date, layout, +1);
            if (s.year < 1000 || s.year > 9999)
                return false;
            std::string text = format_date_layout(s, layout);
            civil_date back;
            date_layout back_layout;
            if (!parse_date_value(text, p.month_first() != 0 ? date_order_month_first : 0, back, back_layout))
                return false;
            if (back.year != s.year || back.month != s.month || back.day != s.day)
                return false;
            out = s;
            written = std::move(text);
            return true;
        }
    }

    bool pseudonymizer::date_body(std::string_view value, std::string& body) const
    {
        civil_date date;
        date_layout layout;
        if (!read_exact(*this, value, date, layout, -1))
            return false;
        civil_date s;
        std::string written;
        if (!shifted_date(*this, date, layout, s, written))
            return false;
        std::string text;
        switch (precision_of(layout)) {
        case date_precision::day: text = format_date_layout(s, default_date_layout); break;
        case date_precision::month: text = padded_year(s.year) + "-" + two_digits(s.month); break;
        case date_precision::year: text = padded_year(s.year); break;
        }
        if (!is_default_date_layout(layout)) {
            const std::uint32_t code = pack_date_layout(layout);
            text += '~';
            text += crockford_encode(code, code < short_code_limit ? 4 : 5);
        }
        body = std::move(text);
        return true;
    }

    bool pseudonymizer::restore_date_body(std::string_view body, std::string& value) const
    {
        std::string_view date_part = body;
        date_layout layout = default_date_layout;
        bool coded = false;
        if (const std::size_t tilde = body.find('~'); tilde != std::string_view::npos) {
            std::uint32_t code = 0;
            if (!crockford_decode(body.substr(tilde + 1), code))
                return false;
            layout = unpack_date_layout(code);
            date_part = body.substr(0, tilde);
            coded = true;
        }
        const std::size_t n = date_part.size();
        if (n != 4 && n != 7 && n != 10)
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = date_part[i];
            const bool dash_place = i == 4 || i == 7;
            if (dash_place ? c != '-' : (c < '0' || c > '9'))
                return false;
        }
        const date_precision precision = coded ? precision_of(layout) : date_precision::day;
        const std::size_t expected = precision == date_precision::year ? 4 : precision == date_precision::month ? 7 : 10;
        if (n != expected)
            return false;

        auto number = [&](std::size_t at, std::size_t count) {
            std::int32_t v = 0;
            for (std::size_t i = at; i < at + count; ++i)
                v = v * 10 + (date_part[i] - '0');
            return v;
        };
        civil_date shifted{number(0, 4), 0, 0};
        if (n >= 7) {
            shifted.month = number(5, 2);
            if (shifted.month < 1 || shifted.month > 12)
                return false;
        }
        if (n == 10) {
            shifted.day = number(8, 2);
            if (!is_valid_calendar_date(shifted.year, shifted.month, shifted.day))
                return false;
        }
        const civil_date original = moved(*this, shifted, layout, -1);
        value = format_date_layout(original, layout);
        return true;
    }

    bool pseudonymizer::shift_date(std::string_view value, std::string& shifted, int language) const
    {
        civil_date date;
        date_layout layout;
        if (!read_exact(*this, value, date, layout, language))
            return false;
        civil_date s;
        std::string written;
        if (!shifted_date(*this, date, layout, s, written))
            return false;
        if (written.empty() || written == value)
            return false;
        shifted = std::move(written);
        return true;
    }
}
