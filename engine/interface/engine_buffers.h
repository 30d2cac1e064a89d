// The engine's allocator and the filling of the buffers that cross the C
// interface.
#pragma once

#include "engine/interface/morvantel_engine.h"

#include <cstddef>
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

    // Output bytes built in a block of engine_allocate's kind, so that the
    // block itself can be handed to the caller's buffer rather than copied
    // into a new one. A large block grows by realloc, which moves its pages
    // rather than copying them. Allocation failures raise std::bad_alloc.
    class engine_bytes
    {
    public:
        engine_bytes() noexcept = default;
        engine_bytes(engine_bytes&& other) noexcept;
        engine_bytes& operator=(engine_bytes&& other) noexcept;
        engine_bytes(const engine_bytes&) = delete;
        engine_bytes& operator=(const engine_bytes&) = delete;
        ~engine_bytes();

        // Room for n bytes in all.
        void reserve(std::size_t n);
        void append(std::string_view bytes);
        std::size_t size() const noexcept { return size_; }
        bool empty() const noexcept { return size_ == 0; }
        std::string_view view() const noexcept { return {data_, size_}; }
        // The bytes, to be written in place; null before any block is held.
        char* data() noexcept { return data_; }
        // n bytes in all: those past the old size are left as they are, to
        // be written through data().
        void resize(std::size_t n);
        // True once a block is held (after any reserve or append).
        bool holds_block() const noexcept { return data_ != nullptr; }

        // Hands the block, with a NUL after the bytes, to the buffer and
        // leaves this empty; a null buffer pointer releases the block.
        // Allocates only to make a block when none is held: false when that
        // fails, the buffer then left {NULL, 0}.
        bool release_to(mvt_buffer* buffer) noexcept;

    private:
        char* data_ = nullptr;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;  // bytes before the NUL's place
    };

    // write_call_outputs with the output handed over as it is.
    bool write_call_outputs(std::string_view result_text, engine_bytes& output_bytes, mvt_buffer* result,
                            mvt_buffer* output) noexcept;
    // The same with the result text handed over as it is too.
    bool write_call_outputs(engine_bytes& result_text, engine_bytes& output_bytes, mvt_buffer* result,
                            mvt_buffer* output) noexcept;

    // Hands the heap's whole free pages back to the system, where the heap
    // keeps them otherwise (glibc's, whose freed memory among blocks in use
    // stays with the process): for a call that frees much before it
    // allocates its largest blocks. It frees nothing in use.
    void give_back_free_pages() noexcept;

    // Test seam: the n-th allocation from now on fails (1 is the next one);
    // 0 lets every allocation through again.
    void fail_engine_allocation_after(std::uint64_t n) noexcept;
}
