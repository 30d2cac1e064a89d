// The file routes: POST /v1/anonymize protects an uploaded file, POST
// /v1/restore gives its original back. Both read their own body once they
// hold a worker slot.
#pragma once

#include "foundation/json.h"

#include <httplib.h>

#include <string>

namespace morvantel
{
    class service;

    void handle_anonymize(service& owner, const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader);
    void handle_restore(service& owner, const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader);
    // The work of each route once it holds its slot and its upload.
    void protect_upload(service& owner, const httplib::Request& request, httplib::Response& response,
                        const std::string& body, const std::string& name);
    void restore_upload(service& owner, const httplib::Request& request, httplib::Response& response,
                        const std::string& body, const std::string& name);
    // GET /v1/lookup: whether a file is a protected file recorded here.
    json lookup_answer(service& owner, const std::string& sha256, const std::string& object_id);
    void handle_lookup(service& owner, const httplib::Request& request, httplib::Response& response);
    // The status of a failed restore by its code.
    int restore_failure_status(const std::string& code);
}
