// The cells below the header of an imposed column: each value takes its
// substitute directly, without detection and without a tag, keeping the
// blanks around it and the port, prefix or zone around a network address;
// one substitute serves every occurrence of a value in the document, and
// each new substitution goes to the report so the host can record it. On
// restoring, the recorded substitutes give the values back.
#pragma once

#include "engine/interface/entity_kind.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class document_job;
struct document_report;

// Substitutes of one document by kind name, byte 1F and value.
struct imposed_substitute_cache
{
    static constexpr std::size_t max_entries = 262144;
    std::unordered_map<std::string, std::string> entries;
};

// Where a network address stands inside a cell value.
struct address_range
{
    entity_kind kind = KIND_NONE;  // IPV4, IPV6 or none
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The cell's new text: its value replaced by its substitute, or the text
// unchanged (blank, already a substitute, dates left as they are).
std::string substitute_imposed_cell(const document_job& job, std::string_view text, entity_kind kind,
                                    document_report& report, imposed_substitute_cache& cache);

// True with the restored text when the cell holds a recorded substitute of
// its column's kind (or its address does); false leaves the cell to the
// ordinary restore.
bool restore_imposed_cell(const document_job& job, std::string_view text, entity_kind kind,
                          document_report& report, std::string& restored);

// True with the value of which value is a recorded substitute of the kind
// (IPV4 and IPV6 standing for each other).
bool find_substituted_value(const document_job& job, std::string_view value, entity_kind kind,
                            std::string& original);

// The address of "[v6]:port", "v4/prefix", "v4:port", "v6/prefix" or
// "v6%zone" values; kind NONE when there is none.
address_range parse_address_cell(std::string_view value);

// True when text from start on is 1 to max_digits decimal digits of a value
// at most max_value.
bool is_number_within(std::string_view text, std::size_t start, std::size_t max_digits, std::uint64_t max_value);
