// The vetoes, merges and final passes that the main rule pass calls around
// the recognizer families, and the vocabulary tests it shares with them.
// Those not yet written have neutral definitions in detector_seams_empty.cpp
// (no change); their authors move each into its own source.
#pragma once

#include "engine/detect/frame/interval_set.h"
#include "engine/detect/frame/recognizer_families.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/vetoes/candidate_vetoes.h"

#include <map>
#include <memory_resource>

namespace dlib
{
    // Cuts regulation references out of [begin, end), which may become empty.
    void trim_regulation_reference(const pii_detector&, const rule_pass_text&, std::uint64_t& begin,
                                   std::uint64_t& end);

    // True when the range's text is vocabulary that must not be tagged as the kind.
    bool rejects_candidate(const pii_detector&, const rule_pass_text&, std::uint64_t begin, std::uint64_t end,
                           std::int32_t kind);

    // Where an accepted ORG candidate's span is to start, in [begin, end).
    std::uint64_t trim_organisation_start(const pii_detector&, const rule_pass_text&, std::uint64_t begin,
                                          std::uint64_t end);

    // Final passes over the accepted spans, in the order the pass runs them;
    // each keeps the interval set in step with the list.
    void merge_adjacent_person_spans(const pii_detector&, const rule_pass_text&, interval_set&,
                                     std::vector<rule_span>& accepted);
    void finish_name_and_address_spans(const pii_detector&, const rule_pass_text&, interval_set&,
                                       std::vector<rule_span>& accepted);
    void extend_name_spans(const pii_detector&, const rule_pass_text&, interval_set&,
                           std::vector<rule_span>& accepted);
    void find_coordinated_names(const pii_detector&, const rule_pass_text&, const std::vector<code_point_range>& hints,
                                interval_set&, std::vector<rule_span>& accepted);
    void extend_organisation_spans(const pii_detector&, const rule_pass_text&, interval_set&,
                                   std::vector<rule_span>& accepted);
    void find_title_spans(const pii_detector&, const rule_pass_text&, interval_set&,
                          std::vector<rule_span>& accepted);
    void find_person_attributes(const pii_detector&, const rule_pass_text&, interval_set&,
                                std::vector<rule_span>& accepted);

    // The learning step after the learning pass's rule pass: remembers person
    // values, name words, mail words, organisations and domains.
    void learn_span_values(pii_detector&, std::string_view utf8, const decoded_text& decoded,
                           const std::vector<rule_span>& accepted);
}
