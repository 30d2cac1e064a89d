// Dates through the detector: the date family's candidates as the main rule
// pass accepts them, and the values that must not be dates.
#include "engine/detect/dates/date_candidates.h"
#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/recognizer_families.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Runs a fresh detector limited to KIND_DATE over the text and returns the matched pieces in the
// order find_spans gives them. A span of another kind fails the test but does not stop the loop,
// so the caller still gets a full list to compare.
std::vector<std::string> detected_dates(const std::string& text, std::int32_t date_order)
{
    detector_options options;
    options.enabled_kinds = {KIND_DATE};
    options.date_order = date_order;
    const dlib::pii_detector detector(options);
    std::vector<std::string> out;
    for (const detected_span& s : detector.find_spans(text, {})) {
        EXPECT_EQ(s.kind, KIND_DATE) << text;
        // Spans are byte offsets into the UTF-8 string, so they can cut it directly even when "ö"
        // or "º", two bytes each, stands before the date.
        out.push_back(text.substr(s.begin, s.end - s.begin));
    }
    return out;
}

struct row
{
    const char* text;
    // Handed on as date_order. The one row with order 1 holds 10/11/2020, which is a valid day in
    // either reading, so its expected text does not depend on the order.
    std::int32_t order;
    std::vector<std::string> dates;
};

TEST(DateFamily, DatesInFiveLanguages)
{
    const row rows[] = {
        // French
        {"Né le 12/05/1980 à Lyon, arrivé en 2001.", 0, {"12/05/1980", "2001"}},
        {"Réunion du 1er mars 2021 et du 5 avr. 2021", 0, {"1er mars 2021", "5 avr. 2021"}},
        {"Signé en mai 2019, de 2019 à 2021.", 0, {"mai 2019", "2019", "2021"}},
        // English
        {"Born on March 5th, 1975 in Leeds; moved in 2003.", 0, {"March 5th, 1975", "2003"}},
        {"Invoice dated Oct. 5, 2020, paid 10/11/2020.", 1, {"Oct. 5, 2020", "10/11/2020"}},
        {"Card valid thru 08/27", 0, {"08/27"}},
        // German
        {"Geboren am 3. Oktober 1990 in Köln, seit 2015 in Bonn.", 0, {"3. Oktober 1990", "2015"}},
        {"Stand: März 2021, Termin 03.04.2021", 0, {"März 2021", "03.04.2021"}},
        // Italian
        {"Nato il 1° maggio 1960 a Roma, nel 1985 a Milano.", 0, {"1° maggio 1960", "1985"}},
        {"Nata il 1º luglio 1980 a Roma.", 0, {"1º luglio 1980"}},
        {"Scadenza: 12/2024, consegna 25 dicembre 2020", 0, {"12/2024", "25 dicembre 2020"}},
        // Spanish
        {"Nacido el 5 de marzo de 1970 en Sevilla, desde 1999 en Madrid.", 0, {"5 de marzo de 1970", "1999"}},
        {"Contrato de enero de 2020, firmado 2020-01-15.", 0, {"enero de 2020", "2020-01-15"}},
        // Not dates
        {"Le bâtiment compte 2020 habitants et 1998 Einwohner.", 0, {}},
        {"Parcours de 2500 km en 2020 km.", 0, {}},
        {"Le 31/02/2020 n'existe pas, ni le 29/02/2021.", 0, {}},
        {"Release v2.05.20, build 1.2.3", 0, {}},
        {"12-05-21 Paris", 0, {}},
        {"N° 05/2020, facture 07/2021", 0, {}},
        {"Total 2020 units", 0, {}},
    };
    // Whole lists are compared, so an extra date, a missed one or a changed order fails the row.
    // An empty list demands that nothing at all is found, as for 29/02/2021, a day that a non-leap
    // year does not have.
    for (const row& r : rows)
        EXPECT_EQ(detected_dates(r.text, r.order), r.dates) << r.text;
}

TEST(DateFamily, DateOrder)
{
    // The span's text is the same whichever number is the month, so the reading itself has to be
    // checked on the candidates below.
    EXPECT_EQ(detected_dates("le 12/05/2020", 0), std::vector<std::string>{"12/05/2020"});
    // The family hands the order to the finder: month first reads 5 December.
    const decoded_text text("12/05/2020", true);
    const auto day_first = dlib::find_date_candidates(text, false);
    const auto month_first = dlib::find_date_candidates(text, true);
    // Asserted rather than expected, because the checks below read element 0.
    ASSERT_EQ(day_first.size(), 1u);
    ASSERT_EQ(month_first.size(), 1u);
    EXPECT_EQ(day_first[0].month, 5);
    EXPECT_EQ(month_first[0].month, 12);
    EXPECT_EQ(month_first[0].form, 1);
    // The end is one past the last byte: the ten bytes of "12/05/2020" are 0 to 9.
    EXPECT_EQ(month_first[0].byte_end, 10u);
}

TEST(DateFamily, StreetNamedAfterADate)
{
    // The same words "8 mai 1945" belong to an address behind "12 rue du" and are a date behind
    // "le", so only the text in front can decide.
    EXPECT_TRUE(detected_dates("12 rue du 8 mai 1945, Paris", 0).empty());
    EXPECT_EQ(detected_dates("le 8 mai 1945", 0), std::vector<std::string>{"8 mai 1945"});
}

TEST(DateFamily, Versions)
{
    // The digits alone settle nothing here: 22.2.16 is refused behind "Firefox ESR :" and kept
    // behind "Date :". A version word, a product name, a glued "V" or a sign such as ">=" is what
    // turns the date away.
    EXPECT_TRUE(detected_dates("version 12.05.20", 0).empty());
    EXPECT_TRUE(detected_dates("Firefox | 1.2.10", 0).empty());
    // A version written like a digit date.
    EXPECT_TRUE(detected_dates("Version install\xC3\xA9""e : 22.2.16", 0).empty());
    EXPECT_TRUE(detected_dates("Firefox ESR : 22.2.16", 0).empty());
    EXPECT_TRUE(detected_dates("V2.4.18", 0).empty());
    EXPECT_TRUE(detected_dates(">= 2.4.18", 0).empty());
    EXPECT_EQ(detected_dates("Date : 22.2.16", 0), std::vector<std::string>{"22.2.16"});
    // A colon after ordinary words must not be enough to make a version.
    EXPECT_EQ(detected_dates("Livraison du colis : 22.2.16", 0), std::vector<std::string>{"22.2.16"});
    EXPECT_EQ(detected_dates("le 12.05.20", 0), std::vector<std::string>{"12.05.20"});
}

TEST(DateFamily, LearnedVersionsStandForNoDateInTheDocument)
{
    // The learning step remembers a version's text: the same text stands for
    // no date anywhere in the document, another dotted date still does.
    detector_options options;
    options.enabled_kinds = {KIND_DATE};
    dlib::pii_detector detector(options);
    // Learning has to come before find_spans. The text searched next has no version word in front
    // of 1.2.10, so only the remembered text can rule it out there.
    detector.learn_document("Notes de version 1.2.10", {});
    const std::string text = "Paquet 1.2.10 livré, 1.2.11 aussi.";
    std::vector<std::string> dates;
    for (const detected_span& s : detector.find_spans(text, {}))
        dates.push_back(text.substr(s.begin, s.end - s.begin));
    EXPECT_EQ(dates, std::vector<std::string>{"1.2.11"});
    // A new detector that has learned nothing finds both, which shows that the memory belongs to
    // one detector object and is not shared.
    EXPECT_EQ(detected_dates(text, 0), (std::vector<std::string>{"1.2.10", "1.2.11"}));
}

TEST(DateFamily, DisabledKind)
{
    detector_options options;
    // The date is a plain one that is found when KIND_DATE is enabled, so an empty result comes
    // from the kind being switched off.
    options.enabled_kinds = {KIND_PERSON};
    const dlib::pii_detector detector(options);
    EXPECT_TRUE(detector.find_spans("le 12/05/2020", {}).empty());
}

}  // namespace
