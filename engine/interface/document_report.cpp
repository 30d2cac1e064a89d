/*
 * Gathers the figures of one processed document, text or name and turns them into JSON. Values are
 * counted by kind name, either directly or through a tally that is poured in later. The JSON is a
 * snapshot, so counts added after to_json are missing from it.
 */
#include "engine/interface/document_report.h"

using morvantel::json;

namespace
{
    json text_list(const std::vector<std::string>& texts)
    {
        json list = json::empty_array();
        for (const std::string& text : texts)
            list.push_back(json(text));
        return list;
    }
}

void kind_tally::add_to(std::map<std::string, std::uint64_t>& values)
{
    // The kinds counted, in ascending order as a walk of every slot would
    // meet them.
    for (; used_ != 0; used_ &= used_ - 1) {
        // If used_ is 10, bits 1 and 3 are set: kind 1 comes first, 10 & 9 leaves 8 for kind 3,
        // and 8 & 7 ends the loop.
        const auto kind = static_cast<std::size_t>(__builtin_ctzll(used_));
        values[entity_kind_name(static_cast<entity_kind>(kind))] += counts_[kind];
        counts_[kind] = 0;
    }
}

void document_report::count(entity_kind kind)
{
    ++values[entity_kind_name(kind)];
}

void document_report::add_note(std::string_view note)
{
    for (const std::string& held : notes)
        if (held == note)
            return;
    notes.emplace_back(note);
}

json document_report::to_json() const
{
    json out = json::empty_object();
    json counts = json::empty_object();
    std::uint64_t total = 0;
    for (const auto& [name, n] : values) {
        counts[name] = json(n);
        total += n;
    }
    out["values"] = std::move(counts);
    out["total"] = json(total);
    out["removed"] = text_list(removed);
    out["notes"] = text_list(notes);
    out["tags_restored"] = json(tags_restored);
    out["tags_rejected"] = json(tags_rejected);
    out["dates_shifted"] = json(dates_shifted);
    // Substitutes sent to substitution_records are missing from substitutions, so their separate
    // count is added.
    out["substitutes"] = json(static_cast<std::uint64_t>(substitutions.size()) + substitutes_listed);
    out["substitutes_restored"] = json(substitutes_restored);
    out["pictures_removed"] = json(pictures_removed);
    out["dropped"] = json::empty_array();
    if (!encoding.empty())
        out["encoding"] = json(encoding);
    return out;
}
