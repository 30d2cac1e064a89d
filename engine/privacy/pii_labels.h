// The labels of the two learned models: outside (0), then a begin label
// 2k + 1 and a continue label 2k + 2 for each of seven value types, and the
// conversion of label runs into spans.
#pragma once

#include "engine/detect/frame/pii_span.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dlib
{
    // GIVEN_NAME, FAMILY_NAME, USERNAME, STREET_ADDRESS, POSTAL_CODE, CITY,
    // ORGANIZATION, in label order.
    const std::vector<std::string>& pii_labels();

    constexpr unsigned long pii_label_count = 15;

    // Spans of the label runs: a run starts at any begin or continue label
    // and goes on over continue labels of its type. The score is the mean
    // of the units' confidences (1 each when confidences is empty).
    std::vector<pii_span> pii_bio_to_spans(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& units,
                                           const std::vector<unsigned long>& classes,
                                           const std::vector<double>& confidences);
}

// The entity kind of a model label type; other texts go to the kind parser.
std::int32_t kind_of_model_label(std::string_view type);
