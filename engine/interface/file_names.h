// File names as the engine protects them: the stem apart from the extension
// that announces the file's class, the protection of a name text with or
// without its extension, and the form that every file system of the
// platforms the files travel to accepts.
#pragma once

#include "engine/interface/substitution.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class document_job;
struct document_report;

namespace morvantel
{
    // The longest file name, in UTF-16 units.
    inline constexpr std::size_t file_name_max_units = 255;

    // The stem and the extension as written (empty when the extension
    // announces no class the engine knows, or is the whole name).
    std::pair<std::string_view, std::string_view> split_name(std::string_view name);

    // The name protected whole or, when that records more substitutions, as
    // its stem followed by its extension; the report gets the winning run.
    std::string protect_name_text(const document_job& job, document_report& report, std::string_view name);

    // The name made a valid Windows file name with the suffix kept whole at
    // its end: reserved device names get "_", the name is cut to 255 UTF-16
    // units with the suffix, trailing blanks and dots go, and an empty name
    // becomes "_".
    std::string safe_file_name(std::string_view name, std::string_view suffix);

    // The substitutes recorded in the report from index start on cleaned of
    // what file names cannot hold, in the record and in the name alike; each
    // record is then appended to substitutions with the text flag false.
    void clean_name_substitutes(document_report& report, std::size_t start, std::string& name,
                                std::vector<substitution>& substitutions);

    // The name with the substitutes of its stem restored from the job's
    // resolver, counted in the report; the extension is kept.
    std::string restore_name_text(const document_job& job, std::string_view name, document_report& report);
}
