// The installer's texts by key, in English. Lookup of a key that the table
// does not hold gives the key itself, so a missing text shows what is missing.
#pragma once

#include <string>
#include <string_view>

namespace morvantel::setup
{
    std::string lookup_text(std::string_view key);
    bool has_text(std::string_view key);
    // Replaces every "{" + name + "}" of text by value.
    void fill_placeholders(std::string& text, std::string_view name, std::string_view value);
}
