// The learning pass: the rule pass over a whole text of the document, whose
// findings the detector remembers for the texts detected after it.
#include "engine/detect/frame/pii_detector.h"

#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <type_traits>

namespace dlib
{
    namespace
    {
        // Sorts keys and leaves each once. A long pass asks the same keys
        // again and again (a name, a phrase): an open table at most half
        // full drops the repeats first, so that the sort orders far fewer.
        void sort_keys_once(scan_vector<pii_detector::short_key_type>& keys)
        {
            if (keys.size() < 512) {
                std::sort(keys.begin(), keys.end());
                keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
                return;
            }
            int bits = 7;
            while ((std::size_t{1} << bits) < 2 * keys.size())
                ++bits;
            const std::size_t mask = (std::size_t{1} << bits) - 1;
            // 0 marks an empty slot; the key 0 is kept apart.
            std::vector<pii_detector::short_key_type> table(mask + 1, 0);
            bool zero_kept = false;
            std::size_t kept = 0;
            for (const pii_detector::short_key_type key : keys) {
                if (key == 0) {
                    if (!zero_kept)
                        keys[kept++] = key;
                    zero_kept = true;
                    continue;
                }
                std::size_t slot =
                    static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
                while (table[slot] != 0 && table[slot] != key)
                    slot = (slot + 1) & mask;
                if (table[slot] == 0) {
                    table[slot] = key;
                    keys[kept++] = key;
                }
            }
            keys.resize(kept);
            std::sort(keys.begin(), keys.end());
        }
    }

    std::shared_ptr<const text_scans> text_scans::keep_in(scan_arena& arena, text_scans&& scans)
    {
        const scan_allocator<text_scans> from(&arena);
        auto kept = std::allocate_shared<text_scans>(from);
        const auto copy = [&](auto& to, const auto& vector) {
            using vector_type = std::remove_reference_t<decltype(to)>;
            to = vector_type(vector.begin(), vector.end(), typename vector_type::allocator_type(from));
        };
        kept->own_text = std::move(scans.own_text);
        copy(kept->shapes, scans.shapes);
        copy(kept->dates, scans.dates);
        kept->vocabulary_kept = scans.vocabulary_kept;
        kept->vocabulary_context = scans.vocabulary_context;
        copy(kept->emails, scans.emails);
        copy(kept->labels, scans.labels);
        copy(kept->vocabulary, scans.vocabulary);
        copy(kept->aliases, scans.aliases);
        copy(kept->references, scans.references);
        kept->memory_families_kept = scans.memory_families_kept;
        kept->memory_families = std::move(scans.memory_families);
        kept->learned = scans.learned;
        kept->context = scans.context;
        kept->memory = scans.memory;
        copy(kept->questions.keys, scans.questions.keys);
        kept->questions.person_values_empty = scans.questions.person_values_empty;
        kept->questions.remembered_empty = scans.questions.remembered_empty;
        kept->questions.mail_words_empty = scans.questions.mail_words_empty;
        copy(kept->spans, scans.spans);
        return kept;
    }

    void pii_detector::learn_document(std::string_view text, const detect_context& context)
    {
        const decoded_text decoded(text, true);
        auto scans = std::make_shared<text_scans>(scan_text(*this, text, decoded));
        std::vector<rule_span> accepted;
        questions = &scans->questions;
        try {
            run_rules(text, decoded, context, *scans, accepted, scans.get());
        } catch (...) {
            questions = nullptr;
            throw;
        }
        questions = nullptr;
        scan_vector<pii_detector::short_key_type>& keys = scans->questions.keys;
        sort_keys_once(keys);
        keys.shrink_to_fit();
        scans->learned = true;
        scans->context = context;
        scans->memory = memory_size_mark();
        const std::vector<detected_span> spans = byte_spans(decoded, accepted);
        scans->spans.assign(spans.begin(), spans.end());
        for (const date_candidate& date : scans->dates) {
            if (date.byte_begin >= date.byte_end || date.byte_end > text.size())
                continue;
            const auto first = std::lower_bound(decoded.offsets.begin(), decoded.offsets.end(), date.byte_begin);
            const auto last = std::lower_bound(decoded.offsets.begin(), decoded.offsets.end(), date.byte_end);
            const std::uint64_t b = static_cast<std::uint64_t>(first - decoded.offsets.begin());
            const std::uint64_t e = static_cast<std::uint64_t>(last - decoded.offsets.begin());
            if (version_dates.size() < max_version_dates &&
                is_version_or_comparison(text, decoded, b, e, date))
                version_dates.emplace(text.substr(date.byte_begin, date.byte_end - date.byte_begin));
        }
        learn_span_values(*this, text, decoded, accepted);
        // The detection pass over the same text reads the same scans.
        if (learned_scan_bytes + text.size() > max_learned_scan_bytes || learned_scans.count(text) != 0)
            return;
        if (!learned_texts_outlive)
            scans->own_text.assign(text);
        std::shared_ptr<const text_scans> kept = text_scans::keep_in(learned_scan_storage, std::move(*scans));
        const std::string_view key = learned_texts_outlive ? text : std::string_view(kept->own_text);
        learned_scans.emplace(key, std::move(kept));
        learned_scan_bytes += text.size();
    }
}
