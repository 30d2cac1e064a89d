#include "engine/interface/engine_buffers.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace morvantel
{
    namespace
    {
        std::atomic<std::uint64_t> allocations_before_failure{0};

        bool injected_failure() noexcept
        {
            std::uint64_t n = allocations_before_failure.load(std::memory_order_relaxed);
            while (n != 0) {
                if (allocations_before_failure.compare_exchange_weak(n, n - 1))
                    return n == 1;
            }
            return false;
        }
    }

    void* engine_allocate(std::uint64_t n) noexcept
    {
        if (n >= std::numeric_limits<std::size_t>::max() || injected_failure())
            return nullptr;
        return std::malloc(static_cast<std::size_t>(n) + 1);
    }

    void engine_release(void* block) noexcept { std::free(block); }

    bool copy_to_buffer(mvt_buffer* buffer, std::string_view bytes) noexcept
    {
        if (!buffer)
            return true;
        clear_buffer(buffer);
        auto* data = static_cast<unsigned char*>(engine_allocate(bytes.size()));
        if (!data)
            return false;
        if (!bytes.empty())
            std::memcpy(data, bytes.data(), bytes.size());
        data[bytes.size()] = 0;
        buffer->data = data;
        buffer->size = bytes.size();
        return true;
    }

    void release_buffer(mvt_buffer* buffer) noexcept
    {
        if (!buffer)
            return;
        engine_release(buffer->data);
        clear_buffer(buffer);
    }

    bool write_call_outputs(std::string_view result_text, std::string_view output_bytes,
                            mvt_buffer* result, mvt_buffer* output) noexcept
    {
        // Both are cleared first, so that a failure releases only what was
        // written here.
        clear_buffer(result);
        clear_buffer(output);
        if (copy_to_buffer(result, result_text) && copy_to_buffer(output, output_bytes))
            return true;
        release_buffer(result);
        release_buffer(output);
        return false;
    }

    void fail_engine_allocation_after(std::uint64_t n) noexcept
    {
        allocations_before_failure.store(n, std::memory_order_relaxed);
    }
}
