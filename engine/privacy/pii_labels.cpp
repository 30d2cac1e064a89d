/*
 * Turns the class number of each text unit into typed, scored spans. pii_bio_to_spans derives a
 * type index from the class, reads the name at that index in pii_labels, and passes the name to
 * kind_of_model_label. The order of the names and the strings compared there must therefore stay
 * in step.
 */
#include "engine/privacy/pii_labels.h"

#include "engine/interface/entity_kind.h"

#include <dlib/assert.h>

namespace dlib
{
    const std::vector<std::string>& pii_labels()
    {
        static const std::vector<std::string> labels = {"GIVEN_NAME",  "FAMILY_NAME", "USERNAME",    "STREET_ADDRESS",
                                                         "POSTAL_CODE", "CITY",        "ORGANIZATION"};
        return labels;
    }

    std::vector<pii_span> pii_bio_to_spans(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& units,
                                           const std::vector<unsigned long>& classes,
                                           const std::vector<double>& confidences)
    {
        DLIB_CASSERT(units.size() == classes.size());
        DLIB_CASSERT(confidences.empty() || confidences.size() == classes.size());
        const auto& names = pii_labels();
        std::vector<pii_span> spans;
        const std::size_t n = classes.size();
        std::size_t i = 0;
        while (i < n) {
            const unsigned long y = classes[i];
            // This also keeps names[type] in range: the largest class let through, 14, gives type
            // 6, the last name.
            if (y == 0 || y >= pii_label_count) {
                ++i;
                continue;
            }
            // Both labels of a type give the same index: 7 and 8 give type 3, STREET_ADDRESS,
            // whose continue label is 8. Classes 7, 8, 8, 7 thus make two spans, since a second
            // begin label ends the run.
            const unsigned long type = (y - 1) / 2;
            const unsigned long next = 2 * type + 2;
            std::size_t j = i + 1;
            while (j < n && classes[j] == next)
                ++j;
            double sum = 0;
            for (std::size_t k = i; k < j; ++k)
                sum += confidences.empty() ? 1.0 : confidences[k];
            pii_span span;
            span.begin = units[i].first;
            span.end = units[j - 1].second;
            span.type = names[type];
            span.kind = kind_of_model_label(span.type);
            // The run holds at least unit i, so the divisor is never zero.
            span.score = sum / static_cast<double>(j - i);
            spans.push_back(std::move(span));
            i = j;
        }
        return spans;
    }
}

std::int32_t kind_of_model_label(std::string_view type)
{
    if (type == "GIVEN_NAME" || type == "FAMILY_NAME")
        return KIND_PERSON;
    if (type == "POSTAL_CODE" || type == "CITY")
        return KIND_LOCATION;
    if (type == "STREET_ADDRESS")
        return KIND_ADDRESS;
    if (type == "ORGANIZATION")
        return KIND_ORG;
    if (type == "USERNAME")
        return KIND_ID;
    return parse_entity_kind(type);
}
