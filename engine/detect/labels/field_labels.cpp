#include "engine/detect/labels/field_labels.h"

#include "engine/detect/labels/field_label_table.h"
#include "engine/detect/lists/word_set.h"
#include "engine/interface/text_case.h"

#include <vector>

namespace
{

bool is_white(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_number_word(std::string_view word) noexcept
{
    return word == "n" || word == "no" || word == "num" || word == "num." || word == "nr" || word == "number";
}

// The kind of the key in the table, 0 when absent.
entity_kind table_kind(std::string_view key)
{
    const field_label_map& table = field_labels();
    const auto found = table.find(key);
    return found == table.end() ? KIND_NONE : found->second;
}

bool starts_with(std::string_view text, std::string_view prefix) noexcept
{
    return text.substr(0, prefix.size()) == prefix;
}

// Every byte prefix of every key of the table.
const dlib::word_set& key_starts()
{
    static const dlib::word_set set = [] {
        dlib::word_set starts;
        for (const auto& entry : field_labels())
            for (std::size_t k = 1; k <= entry.first.size(); ++k)
                starts.insert(std::string_view(entry.first).substr(0, k));
        return starts;
    }();
    return set;
}

}  // namespace

std::string normalize_field_label(std::string_view label)
{
    const std::string folded = fold_text(label);
    std::string cleaned;
    cleaned.reserve(folded.size());
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const char c = folded[i];
        if (c == '\xC2' && i + 1 < folded.size() && (folded[i + 1] == '\xB0' || folded[i + 1] == '\xBA')) {
            ++i;  // the degree sign or the masculine ordinal
            continue;
        }
        cleaned += c == '_' ? ' ' : c;
    }
    while (!cleaned.empty()) {
        const char last = cleaned.back();
        if (last != ':' && last != ' ' && last != '*' && last != '.' && last != '-')
            break;
        cleaned.pop_back();
    }

    std::string key;
    std::size_t i = 0;
    bool first = true;
    while (i < cleaned.size()) {
        while (i < cleaned.size() && is_white(cleaned[i]))
            ++i;
        const std::size_t start = i;
        while (i < cleaned.size() && !is_white(cleaned[i]))
            ++i;
        if (start == i)
            break;
        std::string_view word(cleaned.data() + start, i - start);
        if (is_number_word(word))
            word = first ? "numero" : "number";
        if (!first)
            key += ' ';
        key += word;
        first = false;
    }
    return key;
}

bool may_be_field_label(std::string_view label)
{
    // The key of the label starts with the label's leading ASCII letters,
    // lowered, with the single blanks that stand between two of them:
    // fold_text lowers ASCII letters and writes such a blank as it is, and
    // the rest of the label cannot reach back into that start (the signs cut
    // at the end stop at its last letter; the key's words are the same words
    // joined by single blanks). A number word is spelled anew in the key,
    // but every number word and both its spellings start with 'n', so the
    // start ends with the first letter of a word that starts with 'n'.
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    char start[longest_field_label_key];
    std::size_t n = 0;
    for (std::size_t i = 0; i < label.size() && n < sizeof start; ++i) {
        const char c = label[i];
        if (letter(c)) {
            start[n++] = static_cast<char>(c | 0x20);
            if (start[n - 1] == 'n' && (n == 1 || start[n - 2] == ' '))
                break;
        } else if (c == ' ' && n > 0 && i + 1 < label.size() && letter(label[i + 1])) {
            // Most texts are turned away by their first word alone.
            if (n == i && !key_starts().contains(std::string_view(start, n)))
                return false;
            start[n++] = ' ';
        } else {
            break;
        }
    }
    if (n == 0)
        return true;
    return key_starts().contains(std::string_view(start, n));
}

entity_kind field_label_kind(std::string_view key)
{
    if (key.empty() || key.size() > longest_field_label_key)
        return KIND_NONE;
    if (const entity_kind kind = table_kind(key); kind != KIND_NONE)
        return kind;

    if (starts_with(key, "numero ")) {
        std::string_view rest = key.substr(7);
        if (starts_with(rest, "de "))
            rest.remove_prefix(3);
        if (starts_with(rest, "d'"))
            rest.remove_prefix(2);
        const std::string with_de = "numero de " + std::string(rest);
        if (const entity_kind kind = table_kind(with_de); kind != KIND_NONE)
            return kind;
        if (const entity_kind kind = table_kind(rest); kind != KIND_NONE && kind != KIND_PERSON)
            return kind;
    }
    if (starts_with(key, "adresse ") || starts_with(key, "votre "))
        return table_kind(key.substr(key.find(' ') + 1));
    return KIND_NONE;
}
