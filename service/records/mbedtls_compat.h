// The few Mbed TLS calls whose names differ between the 2.28 and 3.x series,
// behind one name each, so that the service builds against either.
#pragma once

#include <mbedtls/version.h>
#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>
#include <mbedtls/sha256.h>

#include <cstddef>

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
}
