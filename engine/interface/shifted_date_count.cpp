/*
 * Counts the dates that come out shifted by walking the spans in order and asking the
 * pseudonymizer about each date's value.
 */
#include "engine/interface/shifted_date_count.h"

#include "engine/interface/text_runs.h"

#include <algorithm>
#include <string>

std::uint64_t shifted_date_count(const dlib::pseudonymizer& p, std::string_view text,
                                 const std::vector<detected_span>& spans, bool substitutes)
{
    if (p.date_mode() != dlib::pseudonymizer::date_shift)
        return 0;
    const bool any_date = std::any_of(spans.begin(), spans.end(),
                                      [](const detected_span& s) { return s.kind == KIND_DATE; });
    if (!any_date)
        return 0;
    std::vector<detected_span> copy;
    // sorted may refer to copy, so copy has to outlive the loop.
    const std::vector<detected_span>& sorted = in_span_order(spans, copy);
    std::uint64_t count = 0;
    std::size_t pos = 0;
    for (const detected_span& span : sorted) {
        // pos is the end of the last span taken, of whatever kind: after a name at 0 to 10, a date
        // at 5 to 12 is skipped.
        if (span.begin < pos || span.begin >= span.end || span.end > text.size() || span.kind == KIND_NONE)
            continue;
        pos = span.end;
        if (span.kind != KIND_DATE)
            continue;
        // A DATE tag already in the text stands for the date it restores to.
        std::string value(text.substr(span.begin, span.end - span.begin));
        std::int32_t kind = KIND_NONE;
        std::string restored;
        // Unwraps tag after tag until the value is no longer a DATE tag that can be restored.
        while (value.size() >= 2 && value.compare(0, 2, "[[") == 0 && p.restore_tag(value, kind, restored) &&
               kind == KIND_DATE)
            value = std::move(restored);
        if (substitutes ? p.makes_shifted_date(value) : p.makes_date_body(value))
            ++count;
    }
    return count;
}
