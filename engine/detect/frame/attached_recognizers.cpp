// The step of the rule pass that runs the attached recognizers, with their
// results cached per recognizer and text.
#include "engine/detect/frame/pii_detector.h"

#include "engine/detect/frame/model_candidates.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/interface/entity_kind.h"
#include "engine/pseudonymize/crypto/sha256.h"

#include <algorithm>

namespace dlib
{
    void pii_detector::run_recognizers(std::string_view text, const decoded_text& decoded,
                                       const detect_context& context, std::vector<rule_span>& candidates,
                                       std::vector<code_point_range>& hints) const
    {
        // Checked here as well as in the other overload, so that no words are tokenized when there
        // is nothing to run.
        if (recognizers.empty() || decoded.size() == 0)
            return;
        const word_tokens words = tokenize_words(decoded);
        std::vector<code_point_range> no_ranges;
        const rule_pass_text pass{text, decoded, words, context, no_ranges, nullptr};
        run_recognizers(pass, candidates, hints);
    }

    // Appends the findings of each recognizer to candidates and its "WEAK" spans to hints, in
    // recognizer order. The answers come from reused when it fits, else from the shared cache,
    // else from a call of the recognizer. In each case the settled spans go through
    // add_settled_model_spans again, because that step takes the person context of this call.
    void pii_detector::run_recognizers(const rule_pass_text& pass, std::vector<rule_span>& candidates,
                                       std::vector<code_point_range>& hints, const text_scans* reused,
                                       text_scans* keep) const
    {
        const std::string_view text = pass.utf8;
        const decoded_text& decoded = pass.decoded;
        const detect_context& context = pass.context;
        if (recognizers.empty() || decoded.size() == 0)
            return;
        const bool person_context = context.kind_hint == KIND_PERSON || context.field_kind == KIND_PERSON;
        // Only the number of recognizers is compared, so reused must come from the same text and
        // the same recognizers in the same order.
        if (reused != nullptr && reused->recognizers_kept &&
            reused->recognized_counts.size() == 2 * recognizers.size()) {
            // The kept spans and hints are flat lists, cut by pairs of counts. Counts 2, 1, 0, 3
            // give the first recognizer spans 0 and 1 and hint 0, the second no span and hints 1
            // to 3.
            const kept_model_span* kept = reused->recognized.data();
            const kept_range* weak = reused->recognized_hints.data();
            std::vector<model_span> settled;
            for (std::size_t r = 0; r < recognizers.size(); ++r) {
                settled.clear();
                for (std::uint32_t k = reused->recognized_counts[2 * r]; k > 0; --k)
                    settled.push_back((kept++)->span());
                for (std::uint32_t k = reused->recognized_counts[2 * r + 1]; k > 0; --k, ++weak)
                    hints.push_back(code_point_range{weak->begin, weak->end});
                add_settled_model_spans(*this, pass, settled, person_context, candidates);
            }
            // Nothing is written to keep on this path.
            return;
        }
        // What the recognizers answered, for keep.
        std::vector<kept_model_span> all_settled;
        std::vector<std::uint32_t> counts;
        bool all_fit = true;
        // hints may already hold entries of the caller; those before this index are not kept.
        const std::size_t first_hint = hints.size();
        const std::string digest = sha256_digest(text);
        const std::size_t n = decoded.size();
        const auto starts_end = decoded.offsets.begin() + static_cast<std::ptrdiff_t>(n);
        std::string text_copy;
        for (const recognizer& r : recognizers) {
            const std::size_t hints_before = hints.size();
            std::string key = std::to_string(r.id);
            key += ':';
            key += digest;
            // The raw answer is cached by recognizer and text, the settled spans also by the
            // enabled kinds. A change of kinds thus settles again without calling the recognizer
            // again.
            std::string settled_key = key;
            settled_key += ':';
            settled_key += std::to_string(enabled_kinds);
            std::vector<pii_span> spans;
            std::vector<model_span> settled;
            bool settled_found = false;
            {
                // The recognizer runs under the lock, so detections that share
                // the cache call their recognizers one at a time.
                std::lock_guard<std::mutex> lock(cache->mutex);
                const auto found = cache->entries.find(key);
                if (found != cache->entries.end()) {
                    // Copied under the lock, since another thread may clear the map once it is
                    // released.
                    spans = found->second;
                    if (const auto kept = cache->settled.find(settled_key); kept != cache->settled.end()) {
                        settled = kept->second;
                        settled_found = true;
                    }
                } else {
                    // The copy is made at the first cache miss and serves the later recognizers; a
                    // pass answered by the cache makes none.
                    if (text_copy.empty())
                        text_copy.assign(text);
                    spans = r.function(text_copy);
                    // The whole map is emptied rather than single entries, and the test comes
                    // before the insertion, so it holds at most max_entries + 1 entries.
                    if (cache->entries.size() > recognizer_cache::max_entries)
                        cache->entries.clear();
                    cache->entries.emplace(std::move(key), spans);
                }
            }
            std::vector<pii_span> named;
            named.reserve(spans.size());
            // Runs even when the settled spans were found: hints are not cached by themselves but
            // derived from the raw spans each time.
            for (pii_span& span : spans) {
                if (span.type != "WEAK") {
                    named.push_back(std::move(span));
                    continue;
                }
                if (span.begin >= span.end || span.end > text.size())
                    continue;
                // The code point that holds the begin byte, and the first code
                // point at or after the end byte.
                const auto b = std::upper_bound(decoded.offsets.begin(), starts_end, span.begin) - 1;
                // Partly covered code points are included whole. In "é5", with "é" in bytes 0 and
                // 1, the byte span [1, 3) becomes the code points [0, 2).
                const auto e = std::lower_bound(decoded.offsets.begin(), decoded.offsets.end(), span.end);
                const std::uint64_t first = static_cast<std::uint64_t>(b - decoded.offsets.begin());
                const std::uint64_t last = static_cast<std::uint64_t>(e - decoded.offsets.begin());
                if (first < last && last <= n)
                    hints.push_back(code_point_range{first, last});
            }
            // Settling runs outside the lock. Two threads may therefore settle the same text at
            // once; emplace then keeps the entry stored first, and each thread goes on with its
            // own result.
            if (!settled_found) {
                settled = settle_model_spans(*this, pass, named, r.weight);
                std::lock_guard<std::mutex> lock(cache->mutex);
                if (cache->settled.size() > recognizer_cache::max_entries)
                    cache->settled.clear();
                cache->settled.emplace(std::move(settled_key), settled);
            }
            add_settled_model_spans(*this, pass, settled, person_context, candidates);
            if (keep != nullptr) {
                for (const model_span& span : settled) {
                    all_fit = all_fit && kept_model_span::fits(span);
                    all_settled.push_back(kept_model_span::of(span));
                }
                // The order, spans then hints, is the one the reuse path reads, and a pair is
                // pushed even when both counts are 0 so that positions match the recognizers.
                counts.push_back(static_cast<std::uint32_t>(settled.size()));
                counts.push_back(static_cast<std::uint32_t>(hints.size() - hints_before));
            }
        }
        if (keep != nullptr) {
            std::vector<kept_range> weak;
            weak.reserve(hints.size() - first_hint);
            for (std::size_t k = first_hint; k < hints.size(); ++k) {
                all_fit = all_fit && kept_range::fits(hints[k]);
                weak.push_back(kept_range{static_cast<std::uint32_t>(hints[k].begin),
                                          static_cast<std::uint32_t>(hints[k].end)});
            }
            // One value that does not fit the narrow kept form discards the whole set, as the
            // counts describe complete lists only. The fields of keep then stay as they were.
            if (all_fit) {
                keep->recognized.assign(all_settled.begin(), all_settled.end());
                keep->recognized_hints.assign(weak.begin(), weak.end());
                keep->recognized_counts.assign(counts.begin(), counts.end());
                keep->recognizers_kept = true;
            }
        }
    }
}
