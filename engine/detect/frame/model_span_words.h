// The word tests with which model spans become rule candidates: floor
// designations inside addresses, the sector words that extend an
// organisation ("Acme Energy & Power"), the state codes after a town, and
// the label or title that announces a person's name. Positions are
// code-point indexes, ranges half-open.
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dlib
{
    // A range of at most 30 code points that begins with digits and an
    // ordinal sign ("3º", "2.ª") or with a floor word ("piso", "etage").
    bool is_floor_designation(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                              std::uint64_t end);

    // The fold of the run of letters at position (inner hyphens kept when a
    // letter follows them); end receives the run's end.
    std::string read_word_at(std::string_view utf8, const decoded_text& decoded, std::uint64_t position,
                             std::uint64_t& end);

    // The end of an organisation once up to three capitalised sector words
    // after it, each after a blank and an optional "&" or conjunction, are
    // taken in.
    std::uint64_t extend_over_sector_words(std::string_view utf8, const decoded_text& decoded, std::uint64_t end);

    // A state, province or territory code of the United States, Australia,
    // Canada or Brazil, folded.
    bool is_state_code(std::string_view folded);

    // True when a name label and a colon ("Nom :", "Surname:") or a short
    // title ("M.", "Frau", "Sig.ra") stands right before the position.
    bool name_cue_before(std::string_view utf8, const decoded_text& decoded, std::uint64_t position);
}
