// The value that the PDF code passes around: one of ten kinds, copied
// deeply. A stream keeps its dictionary and the byte range of its data in
// the document, whose bytes it borrows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dlib::pdf_impl
{
    enum object_kind : std::int32_t
    {
        null_kind = 0,
        boolean_kind = 1,
        number_kind = 2,
        string_kind = 3,
        name_kind = 4,
        array_kind = 5,
        dictionary_kind = 6,
        reference_kind = 7,
        stream_kind = 8,
        keyword_kind = 9,
    };

    struct object
    {
        std::int32_t kind = null_kind;
        bool boolean = false;
        double number = 0;      // a reference keeps its object number here too
        std::string text;       // string bytes, name without '/', keyword
        std::vector<object> items;
        std::map<std::string, object> entries;  // dictionary, or a stream's dictionary
        std::int32_t object_number = 0;
        std::int32_t generation = 0;
        std::uint64_t stream_start = 0;
        std::uint64_t stream_end = 0;           // exclusive
        const std::string* document_bytes = nullptr;

        bool is_null() const { return kind == null_kind; }
        bool is_number() const { return kind == number_kind; }
        bool is_name() const { return kind == name_kind; }
        bool is_name(const char* value) const { return kind == name_kind && text == value; }
        bool is_array() const { return kind == array_kind; }
        bool is_dictionary() const { return kind == dictionary_kind; }
        bool is_reference() const { return kind == reference_kind; }
        bool is_stream() const { return kind == stream_kind; }
        bool is_keyword(const char* value) const { return kind == keyword_kind && text == value; }

        // The value under the key of a dictionary or a stream, or nullptr.
        // References are not followed.
        const object* find(const std::string& key) const;
    };

    // Truncation toward zero, bounded to +-1,000,000,000; not-a-number is 0.
    // For numbers that become object numbers, counts and widths.
    int clamp_to_int(double x);

    // Truncation for offsets and lengths: not-a-number and values not above
    // zero give 0, values at or above 2^63 the largest int64.
    std::int64_t clamp_to_int64(double x);
}
