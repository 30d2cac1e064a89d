/*
 * Decides whether a number is followed by a money or percent sign, or by one blank and a word of a
 * fixed unit list. The test starts at the code point after the number and reads forward only, with
 * no state kept between calls. The word is read whole, lowered, folded and compared for equality,
 * so a list entry can match only when it is written in the form fold_text gives.
 */
#include "engine/detect/dates/quantities.h"

#include "engine/interface/text_case.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace
{

// Units and counted nouns in folded form, in French, English, Italian,
// Spanish and German ("copie" is both French and Italian).
constexpr std::string_view quantity_units[] = {
    "an", "ans", "annee", "annees", "year", "years", "mois", "month", "months", "semaine", "semaines", "week",
    "weeks", "jour", "jours", "day", "days", "heure", "heures", "hour", "hours", "h", "min", "minutes", "km",
    "m", "m2", "cm", "mm", "kg", "g", "t", "tonne", "tonnes", "ton", "tons", "l", "litre", "litres", "liter",
    "liters", "euro", "euros", "eur", "dollar", "dollars", "usd", "franc", "francs", "chf", "livres", "pounds",
    "gbp", "exemplaire", "exemplaires", "copie", "copies", "copy", "page", "pages", "mot", "mots", "word",
    "words", "personne", "personnes", "person", "persons", "people", "habitant", "habitants", "inhabitants",
    "residents", "salarie", "salaries", "employe", "employes", "employee", "employees", "membre", "membres",
    "member", "members", "unite", "unites", "unit", "units", "piece", "pieces", "point", "points", "fois",
    "times", "voix", "votes", "signatures", "places", "lits", "beds", "patients", "dossiers", "cas", "cases",
    "articles", "lignes", "lines", "octets", "bytes", "mo", "go", "ko", "mb", "gb", "kb", "metre", "metres",
    "meter", "meters", "kilometres", "kilometers", "miles", "pas", "steps", "kcal", "participants",
    "candidats", "candidates", "eleves", "students", "etudiants", "enfants", "children", "clients",
    "customers", "utilisateurs", "users", "visiteurs", "visitors", "entreprises", "companies", "logements",
    "emplois", "jobs", "postes", "projets", "projects", "anni", "anno", "mesi", "giorni", "ore", "persone",
    "dipendenti", "abitanti", "pezzi", "copie", "pagine", "utenti", "clienti", "studenti", "posti", "anos",
    "meses", "dias", "horas", "personas", "empleados", "habitantes", "unidades", "copias", "paginas",
    "usuarios", "alumnos", "plazas", "jahren", "monate", "monaten", "tage", "tagen", "stunden", "personen",
    "mitarbeiter", "mitarbeitende", "einwohner", "stuck", "seiten", "nutzer", "kunden", "exemplare",
    "schuler", "platze", "betten",
};
// Adding or dropping an entry fails to compile until this number follows; "copie", listed twice,
// counts twice.
static_assert(std::size(quantity_units) == 192);

}  // namespace

bool is_quantity_at(const decoded_text& text, std::size_t position)
{
    const std::size_t n = text.size();
    if (position >= n)
        return false;
    std::size_t i = position;
    bool blank = false;
    // One U+0020 at most is stepped over: after a second blank the run below stays empty and the
    // answer is false.
    if (text.code_points[i] == 0x20) {
        ++i;
        blank = true;
        if (i >= n)
            return false;
    }
    const std::uint32_t c = text.code_points[i];
    // Signs count with or without the blank, so "50%" and "50 %" both give true.
    if (c == '$' || c == '%' || c == 0xA3 || c == 0x20AC)
        return true;
    std::string run;
    // Digits belong to the run, so "m2" is read whole, and "hommes" is not taken for the unit "h".
    while (i < n && is_letter_or_digit(text.code_points[i])) {
        append_utf8(run, lower_code_point(text.code_points[i]));
        ++i;
    }
    // A word needs the blank: "2500 km" can match, "2500km" cannot.
    if (run.empty() || !blank)
        return false;
    const std::string key = fold_text(run);
    return std::find(std::begin(quantity_units), std::end(quantity_units), key) != std::end(quantity_units);
}
