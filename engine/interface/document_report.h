// The report that accompanies every protected or restored document, name or
// text: values replaced by kind, tags and substitutes given back, parts taken
// out and notes on the processing.
#pragma once

#include "engine/interface/entity_kind.h"
#include "engine/interface/substitution.h"
#include "engine/pseudonymize/tag_finder.h"
#include "foundation/json.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    class substitution_records;
}

// Counts of replaced values by kind code, kept while a text is walked and
// added to a report's values in one go: one look-up of each kind's name per
// walk rather than per value.
class kind_tally
{
public:
    // Counts one value of the kind; false, nothing counted, for a code
    // beyond the tally's.
    bool count(entity_kind kind) noexcept
    {
        if (kind < 0 || static_cast<std::size_t>(kind) >= slots)
            return false;
        ++counts_[static_cast<std::size_t>(kind)];
        used_ |= std::uint64_t{1} << kind;
        return true;
    }
    // Adds the counts to values, by kind name, and empties the tally.
    void add_to(std::map<std::string, std::uint64_t>& values);

private:
    static constexpr std::size_t slots = 64;
    std::uint64_t counts_[slots] = {};
    std::uint64_t used_ = 0;  // bit k set while counts_[k] is not zero
};

struct document_report
{
    // Kept inside the engine; not part of the JSON form.
    std::string format;           // "txt", "csv", "xml", "docx", ...
    std::string encoding;         // the text encoding's name, empty when not read as text
    std::string operation;        // "anonymize" or "restore"
    std::string key_fingerprint;  // of the key the document was processed under

    // Count of the values replaced, by kind name, in ascending byte order.
    std::map<std::string, std::uint64_t> values;
    std::uint64_t text_runs = 0;
    std::uint64_t tags_restored = 0;
    std::uint64_t tags_rejected = 0;
    std::uint64_t dates_shifted = 0;
    std::vector<std::string> removed;
    std::vector<std::string> notes;
    std::vector<morvantel::substitution> substitutions;
    // When set, the text road lists here the substitutes it writes rather
    // than in substitutions (not part of the JSON form), counting them in
    // substitutes_listed.
    morvantel::substitution_records* substitution_records = nullptr;
    std::uint64_t substitutes_listed = 0;
    std::uint64_t substitutes_restored = 0;
    std::uint64_t pictures_removed = 0;
    // When set, the text road lists here the tags it writes, with their
    // places in its output (not part of the JSON form): those in the text
    // it builds, plus written_tags_base.
    std::vector<dlib::written_tag>* written_tags = nullptr;
    std::uint64_t written_tags_base = 0;
    // When set, a restored text run lists here the tags it read (see
    // tag_reading; not part of the JSON form).
    dlib::tag_reading* tag_reading = nullptr;
    // When set, the text road's walks count the values they replace here
    // rather than in values; whoever set it adds them to values.
    kind_tally* value_tally = nullptr;

    // Adds one to the count of the kind's name ("NONE" for a code without one).
    void count(entity_kind kind);

    // Appends a note unless an equal one is already there.
    void add_note(std::string_view note);

    // The JSON object: "values", "total", "removed", "notes",
    // "tags_restored", "tags_rejected", "dates_shifted", "substitutes",
    // "substitutes_restored", "pictures_removed", "dropped" (always empty
    // here) and, when set, "encoding".
    morvantel::json to_json() const;
};
