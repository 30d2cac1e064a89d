// What the processing of archives shares: the names members take in the
// output, the merging of their reports into the archive's, and the test of a
// member that only stood for a picture.
#pragma once

#include "foundation/json.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

namespace morvantel
{
    struct folder_names;

    // The most archive levels below a file given to the engine.
    inline constexpr int archive_max_depth = 3;

    // The lower-case paths taken, and the next number to try for each wanted
    // path.
    struct member_names
    {
        std::unordered_set<std::string> taken;
        std::map<std::string, std::uint64_t, std::less<>> counters;
    };

    // The kind the end of a name announces, ASCII case aside: ".zip" 1,
    // ".tar.gz" and ".tgz" 3, ".tar" 2, else 0.
    int archive_kind_of_name(std::string_view name);

    // The wanted path, or the first of "name (2).ext", "name (3).ext"... that
    // no member takes; the result is recorded as taken.
    std::string unique_member_name(std::string_view wanted, member_names& names);

    // Adds a member's report into the archive's: counts by kind and counters
    // summed, lines of "removed", "notes" and "dropped" appended after the
    // member path and ": " (as they are for an empty path).
    void merge_member_report(json& archive_report, const json& member_report, std::string_view member_path);

    // Appends one line to an array of the report, making it one when needed.
    void append_report_line(json& report, const char* array, std::string_view line);

    // True when the text, without a byte-order mark and blanks around it, is
    // one picture placeholder and nothing else.
    bool is_single_placeholder(std::string_view text);

    // Records the folder names of a member path as owned by themselves.
    void claim_folder_names(folder_names& folders, std::string_view path);
}
