// The installer never makes certificates: it deletes the certificate files
// of the data folder so that the service makes new ones at its next start,
// and takes the program's local authorities out of the machine's trusted
// roots.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvantel::setup
{
    inline constexpr std::string_view authority_subject_text = "Morvantel Local Authority";

    // The five files of a certificates folder, in the order they are deleted.
    std::vector<std::string> certificate_file_paths(const std::string& folder);
    bool remove_certificate_files(const std::string& folder);
    bool replace_certificates(bool fresh, std::string& error);
    void delete_certificates();
    void untrust_authority();
    // Whether a PEM text holds a certificate whose subject contains the
    // authority's name (case ignored); the issuer does not count.
    bool names_our_authority(std::string_view pem);
}
