#include "engine/privacy/pii_tagger_features.h"

#include "engine/detect/labels/field_labels.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <dlib/assert.h>

#include <bit>
#include <cstring>
#include <memory>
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
        bool holds(std::string_view gap, char c) { return gap.find(c) != std::string_view::npos; }

        bool is_ascii_letter_or_digit(char c)
        {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }

        entity_kind label_kind(std::string_view text)
        {
            // Folding and normalising keep every ASCII letter and digit (and
            // only lengthen the number words), so a text of more of them than
            // the longest label key has no kind: the long lines before a line
            // break need not be normalised.
            std::size_t kept = 0;
            for (char c : text)
                if (is_ascii_letter_or_digit(c) && ++kept > longest_field_label_key)
                    return 0;
            return field_label_kind(normalize_field_label(text));
        }
    }

    namespace
    {
        // The hash state after a feature's name and the separator: a
        // feature's id is its value hashed on from there.
        constexpr std::uint64_t name_state(std::string_view name)
        {
            std::uint64_t h = fnv_start;
            for (char c : name)
                h = (h ^ static_cast<unsigned char>(c)) * fnv_prime;
            return (h ^ 0x1Fu) * fnv_prime;
        }

        std::uint32_t id_of(std::uint64_t state, std::string_view value) { return fold64(fnv(state, value)); }

        constexpr std::uint64_t w_state = name_state("w"), s_state = name_state("s"), ss_state = name_state("ss"),
                                p_state = name_state("p"), x_state = name_state("x"), bg_left = name_state("bg-1"),
                                bg_right = name_state("bg+1"), sh3_state = name_state("sh3"),
                                field_state = name_state("field"), field_s_state = name_state("field_s");
        constexpr std::uint64_t word_states[] = {name_state("w-2"), name_state("w-1"), name_state("w1"),
                                                 name_state("w2")};
        constexpr std::uint64_t shape_states[] = {name_state("s-2"), name_state("s-1"), name_state("s1"),
                                                  name_state("s2")};

        constexpr std::size_t lexicon_count = 12;

        // The ids whose values come from a fixed set.
        struct fixed_ids
        {
            std::uint32_t bias, length[5], bol, eol, tab, colon, underscore, inner_period, at_sign;
            std::uint32_t lexicon[3][lexicon_count];  // "lex", "lex-1", "lex+1"
            const word_set* sets[lexicon_count];
            // The context ids and hash states of the words before the first
            // token ("<s>") and after the last ("</s>"), whose shape is "_".
            std::uint32_t start_context[4], end_context[4], no_shape_context[4];
            std::uint64_t start_left_state, no_shape_state;

            fixed_ids()
            {
                bias = feature_id("b", "");
                const char* lengths[] = {"1", "2", "3-4", "5-7", "8+"};
                for (int k = 0; k < 5; ++k)
                    length[k] = feature_id("len", lengths[k]);
                bol = feature_id("pos", "bol");
                eol = feature_id("pos", "eol");
                tab = feature_id("pos", "tab");
                colon = feature_id("pos", "colon");
                underscore = feature_id("has", "underscore");
                inner_period = feature_id("has", "inner_period");
                at_sign = feature_id("has", "at_sign");
                for (int k = 0; k < 4; ++k) {
                    start_context[k] = id_of(word_states[k], "<s>");
                    end_context[k] = id_of(word_states[k], "</s>");
                    no_shape_context[k] = id_of(shape_states[k], "_");
                }
                start_left_state = fnv(fnv(bg_left, "<s>"), "|");
                no_shape_state = fnv(fnv(sh3_state, "_"), "|");
                const auto lexicons = pii_tagger_lexicons();
                DLIB_CASSERT(lexicons.size() == lexicon_count);
                for (std::size_t k = 0; k < lexicon_count; ++k) {
                    lexicon[0][k] = feature_id("lex", lexicons[k].name);
                    lexicon[1][k] = feature_id("lex-1", lexicons[k].name);
                    lexicon[2][k] = feature_id("lex+1", lexicons[k].name);
                    sets[k] = &lexicons[k].set();
                }
            }
        };

        const fixed_ids& fixed()
        {
            static const fixed_ids ids;
            return ids;
        }

        int length_index(std::size_t bytes)
        {
            if (bytes <= 1)
                return 0;
            if (bytes == 2)
                return 1;
            if (bytes <= 4)
                return 2;
            if (bytes <= 7)
                return 3;
            return 4;
        }

        // Runs of one shape character cut to one.
        void collapse_shape(const std::string& shape, std::string& out)
        {
            out.clear();
            for (char c : shape)
                if (out.empty() || out.back() != c)
                    out.push_back(c);
        }

        constexpr std::size_t kept_tokens = std::size_t(1) << 16;

        // The lexicon classes of recent words, per thread: a direct-mapped
        // cache addressed by the word's "w" feature id and checked against
        // the word itself (the word lists never change once built).
        struct lexicon_entry
        {
            std::uint32_t id;
            std::uint16_t classes;
            std::uint8_t length;  // longest_cached + 1: empty
            char bytes[25];
        };
        static_assert(sizeof(lexicon_entry) == 32);
        constexpr std::size_t longest_cached = sizeof(lexicon_entry::bytes);
        constexpr unsigned lexicon_cache_bits = 11;

        struct lexicon_cache
        {
            lexicon_entry entries[std::size_t(1) << lexicon_cache_bits];
            lexicon_cache()
            {
                for (lexicon_entry& e : entries) {
                    e.id = 0;
                    e.classes = 0;
                    e.length = longest_cached + 1;
                }
            }
        };

        std::uint16_t lexicon_classes(const fixed_ids& fx, const std::string& folded)
        {
            std::uint16_t classes = 0;
            for (std::size_t k = 0; k < lexicon_count; ++k)
                if (fx.sets[k]->contains(folded))
                    classes |= static_cast<std::uint16_t>(1u << k);
            return classes;
        }

        std::uint16_t cached_lexicon_classes(const fixed_ids& fx, const std::string& folded, std::uint32_t id)
        {
            if (folded.size() > longest_cached)
                return lexicon_classes(fx, folded);
            thread_local std::unique_ptr<lexicon_cache> cache;
            if (!cache)
                cache = std::make_unique<lexicon_cache>();
            lexicon_entry& e = cache->entries[id >> (32 - lexicon_cache_bits)];
            if (e.id == id && e.length == folded.size() && std::memcmp(e.bytes, folded.data(), folded.size()) == 0)
                return e.classes;
            e.classes = lexicon_classes(fx, folded);
            e.id = id;
            e.length = static_cast<std::uint8_t>(folded.size());
            std::memcpy(e.bytes, folded.data(), folded.size());
            return e.classes;
        }

        constexpr std::uint8_t underscore_mark = 1, period_mark = 2, at_mark = 4;

        // Computes what the features take from one token's text.
        void describe_word(const fixed_ids& fx, std::string_view r, std::string& fold, std::string& shape1,
                           pii_word_features& w)
        {
            fold_text_into(r, fold);
            const std::string shape0 = word_shape(r, false);
            collapse_shape(shape0, shape1);
            const std::string& f = fold;
            std::uint32_t* put = w.leading;
            const std::uint32_t word_id = id_of(w_state, f);
            *put++ = word_id;
            *put++ = id_of(s_state, shape0);
            *put++ = id_of(ss_state, shape1);
            *put++ = fx.length[length_index(r.size())];
            std::uint64_t prefix = p_state;
            for (std::size_t L = 1; L <= 4 && L < f.size(); ++L) {
                prefix = (prefix ^ static_cast<unsigned char>(f[L - 1])) * fnv_prime;
                *put++ = fold64(prefix);
                *put++ = id_of(x_state, std::string_view(f).substr(f.size() - L));
            }
            w.leading_count = static_cast<std::uint8_t>(put - w.leading);
            w.lexicon = cached_lexicon_classes(fx, f, word_id);
            w.marks = static_cast<std::uint8_t>((holds(r, '_') ? underscore_mark : 0) |
                                                (holds(r, '.') && r.size() > 2 ? period_mark : 0) |
                                                (!r.empty() && r[0] == '@' ? at_mark : 0));
            for (int k = 0; k < 4; ++k) {
                w.word_context[k] = id_of(word_states[k], f);
                w.shape_context[k] = id_of(shape_states[k], shape1);
            }
            w.left_state = fnv(fnv(bg_left, f), "|");
            w.right_state = fnv(fnv(bg_right, f), "|");
            w.shape_state = fnv(fnv(sh3_state, shape1), "|");
        }

        // What describe_word gives for recent tokens, per thread: a
        // direct-mapped cache addressed by a hash of the token's bytes and
        // checked against the bytes themselves; the result depends on
        // nothing else (the word lists never change once built).
        struct word_entry
        {
            bool filled = false;
            std::string raw, fold, shape1;
            pii_word_features features;
        };
        constexpr unsigned word_cache_bits = 11;
        constexpr std::size_t longest_cached_word = 32;

        struct word_cache
        {
            word_entry entries[std::size_t(1) << word_cache_bits];
        };

        const word_entry& described_word(const fixed_ids& fx, std::string_view r)
        {
            thread_local std::unique_ptr<word_cache> cache;
            thread_local word_entry uncached;
            if (r.size() > longest_cached_word) {
                describe_word(fx, r, uncached.fold, uncached.shape1, uncached.features);
                return uncached;
            }
            if (!cache)
                cache = std::make_unique<word_cache>();
            word_entry& e = cache->entries[fold64(fnv(fnv_start, r)) >> (32 - word_cache_bits)];
            if (e.filled && e.raw == r)
                return e;
            e.raw.assign(r);
            describe_word(fx, r, e.fold, e.shape1, e.features);
            e.filled = true;
            return e;
        }
    }

    void pii_flat_features::trim()
    {
        if (line_break.capacity() <= kept_tokens)
            return;
        *this = pii_flat_features();
    }

    void pii_tagger_flat_features(std::string_view text, const std::vector<pii_tagger_token>& tokens,
                                  pii_flat_features& out)
    {
        static const std::string end_word = "</s>", no_shape = "_";
        const fixed_ids& fx = fixed();
        const std::size_t n = tokens.size();
        out.ids.clear();
        out.starts.assign(1, 0);
        out.line_break.assign(n, 0);
        out.own.assign(n, 0);
        if (n == 0)
            return;
        out.fold.resize(n);
        out.shape1.resize(n);
        out.words.resize(n);
        out.bol.assign(n, 0);
        out.eol.assign(n, 0);
        out.tab.assign(n, 0);
        out.kind.assign(n, 0);
        const auto raw = [&](std::size_t i) {
            return text.substr(tokens[i].first, tokens[i].second - tokens[i].first);
        };
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view r = raw(i);
            const word_entry& word = described_word(fx, r);
            out.fold[i] = word.fold;
            out.shape1[i] = word.shape1;
            out.words[i] = word.features;
            const std::uint64_t gap_begin = i == 0 ? 0 : tokens[i - 1].second;
            const std::string_view gap = text.substr(gap_begin, tokens[i].first - gap_begin);
            out.bol[i] = i == 0 || holds(gap, '\n') || holds(gap, '\r');
            out.tab[i] = holds(gap, '\t');
        }
        for (std::size_t i = 0; i < n; ++i)
            out.eol[i] = i + 1 == n || out.bol[i + 1];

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
                if (i > 0 && (out.bol[i] || out.tab[i])) {
                    if (!pending) {
                        current = lookup(i - 1);
                        pending = current != 0;
                    }
                    segment = i;
                }
                if (raw(i) == ":" && i != segment) {
                    const entity_kind k = lookup(i - 1);
                    if (k != 0) {
                        current = k;
                        pending = true;
                        continue;
                    }
                }
                out.kind[i] = current;
                if (pending && current != 0)
                    pending = false;
                if (out.eol[i] && !pending)
                    current = 0;
            }
        }

        const auto word_at = [&](std::ptrdiff_t j) -> const std::string& {
            if (j >= static_cast<std::ptrdiff_t>(n))
                return end_word;
            return out.fold[j];
        };
        const auto shape_at = [&](std::ptrdiff_t j) -> const std::string& {
            if (j >= static_cast<std::ptrdiff_t>(n))
                return no_shape;
            return out.shape1[j];
        };
        // The ids are written through a pointer, with room made beforehand
        // for the most a token can have (grown a block of tokens at a time),
        // and the storage is cut to the count at the end.
        constexpr std::size_t most_per_token = 5 + 8 + 3 * lexicon_count + 8 + 3 + 7 + 2;
        constexpr std::size_t block_tokens = 8;
        std::vector<std::uint32_t>& ids = out.ids;
        std::size_t used = 0;
        std::uint32_t* put = nullptr;
        const auto add_lexicon = [&](const std::uint32_t* class_ids, std::uint16_t classes) {
            // The set bits from the lowest up: the classes in their order.
            for (unsigned c = classes; c != 0; c &= c - 1)
                *put++ = class_ids[std::countr_zero(c)];
        };
        out.starts.resize(n + 1);
        static constexpr int offsets[] = {-2, -1, 1, 2};
        for (std::size_t i = 0; i < n; ++i) {
            const std::ptrdiff_t t = static_cast<std::ptrdiff_t>(i);
            const std::string& f = out.fold[i];
            if (ids.size() - used < most_per_token)
                ids.resize(used + block_tokens * most_per_token);
            put = ids.data() + used;
            const pii_word_features& w = out.words[i];
            *put++ = fx.bias;
            for (std::uint8_t k = 0; k < w.leading_count; ++k)
                *put++ = w.leading[k];
            add_lexicon(fx.lexicon[0], w.lexicon);
            out.own[i] = static_cast<std::uint8_t>(put - (ids.data() + used));
            for (int k = 0; k < 4; ++k) {
                const std::ptrdiff_t j = t + offsets[k];
                if (j < 0) {
                    *put++ = fx.start_context[k];
                    *put++ = fx.no_shape_context[k];
                } else if (j >= static_cast<std::ptrdiff_t>(n)) {
                    *put++ = fx.end_context[k];
                    *put++ = fx.no_shape_context[k];
                } else {
                    *put++ = out.words[j].word_context[k];
                    *put++ = out.words[j].shape_context[k];
                }
            }
            if (i > 0)
                add_lexicon(fx.lexicon[1], out.words[i - 1].lexicon);
            if (i + 1 < n)
                add_lexicon(fx.lexicon[2], out.words[i + 1].lexicon);
            *put++ = id_of(i > 0 ? out.words[i - 1].left_state : fx.start_left_state, f);
            *put++ = id_of(w.right_state, word_at(t + 1));
            *put++ = id_of(fnv(fnv(i > 0 ? out.words[i - 1].shape_state : fx.no_shape_state, out.shape1[i]), "|"),
                           shape_at(t + 1));
            if (out.bol[i])
                *put++ = fx.bol;
            if (out.eol[i])
                *put++ = fx.eol;
            if (out.tab[i])
                *put++ = fx.tab;
            if (i > 0 && raw(i - 1) == ":")
                *put++ = fx.colon;
            if (w.marks & underscore_mark)
                *put++ = fx.underscore;
            if (w.marks & period_mark)
                *put++ = fx.inner_period;
            if (w.marks & at_mark)
                *put++ = fx.at_sign;
            if (out.kind[i] != 0) {
                const std::string& name = entity_kind_name(out.kind[i]);
                *put++ = id_of(field_state, name);
                *put++ = id_of(fnv(field_s_state, name), out.shape1[i]);
            }
            out.line_break[i] = out.bol[i] || out.tab[i];
            used = static_cast<std::size_t>(put - ids.data());
            out.starts[i + 1] = static_cast<std::uint32_t>(used);
        }
        ids.resize(used);
    }

    std::vector<pii_token_features> pii_tagger_token_features(const pii_tagger_features&, std::string_view text,
                                                              const std::vector<pii_tagger_token>& tokens)
    {
        pii_flat_features flat;
        pii_tagger_flat_features(text, tokens, flat);
        std::vector<pii_token_features> out(tokens.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            out[i].ids.assign(flat.ids.begin() + flat.starts[i], flat.ids.begin() + flat.starts[i + 1]);
            out[i].line_break = flat.line_break[i] != 0;
        }
        return out;
    }
}
