// Vetoes, merges and final passes not written yet: none vetoes, none changes
// the accepted spans. is_common_word is the small form of the full test:
// the common-word sets alone, with words of apostrophes and hyphens judged
// by their parts.
#include "engine/detect/frame/detector_seams.h"

#include "engine/detect/lists/common_words.h"
#include "engine/interface/text_checks.h"

namespace dlib
{
    void trim_regulation_reference(const pii_detector&, const rule_pass_text&, std::uint64_t&, std::uint64_t&) {}

    bool rejects_candidate(const pii_detector&, const rule_pass_text&, std::uint64_t, std::uint64_t, std::int32_t)
    {
        return false;
    }

    std::uint64_t organisation_start(const pii_detector&, const rule_pass_text&, std::uint64_t begin, std::uint64_t)
    {
        return begin;
    }

    void finish_name_and_address_spans(const pii_detector&, const rule_pass_text&, interval_set&,
                                       std::vector<rule_span>&)
    {
    }

    void learn_span_values(pii_detector&, std::string_view, const decoded_text&, const std::vector<rule_span>&) {}

    bool is_common_word(std::string_view folded, bool full)
    {
        if (folded.size() <= 1 || is_all_digits(folded))
            return true;
        if ((full ? common_words() : procurement_terms()).contains(folded))
            return true;
        const std::size_t cut = folded.find_first_of("'-");
        if (cut == std::string_view::npos)
            return false;
        // Every non-empty part between apostrophes and hyphens must be common.
        std::size_t start = 0;
        bool any = false;
        while (start <= folded.size()) {
            std::size_t stop = folded.find_first_of("'-", start);
            if (stop == std::string_view::npos)
                stop = folded.size();
            const std::string_view part = folded.substr(start, stop - start);
            if (!part.empty()) {
                if (!is_common_word(part, full))
                    return false;
                any = true;
            }
            start = stop + 1;
        }
        return any;
    }
}
