#include "service/outbound/local_authority.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "foundation/time_stamps.h"
#include "platform/data_protection.h"
#include "platform/trusted_roots.h"
#include "service/records/mbedtls_compat.h"
#include "service/records/sealing_primitives.h"

#include <mbedtls/asn1.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/oid.h>
#include <mbedtls/pem.h>
#include <mbedtls/pk.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/x509_crt.h>
#include <psa/crypto.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace morvantel
{
    namespace
    {
        constexpr std::string_view personalisation = "morvantel-certificates";
        // The file name the authority takes among the trusted roots.
        constexpr std::string_view trusted_root_name = "morvantel-local-authority";
        constexpr std::string_view not_ours =
            "the certificate of the local authority is not one that Morvantel makes; it is not trusted";

        // 127.0.0.0 with mask 255.0.0.0, and ::1 with mask /128.
        constexpr unsigned char loopback_v4_subtree[8] = {0x7F, 0, 0, 0, 0xFF, 0, 0, 0};
        const std::string loopback_v6_subtree = std::string(15, '\0') + '\x01' + std::string(16, '\xFF');

        void log(const outbound_log_sink& sink, outbound_log_level level, const std::string& message)
        {
            write_outbound_log(sink, level, "certificates: " + message);
        }

        // The entropy source and the random generator of one call.
        struct random_generator
        {
            mbedtls_entropy_context entropy;
            mbedtls_ctr_drbg_context drbg;
            bool seeded = false;

            random_generator()
            {
                mbedtls_entropy_init(&entropy);
                mbedtls_ctr_drbg_init(&drbg);
                seeded = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy,
                                               reinterpret_cast<const unsigned char*>(personalisation.data()),
                                               personalisation.size()) == 0;
            }
            ~random_generator()
            {
                mbedtls_ctr_drbg_free(&drbg);
                mbedtls_entropy_free(&entropy);
            }
            random_generator(const random_generator&) = delete;
            random_generator& operator=(const random_generator&) = delete;
        };

        // A key context; freeing it wipes the key (Mbed TLS zeroizes the
        // numbers of a key it frees).
        struct key_context
        {
            mbedtls_pk_context pk;
            key_context() { mbedtls_pk_init(&pk); }
            ~key_context() { mbedtls_pk_free(&pk); }
            key_context(const key_context&) = delete;
            key_context& operator=(const key_context&) = delete;
        };

        struct certificate_chain
        {
            mbedtls_x509_crt crt;
            certificate_chain() { mbedtls_x509_crt_init(&crt); }
            ~certificate_chain() { mbedtls_x509_crt_free(&crt); }
            certificate_chain(const certificate_chain&) = delete;
            certificate_chain& operator=(const certificate_chain&) = delete;

            // A PEM text (or DER) of one or more certificates.
            bool parse(const std::string& bytes)
            {
                // The PEM reader wants the terminating NUL counted.
                return mbedtls_x509_crt_parse(&crt, reinterpret_cast<const unsigned char*>(bytes.c_str()),
                                              bytes.size() + 1) == 0;
            }
        };

        bool make_ec_key(key_context& key, random_generator& random)
        {
            return mbedtls_pk_setup(&key.pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) == 0 &&
                   mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(key.pk), mbedtls_ctr_drbg_random,
                                       &random.drbg) == 0;
        }

        // The time as the certificate writer takes it, "%Y%m%d%H%M%S" UTC.
        std::string validity_text(std::int64_t seconds)
        {
            const std::time_t t = static_cast<std::time_t>(seconds);
            std::tm parts{};
            gmtime_r(&t, &parts);
            char text[32];
            std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
            return text;
        }

        std::int64_t utc_seconds(const mbedtls_x509_time& t)
        {
            // Days from 1970-01-01 to the date (proleptic Gregorian).
            const std::int64_t y = t.mon <= 2 ? t.year - 1 : t.year;
            const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
            const std::int64_t yoe = y - era * 400;
            const std::int64_t mp = (t.mon + 9) % 12;
            const std::int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
            const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
            const std::int64_t days = era * 146097 + doe - 719468;
            return days * 86400 + t.hour * 3600 + t.min * 60 + t.sec;
        }

        bool server_key_matches(const std::string& key_text, const std::string& certificate_path,
                                random_generator& random)
        {
            std::string certificate;
            if (!read_file(certificate_path, certificate, certificate_file_limit)) return false;
            certificate_chain chain;
            if (!chain.parse(certificate)) return false;
            key_context key;
            if (mbedtls_compat::pk_parse_key(&key.pk, reinterpret_cast<const unsigned char*>(key_text.c_str()),
                                             key_text.size() + 1, mbedtls_ctr_drbg_random, &random.drbg) != 0)
                return false;
            return mbedtls_compat::pk_check_pair(&chain.crt.pk, &key.pk, mbedtls_ctr_drbg_random, &random.drbg) == 0;
        }

        bool retire_old_key_files(const certificate_files& files, const outbound_log_sink& sink)
        {
            const bool had_authority_key = file_exists(files.old_authority_key);
            if (had_authority_key)
            {
                if (delete_file(files.old_authority_key))
                    log(sink, outbound_log_level::info, "the key of the earlier local authority is deleted");
                else
                    log(sink, outbound_log_level::warning, "the key of the earlier local authority cannot be deleted");
            }
            if (files.old_server_key != files.server_key_protected && file_exists(files.old_server_key))
            {
                if (!file_exists(files.server_key_protected))
                {
                    std::string text;
                    if (read_file(files.old_server_key, text, server_key_file_limit) && text.size() > 10 &&
                        text.compare(0, 11, "-----BEGIN ") == 0 &&
                        protect_server_key(files.server_key_protected, text))
                        log(sink, outbound_log_level::info,
                            "the key of the server is now encrypted for the account of the service");
                    secure_clear(text);
                }
                delete_file(files.old_server_key);
            }
            return had_authority_key;
        }

        bool keep_present(const certificate_files& files, random_generator& random, const outbound_log_sink& sink)
        {
            if (!file_exists(files.authority_certificate) || !file_exists(files.server_certificate) ||
                seconds_left(files.authority_certificate) <= certificate_renewal_seconds ||
                seconds_left(files.server_certificate) <= certificate_renewal_seconds)
                return false;
            const std::string folder = parent_folder(files.server_certificate);
            std::string key;
            const bool usable = read_server_credentials(folder, key) &&
                                server_key_matches(key, files.server_certificate, random);
            secure_clear(key);
            if (!usable)
                log(sink, outbound_log_level::warning,
                    "the key of the server cannot be read here, new certificates are made");
            return usable;
        }

        // Makes both keys and certificates; the authority key is freed
        // (wiped) before this returns, whatever happens.
        bool make_new_certificates(random_generator& random, std::string& authority_pem, std::string& server_pem,
                                   std::string& server_key_pem)
        {
            key_context authority_key;
            key_context server_key;
            if (!make_ec_key(authority_key, random) || !make_ec_key(server_key, random)) return false;
            const std::string authority(authority_name);
            if (!make_certificate(&authority_key.pk, &authority_key.pk, authority, authority, true, authority_days,
                                  &random.drbg, authority_pem) ||
                !make_certificate(&server_key.pk, &authority_key.pk, std::string(server_name), authority, false,
                                  server_days, &random.drbg, server_pem))
                return false;
            std::vector<unsigned char> buffer(key_pem_limit, 0);
            const bool written = mbedtls_pk_write_key_pem(&server_key.pk, buffer.data(), buffer.size()) == 0;
            if (written)
            {
                const std::size_t length = ::strnlen(reinterpret_cast<const char*>(buffer.data()), buffer.size());
                server_key_pem.reserve(length + 1);
                server_key_pem.assign(reinterpret_cast<const char*>(buffer.data()), length);
            }
            mbedtls_platform_zeroize(buffer.data(), buffer.size());
            return written;
        }

        // The DER of the first certificate of the authority file; empty on
        // failure.
        std::string read_authority_der(const certificate_files& files)
        {
            std::string pem;
            if (!read_file(files.authority_certificate, pem, certificate_file_limit)) return {};
            certificate_chain chain;
            if (!chain.parse(pem)) return {};
            return std::string(reinterpret_cast<const char*>(chain.crt.raw.p), chain.crt.raw.len);
        }

        // The value of the certificate's extension of that OID, read from
        // the raw TBS; false when it has none or the TBS does not read.
        bool find_extension(const mbedtls_x509_crt& crt, std::string_view oid, std::string& value)
        {
            unsigned char* p = crt.tbs.p;
            const unsigned char* end = crt.tbs.p + crt.tbs.len;
            std::size_t length = 0;
            if (mbedtls_asn1_get_tag(&p, end, &length, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE) != 0)
                return false;
            end = p + length;
            // Walk the fields of the TBS up to the extensions, [3].
            while (p < end)
            {
                const unsigned char tag = *p;
                unsigned char* field = p + 1;
                if (mbedtls_asn1_get_len(&field, end, &length) != 0) return false;
                if (tag != (MBEDTLS_ASN1_CONTEXT_SPECIFIC | MBEDTLS_ASN1_CONSTRUCTED | 3))
                {
                    p = field + length;
                    continue;
                }
                unsigned char* q = field;
                const unsigned char* extensions_end = field + length;
                if (mbedtls_asn1_get_tag(&q, extensions_end, &length,
                                         MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE) != 0)
                    return false;
                while (q < extensions_end)
                {
                    if (mbedtls_asn1_get_tag(&q, extensions_end, &length,
                                             MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE) != 0)
                        return false;
                    const unsigned char* extension_end = q + length;
                    unsigned char* r = q;
                    if (mbedtls_asn1_get_tag(&r, extension_end, &length, MBEDTLS_ASN1_OID) != 0) return false;
                    const std::string_view id(reinterpret_cast<const char*>(r), length);
                    r += length;
                    int critical = 0;
                    if (r < extension_end && *r == MBEDTLS_ASN1_BOOLEAN &&
                        mbedtls_asn1_get_bool(&r, extension_end, &critical) != 0)
                        return false;
                    if (mbedtls_asn1_get_tag(&r, extension_end, &length, MBEDTLS_ASN1_OCTET_STRING) != 0)
                        return false;
                    if (id == oid)
                    {
                        value.assign(reinterpret_cast<const char*>(r), length);
                        return true;
                    }
                    q = const_cast<unsigned char*>(extension_end);
                }
                return false;
            }
            return false;
        }

        // The first common name of a subject, at most 128 characters.
        std::string common_name(const mbedtls_x509_name* name)
        {
            for (; name; name = name->next)
            {
                if (name->oid.len == MBEDTLS_OID_SIZE(MBEDTLS_OID_AT_CN) &&
                    std::memcmp(name->oid.p, MBEDTLS_OID_AT_CN, name->oid.len) == 0)
                {
                    if (name->val.len > 128) return {};
                    return std::string(reinterpret_cast<const char*>(name->val.p), name->val.len);
                }
            }
            return {};
        }

        bool contains_ignoring_case(std::string_view text, std::string_view part)
        {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            if (part.size() > text.size()) return false;
            for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
            {
                std::size_t k = 0;
                while (k < part.size() && lower(text[i + k]) == lower(part[k])) ++k;
                if (k == part.size()) return true;
            }
            return false;
        }

        // Whether a PEM file of the store holds a certificate of this
        // program's authorities.
        bool is_our_authority(const std::string& pem)
        {
            certificate_chain chain;
            if (mbedtls_x509_crt_parse(&chain.crt, reinterpret_cast<const unsigned char*>(pem.c_str()),
                                       pem.size() + 1) < 0)
                return false;
            for (const mbedtls_x509_crt* c = &chain.crt; c && c->raw.len != 0; c = c->next)
            {
                char subject[1024];
                if (mbedtls_x509_dn_gets(subject, sizeof subject, &c->subject) > 0 &&
                    contains_ignoring_case(subject, authority_common_name))
                    return true;
            }
            return false;
        }

        std::string with_last_error(std::string message, int error_number)
        {
            return message + " (error " + std::to_string(error_number) + ")";
        }
    }

    certificate_files::certificate_files(const std::string& folder)
        : authority_certificate(join_path(folder, "morvantel-authority.crt")),
          server_certificate(join_path(folder, "morvantel-server.crt")),
          server_key_protected(join_path(folder, "morvantel-server.key.protected")),
          old_server_key(join_path(folder, "morvantel-server.key")),
          old_authority_key(join_path(folder, "morvantel-authority.key"))
    {
    }

    void secure_clear(std::string& text) { dlib::secure_release(text); }

    std::string name_constraints_der()
    {
        constexpr unsigned char sequence = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE;
        std::string dns, v4, v6, subtrees, permitted, out;
        mbedtls_compat::append_der(dns, 0x82, "localhost");
        mbedtls_compat::append_der(v4, 0x87,
                                   std::string_view(reinterpret_cast<const char*>(loopback_v4_subtree), 8));
        mbedtls_compat::append_der(v6, 0x87, loopback_v6_subtree);
        for (const std::string* base : {&dns, &v4, &v6}) mbedtls_compat::append_der(subtrees, sequence, *base);
        mbedtls_compat::append_der(permitted, 0xA0, subtrees);
        mbedtls_compat::append_der(out, sequence, permitted);
        return out;
    }

    bool check_name_constraints(std::string_view value)
    {
        constexpr int sequence = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE;
        unsigned char* p = reinterpret_cast<unsigned char*>(const_cast<char*>(value.data()));
        const unsigned char* end = p + value.size();
        std::size_t length = 0;
        if (mbedtls_asn1_get_tag(&p, end, &length, sequence) != 0 || p + length != end) return false;
        // The permitted subtrees come first when present; excluded ones are
        // not looked at.
        if (mbedtls_asn1_get_tag(&p, end, &length, MBEDTLS_ASN1_CONTEXT_SPECIFIC | MBEDTLS_ASN1_CONSTRUCTED | 0) != 0)
            return false;
        const unsigned char* permitted_end = p + length;
        int subtrees = 0;
        while (p < permitted_end)
        {
            if (mbedtls_asn1_get_tag(&p, permitted_end, &length, sequence) != 0) return false;
            const unsigned char* subtree_end = p + length;
            if (p >= subtree_end) return false;
            const unsigned char tag = *p;
            unsigned char* content = p + 1;
            if (mbedtls_asn1_get_len(&content, subtree_end, &length) != 0) return false;
            const std::string_view base(reinterpret_cast<const char*>(content), length);
            bool accepted = false;
            if (tag == 0x82)
                accepted = base.size() == 9 && contains_ignoring_case(base, "localhost");
            else if (tag == 0x87)
                accepted = (base.size() == 8 && std::memcmp(base.data(), loopback_v4_subtree, 8) == 0) ||
                           base == loopback_v6_subtree;
            if (!accepted) return false;
            ++subtrees;
            p = const_cast<unsigned char*>(subtree_end);
        }
        return subtrees > 0;
    }

    std::int64_t seconds_left(const std::string& certificate_path)
    {
        std::string pem;
        if (!read_file(certificate_path, pem, certificate_file_limit)) return -1;
        certificate_chain chain;
        if (!chain.parse(pem)) return -1;
        return utc_seconds(chain.crt.valid_to) - now_seconds();
    }

    bool make_certificate(mbedtls_pk_context* subject_key, mbedtls_pk_context* issuer_key,
                          const std::string& subject_name, const std::string& issuer_name, bool is_authority,
                          int days, mbedtls_ctr_drbg_context* random, std::string& pem)
    {
        mbedtls_x509write_cert writer;
        mbedtls_x509write_crt_init(&writer);
        struct writer_guard
        {
            mbedtls_x509write_cert* w;
            ~writer_guard() { mbedtls_x509write_crt_free(w); }
        } guard{&writer};

        mbedtls_x509write_crt_set_version(&writer, MBEDTLS_X509_CRT_VERSION_3);
        mbedtls_x509write_crt_set_md_alg(&writer, MBEDTLS_MD_SHA256);
        mbedtls_x509write_crt_set_subject_key(&writer, subject_key);
        mbedtls_x509write_crt_set_issuer_key(&writer, issuer_key);
        if (mbedtls_x509write_crt_set_subject_name(&writer, subject_name.c_str()) != 0 ||
            mbedtls_x509write_crt_set_issuer_name(&writer, issuer_name.c_str()) != 0)
            return false;

        unsigned char serial[16];
        if (mbedtls_ctr_drbg_random(random, serial, sizeof serial) != 0) return false;
        // Positive and never with a leading zero byte.
        serial[0] = static_cast<unsigned char>((serial[0] & 0x7E) | 0x01);
        if (mbedtls_compat::x509write_crt_set_serial_raw(&writer, serial, sizeof serial) != 0) return false;

        const std::int64_t start = now_seconds() - 3600;
        const std::string not_before = validity_text(start);
        const std::string not_after = validity_text(start + static_cast<std::int64_t>(days) * 86400);
        if (mbedtls_x509write_crt_set_validity(&writer, not_before.c_str(), not_after.c_str()) != 0) return false;

        if (mbedtls_x509write_crt_set_basic_constraints(&writer, is_authority ? 1 : 0, is_authority ? 0 : -1) != 0 ||
            mbedtls_x509write_crt_set_subject_key_identifier(&writer) != 0 ||
            mbedtls_x509write_crt_set_authority_key_identifier(&writer) != 0)
            return false;

        const std::vector<std::string_view> purposes = {
            std::string_view(MBEDTLS_OID_SERVER_AUTH, MBEDTLS_OID_SIZE(MBEDTLS_OID_SERVER_AUTH))};
        if (is_authority)
        {
            const std::string constraints = name_constraints_der();
            if (mbedtls_x509write_crt_set_key_usage(&writer, MBEDTLS_X509_KU_KEY_CERT_SIGN | MBEDTLS_X509_KU_CRL_SIGN) !=
                    0 ||
                mbedtls_x509write_crt_set_extension(&writer, MBEDTLS_OID_NAME_CONSTRAINTS,
                                                    MBEDTLS_OID_SIZE(MBEDTLS_OID_NAME_CONSTRAINTS), 0,
                                                    reinterpret_cast<const unsigned char*>(constraints.data()),
                                                    constraints.size()) != 0 ||
                mbedtls_compat::x509write_crt_set_ext_key_usage(&writer, purposes) != 0)
                return false;
        }
        else
        {
            using san = mbedtls_compat::subject_alternative_name;
            static constexpr char v4[4] = {0x7F, 0, 0, 1};
            static const std::string v6 = std::string(15, '\0') + '\x01';
            const std::vector<san> names = {{san::kind::dns_name, "localhost"},
                                            {san::kind::ip_address, std::string_view(v4, 4)},
                                            {san::kind::ip_address, v6}};
            if (mbedtls_x509write_crt_set_key_usage(&writer, MBEDTLS_X509_KU_DIGITAL_SIGNATURE) != 0 ||
                mbedtls_compat::x509write_crt_set_ext_key_usage(&writer, purposes) != 0 ||
                mbedtls_compat::x509write_crt_set_subject_alternative_name(&writer, names) != 0)
                return false;
        }

        std::vector<unsigned char> buffer(certificate_pem_limit, 0);
        if (mbedtls_x509write_crt_pem(&writer, buffer.data(), buffer.size(), mbedtls_ctr_drbg_random, random) != 0)
            return false;
        pem.assign(reinterpret_cast<const char*>(buffer.data()),
                   ::strnlen(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
        return true;
    }

    bool protect_server_key(const std::string& path, std::string_view key)
    {
        std::string blob;
        if (!platform::seal_secret(own_sealing_primitives(), server_key_description, key, blob)) return false;
        const bool written = write_file_atomic_secured(path, blob, false);
        secure_clear(blob);
        return written;
    }

    bool read_server_credentials(const std::string& folder, std::string& key)
    {
        secure_clear(key);
        const certificate_files files(folder);
        std::string blob;
        if (!read_file(files.server_key_protected, blob, server_key_file_limit)) return false;
        const bool opened = platform::open_secret(own_sealing_primitives(), server_key_description, blob, key) ==
                            platform::unseal_outcome::opened;
        secure_clear(blob);
        if (!opened) secure_clear(key);
        return opened && !key.empty();
    }

    bool ensure_certificates(const std::string& folder, bool& made_new, std::string& error,
                             const outbound_log_sink& log_sink)
    {
        made_new = false;
        (void)psa_crypto_init();
        const certificate_files files(folder);
        if (!create_folders(folder))
        {
            error = "cannot create " + folder;
            return false;
        }
        random_generator random;
        if (!random.seeded)
        {
            error = "no entropy source";
            return false;
        }
        if (retire_old_key_files(files, log_sink))
            log(log_sink, outbound_log_level::warning,
                "the local authority kept its key on disk, a new authority replaces it");
        else if (keep_present(files, random, log_sink))
            return true;

        std::string authority_pem, server_pem, server_key_pem;
        const bool made = make_new_certificates(random, authority_pem, server_pem, server_key_pem);
        const bool written = made && protect_server_key(files.server_key_protected, server_key_pem) &&
                             write_file_atomic(files.server_certificate, server_pem) &&
                             write_file_atomic(files.authority_certificate, authority_pem);
        secure_clear(server_key_pem);
        if (!written)
        {
            error = "cannot create the certificates of the local server in " + folder;
            return false;
        }
        made_new = true;
        log(log_sink, outbound_log_level::info, "new local authority and server certificate in " + folder);
        return true;
    }

    bool authority_trusted()
    {
        int error_number = 0;
        if (!platform::open_trusted_roots(false, error_number)) return false;
        for (const platform::trusted_root& root : platform::list_trusted_roots())
            if (is_our_authority(root.pem)) return true;
        return false;
    }

    void remove_trusted_authorities()
    {
        for (const platform::trusted_root& root : platform::list_trusted_roots())
        {
            int error_number = 0;
            if (is_our_authority(root.pem)) platform::remove_trusted_root(root.path, error_number);
        }
    }

    bool install_authority(const std::string& folder, std::string& error)
    {
        const std::string der = read_authority_der(certificate_files(folder));
        if (der.empty())
        {
            error = "the certificate of the local authority cannot be read";
            return false;
        }
        certificate_chain chain;
        std::string constraints;
        const bool ours = mbedtls_x509_crt_parse_der(&chain.crt, reinterpret_cast<const unsigned char*>(der.data()),
                                                     der.size()) == 0 &&
                          mbedtls_compat::x509_crt_self_signature_valid(&chain.crt) &&
                          common_name(&chain.crt.subject) == authority_common_name &&
                          find_extension(chain.crt,
                                         std::string_view(MBEDTLS_OID_NAME_CONSTRAINTS,
                                                          MBEDTLS_OID_SIZE(MBEDTLS_OID_NAME_CONSTRAINTS)),
                                         constraints) &&
                          check_name_constraints(constraints);
        if (!ours)
        {
            error = std::string(not_ours);
            return false;
        }
        int error_number = 0;
        if (!platform::open_trusted_roots(true, error_number))
        {
            error = with_last_error("cannot open the trusted roots of the machine", error_number);
            return false;
        }
        remove_trusted_authorities();
        // The store keeps the checked certificate itself, not the file's text.
        std::vector<unsigned char> pem(certificate_pem_limit * 2, 0);
        std::size_t written = 0;
        if (mbedtls_pem_write_buffer("-----BEGIN CERTIFICATE-----\n", "-----END CERTIFICATE-----\n",
                                     reinterpret_cast<const unsigned char*>(der.data()), der.size(), pem.data(),
                                     pem.size(), &written) != 0)
        {
            error = with_last_error("cannot add the local authority to the trusted roots", EINVAL);
            return false;
        }
        const std::string_view text(reinterpret_cast<const char*>(pem.data()), written ? written - 1 : 0);
        if (!platform::add_trusted_root(trusted_root_name, text, error_number))
        {
            error = with_last_error("cannot add the local authority to the trusted roots", error_number);
            return false;
        }
        return true;
    }
}
