// The processor's crypto instructions, as CPUID reports them. A test-only
// switch turns them off so that the software paths run on any processor.
#pragma once

namespace dlib
{
    // True when CPUID leaf 1 reports the AES instructions (ECX bit 25) and
    // SSE4.1 (ECX bit 19), and the instructions are not switched off.
    bool cpu_has_aesni() noexcept;

    // True when CPUID leaf 7 reports the SHA extensions (EBX bit 29) together
    // with SSSE3 and SSE4.1, and the instructions are not switched off.
    bool cpu_has_sha_ni() noexcept;

    // For tests: while set, both functions above answer false, so AES
    // schedules built afterwards and every SHA-256 computation use software.
    void disable_cpu_crypto_for_testing(bool disabled) noexcept;
}
