// The file routes: POST /v1/anonymize protects an uploaded file, POST
// /v1/restore gives its original back. Both read their own body once they
// hold a worker slot.
#pragma once

#include <httplib.h>

namespace morvantel
{
    class service;

    void handle_anonymize(service& owner, const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader);
    void handle_restore(service& owner, const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader);
    // The status of a failed restore by its code.
    int restore_failure_status(const std::string& code);
}
