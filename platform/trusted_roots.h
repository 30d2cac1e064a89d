// Stands in for the machine's store of trusted root certificates (the
// system store "ROOT" of the local machine: CertOpenStore,
// CertFindCertificateInStore, CertDeleteCertificateFromStore,
// CertAddEncodedCertificateToStore).
//
// The store is the folder <root>/usr/local/share/ca-certificates, where the
// system's CA tools (update-ca-certificates) take the local authorities of
// the machine from: one PEM file per authority, named NAME.crt, readable by
// every user. The layer reads no certificate: its callers parse the PEM
// texts it lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel::platform
{
    // Largest certificate file listed; larger files are skipped.
    inline constexpr std::uint64_t trusted_root_file_limit = 1048576;
    // Most certificate files listed.
    inline constexpr std::size_t trusted_root_count_limit = 4096;

    struct trusted_root
    {
        std::string path; // the file in the store
        std::string pem;  // its content
    };

    // The folder of the store under the current root.
    std::string trusted_roots_folder();

    // Whether the store exists (and, for writing, may be changed by this
    // account); false with the errno in error_number otherwise.
    bool open_trusted_roots(bool writable, int& error_number);

    // The regular ".crt" files of the store, in name order.
    std::vector<trusted_root> list_trusted_roots();

    // Removes one file of the store; false with the errno.
    bool remove_trusted_root(const std::string& path, int& error_number);

    // Writes NAME.crt into the store, replacing a file of that name, mode
    // 0644, atomically (temporary, flush, rename, flush of the folder).
    // The name is a plain file name without "/". False with the errno.
    bool add_trusted_root(std::string_view name, std::string_view pem, int& error_number);
}
