/*
 * Decodes HTML references in one pass from left to right. A body beginning with "#" goes to the
 * numeric decoder and any other to the entity table through a hash index; whatever does not decode
 * is copied unchanged. The optional offset map grows together with the output, so a range of
 * decoded text can be traced back to raw bytes. Table and index are built on first use and then
 * shared by all calls.
 */
#include "engine/formats/markup/html_entities.h"

#include "engine/formats/markup/xml_escapes.h"
#include "engine/interface/utf8_text.h"

#include <unordered_map>

namespace dlib
{
    namespace
    {
        // The farthest a ";" may stand after its "&".
        constexpr std::size_t max_reference_reach = 32;

        // The keys are views of the string literals in the static table, so they stay valid as
        // long as the index. Should a name occur twice in the table, emplace keeps the first
        // entry.
        const std::unordered_map<std::string_view, std::uint32_t>& entity_index()
        {
            static const std::unordered_map<std::string_view, std::uint32_t> index = [] {
                std::unordered_map<std::string_view, std::uint32_t> built;
                for (const html_entity& entity : html_entity_table())
                    built.emplace(entity.name, entity.code_point);
                return built;
            }();
            return index;
        }
    }

    const std::vector<html_entity>& html_entity_table()
    {
        static const std::vector<html_entity> table = {
            {"amp", 38},       {"lt", 60},        {"gt", 62},       {"quot", 34},      {"apos", 39},
            {"nbsp", 160},     {"eacute", 233},   {"egrave", 232},  {"ecirc", 234},    {"euml", 235},
            {"agrave", 224},   {"aacute", 225},   {"acirc", 226},   {"auml", 228},     {"atilde", 227},
            {"aring", 229},    {"ccedil", 231},   {"igrave", 236},  {"iacute", 237},   {"icirc", 238},
            {"iuml", 239},     {"ograve", 242},   {"oacute", 243},  {"ocirc", 244},    {"ouml", 246},
            {"otilde", 245},   {"oslash", 248},   {"ugrave", 249},  {"uacute", 250},   {"ucirc", 251},
            {"uuml", 252},     {"yacute", 253},   {"yuml", 255},    {"ntilde", 241},   {"szlig", 223},
            {"aelig", 230},    {"oelig", 339},    {"Eacute", 201},  {"Egrave", 200},   {"Ecirc", 202},
            {"Euml", 203},     {"Agrave", 192},   {"Aacute", 193},  {"Acirc", 194},    {"Auml", 196},
            {"Ccedil", 199},   {"Icirc", 206},    {"Iuml", 207},    {"Ocirc", 212},    {"Ouml", 214},
            {"Ugrave", 217},   {"Ucirc", 219},    {"Uuml", 220},    {"Ntilde", 209},   {"OElig", 338},
            {"AElig", 198},    {"laquo", 171},    {"raquo", 187},   {"rsquo", 8217},   {"lsquo", 8216},
            {"ldquo", 8220},   {"rdquo", 8221},   {"ndash", 8211},  {"mdash", 8212},   {"hellip", 8230},
            {"euro", 8364},    {"copy", 169},     {"reg", 174},     {"deg", 176},      {"middot", 183},
            {"bull", 8226},    {"sect", 167},     {"para", 182},    {"times", 215},    {"shy", 173},
            {"thinsp", 8201},
        };
        return table;
    }

    // Lookup is case-sensitive: "Eacute" gives 201 and "eacute" 233. On false, code_point is left
    // untouched.
    bool find_html_entity(std::string_view name, std::uint32_t& code_point)
    {
        const auto& index = entity_index();
        const auto found = index.find(name);
        if (found == index.end())
            return false;
        code_point = found->second;
        return true;
    }

    std::string html_unescape(std::string_view text, std::vector<std::uint64_t>* map)
    {
        if (map != nullptr) {
            // Old contents are dropped, so a caller can reuse one vector; the extra place is for
            // the closing entry.
            map->clear();
            map->reserve(text.size() + 1);
        }
        std::string out;
        out.reserve(text.size());
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '&') {
                const std::size_t semicolon = dlib::reference_end(text, i, max_reference_reach, true);
                if (semicolon != std::string_view::npos) {
                    const std::string_view body = text.substr(i + 1, semicolon - i - 1);
                    std::uint32_t code_point = 0;
                    const bool decoded = body.starts_with('#') ? decode_character_reference(body, code_point)
                                                               : find_html_entity(body, code_point);
                    if (decoded) {
                        const std::size_t before = out.size();
                        append_utf8(out, code_point);
                        // Every UTF-8 byte of the decoded character gets the offset of the "&".
                        // For "a&eacute;b" the map is 0, 1, 1, 9, 10: two bytes for the accented
                        // letter, then b, then the raw length.
                        if (map != nullptr)
                            map->insert(map->end(), out.size() - before, i);
                        // Scanning goes on behind the ";", so decoded output is not decoded again:
                        // "&amp;lt;" gives "&lt;".
                        i = semicolon + 1;
                        continue;
                    }
                }
            }
            // An "&" that starts no known reference also lands here, and the bytes after it are
            // then read as usual.
            out.push_back(text[i]);
            if (map != nullptr)
                map->push_back(i);
            ++i;
        }
        // The closing entry lets the end of a decoded range be mapped even when it is the end of
        // the text.
        if (map != nullptr)
            map->push_back(text.size());
        return out;
    }
}
