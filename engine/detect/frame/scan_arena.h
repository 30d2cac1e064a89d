// Storage for the scans a detector keeps from its learning pass for the
// detection pass over the same texts. They are many small vectors, made one
// text after the other and freed in about the same order; from the ordinary
// heap they would lie among the detector's long-lived memory, whose pages
// the heap then cannot give back once they are freed. Taken in turn from
// blocks of their own, they lie together, and a block goes back whole once
// nothing in it is in use.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace dlib
{
    class scan_arena
    {
    public:
        static constexpr std::size_t block_size = std::size_t{1} << 20;
        // Larger pieces come from the ordinary heap.
        static constexpr std::size_t largest_piece = block_size / 8;
        static constexpr std::size_t piece_alignment = 16;

        scan_arena() noexcept = default;
        // A copy starts with no block of its own: an arena serves one detector.
        scan_arena(const scan_arena&) noexcept {}
        scan_arena& operator=(const scan_arena&) noexcept { return *this; }
        ~scan_arena() { drop_current(); }

        // Room for bytes (at most largest_piece), aligned to piece_alignment.
        // Not for concurrent callers.
        void* allocate(std::size_t bytes)
        {
            bytes = (bytes + piece_alignment - 1) / piece_alignment * piece_alignment;
            if (current_ == nullptr || block_size - used_ < bytes) {
                drop_current();
                void* block = ::operator new(block_size, std::align_val_t(block_size));
                current_ = new (block) block_head{};
                used_ = head_bytes;
            }
            current_->uses.fetch_add(1, std::memory_order_relaxed);
            void* piece = reinterpret_cast<char*>(current_) + used_;
            used_ += bytes;
            return piece;
        }

        // Gives back a piece of allocate; from any thread.
        static void release(void* piece) noexcept
        {
            const auto address = reinterpret_cast<std::uintptr_t>(piece);
            release_use(reinterpret_cast<block_head*>(address & ~std::uintptr_t{block_size - 1}));
        }

        // Takes no more from the current block, which goes back once its
        // pieces are released.
        void drop_current() noexcept
        {
            if (current_ != nullptr)
                release_use(current_);
            current_ = nullptr;
            used_ = 0;
        }

    private:
        // At the start of each block: its pieces in use, plus one while the
        // arena takes from it.
        struct block_head
        {
            std::atomic<std::size_t> uses{1};
        };
        static constexpr std::size_t head_bytes =
            (sizeof(block_head) + piece_alignment - 1) / piece_alignment * piece_alignment;

        static void release_use(block_head* head) noexcept
        {
            if (head->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                head->~block_head();
                ::operator delete(static_cast<void*>(head), std::align_val_t(block_size));
            }
        }

        block_head* current_ = nullptr;
        std::size_t used_ = 0;
    };

    // An allocator that takes from a scan_arena, or from the ordinary heap
    // when it has none (the default). A container made or assigned as a copy
    // keeps to the ordinary heap, so that only the arena's owner, which
    // moves what it built there, allocates from it.
    template <typename T>
    struct scan_allocator
    {
        using value_type = T;
        using propagate_on_container_copy_assignment = std::false_type;
        using propagate_on_container_move_assignment = std::true_type;
        using propagate_on_container_swap = std::true_type;
        using is_always_equal = std::false_type;

        scan_arena* arena = nullptr;

        scan_allocator() noexcept = default;
        explicit scan_allocator(scan_arena* from) noexcept : arena(from) {}
        template <typename U>
        scan_allocator(const scan_allocator<U>& other) noexcept : arena(other.arena)
        {
        }

        scan_allocator select_on_container_copy_construction() const noexcept { return {}; }

        T* allocate(std::size_t n)
        {
            if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
                throw std::bad_array_new_length();
            if (from_arena(n))
                return static_cast<T*>(arena->allocate(n * sizeof(T)));
            return static_cast<T*>(::operator new(n * sizeof(T)));
        }

        void deallocate(T* p, std::size_t n) noexcept
        {
            if (from_arena(n))
                scan_arena::release(p);
            else
                ::operator delete(static_cast<void*>(p));
        }

        template <typename U>
        bool operator==(const scan_allocator<U>& other) const noexcept
        {
            return arena == other.arena;
        }
        template <typename U>
        bool operator!=(const scan_allocator<U>& other) const noexcept
        {
            return arena != other.arena;
        }

    private:
        // The same answer for a piece's allocation and its release.
        bool from_arena(std::size_t n) const noexcept
        {
            return arena != nullptr && alignof(T) <= scan_arena::piece_alignment &&
                   n * sizeof(T) <= scan_arena::largest_piece;
        }
    };

    template <typename T>
    using scan_vector = std::vector<T, scan_allocator<T>>;
}
