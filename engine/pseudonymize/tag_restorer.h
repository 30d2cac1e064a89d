// Restoring tags: the members of pseudonymizer that read tag bodies back are
// defined in tag_restorer.cpp; this header adds the network-address inverse
// they use.
#pragma once

#include <cstdint>

namespace dlib
{
    class pseudonymizer;

    // The address whose prefix-preserving pseudonym (crypto_pan_ipv4) is the
    // given one.
    std::uint32_t crypto_pan_ipv4_inverse(const pseudonymizer& p, std::uint32_t pseudonym) noexcept;
}
