#include "engine/pseudonymize/tag_format.h"

#include "engine/detect/lists/name_word_sets.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{
    namespace
    {
        constexpr bool is_separator_code_point(std::uint32_t c) noexcept
        {
            if (c == 0x20 || (c >= 0x25 && c <= 0x2F)) return true;
            switch (c) {
            case ':': case ';': case '=': case '?': case '@': case '_': case '~':
            case 0x00A0: case 0x02BC: case 0x2009: case 0x2010: case 0x2011: case 0x2019: case 0x202F:
                return true;
            default:
                return false;
            }
        }

        const word_set& url_address_words()
        {
            static const word_set set = make_word_set(
                "http https ftp mailto www com org net fr eu de uk be ch io co html htm php asp aspx jsp index "
                "in pub profile profiles user users people u p linkedin facebook twitter x instagram github "
                "gitlab youtube tiktok viadeo medium blog");
            return set;
        }
    }

    namespace
    {
        // Whether the code point at position separates words; position moves
        // past it. ASCII is read through a table.
        struct ascii_separators
        {
            bool of[128] = {};
            constexpr ascii_separators()
            {
                for (unsigned c = 0; c < 128; ++c) of[c] = is_separator_code_point(c);
            }
        };
        constexpr ascii_separators ascii_separator;

        bool next_is_separator(std::string_view value, std::size_t& position) noexcept
        {
            const auto lead = static_cast<unsigned char>(value[position]);
            if (lead < 0x80) {
                ++position;
                return ascii_separator.of[lead];
            }
            return is_separator_code_point(next_code_point_strict(value, position));
        }
    }

    std::vector<value_run> split_value_words(std::string_view value)
    {
        std::vector<value_run> runs;
        std::size_t pos = 0;
        while (pos < value.size()) {
            const std::size_t start = pos;
            const bool separator = next_is_separator(value, pos);
            std::size_t end = pos;
            while (end < value.size()) {
                std::size_t next = end;
                if (next_is_separator(value, next) != separator) break;
                end = next;
            }
            runs.push_back({value.substr(start, end - start), !separator});
            pos = end;
        }
        return runs;
    }

    const word_set* kept_words_of_kind(entity_kind kind, bool restoring)
    {
        switch (kind) {
        case KIND_ORG: return &company_forms_ext();
        case KIND_LOCATION: return &place_name_particles();
        case KIND_ADDRESS: return &street_type_words();
        case KIND_URL: return &url_address_words();
        case KIND_PERSON: return restoring ? &name_particles() : nullptr;
        default: return nullptr;
        }
    }

    std::size_t kept_word_index(entity_kind kind, const std::vector<value_run>& runs)
    {
        if (kind != KIND_EMAIL || runs.size() <= 2 || !runs.back().word) return std::string_view::npos;
        bool at = false;
        for (std::size_t i = 0; i + 1 < runs.size(); ++i)
            if (!runs[i].word && runs[i].text.find('@') != std::string_view::npos) at = true;
        const std::string_view before = runs[runs.size() - 2].text;
        if (!at || before.empty() || before.back() != '.') return std::string_view::npos;
        return runs.size() - 1;
    }

    std::string attribute_tweak(entity_kind kind, std::string_view nonce)
    {
        std::string tweak = "attribute.";
        tweak += entity_kind_name(kind);
        tweak += '.';
        tweak += nonce;
        return tweak;
    }

    bool constant_time_equal(std::string_view a, std::string_view b) noexcept
    {
        if (a.size() != b.size()) return false;
        unsigned char difference = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
        return difference == 0;
    }
}
