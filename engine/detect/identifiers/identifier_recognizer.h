// The recognizer of national and official identifiers as a scan over one
// decoded text. It proposes identifiers (kind ID) by their written shape,
// their check and, for the weaker families, a cue word shortly before them;
// the detector's family turns the proposals into candidates of the rule
// pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/detect/identifiers/value_start_search.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{

// One proposed identifier: code points [begin, end), the score and the bonus
// added to the base priority of kind ID.
struct identifier_candidate
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    double score = 0.0;
    std::int32_t bonus = 0;
};

// Identity, tax, social-security and health numbers, telecom identities,
// vehicle identification numbers, passports and UUIDs. A value never starts
// inside a word or a number, and after a proposal the scan resumes after the
// value.
// narrowed, when not null, holds the text's code points narrowed into bytes
// as contact_scan::mark_text keeps them, which the search for the next start
// reads in place of narrowing them again.
std::vector<identifier_candidate> scan_identifiers(const decoded_text& text,
                                                   const unsigned char* narrowed = nullptr);

// The first code point from i on (n when none) where the scan may start a
// value: an ASCII digit; a capital before a capital, a digit or '-'; a hex
// digit (a capital A to F or a small a to f) before two hex digits; and no
// ASCII letter, digit, '-', '.', '/' or '_' right before it.
std::size_t next_value_start(const std::uint32_t* cp, std::size_t i, std::size_t n) noexcept;

// The same, answered from the block of kept when it holds the next start
// (see value_start_search::found_block): the scan's searches, made in
// increasing order over one text, share it.
// narrowed is null or as scan_identifiers takes it.
std::size_t next_value_start(const std::uint32_t* cp, std::size_t i, std::size_t n,
                             value_start_search::found_block& kept, const unsigned char* narrowed = nullptr) noexcept;

}  // namespace dlib
