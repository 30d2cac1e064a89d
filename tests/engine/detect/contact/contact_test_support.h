// Helpers of the contact recognizer tests: run a recognizer over a text and
// read its candidates back as texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/detect/contact/contact_candidates.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/interface/utf8_text.h"

namespace contact_test
{

struct found
{
    std::string value;
    entity_kind kind;
    double score;
    int bonus;
    int priority;
};

inline dlib::contact_scope all_kinds()
{
    dlib::contact_scope scope;
    scope.enabled_kinds = dlib::contact_scope::all_kinds;
    return scope;
}

inline dlib::contact_scope without(entity_kind kind)
{
    dlib::contact_scope scope = all_kinds();
    scope.enabled_kinds &= ~(1u << kind);
    return scope;
}

inline std::vector<found> as_found(std::string_view utf8, const decoded_text& text,
                                   const std::vector<dlib::contact_candidate>& candidates)
{
    std::vector<found> out;
    for (const auto& c : candidates)
        out.push_back({utf8_range(text, utf8, c.begin, c.end), c.kind, c.score, c.bonus, c.priority});
    return out;
}

// Runs one recognizer of the form f(scope, text, out).
template <typename Recognizer>
std::vector<found> run(Recognizer recognizer, std::string_view utf8, const dlib::contact_scope& scope = all_kinds())
{
    const decoded_text text(utf8, true);
    std::vector<dlib::contact_candidate> out;
    recognizer(scope, text, out);
    return as_found(utf8, text, out);
}

// The values of one kind.
inline std::vector<std::string> values_of(const std::vector<found>& all, entity_kind kind)
{
    std::vector<std::string> out;
    for (const found& f : all)
        if (f.kind == kind)
            out.push_back(f.value);
    return out;
}

}  // namespace contact_test
