/*
 * Turns a JSON list of columns or terms into checked entries, and checked entries into records
 * that carry an entity kind. Both validators take the same path: the shape of the whole list
 * first, then for each element its text, its type and a duplicate test. The first failure ends the
 * call with a refusal, so a caller gets the full list or no items. The conversions at the end work
 * on accepted entries and translate the type names, which the validators leave as text.
 */
#include "engine/interface/imposed_lists.h"

#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

#include <algorithm>
#include <unordered_set>

using morvantel::json;

namespace
{
    // Only spaces and tabs are cut, and only at the ends. A line feed at an end stays, so
    // is_acceptable_text still sees it and refuses the text.
    std::string trimmed(std::string_view text)
    {
        auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!text.empty() && blank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && blank(text.back()))
            text.remove_suffix(1);
        return std::string(text);
    }

    // A text of one line, of 1 to 200 code points, with a letter or a digit.
    bool is_acceptable_text(std::string_view text)
    {
        // Validity is settled for the whole text first, so the loop below decodes well-formed
        // sequences only. That loop ends because next_code_point_strict moves position forward.
        if (text.empty() || !is_valid_utf8(text))
            return false;
        std::size_t count = 0;
        bool has_letter_or_digit = false;
        std::size_t position = 0;
        while (position < text.size()) {
            const std::uint32_t c = next_code_point_strict(text, position);
            // Control characters, DEL and the Unicode line and paragraph separators are refused
            // wherever they stand. A tab before a name has been trimmed by then, but a tab between
            // two words refuses the text.
            if (c <= 0x1F || c == 0x7F || c == 0x2028 || c == 0x2029)
                return false;
            has_letter_or_digit = has_letter_or_digit || is_letter_or_digit(c);
            ++count;
        }
        // The limit counts code points, not bytes: 200 letters of two bytes each pass with 400
        // bytes, while 201 ASCII letters are refused.
        return count <= imposed_text_max_code_points && has_letter_or_digit;
    }

    // A member that is not a string counts as missing, so a type given as the number 5 takes the
    // fallback instead of being refused. With the empty fallback, a missing name or term is then
    // refused by is_acceptable_text.
    std::string string_member(const json& element, const char* name, const char* fallback)
    {
        const json& member = element.member(name);
        return member.is_string() ? member.text : std::string(fallback);
    }

    // The comparison is exact, so "org" does not match "ORG".
    bool is_one_of(const std::vector<std::string_view>& names, std::string_view type)
    {
        return std::find(names.begin(), names.end(), type) != names.end();
    }

    // The result is a fresh one, with accepted false and items empty, so the elements that passed
    // before the failing one are dropped.
    template <typename T>
    list_validation<T> refused(std::string message, const char* code, std::int64_t index)
    {
        list_validation<T> result;
        result.refusal = {std::move(message), code, index};
        return result;
    }

    // The noun serves both the message and the code: "terms" gives "terms_invalid" and
    // "terms_too_many". An empty list passes and ends as an accepted result without items.
    template <typename T>
    list_validation<T> check_list_shape(const json& document, const char* what)
    {
        const std::string noun(what);
        if (!document.is_array())
            return refused<T>("the " + noun + " must be a list", (noun + "_invalid").c_str(), -1);
        if (document.size() > imposed_list_max_items)
            return refused<T>("at most " + std::to_string(imposed_list_max_items) + " " + noun +
                                  " may be imposed",
                              (noun + "_too_many").c_str(), -1);
        list_validation<T> result;
        // Accepted is set before the elements are looked at. A validator that finds a bad element
        // must therefore return a new refusal, not this result.
        result.accepted = true;
        return result;
    }
}

const std::vector<std::string_view>& column_type_names()
{
    // The table is built on the first call and lives until the program ends. Its views point at
    // string literals, so they stay valid as long.
    static const std::vector<std::string_view> names = {
        "PERSON", "ORG",  "LOCATION", "ADDRESS", "EMAIL", "PHONE", "ID",
        "DATE",   "IBAN", "CARD",     "NIR",     "SIRET", "URL",   "IP",
        "MAC",    "PLATE", "GEO",     "TITLE",   "GENDER", "NATIONALITY"};
    return names;
}

const std::vector<std::string_view>& term_type_names()
{
    static const std::vector<std::string_view> names = {"ORG", "PERSON", "LOCATION", "ADDRESS",
                                                        "ID",  "EMAIL",  "PHONE",    "URL"};
    return names;
}

list_validation<validated_column> validate_columns(const json& document)
{
    auto result = check_list_shape<validated_column>(document, "columns");
    if (!result.accepted)
        return result;
    std::unordered_set<std::string> seen;
    const auto& elements = document.items();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        std::string name = trimmed(string_member(elements[i], "column", ""));
        if (!is_acceptable_text(name))
            return refused<validated_column>(
                "each column must be named by a text of one line, of 1 to " +
                    std::to_string(imposed_text_max_code_points) +
                    " characters, with a letter or a digit",
                "columns_invalid", index);
        std::string type = string_member(elements[i], "type", "PERSON");
        if (!is_one_of(column_type_names(), type))
            return refused<validated_column>("the type of a column must be one of the types of the tags",
                                             "columns_type", index);
        // Names are compared in folded form, so two spellings that fold alike count as one column.
        // The test comes after the type check, so an element that fails both is refused for its
        // type.
        if (!seen.insert(fold_text(name)).second)
            return refused<validated_column>("the column \"" + name + "\" is given twice",
                                             "columns_duplicate", index);
        // The strings are moved out here, so the messages that quote the name must be built before
        // this line.
        result.items.push_back({std::move(name), std::move(type)});
    }
    return result;
}

list_validation<validated_term> validate_terms(const json& document)
{
    auto result = check_list_shape<validated_term>(document, "terms");
    if (!result.accepted)
        return result;
    std::unordered_set<std::string> seen;
    const auto& elements = document.items();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        std::string term = trimmed(string_member(elements[i], "term", ""));
        if (!is_acceptable_text(term))
            return refused<validated_term>(
                "each term must be a text of one line, of 1 to " +
                    std::to_string(imposed_text_max_code_points) +
                    " characters, with a letter or a digit",
                "terms_invalid", index);
        std::string type = string_member(elements[i], "type", "ORG");
        if (!is_one_of(term_type_names(), type))
            return refused<validated_term>(
                "the type of a term must be one of ORG, PERSON, LOCATION, ADDRESS, ID, EMAIL, "
                "PHONE, URL",
                "terms_type", index);
        const json& flag = elements[i].member("case_sensitive");
        // Only the JSON value true turns the flag on. The string "true" or the number 1 leaves it
        // false without a refusal.
        const bool case_sensitive = flag.is_boolean() && flag.flag;
        // The last character of the key keeps the two modes apart, so the same term may be given
        // once with the flag and once without. "Acme" gives "Acme1" when case-sensitive, and its
        // folded form followed by "0" otherwise. The type is not in the key, so one term with two
        // types in the same mode is a duplicate.
        std::string key = case_sensitive ? term + "1" : fold_text(term) + "0";
        if (!seen.insert(std::move(key)).second)
            return refused<validated_term>("the term \"" + term + "\" is given twice",
                                           "terms_duplicate", index);
        result.items.push_back({std::move(term), std::move(type), case_sensitive});
    }
    return result;
}

std::vector<imposed_column> imposed_columns_of(const std::vector<validated_column>& columns)
{
    std::vector<imposed_column> out;
    out.reserve(columns.size());
    for (const validated_column& c : columns) {
        // "IP" is mapped here and does not go through parse_entity_kind. The terms need no such
        // case, since term_type_names does not hold "IP".
        const entity_kind kind = c.type == "IP" ? KIND_IPV4 : parse_entity_kind(c.type);
        // An entry that fails this test is skipped without a message, so the positions in the
        // output need not match those of the input.
        if (kind != KIND_NONE && !c.name.empty())
            out.push_back({c.name, kind});
    }
    return out;
}

std::vector<imposed_term> imposed_terms_of(const std::vector<validated_term>& terms)
{
    std::vector<imposed_term> out;
    out.reserve(terms.size());
    for (const validated_term& t : terms) {
        const entity_kind kind = parse_entity_kind(t.type);
        if (kind != KIND_NONE && !t.term.empty())
            out.push_back({t.term, kind, t.case_sensitive});
    }
    return out;
}
