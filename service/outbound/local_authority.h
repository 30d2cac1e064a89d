// The local certificate authority and the certificate of the HTTPS server.
//
// The authority is a self-signed certificate whose Name Constraints permit
// nothing but localhost, 127.0.0.0/8 and ::1, so that even a stolen
// authority vouches for no other site. Its private key lives in memory only
// while the two certificates are made and is wiped right after: nothing can
// be signed by it again. The server key is kept in the certificates folder
// sealed by the platform's data protection for the service's account, in a
// file only that account reads. Both certificates are made anew together
// when either has 30 days or less left, or the server key is unusable.
//
// The authority can be put among the machine's trusted roots
// (platform/trusted_roots.h), after checking that it is one this program
// makes.
#pragma once

#include "service/outbound/outbound_log.h"

#include <cstdint>
#include <string>
#include <string_view>

struct mbedtls_pk_context;
struct mbedtls_ctr_drbg_context;

namespace morvantel
{
    // Largest certificate file read, and largest protected key file read.
    inline constexpr std::uint64_t certificate_file_limit = 268435456;
    inline constexpr std::uint64_t server_key_file_limit = 65536;
    // Buffers of the certificate writer and of the key writer.
    inline constexpr std::size_t certificate_pem_limit = 8192;
    inline constexpr std::size_t key_pem_limit = 4096;
    // Certificates with this many seconds left or fewer are renewed.
    inline constexpr std::int64_t certificate_renewal_seconds = 2592000;
    inline constexpr int authority_days = 398;
    inline constexpr int server_days = 397;

    inline constexpr std::string_view authority_name = "CN=Morvantel Local Authority,O=Vontek Technology,C=FR";
    inline constexpr std::string_view server_name = "CN=localhost,O=Vontek Technology";
    // The text that tells the authorities of this program in a subject.
    inline constexpr std::string_view authority_common_name = "Morvantel Local Authority";
    // The label under which the server key is sealed.
    inline constexpr std::string_view server_key_description = "Morvantel server key";

    // The five paths of one certificates folder.
    struct certificate_files
    {
        std::string authority_certificate; // morvantel-authority.crt
        std::string server_certificate;    // morvantel-server.crt
        std::string server_key_protected;  // morvantel-server.key.protected
        std::string old_server_key;        // morvantel-server.key, of older installations
        std::string old_authority_key;     // morvantel-authority.key, of an earlier authority

        explicit certificate_files(const std::string& folder);
    };

    // Keeps or renews the certificates of the folder (made when missing);
    // made_new tells whether a new authority was made. False with the
    // reason in error.
    bool ensure_certificates(const std::string& folder, bool& made_new, std::string& error,
                             const outbound_log_sink& log = {});

    // Whether the machine's trusted roots hold a certificate whose subject
    // contains "Morvantel Local Authority" (case ignored).
    bool authority_trusted();

    // Puts the authority of the folder among the machine's trusted roots,
    // in place of every earlier one of this program, once it is checked to
    // be one this program makes. False with the reason in error.
    bool install_authority(const std::string& folder, std::string& error);

    // Removes every trusted root whose subject contains "Morvantel Local
    // Authority".
    void remove_trusted_authorities();

    // The PEM text of the server key of the folder; false (key empty) when
    // it cannot be read or opened here.
    bool read_server_credentials(const std::string& folder, std::string& key);

    // Seals the key text and writes it to path, readable by this account
    // only.
    bool protect_server_key(const std::string& path, std::string_view key);

    // One certificate in PEM, signed by issuer_key: the authority's profile
    // when is_authority is set, else the server's (localhost, 127.0.0.1,
    // ::1). Valid from an hour ago for the given days.
    bool make_certificate(mbedtls_pk_context* subject_key, mbedtls_pk_context* issuer_key,
                          const std::string& subject_name, const std::string& issuer_name, bool is_authority,
                          int days, mbedtls_ctr_drbg_context* random, std::string& pem);

    // The DER value of the authority's Name Constraints extension.
    std::string name_constraints_der();

    // Whether an encoded Name Constraints value permits only what this
    // program's authorities permit (a subset of localhost, 127.0.0.0/8 and
    // ::1; at least one).
    bool check_name_constraints(std::string_view value);

    // Seconds from now to the end of validity of the certificate file; -1
    // when it cannot be read or parsed.
    std::int64_t seconds_left(const std::string& certificate_path);

    // Overwrites the text with zeros and empties it.
    void secure_clear(std::string& text);
}
