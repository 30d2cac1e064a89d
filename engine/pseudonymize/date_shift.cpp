// The date members of the pseudonymizer: DATE bodies that carry the shifted
// date in canonical form with the code of the value's layout, their
// restoring, and the shifted date written the way the value was written.
#include "engine/pseudonymize/pseudonymizer.h"

#include "engine/detect/dates/date_candidates.h"
#include "engine/detect/dates/month_names.h"
#include "engine/pseudonymize/crockford.h"
#include "engine/pseudonymize/date_format.h"
#include "engine/interface/text_checks.h"

#include <charconv>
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

        // The number in at least `width` digits, zeros in front.
        void append_padded(std::string& out, std::int32_t value, std::size_t width)
        {
            char digits[12];
            char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
            const auto count = static_cast<std::size_t>(end - digits);
            if (count < width)
                out.append(width - count, '0');
            out.append(digits, end);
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
            std::string written;
            append_date_layout(written, date, layout);
            return written == value;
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
            std::string text;
            append_date_layout(text, s, layout);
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

        // What date_body and shift_date read of a value: whether it is a date
        // that its layout writes back and whose shifted date stands for it
        // (read_exact, shifted_date), and then that layout, the shifted date
        // and its text in the layout.
        struct date_reading
        {
            bool shifted = false;
            date_layout layout;
            civil_date moved;
            std::string written;
        };

        void read_value(const pseudonymizer& p, std::string_view value, int language, date_reading& out)
        {
            civil_date date;
            out.shifted = read_exact(p, value, date, out.layout, language) &&
                          shifted_date(p, date, out.layout, out.moved, out.written);
        }

        // The readings last made on this thread. The count of shifted dates
        // reads every date of a text before its tags or substitutes are
        // written, which read the same dates again. A reading depends on
        // the value, the language, the reading order and the three shifts
        // alone, which the entry keeps; a value longer than any date is
        // read each time.
        class date_reading_memo
        {
        public:
            const date_reading& reading(const pseudonymizer& p, std::string_view value, int language)
            {
                if (value.size() > longest_kept) {
                    read_value(p, value, language, uncached_);
                    return uncached_;
                }
                std::uint32_t hash = 2166136261u;
                for (const char c : value)
                    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
                entry& e = entries_[hash % slot_count];
                const settings now{language, p.month_first(), p.shift_days(), p.shift_months(), p.shift_years()};
                if (e.valid && e.value == value && e.kept == now)
                    return e.reading;
                // Marked unused until it is whole, should a step throw.
                e.valid = false;
                e.value.assign(value);
                e.kept = now;
                read_value(p, value, language, e.reading);
                e.valid = true;
                return e.reading;
            }

        private:
            static constexpr std::size_t longest_kept = 64;
            static constexpr std::size_t slot_count = 32;

            struct settings
            {
                std::int32_t language;
                std::int32_t month_first;
                std::int32_t shift_days;
                std::int32_t shift_months;
                std::int32_t shift_years;
                bool operator==(const settings&) const = default;
            };
            struct entry
            {
                bool valid = false;
                std::string value;
                settings kept{};
                date_reading reading;
            };
            entry entries_[slot_count];
            date_reading uncached_;
        };

        const date_reading& read_and_shift(const pseudonymizer& p, std::string_view value, int language)
        {
            thread_local date_reading_memo memo;
            return memo.reading(p, value, language);
        }

        // A substitute is written for a shifted date whose text differs from
        // the value.
        bool writes_shifted_date(const date_reading& r, std::string_view value) noexcept
        {
            return r.shifted && !r.written.empty() && r.written != value;
        }
    }

    bool pseudonymizer::date_body(std::string_view value, std::string& body) const
    {
        const date_reading& r = read_and_shift(*this, value, -1);
        if (!r.shifted)
            return false;
        std::string text;
        switch (precision_of(r.layout)) {
        case date_precision::day: append_date_layout(text, r.moved, default_date_layout); break;
        case date_precision::month:
            append_padded(text, r.moved.year, 4);
            text += '-';
            append_padded(text, r.moved.month, 2);
            break;
        case date_precision::year: append_padded(text, r.moved.year, 4); break;
        }
        if (!is_default_date_layout(r.layout)) {
            const std::uint32_t code = pack_date_layout(r.layout);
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
        const date_reading& r = read_and_shift(*this, value, language);
        if (!writes_shifted_date(r, value))
            return false;
        shifted = r.written;
        return true;
    }

    bool pseudonymizer::makes_date_body(std::string_view value) const
    {
        return read_and_shift(*this, value, -1).shifted;
    }

    bool pseudonymizer::makes_shifted_date(std::string_view value, int language) const
    {
        return writes_shifted_date(read_and_shift(*this, value, language), value);
    }
}
