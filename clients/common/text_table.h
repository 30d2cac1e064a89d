// The texts that the command program, the tray and the installer show, in
// five languages, with the language choice and the lookup routines.
#pragma once

#include "foundation/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvantel
{
    // One row: key, then English, French, German, Italian and Spanish.
    struct text_row
    {
        const char* key;
        const char* texts[5];
    };

    inline constexpr std::size_t text_language_count = 5;
    inline constexpr const char* language_codes[text_language_count] = {"en", "fr", "de", "it", "es"};
    // settings.json is read whole up to this size.
    inline constexpr std::uint64_t settings_read_limit = 1048576;

    using placeholder_list = std::vector<std::pair<std::string, std::string>>;

    // The whole constant table.
    const std::vector<text_row>& text_table_rows();

    // The "language" member of settings.json in the data folder, else "auto".
    std::string read_language_setting();
    // Index of a language code, -1 when it is none of the five.
    int language_index(std::string_view code);
    // Sets the current language from a setting, the user's locale deciding
    // when the setting is not one of the codes; returns the index.
    int choose_language(std::string_view setting);
    int current_language();
    // The two-letter code the locale (LC_ALL, LC_MESSAGES, LANG) names.
    std::string system_language_code();

    std::string lookup_text(std::string_view key);
    std::u16string lookup_text_wide(std::string_view key);
    bool has_text(std::string_view key);
    // Replaces every "{name}" in text by value; an inserted value is not
    // searched again.
    void fill_placeholders(std::string& text, std::string_view name, std::string_view value);
    // Fills every placeholder of the list in one pass over the template, so
    // no inserted value is ever expanded again.
    std::string fill_placeholder_list(std::string_view text, const placeholder_list& pairs);
    std::u16string lookup_text_filled(std::string_view key, const placeholder_list& pairs);
    // Singular ("_one") or plural text for a count, "{n}" filled first.
    std::u16string lookup_text_count(std::string_view key, std::uint64_t count, const placeholder_list& pairs);
    std::vector<std::string> texts_in_all_languages(std::string_view key);

    // The error object of a failed service call (answer null when none came).
    json service_error(const json& answer, const std::string& error_text);
    std::u16string service_error_text(const json& error_object);
}
