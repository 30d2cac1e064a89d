// The few Mbed TLS calls whose names differ between the 2.28 and 3.x series,
// behind one name each, so that the service builds against either.
#pragma once

#include <mbedtls/version.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ecp.h>
#include <mbedtls/md.h>
#include <mbedtls/oid.h>
#include <mbedtls/pk.h>
#include <mbedtls/sha256.h>
#include <mbedtls/x509_crt.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel::mbedtls_compat
{
    // SHA-256 (not SHA-224). Each answers 0 on success.
    inline int sha256_starts(mbedtls_sha256_context* ctx)
    {
#if MBEDTLS_VERSION_MAJOR >= 3
        return mbedtls_sha256_starts(ctx, 0);
#else
        return mbedtls_sha256_starts_ret(ctx, 0);
#endif
    }

    inline int sha256_update(mbedtls_sha256_context* ctx, const unsigned char* bytes, std::size_t length)
    {
#if MBEDTLS_VERSION_MAJOR >= 3
        return mbedtls_sha256_update(ctx, bytes, length);
#else
        return mbedtls_sha256_update_ret(ctx, bytes, length);
#endif
    }

    inline int sha256_finish(mbedtls_sha256_context* ctx, unsigned char digest[32])
    {
#if MBEDTLS_VERSION_MAJOR >= 3
        return mbedtls_sha256_finish(ctx, digest);
#else
        return mbedtls_sha256_finish_ret(ctx, digest);
#endif
    }

    // The curve of an EC key (MBEDTLS_ECP_DP_NONE for any other key); the
    // group became a private member in 3.0 and got an accessor in 3.5.
    inline mbedtls_ecp_group_id pk_ec_group(const mbedtls_pk_context* pk)
    {
        if (mbedtls_pk_get_type(pk) != MBEDTLS_PK_ECKEY) return MBEDTLS_ECP_DP_NONE;
#if MBEDTLS_VERSION_NUMBER >= 0x03050000
        return mbedtls_pk_get_ec_group_id(pk);
#elif MBEDTLS_VERSION_MAJOR >= 3
        return mbedtls_pk_ec(*pk)->MBEDTLS_PRIVATE(grp).id;
#else
        return mbedtls_pk_ec(*pk)->grp.id;
#endif
    }

    // Appends one DER element: the tag byte, a definite length (one byte
    // below 128, 0x81 and one byte up to 255, 0x82 and two bytes above) and
    // the content. Contents above 65,535 bytes are not written (false).
    inline bool append_der(std::string& out, unsigned char tag, std::string_view content)
    {
        if (content.size() > 0xFFFF) return false;
        out.push_back(static_cast<char>(tag));
        if (content.size() < 128)
        {
            out.push_back(static_cast<char>(content.size()));
        }
        else if (content.size() <= 0xFF)
        {
            out.push_back(static_cast<char>(0x81));
            out.push_back(static_cast<char>(content.size()));
        }
        else
        {
            out.push_back(static_cast<char>(0x82));
            out.push_back(static_cast<char>(content.size() >> 8));
            out.push_back(static_cast<char>(content.size() & 0xFF));
        }
        out.append(content);
        return true;
    }

    // A key pair test: the private key prv belongs to the public key pub.
    inline int pk_check_pair(const mbedtls_pk_context* pub, const mbedtls_pk_context* prv,
                             int (*f_rng)(void*, unsigned char*, std::size_t), void* p_rng)
    {
#if MBEDTLS_VERSION_MAJOR >= 3
        return mbedtls_pk_check_pair(pub, prv, f_rng, p_rng);
#else
        (void)f_rng;
        (void)p_rng;
        return mbedtls_pk_check_pair(pub, prv);
#endif
    }

    // Parses a private key (PEM text with its terminating NUL counted, or
    // DER) without a password.
    inline int pk_parse_key(mbedtls_pk_context* ctx, const unsigned char* key, std::size_t length,
                            int (*f_rng)(void*, unsigned char*, std::size_t), void* p_rng)
    {
#if MBEDTLS_VERSION_MAJOR >= 3
        return mbedtls_pk_parse_key(ctx, key, length, nullptr, 0, f_rng, p_rng);
#else
        (void)f_rng;
        (void)p_rng;
        return mbedtls_pk_parse_key(ctx, key, length, nullptr, 0);
#endif
    }

    // The serial number of a certificate as big-endian bytes.
    inline int x509write_crt_set_serial_raw(mbedtls_x509write_cert* ctx, const unsigned char* serial,
                                            std::size_t length)
    {
#if MBEDTLS_VERSION_NUMBER >= 0x03040000
        return mbedtls_x509write_crt_set_serial_raw(ctx, const_cast<unsigned char*>(serial), length);
#else
        mbedtls_mpi value;
        mbedtls_mpi_init(&value);
        int result = mbedtls_mpi_read_binary(&value, serial, length);
        if (result == 0) result = mbedtls_x509write_crt_set_serial(ctx, &value);
        mbedtls_mpi_free(&value);
        return result;
#endif
    }

    // The extended key usage extension with the purposes given as the bytes
    // of their OIDs (MBEDTLS_OID_SERVER_AUTH ...), marked critical as the
    // 3.x writer marks it.
    inline int x509write_crt_set_ext_key_usage(mbedtls_x509write_cert* ctx,
                                               const std::vector<std::string_view>& purposes)
    {
#if MBEDTLS_VERSION_MAJOR >= 3
        std::vector<mbedtls_asn1_sequence> list(purposes.size());
        for (std::size_t i = 0; i < purposes.size(); ++i)
        {
            list[i].buf.tag = MBEDTLS_ASN1_OID;
            list[i].buf.len = purposes[i].size();
            list[i].buf.p = reinterpret_cast<unsigned char*>(const_cast<char*>(purposes[i].data()));
            list[i].next = i + 1 < purposes.size() ? &list[i + 1] : nullptr;
        }
        return mbedtls_x509write_crt_set_ext_key_usage(ctx, list.empty() ? nullptr : list.data());
#else
        std::string oids, value;
        for (std::string_view oid : purposes)
            if (!append_der(oids, MBEDTLS_ASN1_OID, oid)) return MBEDTLS_ERR_X509_BAD_INPUT_DATA;
        if (purposes.empty() || !append_der(value, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE, oids))
            return MBEDTLS_ERR_X509_BAD_INPUT_DATA;
        return mbedtls_x509write_crt_set_extension(ctx, MBEDTLS_OID_EXTENDED_KEY_USAGE,
                                                   MBEDTLS_OID_SIZE(MBEDTLS_OID_EXTENDED_KEY_USAGE), 1,
                                                   reinterpret_cast<const unsigned char*>(value.data()),
                                                   value.size());
#endif
    }

    // One subject alternative name: a DNS name or the 4 or 16 bytes of an
    // IP address.
    struct subject_alternative_name
    {
        enum class kind { dns_name, ip_address };
        kind type;
        std::string_view bytes;
    };

    // The subject alternative names extension, not critical (the subject
    // name is never empty here).
    inline int x509write_crt_set_subject_alternative_name(mbedtls_x509write_cert* ctx,
                                                          const std::vector<subject_alternative_name>& names)
    {
#if MBEDTLS_VERSION_MAJOR >= 3
        std::vector<mbedtls_x509_san_list> list(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            list[i] = {};
            list[i].node.type = names[i].type == subject_alternative_name::kind::dns_name
                                    ? MBEDTLS_X509_SAN_DNS_NAME
                                    : MBEDTLS_X509_SAN_IP_ADDRESS;
            list[i].node.san.unstructured_name.len = names[i].bytes.size();
            list[i].node.san.unstructured_name.p =
                reinterpret_cast<unsigned char*>(const_cast<char*>(names[i].bytes.data()));
            list[i].next = i + 1 < names.size() ? &list[i + 1] : nullptr;
        }
        return mbedtls_x509write_crt_set_subject_alternative_name(ctx, list.empty() ? nullptr : list.data());
#else
        std::string general_names, value;
        for (const subject_alternative_name& name : names)
        {
            // dNSName [2] and iPAddress [7], both implicit primitive.
            const unsigned char tag = name.type == subject_alternative_name::kind::dns_name ? 0x82 : 0x87;
            if (!append_der(general_names, tag, name.bytes)) return MBEDTLS_ERR_X509_BAD_INPUT_DATA;
        }
        if (names.empty() || !append_der(value, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE, general_names))
            return MBEDTLS_ERR_X509_BAD_INPUT_DATA;
        return mbedtls_x509write_crt_set_extension(ctx, MBEDTLS_OID_SUBJECT_ALT_NAME,
                                                   MBEDTLS_OID_SIZE(MBEDTLS_OID_SUBJECT_ALT_NAME), 0,
                                                   reinterpret_cast<const unsigned char*>(value.data()),
                                                   value.size());
#endif
    }

    // Whether a certificate's signature verifies under its own public key
    // (the signature fields became private members in 3.0).
    inline bool x509_crt_self_signature_valid(const mbedtls_x509_crt* crt)
    {
#if MBEDTLS_VERSION_MAJOR >= 3
        const mbedtls_md_type_t md_type = crt->MBEDTLS_PRIVATE(sig_md);
        const mbedtls_pk_type_t pk_type = crt->MBEDTLS_PRIVATE(sig_pk);
        const void* options = crt->MBEDTLS_PRIVATE(sig_opts);
        const mbedtls_x509_buf& signature = crt->MBEDTLS_PRIVATE(sig);
#else
        const mbedtls_md_type_t md_type = crt->sig_md;
        const mbedtls_pk_type_t pk_type = crt->sig_pk;
        const void* options = crt->sig_opts;
        const mbedtls_x509_buf& signature = crt->sig;
#endif
        const mbedtls_md_info_t* md = mbedtls_md_info_from_type(md_type);
        if (!md) return false;
        unsigned char digest[MBEDTLS_MD_MAX_SIZE];
        if (mbedtls_md(md, crt->tbs.p, crt->tbs.len, digest) != 0) return false;
        return mbedtls_pk_verify_ext(pk_type, options, const_cast<mbedtls_pk_context*>(&crt->pk), md_type, digest,
                                     mbedtls_md_get_size(md), signature.p, signature.len) == 0;
    }
}
