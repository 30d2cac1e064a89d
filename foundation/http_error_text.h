// The HTTP library's error kinds as English descriptions, for the programs
// that use the library (this version of it names its errors only by their
// enumerator). Header only: the foundation itself does not link the
// library.
#pragma once

#include <httplib.h>

#include <string_view>

namespace morvantel
{
    inline std::string_view library_error_text(httplib::Error error)
    {
        switch (error) {
        case httplib::Error::Success: return "Success (no error)";
        case httplib::Error::Connection: return "Could not establish connection";
        case httplib::Error::BindIPAddress: return "Failed to bind IP address";
        case httplib::Error::Read: return "Failed to read connection";
        case httplib::Error::Write: return "Failed to write connection";
        case httplib::Error::ExceedRedirectCount: return "Maximum redirect count exceeded";
        case httplib::Error::Canceled: return "Connection handling canceled";
        case httplib::Error::SSLConnection: return "SSL connection failed";
        case httplib::Error::SSLLoadingCerts: return "SSL certificate loading failed";
        case httplib::Error::SSLServerVerification: return "SSL server verification failed";
        case httplib::Error::UnsupportedMultipartBoundaryChars: return "Unsupported HTTP multipart boundary characters";
        case httplib::Error::Compression: return "Compression failed";
        case httplib::Error::ConnectionTimeout: return "Connection timed out";
        default: return "Unknown";
        }
    }
}
