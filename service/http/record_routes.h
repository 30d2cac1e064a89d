// The record routes: where a protected file was written, the page of
// records, the download of a kept original and the forgetting of a record.
#pragma once

#include "foundation/json.h"
#include "service/http/route_table.h"
#include "service/records/records_rows.h"

#include <cstdint>
#include <string_view>

namespace morvantel
{
    // Records answered in one page: 100 unless asked, 1 to 1,000.
    inline constexpr std::int64_t default_records_page = 100;
    inline constexpr std::int64_t largest_records_page = 1000;
    // Characters of an object identifier.
    inline constexpr std::size_t object_id_length = 32;

    // The record id of a path's digits; one past 64 bits saturates to the
    // largest id, which no record has.
    std::int64_t record_id_of(std::string_view digits);
    // The decimal number at the start of text (0 when it has none),
    // saturated at the largest 64-bit value.
    std::int64_t leading_number(std::string_view text);
    json record_to_json(const file_record& record, std::int32_t removed_days);

    void handle_record_location(const route_call& call);
    void handle_records(const route_call& call);
    void handle_record_original(const route_call& call);
    void handle_record_delete(const route_call& call);
}
