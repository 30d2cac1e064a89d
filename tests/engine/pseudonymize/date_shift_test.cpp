#include "engine/detect/dates/date_candidates.h"
#include "engine/detect/dates/month_names.h"
#include "engine/interface/text_case.h"
#include "engine/pseudonymize/crockford.h"
#include "engine/pseudonymize/date_format.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"
#include "tests/engine/pseudonymize/pseudonymizer_fixture.h"

#include "engine/interface/text_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using dlib::pseudonymizer;

std::unique_ptr<pseudonymizer> make(std::uint32_t weeks, std::int32_t date_mode = pseudonymizer::date_shift,
                                    char fill = '\x5a', std::int32_t month_first = 0)
{
    const dlib::pseudonymization_key key(test_support::test_key(fill));
    dlib::pseudonymizer_options options;
    options.shift_weeks = weeks;
    options.date_mode = date_mode;
    options.month_first = month_first;
    return std::make_unique<pseudonymizer>(key, options);
}

// With one week of span the shift is always 7 days, a month and a year.
std::unique_ptr<pseudonymizer> one_week() { return make(1); }

// A pseudonymizer whose shift is two weeks.
std::unique_ptr<pseudonymizer> two_weeks()
{
    for (int fill = 1; fill < 255; ++fill) {
        auto p = make(2, pseudonymizer::date_shift, static_cast<char>(fill));
        if (p->shift_days() == -14)
            return p;
    }
    return nullptr;
}

std::string body_of(const std::string& tag)
{
    const std::size_t colon = tag.find(':');
    const std::size_t hash = tag.rfind('#');
    return tag.substr(colon + 1, hash - colon - 1);
}

TEST(DateShift, ShiftsOfOneWeek)
{
    const auto p = one_week();
    EXPECT_EQ(p->shift_days(), -7);
    EXPECT_EQ(p->shift_months(), -1);
    EXPECT_EQ(p->shift_years(), -1);
}

TEST(DateShift, Bodies)
{
    const auto p = one_week();
    struct row
    {
        const char* value;
        const char* body;     // exact body, or a prefix when prefix is set
        bool prefix;
        const char* shifted;  // the substitute
    } rows[] = {
        {"2024-03-01", "2024-02-23", false, "2024-02-23"},
        {"01/03/2024", "2024-02-23~", true, "23/02/2024"},
        {"2024", "2023~0007", false, "2023"},
        {"janvier 2024", "2023-12~", true, "d\xC3\xA9" "cembre 2023"},
        {"01/2024", "2023-12~", true, "12/2023"},
        {"12/05/20", "2020-05-05~", true, "05/05/20"},
        {"5 mars 2020", "2020-02-27~", true, "27 f\xC3\xA9vrier 2020"},
        {"March 5th, 2020", "2020-02-27~", true, "February 27th, 2020"},
        {"Oct. 5, 2020", "2020-09-28~", true, "Sep. 28, 2020"},
        {"5. M\xC3\xA4rz 2020", "2020-02-27~", true, "27. Februar 2020"},
        {"5 de marzo de 2020", "2020-02-27~", true, "27 de febrero de 2020"},
        {"1\xC2\xB0 maggio 2020", "2020-04-24~", true, "24 aprile 2020"},
        {"le 1er mai 2020", nullptr, false, nullptr},  // not a whole date
        {"2024-02-30", nullptr, false, nullptr},
        {"5st March 2020", nullptr, false, nullptr},  // the layout writes "5th": not byte for byte
        {"2020-2021", nullptr, false, nullptr},
    };
    for (const row& r : rows) {
        std::string body;
        const bool ok = p->date_body(r.value, body);
        ASSERT_EQ(ok, r.body != nullptr) << r.value << " -> " << body;
        std::string shifted;
        ASSERT_EQ(p->shift_date(r.value, shifted), r.shifted != nullptr) << r.value;
        if (!ok)
            continue;
        if (r.prefix) {
            EXPECT_EQ(body.compare(0, std::string(r.body).size(), r.body), 0) << body;
            const std::size_t code = body.size() - std::string(r.body).size();
            EXPECT_TRUE(code == 4 || code == 5) << body;
        } else {
            EXPECT_EQ(body, r.body);
        }
        EXPECT_EQ(shifted, r.shifted) << r.value;
        std::string restored;
        ASSERT_TRUE(p->restore_date_body(body, restored)) << body;
        EXPECT_EQ(restored, r.value);
    }
    // A two-digit year keeps its code: the body has the four-digit year and
    // a code with the short-year bit.
    std::string body;
    ASSERT_TRUE(p->date_body("12/05/20", body));
    std::uint32_t code = 0;
    ASSERT_TRUE(dlib::crockford_decode(body.substr(body.find('~') + 1), code));
    EXPECT_TRUE(dlib::unpack_date_layout(code).short_year);
}

TEST(DateShift, TwoWeeks)
{
    const auto p = two_weeks();
    ASSERT_NE(p, nullptr);
    std::string body;
    ASSERT_TRUE(p->date_body("2024-01-05", body));
    EXPECT_EQ(body, "2023-12-22");
    std::string restored;
    ASSERT_TRUE(p->restore_date_body(body, restored));
    EXPECT_EQ(restored, "2024-01-05");
}

TEST(DateShift, RefusedBodies)
{
    const auto p = one_week();
    const std::string form5 = dlib::crockford_encode(dlib::pack_date_layout({5, 0, 0, 0, 0, 0, 0, 0}), 4);
    const std::string form2 = dlib::crockford_encode(dlib::pack_date_layout({2, 0, 1, 1, 0, 0, 0, 0}), 4);
    const std::string form7 = dlib::crockford_encode(7, 4);
    const std::string rows[] = {
        "2024-02-30",          // no such day
        "2024-13~" + form5,    // month 13
        "2024-00~" + form5,
        "2024",                // a year alone needs its code
        "2024~" + form2,       // length and form disagree
        "2024-03~" + form2,
        "2024-03-01~" + form7,
        "2024-03-01~",         // empty code
        "2024-03-01~UUUU",     // not Crockford
        "2024-03-01~0000000",  // seven characters
        "2024/03/01",
        "24-03-01",
        "2024-03-1",
        "20240301xx",
        "",
        "2024-03-01-",
    };
    for (const std::string& body : rows) {
        std::string value = "untouched";
        EXPECT_FALSE(p->restore_date_body(body, value)) << body;
        EXPECT_EQ(value, "untouched") << body;
    }
    // Lenient Crockford reading: small letters and O for 0.
    std::string value;
    EXPECT_TRUE(p->restore_date_body("2023~ooo7", value));
    EXPECT_EQ(value, "2024");
}

// Dates whose shifted form could not be written back in their own layout get
// neither a shifted body nor a shifted substitute; their tags are opaque and
// restore.
TEST(DateShift, UnwritableShiftsFallBackToOpaque)
{
    const auto p = one_week();
    const char* rows[] = {
        "03/01/50",       // 1950 moves to 1949, which "49" would read as 2049
        "01/00",          // January 2000 becomes December 1999, read back as 2099
        "1900",           // 1899 is no lone year the reader takes
        "1 janvier 1800",  // before 1800
        "03.01.1800",
    };
    for (const char* value : rows) {
        std::string body;
        std::string shifted;
        EXPECT_FALSE(p->date_body(value, body)) << value << " -> " << body;
        EXPECT_FALSE(p->shift_date(value, shifted)) << value << " -> " << shifted;
        const std::string tag = p->tag(KIND_DATE, value);
        EXPECT_EQ(body_of(tag).back(), '!') << tag;
        std::int32_t kind = 0;
        std::string restored;
        ASSERT_TRUE(p->restore_tag(tag, kind, restored)) << tag;
        EXPECT_EQ(restored, value);
        EXPECT_EQ(kind, KIND_DATE);
        // The substitute is the tag's own body.
        EXPECT_EQ(dlib::substitute_of(*p, KIND_DATE, value, nullptr), body_of(tag));
    }
    // Just inside the century: 1950-01-10 stays in 1950.
    std::string shifted;
    EXPECT_TRUE(p->shift_date("10/01/50", shifted));
    EXPECT_EQ(shifted, "03/01/50");
}

// Dates written in every form, over the whole range the reader takes.
std::vector<std::string> sample_values()
{
    std::vector<std::string> out;
    const auto& names = month_names();
    for (std::int32_t year = 1800; year <= 2199; year += 7) {
        for (std::int32_t month = 1; month <= 12; month += 5) {
            for (std::int32_t day : {1, 2, 3, 9, 11, 22, 28}) {
                const dlib::civil_date d{year, month, day};
                out.push_back(dlib::format_date_layout(d, dlib::default_date_layout));
                out.push_back(dlib::format_date_layout(d, {0, 0, 1, 1, 0, 0, 0, 0}));
                out.push_back(dlib::format_date_layout(d, {1, 2, 0, 0, 0, 1, 0, 0}));
                out.push_back(dlib::format_date_layout(d, {0, 1, 0, 1, 0, 1, 0, 0}));
                for (int index = 0; index < month_name_count; index += 3) {
                    if (names[static_cast<std::size_t>(index)].month != month)
                        continue;
                    const std::uint8_t m = static_cast<std::uint8_t>(index);
                    out.push_back(dlib::format_date_layout(d, {3, 1, 0, m, 1, 0, 0, 0}));
                    out.push_back(dlib::format_date_layout(d, {3, 1, 3, m, 0, 0, 0, 0}));
                    out.push_back(dlib::format_date_layout(d, {4, 1, 3, m, 2, 0, 1, 0}));
                    if (year >= 1900 && year <= 2099)
                        out.push_back(dlib::format_date_layout(d, {5, 0, 0, m, 1, 0, 0, 0}));
                }
            }
            if (year >= 1900 && year <= 2099)
                out.push_back(dlib::format_date_layout({year, month, 0}, {6, 0, 0, 1, 0, 0, 0, 0}));
        }
        if (year >= 1900 && year <= 2099)
            out.push_back(std::to_string(year));
    }
    return out;
}

TEST(DateShift, EveryTagRestoresAndTheShiftIsOneForTheKey)
{
    const std::vector<std::string> values = sample_values();
    for (char fill : {'\x5a', '\x11', '\x7e'}) {
        const auto p = make(260, pseudonymizer::date_shift, fill);
        const auto again = make(260, pseudonymizer::date_shift, fill);  // another document, same key
        ASSERT_LT(p->shift_days(), 0);
        ASSERT_EQ(p->shift_days() % 7, 0);
        ASSERT_EQ(again->shift_days(), p->shift_days());
        std::size_t shifted_count = 0;
        for (const std::string& value : values) {
            const std::string tag = p->tag(KIND_DATE, value);
            ASSERT_EQ(again->tag(KIND_DATE, value), tag);
            std::int32_t kind = 0;
            std::string restored;
            ASSERT_TRUE(p->restore_tag(tag, kind, restored)) << value << " " << tag;
            ASSERT_EQ(restored, value) << tag;

            std::string body;
            if (!p->date_body(value, body))
                continue;
            ASSERT_EQ(body_of(tag), body) << value;
            ASSERT_TRUE(p->restore_date_body(body, restored));
            ASSERT_EQ(restored, value);
            std::string shifted;
            ASSERT_TRUE(p->shift_date(value, shifted)) << value;
            ++shifted_count;
            // The substitute reads back as the original moved by the shift.
            dlib::civil_date a, b;
            dlib::date_layout la, lb;
            ASSERT_TRUE(parse_date_value(value, 0, a, la));
            ASSERT_TRUE(parse_date_value(shifted, 0, b, lb)) << value << " -> " << shifted;
            if (la.form < 5) {
                ASSERT_EQ(dlib::days_from_civil(b) - dlib::days_from_civil(a), p->shift_days()) << value;
            } else if (la.form < 7) {
                ASSERT_EQ((b.year * 12 + b.month) - (a.year * 12 + a.month), p->shift_months()) << value;
            } else {
                ASSERT_EQ(b.year - a.year, p->shift_years()) << value;
            }
            // The shifted month is named in the language the body's layout
            // gives the value (the reader may file a name shared by two
            // languages under the other one).
            if (la.form >= 3 && la.form <= 5) {
                std::uint32_t code = 0;
                ASSERT_TRUE(dlib::crockford_decode(body.substr(body.find('~') + 1), code)) << body;
                const int language = month_name_language(dlib::unpack_date_layout(code).month_form);
                ASSERT_EQ(month_name_language(month_name_in_language(lb.month_form, language)), language)
                    << value << " -> " << shifted;
            }
        }
        EXPECT_GT(shifted_count, values.size() / 2);
    }
}

// The answer of f on a thread of its own, which has read no value before:
// it keeps no reading, so it reads each value afresh.
template <typename F>
auto on_a_new_thread(F f)
{
    decltype(f()) answer{};
    std::thread([&] { answer = f(); }).join();
    return answer;
}

// The readings kept from one call to the next answer as reading each value
// afresh: for pseudonymizers of other shifts and reading orders, languages
// and values asked in turn, the same value again right after with another
// of them, more values than the readings kept, refusals (and the output then
// untouched), values beyond ASCII and a value longer than any date.
TEST(DateShift, KeptReadingsAnswerAsReadingEachValueAfresh)
{
    std::vector<std::string> values = sample_values();
    for (const char* v : {"", "x", "2024-02-30", "le 1er mai 2020", "03/01/50", "01/00", "1900", "1 janvier 1800",
                          "5st March 2020", "2020-2021", "05/27", "13/27", "Mai 2020", "5 Mai 2020", "marzo 2020",
                          "5 de mayo de 2020", "1\xC2\xBA luglio 2020", "5. Okt. 2020", "F\xC3\x89VRIER 2021"})
        values.emplace_back(v);
    values.push_back(std::string(70, ' ') + "12/05/2020");
    std::vector<std::unique_ptr<pseudonymizer>> ps;
    ps.push_back(one_week());
    ps.push_back(two_weeks());
    ps.push_back(make(260, pseudonymizer::date_shift, '\x11'));
    ps.push_back(make(1, pseudonymizer::date_shift, '\x5a', 1));
    ps.push_back(make(260, pseudonymizer::date_shift, '\x7e', 1));
    for (const auto& p : ps)
        ASSERT_NE(p, nullptr);
    std::mt19937 random(3);
    std::vector<std::size_t> recent;
    std::size_t made = 0;
    for (int round = 0; round < 60000; ++round) {
        // Half the time one of the last few values again.
        const std::size_t v = !recent.empty() && random() % 2 == 0 ? recent[random() % recent.size()]
                                                                   : random() % values.size();
        recent.push_back(v);
        if (recent.size() > 8)
            recent.erase(recent.begin());
        const pseudonymizer& p = *ps[random() % ps.size()];
        const std::string& value = values[v];
        const int language = static_cast<int>(random() % 7) - 1;
        // Each answer on a thread of its own: a thread that read the value
        // in another language would keep that reading.
        struct answer
        {
            bool made = false;
            std::string text = "untouched";
        };
        const answer fresh_body = on_a_new_thread([&] {
            answer a;
            a.made = p.date_body(value, a.text);
            return a;
        });
        const answer fresh_shift = on_a_new_thread([&] {
            answer a;
            a.made = p.shift_date(value, a.text, language);
            return a;
        });
        std::string body = "untouched";
        const bool made_body = fresh_body.made;
        const std::string expected_body = made_body ? fresh_body.text : body;
        ASSERT_EQ(fresh_body.text, expected_body) << value;
        ASSERT_EQ(p.makes_date_body(value), made_body) << value;
        ASSERT_EQ(p.date_body(value, body), made_body) << value;
        ASSERT_EQ(body, expected_body) << value;
        made += made_body ? 1 : 0;
        std::string shifted = "untouched";
        const bool made_shift = fresh_shift.made;
        const std::string expected_shifted = made_shift ? fresh_shift.text : shifted;
        ASSERT_EQ(fresh_shift.text, expected_shifted) << value << " " << language;
        ASSERT_EQ(p.shift_date(value, shifted, language), made_shift) << value << " " << language;
        ASSERT_EQ(p.makes_shifted_date(value, language), made_shift) << value << " " << language;
        ASSERT_EQ(shifted, expected_shifted) << value << " " << language;
    }
    // Most values are dates that shift, and some are refused.
    EXPECT_GT(made, 30000u);
    EXPECT_LT(made, 60000u);
}

TEST(DateShift, DateModes)
{
    const std::string value = "12/05/2020";
    const auto shift = make(1, pseudonymizer::date_shift);
    const auto opaque = make(1, pseudonymizer::date_opaque);
    const auto leave = make(1, pseudonymizer::date_leave);

    EXPECT_EQ(body_of(shift->tag(KIND_DATE, value)), "2020-05-05~" +
              dlib::crockford_encode(dlib::pack_date_layout({0, 0, 1, 1, 0, 0, 0, 0}), 4));
    EXPECT_EQ(dlib::substitute_of(*shift, KIND_DATE, value, nullptr), "05/05/2020");

    for (const auto* p : {opaque.get(), leave.get()}) {
        const std::string tag = p->tag(KIND_DATE, value);
        EXPECT_EQ(body_of(tag).back(), '!') << tag;
        std::int32_t kind = 0;
        std::string restored;
        ASSERT_TRUE(p->restore_tag(tag, kind, restored));
        EXPECT_EQ(restored, value);
        EXPECT_EQ(dlib::substitute_of(*p, KIND_DATE, value, nullptr), body_of(tag));
    }
}

TEST(DateShift, MonthFirstOrder)
{
    const auto p = make(1, pseudonymizer::date_shift, '\x5a', 1);
    std::string shifted;
    ASSERT_TRUE(p->shift_date("12/05/2020", shifted));  // 5 December
    EXPECT_EQ(shifted, "11/28/2020");
    std::string body;
    ASSERT_TRUE(p->date_body("12/05/2020", body));
    EXPECT_EQ(body.substr(0, 10), "2020-11-28");
    std::string restored;
    ASSERT_TRUE(p->restore_date_body(body, restored));
    EXPECT_EQ(restored, "12/05/2020");
}

// A month name that several languages spell alike is read in English when
// written with a capital (as English and German write months; French,
// Italian and Spanish do not), else in German when English lacks it; a small
// letter keeps the first language of the table. The shifted date is then
// written with a name of that language, and the value restores byte for byte.
TEST(DateShift, MonthNamesKeepTheLanguageOfTheirCase)
{
    const struct
    {
        std::string value;
        int language;
    } rows[] = {
        // Nothing tells the language: the first of the table that spells it.
        {"5 Nov. 2020", date_language_french},    // also English, Italian, ...
        {"5 nov. 2020", date_language_french},
        {"Nov. 5, 2020", date_language_english},  // the English order
        {"5. Okt. 2020", date_language_german},
        {"5 ott. 2020", date_language_italian},
        {"5 Mars 2020", date_language_french},    // French alone spells it
        {"Nov. 2020", date_language_french},      // month and year
        {"NOV. 2020", date_language_french},      // capitals
        {"Mai 2021", date_language_french},
    };
    for (const auto& row : rows) {
        for (int fill = 1; fill <= 40; ++fill) {
            const auto p = make(260, pseudonymizer::date_shift, static_cast<char>(fill));
            std::string body;
            ASSERT_TRUE(p->date_body(row.value, body)) << row.value;
            const std::size_t tilde = body.find('~');
            ASSERT_NE(tilde, std::string::npos) << body;
            std::uint32_t code = 0;
            ASSERT_TRUE(dlib::crockford_decode(body.substr(tilde + 1), code)) << body;
            EXPECT_EQ(month_name_language(dlib::unpack_date_layout(code).month_form), row.language)
                << row.value;

            // The shifted name is one of that language.
            std::string shifted;
            ASSERT_TRUE(p->shift_date(row.value, shifted)) << row.value;
            const std::size_t begin = shifted.find_first_not_of("0123456789. ");
            const std::string name = to_lower_utf8(shifted.substr(begin, shifted.find_first_of(" ,", begin) - begin));
            bool in_language = false;
            for (int e = month_block_begin[row.language]; e < month_block_begin[row.language + 1]; ++e)
                in_language = in_language || month_names()[static_cast<std::size_t>(e)].name == name;
            EXPECT_TRUE(in_language) << row.value << " -> " << shifted;

            std::string restored;
            ASSERT_TRUE(p->restore_date_body(body, restored));
            EXPECT_EQ(restored, row.value);
            std::int32_t kind = 0;
            ASSERT_TRUE(p->restore_tag(p->tag(KIND_DATE, row.value), kind, restored));
            EXPECT_EQ(restored, row.value);
        }
    }
}

// The language the text tells names the shifted month, when it spells the
// name so; otherwise the name keeps its own language.
TEST(DateShift, TheTextsLanguageNamesTheShiftedMonth)
{
    const struct
    {
        std::string value;
        int told;      // the language the text tells
        int language;  // the language of the shifted name
    } rows[] = {
        {"Mai 2021", date_language_german, date_language_german},
        {"Mai 2021", date_language_french, date_language_french},
        {"Marzo 2020", date_language_spanish, date_language_spanish},
        {"Marzo 2020", date_language_italian, date_language_italian},
        {"5 Nov. 2020", date_language_english, date_language_english},
        {"Juni 2019", date_language_french, date_language_german},  // French does not spell it so
        {"5 Mars 2020", date_language_english, date_language_french},
        {"5 de marzo de 2020", date_language_italian, date_language_spanish},  // the phrase fixes it
    };
    for (const auto& row : rows) {
        for (int fill = 1; fill <= 20; ++fill) {
            const auto p = make(260, pseudonymizer::date_shift, static_cast<char>(fill));
            std::string shifted;
            ASSERT_TRUE(p->shift_date(row.value, shifted, row.told)) << row.value;
            // Some word of the shifted date is a month name of the language.
            const std::string lower = to_lower_utf8(shifted);
            bool in_language = false;
            for (std::size_t at = 0; at < lower.size();) {
                const std::size_t end = std::min(lower.find(' ', at), lower.size());
                const std::string word = lower.substr(at, end - at);
                for (int e = month_block_begin[row.language]; e < month_block_begin[row.language + 1]; ++e)
                    in_language = in_language || month_names()[static_cast<std::size_t>(e)].name == word;
                at = end + 1;
            }
            EXPECT_TRUE(in_language) << row.value << " -> " << shifted;
        }
    }
}

}  // namespace
