// The count of the report's "dates_shifted": the DATE values of a text that
// its replacement writes as shifted dates (a DATE tag that carries the
// shifted date, or a shifted substitute), as opposed to opaque tags.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/pseudonymize/pseudonymizer.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Walks the spans as the replacement does (span order, overlaps and spans
// that are not applied skipped); substitutes tells which replacement runs.
std::uint64_t shifted_date_count(const dlib::pseudonymizer& p, std::string_view text,
                                 const std::vector<detected_span>& spans, bool substitutes);
