// What the contact and number recognizers need from the detector and what
// they give back: the enabled kinds and per-document memory they read, and
// the candidates they propose, before the detector turns them into its own
// candidate records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interface/entity_kind.h"

namespace dlib
{

namespace contact_scan
{
struct text_marks;
}

// One proposed value, as code-point positions [begin, end).
struct contact_candidate
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    entity_kind kind = KIND_NONE;
    double score = 0;
    std::int32_t bonus = 0;     // added to the kind's base priority
    std::int32_t priority = 0;  // non-zero: the whole priority, bypassing the base of the kind
};

// A code-point range [begin, end) that no later candidate may overlap.
struct code_range
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// The part of the detector the recognizers read.
struct contact_scope
{
    std::uint32_t enabled_kinds = 0;  // bit k set: kind k enabled
    std::int32_t date_order = 0;      // 1 month first, else day first
    bool personal_urls_only = true;

    // The document's e-mail domains, lower case.
    std::vector<std::string> learned_domains;
    // True for a word of the remembered name words (learned, known or taken
    // from the local parts of e-mail addresses); may be empty.
    std::function<bool(std::string_view)> is_name_word;
    // The marks of the text the recognizer reads (contact_scan::mark_text),
    // or null: the recognizers that jump to the code points marked then
    // search the text itself.
    const contact_scan::text_marks* marks = nullptr;

    bool enabled(entity_kind kind) const noexcept
    {
        return kind >= 0 && kind < 32 && ((enabled_kinds >> kind) & 1u) != 0;
    }

    // Every kind from 1 to 21 enabled.
    static constexpr std::uint32_t all_kinds = 0x3FFFFEu;
};

// Appends a candidate that goes through the kind's base priority.
inline void propose(std::vector<contact_candidate>& out, std::uint64_t begin, std::uint64_t end, entity_kind kind,
                    double score, std::int32_t bonus)
{
    if (begin < end)
        out.push_back({begin, end, kind, score, bonus, 0});
}

}  // namespace dlib
