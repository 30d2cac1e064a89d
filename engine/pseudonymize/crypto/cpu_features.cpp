/*
 * Answers whether the AES and SHA instructions may be used. CPUID is read once and cached, while
 * the atomic test switch is consulted on every call and so takes effect without another read.
 */
#include "engine/pseudonymize/crypto/cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace dlib
{
    namespace
    {
        std::atomic<bool> crypto_disabled{false};

        struct cpu_flags
        {
            bool aesni = false;
            bool sha_ni = false;
        };

        cpu_flags read_cpu_flags() noexcept
        {
            cpu_flags flags;
#if defined(__x86_64__) || defined(__i386__)
            unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
            // Returns zero when the processor lacks the leaf, and the flags then stay false.
            if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
                const bool sse41 = (ecx >> 19) & 1u;
                const bool ssse3 = (ecx >> 9) & 1u;
                // SSE4.1 is required too because the AES functions are compiled for both features.
                flags.aesni = ((ecx >> 25) & 1u) && sse41;
                unsigned int eax7 = 0, ebx7 = 0, ecx7 = 0, edx7 = 0;
                if (__get_cpuid_count(7, 0, &eax7, &ebx7, &ecx7, &edx7))
                    flags.sha_ni = ((ebx7 >> 29) & 1u) && sse41 && ssse3;
            }
#endif
            return flags;
        }

        const cpu_flags& flags() noexcept
        {
            // Initialised on first use, once even when several threads arrive together.
            static const cpu_flags value = read_cpu_flags();
            return value;
        }
    }

    bool cpu_has_aesni() noexcept
    {
        return flags().aesni && !crypto_disabled.load(std::memory_order_relaxed);
    }

    bool cpu_has_sha_ni() noexcept
    {
        return flags().sha_ni && !crypto_disabled.load(std::memory_order_relaxed);
    }

    void disable_cpu_crypto_for_testing(bool disabled) noexcept
    {
        crypto_disabled.store(disabled, std::memory_order_relaxed);
    }
}
