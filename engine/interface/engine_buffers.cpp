/*
 * Supplies the memory handed across the C interface. Blocks come from malloc or realloc with one
 * byte more than asked, kept for a NUL, so a block grown in engine_bytes can pass to an mvt_buffer
 * uncopied and be freed later by release_buffer. The write_call_outputs overloads fill the result
 * first and the output second, and undo both when either fails. A process-wide countdown,
 * consulted by engine_allocate and engine_bytes::reserve, can make a chosen allocation fail.
 */
#include "engine/interface/engine_buffers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <utility>

namespace morvantel
{
    namespace
    {
        std::atomic<std::uint64_t> allocations_before_failure{0};

        bool injected_failure() noexcept
        {
            // With 2 stored, the first call swaps 2 for 1 and passes, the second swaps 1 for 0 and
            // fails, and later calls see 0 and pass. A lost race reloads n and tries again, so
            // only one thread can take the 1.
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
        // The largest size_t is refused because n + 1 would wrap to 0; a request refused for its
        // size does not use up a step of the countdown.
        if (n >= std::numeric_limits<std::size_t>::max() || injected_failure())
            return nullptr;
        return std::malloc(static_cast<std::size_t>(n) + 1);
    }

    void engine_release(void* block) noexcept { std::free(block); }

    bool copy_to_buffer(mvt_buffer* buffer, std::string_view bytes) noexcept
    {
        if (!buffer)
            return true;
        // The old pointer is overwritten, not freed, so a buffer that still owns a block must be
        // released before it comes here.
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

    engine_bytes::engine_bytes(engine_bytes&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {
    }

    engine_bytes& engine_bytes::operator=(engine_bytes&& other) noexcept
    {
        // Without this test a self-move would free the block and then keep the dangling pointer.
        if (this != &other) {
            engine_release(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }

    engine_bytes::~engine_bytes() { engine_release(data_); }

    void engine_bytes::reserve(std::size_t n)
    {
        if (data_ != nullptr && n <= capacity_)
            return;
        if (n >= std::numeric_limits<std::size_t>::max() || injected_failure())
            throw std::bad_alloc();
        // The byte after the capacity keeps the place of the NUL.
        void* grown = std::realloc(data_, n + 1);
        // A failed realloc leaves the old block alive, and data_ still owns it when the exception
        // leaves.
        if (grown == nullptr)
            throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
        capacity_ = n;
    }

    // bytes must not point into this object's own block, which growth may move before the copy.
    void engine_bytes::append(std::string_view bytes)
    {
        if (bytes.size() > capacity_ - size_ || data_ == nullptr) {
            if (bytes.size() > std::numeric_limits<std::size_t>::max() / 2 - size_)
                throw std::bad_alloc();
            // Growing by at least half keeps repeated small appends from reallocating each time:
            // 20 bytes added to a size of 90 with a capacity of 100 reserve max(110, 150) = 150.
            reserve(std::max(size_ + bytes.size(), capacity_ + capacity_ / 2));
        }
        if (!bytes.empty())
            std::memcpy(data_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }

    void engine_bytes::resize(std::size_t n)
    {
        reserve(n);
        size_ = n;
    }

    bool engine_bytes::release_to(mvt_buffer* buffer) noexcept
    {
        if (buffer == nullptr) {
            *this = engine_bytes();
            return true;
        }
        clear_buffer(buffer);
        // With no block held, a one-byte block is made for the NUL, so data is non-null on success
        // even for empty bytes.
        if (data_ == nullptr)
            return copy_to_buffer(buffer, std::string_view());
        // The room past the bytes goes back; a block that cannot shrink is
        // handed over as it is.
        if (capacity_ > size_)
            if (void* fitted = std::realloc(data_, size_ + 1))
                data_ = static_cast<char*>(fitted);
        // In bounds even when size_ equals capacity_, since reserve asked for one byte more.
        data_[size_] = 0;
        buffer->data = reinterpret_cast<unsigned char*>(data_);
        buffer->size = size_;
        // Ownership has passed to the buffer; a pointer kept here would be freed again by the
        // destructor.
        data_ = nullptr;
        size_ = capacity_ = 0;
        return true;
    }

    bool write_call_outputs(std::string_view result_text, engine_bytes& output_bytes, mvt_buffer* result,
                            mvt_buffer* output) noexcept
    {
        clear_buffer(result);
        clear_buffer(output);
        if (copy_to_buffer(result, result_text) && output_bytes.release_to(output))
            return true;
        release_buffer(result);
        release_buffer(output);
        output_bytes = engine_bytes();
        return false;
    }

    bool write_call_outputs(engine_bytes& result_text, engine_bytes& output_bytes, mvt_buffer* result,
                            mvt_buffer* output) noexcept
    {
        clear_buffer(result);
        clear_buffer(output);
        if (result_text.release_to(result) && output_bytes.release_to(output))
            return true;
        release_buffer(result);
        release_buffer(output);
        // A block not yet handed over is freed here; one already handed over went with
        // release_buffer above.
        result_text = engine_bytes();
        output_bytes = engine_bytes();
        return false;
    }

    void give_back_free_pages() noexcept
    {
#if defined(__GLIBC__)
        // When nothing of the process has allocated from the C library's heap
        // (a sanitizer's or the host's own allocator stands in for it), the
        // first malloc_trim sets that heap up, and two threads doing so at
        // once break it. The first call runs alone; concurrent first callers
        // wait for it here.
        static const bool heap_set_up = (malloc_trim(0), true);
        (void)heap_set_up;
        malloc_trim(0);
#endif
    }

    void fail_engine_allocation_after(std::uint64_t n) noexcept
    {
        allocations_before_failure.store(n, std::memory_order_relaxed);
    }
}
