// The learning pass: the rule pass over a whole text of the document, whose
// findings the detector remembers for the texts detected after it.
#include "engine/detect/frame/pii_detector.h"

#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>

namespace dlib
{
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
        std::vector<std::uint64_t>& keys = scans->questions.keys;
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        keys.shrink_to_fit();
        scans->learned = true;
        scans->context = context;
        scans->memory = memory_size_mark();
        scans->spans = byte_spans(decoded, accepted);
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
        std::string_view key = text;
        if (!learned_texts_outlive) {
            scans->own_text.assign(text);
            key = scans->own_text;
        }
        learned_scans.emplace(key, std::shared_ptr<const text_scans>(std::move(scans)));
        learned_scan_bytes += text.size();
    }
}
