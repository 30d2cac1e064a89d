#include "engine/privacy/pii_tagger_features.h"

#include "engine/detect/labels/field_labels.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <dlib/assert.h>

#include <string>

namespace
{
    constexpr std::uint64_t fnv_prime = 0x100000001B3ULL;
    constexpr std::uint64_t fnv_start = 0x14650FB0739D0383ULL;

    std::uint64_t fnv(std::uint64_t h, std::string_view bytes)
    {
        for (unsigned char b : bytes)
            h = (h ^ b) * fnv_prime;
        return h;
    }

    std::uint32_t fold64(std::uint64_t h) { return static_cast<std::uint32_t>(h) ^ static_cast<std::uint32_t>(h >> 32); }
}

std::uint32_t feature_id(std::string_view name, std::string_view value)
{
    std::uint64_t h = fnv(fnv_start, name);
    h = (h ^ 0x1Fu) * fnv_prime;
    return fold64(fnv(h, value));
}

namespace dlib
{
    pii_tagger_features::pii_tagger_features(unsigned long hash_bits) : bits(hash_bits)
    {
        DLIB_CASSERT(10 <= hash_bits && hash_bits <= 26);
    }

    std::span<const pii_tagger_lexicon> pii_tagger_lexicons()
    {
        static const pii_tagger_lexicon lexicons[] = {
            {"first", first_names},          {"ambiguous_first", ambiguous_first_names},
            {"title", civil_titles},         {"particle", name_particles},
            {"cue_before", person_role_cues}, {"cue_after", birth_residence_cues},
            {"street", street_types_fr},     {"legal_form", company_forms},
            {"org_head", organisation_words}, {"place_trigger", residence_cues},
            {"common", common_words},        {"acronym", common_acronyms},
        };
        return lexicons;
    }

    std::vector<const char*> pii_token_lexicon_features(std::string_view folded)
    {
        std::vector<const char*> classes;
        for (const pii_tagger_lexicon& l : pii_tagger_lexicons())
            if (l.set().contains(folded))
                classes.push_back(l.name);
        return classes;
    }

    namespace
    {
        const char* length_class(std::size_t bytes)
        {
            if (bytes <= 1)
                return "1";
            if (bytes == 2)
                return "2";
            if (bytes <= 4)
                return "3-4";
            if (bytes <= 7)
                return "5-7";
            return "8+";
        }

        bool holds(std::string_view gap, char c) { return gap.find(c) != std::string_view::npos; }

        entity_kind label_kind(std::string_view text) { return field_label_kind(normalize_field_label(text)); }
    }

    std::vector<pii_token_features> pii_tagger_token_features(const pii_tagger_features&, std::string_view text,
                                                              const std::vector<pii_tagger_token>& tokens)
    {
        static const std::string start_word = "<s>", end_word = "</s>", no_shape = "_";
        const std::size_t n = tokens.size();
        std::vector<pii_token_features> out(n);
        if (n == 0)
            return out;
        std::vector<std::string_view> raw(n);
        std::vector<std::string> fold(n), shape0(n), shape1(n);
        std::vector<char> bol(n), eol(n), tab(n);
        std::vector<entity_kind> kind(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            raw[i] = text.substr(tokens[i].first, tokens[i].second - tokens[i].first);
            fold[i] = fold_text(raw[i]);
            shape0[i] = word_shape(raw[i], false);
            shape1[i] = word_shape(raw[i], true);
            const std::uint64_t gap_begin = i == 0 ? 0 : tokens[i - 1].second;
            const std::string_view gap = text.substr(gap_begin, tokens[i].first - gap_begin);
            bol[i] = i == 0 || holds(gap, '\n') || holds(gap, '\r');
            tab[i] = holds(gap, '\t');
        }
        for (std::size_t i = 0; i < n; ++i)
            eol[i] = i + 1 == n || bol[i + 1];
        // The lexicon classes of each token, read once for the token and
        // its two neighbours.
        std::vector<std::vector<const char*>> lexicon(n);
        for (std::size_t i = 0; i < n; ++i)
            lexicon[i] = pii_token_lexicon_features(fold[i]);

        // Field kinds: the value after a label and a colon, the cell after a
        // label cell, and the line after a line ending in "label:".
        {
            entity_kind current = 0;
            bool pending = false;
            std::size_t segment = 0;
            const auto lookup = [&](std::size_t last) {
                return label_kind(text.substr(tokens[segment].first, tokens[last].second - tokens[segment].first));
            };
            for (std::size_t i = 0; i < n; ++i) {
                if (i > 0 && (bol[i] || tab[i])) {
                    if (!pending) {
                        current = lookup(i - 1);
                        pending = current != 0;
                    }
                    segment = i;
                }
                if (raw[i] == ":" && i != segment) {
                    const entity_kind k = lookup(i - 1);
                    if (k != 0) {
                        current = k;
                        pending = true;
                        continue;
                    }
                }
                kind[i] = current;
                if (pending && current != 0)
                    pending = false;
                if (eol[i] && !pending)
                    current = 0;
            }
        }

        const auto word_at = [&](std::ptrdiff_t j) -> const std::string& {
            if (j < 0)
                return start_word;
            if (j >= static_cast<std::ptrdiff_t>(n))
                return end_word;
            return fold[j];
        };
        const auto shape_at = [&](std::ptrdiff_t j) -> const std::string& {
            if (j < 0 || j >= static_cast<std::ptrdiff_t>(n))
                return no_shape;
            return shape1[j];
        };
        std::string value;
        for (std::size_t i = 0; i < n; ++i) {
            auto& ids = out[i].ids;
            const auto add = [&](std::string_view name, std::string_view v) { ids.push_back(feature_id(name, v)); };
            const std::ptrdiff_t t = static_cast<std::ptrdiff_t>(i);
            const std::string& f = fold[i];
            add("b", "");
            add("w", f);
            add("s", shape0[i]);
            add("ss", shape1[i]);
            add("len", length_class(raw[i].size()));
            for (std::size_t L = 1; L <= 4 && L < f.size(); ++L) {
                add("p", std::string_view(f).substr(0, L));
                add("x", std::string_view(f).substr(f.size() - L));
            }
            for (const char* c : lexicon[i])
                add("lex", c);
            static const char* const word_names[] = {"w-2", "w-1", "w1", "w2"};
            static const char* const shape_names[] = {"s-2", "s-1", "s1", "s2"};
            static const int offsets[] = {-2, -1, 1, 2};
            for (int k = 0; k < 4; ++k) {
                add(word_names[k], word_at(t + offsets[k]));
                add(shape_names[k], shape_at(t + offsets[k]));
            }
            if (i > 0)
                for (const char* c : lexicon[i - 1])
                    add("lex-1", c);
            if (i + 1 < n)
                for (const char* c : lexicon[i + 1])
                    add("lex+1", c);
            value.assign(word_at(t - 1)).append("|").append(f);
            add("bg-1", value);
            value.assign(f).append("|").append(word_at(t + 1));
            add("bg+1", value);
            value.assign(shape_at(t - 1)).append("|").append(shape1[i]).append("|").append(shape_at(t + 1));
            add("sh3", value);
            if (bol[i])
                add("pos", "bol");
            if (eol[i])
                add("pos", "eol");
            if (tab[i])
                add("pos", "tab");
            if (i > 0 && raw[i - 1] == ":")
                add("pos", "colon");
            if (holds(raw[i], '_'))
                add("has", "underscore");
            if (holds(raw[i], '.') && raw[i].size() > 2)
                add("has", "inner_period");
            if (!raw[i].empty() && raw[i][0] == '@')
                add("has", "at_sign");
            if (kind[i] != 0) {
                const std::string& name = entity_kind_name(kind[i]);
                add("field", name);
                value.assign(name).append(shape1[i]);
                add("field_s", value);
            }
            out[i].line_break = bol[i] || tab[i];
        }
        return out;
    }
}
