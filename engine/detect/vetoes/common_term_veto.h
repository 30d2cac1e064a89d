// Whether a person, organisation or place span of a learned model is a
// common term that no rule would propose: an acronym in capitals ("PDF",
// "RSSI"), a notice word ("Confidentiel"), a greeting ("Bonjour Madame"),
// a medical term, a lone function word or a common word at a sentence
// start. Only the words of the span and their immediate neighbours count.
#pragma once

#include "engine/detect/frame/pii_detector.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace dlib
{
    // True when the span must be dropped. attached tells that the span
    // directly continues the previous model span of its kind. Kinds other
    // than PERSON, ORG and LOCATION are never vetoed.
    bool is_common_term_span(const pii_detector& detector, std::string_view utf8, const decoded_text& decoded,
                             std::uint64_t begin, std::uint64_t end, std::int32_t kind, bool attached);

    // A run of two or more code points whose letters are all capitals.
    bool is_all_capitals_run(const decoded_text& decoded, std::pair<std::size_t, std::size_t> run) noexcept;
}
