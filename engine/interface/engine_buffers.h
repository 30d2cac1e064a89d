// The engine's allocator and the filling of the buffers that cross the C
// interface.
#pragma once

#include "engine/interface/morvantel_engine.h"

#include <cstdint>
#include <string_view>

namespace morvantel
{
    // n + 1 bytes, or nullptr when memory is short (n + 1 overflowing
    // included). Never throws.
    void* engine_allocate(std::uint64_t n) noexcept;

    // Releases a block of engine_allocate; nullptr is allowed.
    void engine_release(void* block) noexcept;

    // Copies bytes into a buffer with a NUL after them. A null buffer pointer
    // counts as done; when the allocation fails the buffer is left {NULL, 0}
    // and the result is false.
    bool copy_to_buffer(mvt_buffer* buffer, std::string_view bytes) noexcept;

    // Sets a buffer, when given, to {NULL, 0} without releasing anything.
    inline void clear_buffer(mvt_buffer* buffer) noexcept
    {
        if (buffer) {
            buffer->data = nullptr;
            buffer->size = 0;
        }
    }

    // Releases a buffer's data and sets it to {NULL, 0}.
    void release_buffer(mvt_buffer* buffer) noexcept;

    // Writes the result text, then the output bytes. When either allocation
    // fails both buffers are released and left {NULL, 0}, and the result is
    // false.
    bool write_call_outputs(std::string_view result_text, std::string_view output_bytes,
                            mvt_buffer* result, mvt_buffer* output) noexcept;

    // Test seam: the n-th allocation from now on fails (1 is the next one);
    // 0 lets every allocation through again.
    void fail_engine_allocation_after(std::uint64_t n) noexcept;
}
