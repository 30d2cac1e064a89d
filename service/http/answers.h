// The answers the routes share (JSON, the error body, the busy answer, the
// file answer) and the two ways a route reads its body.
#pragma once

#include "foundation/json.h"
#include "service/core/user_error.h"
#include "service/core/worker_slots.h"

#include <httplib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace morvantel
{
    inline constexpr const char* json_content_type = "application/json; charset=utf-8";
    // Longest uploaded file name kept, in bytes.
    inline constexpr std::size_t longest_upload_name = 255;

    void reply_json(httplib::Response& response, int status, const json& value);
    json user_error_to_json(const user_error& error);
    void reply_user_error(httplib::Response& response, int status, const user_error& error);
    void reply_error(httplib::Response& response, int status, const std::string& message, const std::string& code);
    // The busy answer: 503 with Retry-After 15.
    void reply_busy_answer(httplib::Response& response);
    // True when the guard holds a slot; otherwise answers 503 busy.
    bool reply_busy(const worker_slot_guard& guard, httplib::Response& response);
    // True with the body's JSON object; otherwise answers 400.
    bool parse_request_json(const httplib::Request& request, httplib::Response& response, json& value);
    bool parse_request_json(const std::string& body, httplib::Response& response, json& value);

    // How a file body ended when it could not be read whole.
    enum class body_outcome
    {
        read,
        failed,
        too_large,
    };
    // Reads a body as it comes, counting its bytes: past limit bytes the
    // reading stops with too_large.
    body_outcome read_plain_body(const httplib::ContentReader& reader, std::string& body, std::uint64_t limit);
    // Reads a file body, raw or as the first file part of a multipart form,
    // counting the bytes as they arrive: past limit bytes the reading stops
    // with too_large.
    body_outcome read_file_body(const httplib::Request& request, const httplib::ContentReader& reader,
                                std::string& body, std::string& file_name, std::uint64_t limit);

    // The plain file name of an upload: the last path component without
    // control and forbidden characters, at most 255 bytes, else fallback.
    std::string upload_name(std::string_view name, const std::string& fallback);
    // The short form of a report that the file answer carries in a header.
    json compact_report(const json& report);
    // Letters, digits and - . _ ~ kept; every other byte as %XX.
    std::string percent_encode_filename(std::string_view text);
    // The file answer: the bytes with their name and the extra members in
    // headers, or with format=json one JSON object with the bytes in base64.
    void reply_file(const httplib::Request& request, httplib::Response& response, const std::string& bytes,
                    const std::string& name, const json& extra);
}
