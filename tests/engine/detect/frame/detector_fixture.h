// Detectors for the detector tests: every kind enabled, optional terms.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/interface/entity_kind.h"

#include <memory>
#include <string>
#include <vector>

namespace detector_test
{
    // A term whose kind is not enabled never reaches the detector's index, so enabling every kind
    // lets a test impose terms of any of them.
    inline detector_options all_kinds(std::vector<imposed_term> terms = {})
    {
        detector_options options;
        options.enabled_kinds = all_entity_kinds();
        options.terms = std::move(terms);
        return options;
    }

    inline std::unique_ptr<dlib::pii_detector> make_detector(std::vector<imposed_term> terms = {},
                                                             dlib::pii_detector::tag_verifier verify = {})
    {
        return std::make_unique<dlib::pii_detector>(all_kinds(std::move(terms)), std::move(verify));
    }

    // The bytes of a span, to compare readably.
    inline std::string text_of(const std::string& text, const detected_span& span)
    {
        // The end is exclusive: bytes 0 to 6 of "Durand, Orion" give "Durand". A begin past the
        // text throws std::out_of_range.
        return text.substr(span.begin, span.end - span.begin);
    }
}
