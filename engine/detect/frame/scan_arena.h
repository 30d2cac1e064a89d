// Storage for the scans a detector keeps from its learning pass for the
// detection pass over the same texts: one small piece a text, made one text
// after the other and freed in about the same order. From the ordinary heap
// they would lie among the detector's long-lived memory, whose pages the
// heap then cannot give back once they are freed. Taken in turn from blocks
// of their own, they lie together, and a block goes back whole once nothing
// in it is in use.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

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

    // A vector of the scans' plain records in 16 bytes: it owns a block of
    // the ordinary heap while a pass fills it, or views elements laid out
    // by its owner (a kept record, which holds itself and all its vectors in
    // one piece; see borrowing). A copy always owns its elements.
    template <typename T>
    class scan_vector
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

    public:
        using value_type = T;
        using size_type = std::size_t;
        using iterator = T*;
        using const_iterator = const T*;
        using reference = T&;
        using const_reference = const T&;

        scan_vector() noexcept = default;
        scan_vector(const scan_vector& other) { assign(other.begin(), other.end()); }
        scan_vector(scan_vector&& other) noexcept
            : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
              capacity_(std::exchange(other.capacity_, 0))
        {
        }
        scan_vector& operator=(const scan_vector& other)
        {
            if (this != &other)
                assign(other.begin(), other.end());
            return *this;
        }
        scan_vector& operator=(scan_vector&& other) noexcept
        {
            if (this != &other) {
                free();
                data_ = std::exchange(other.data_, nullptr);
                size_ = std::exchange(other.size_, 0);
                capacity_ = std::exchange(other.capacity_, 0);
            }
            return *this;
        }
        ~scan_vector() { free(); }

        // The n elements at data, which stay the caller's.
        static scan_vector borrowing(T* data, size_type n)
        {
            scan_vector v;
            v.data_ = n != 0 ? data : nullptr;
            v.size_ = checked(n);
            return v;
        }

        template <typename Iterator>
        void assign(Iterator first, Iterator last)
        {
            const auto n = static_cast<size_type>(std::distance(first, last));
            if (!owned() || n > capacity_) {
                T* block = n != 0 ? static_cast<T*>(::operator new(checked(n) * sizeof(T))) : nullptr;
                std::copy(first, last, block);
                free();
                data_ = block;
                capacity_ = static_cast<std::uint32_t>(n);
            } else {
                std::copy(first, last, data_);
            }
            size_ = static_cast<std::uint32_t>(n);
        }

        void push_back(const T& value)
        {
            if (!owned() || size_ == capacity_) {
                const T copy = value;  // value may lie in the old block
                grow(size_ + size_type{size_ / 2} + 4);
                data_[size_++] = copy;
                return;
            }
            data_[size_++] = value;
        }

        // Fewer elements: the first n stay.
        void resize(size_type n) noexcept
        {
            if (n < size_)
                size_ = static_cast<std::uint32_t>(n);
        }
        iterator erase(const_iterator first, const_iterator last) noexcept
        {
            T* to = data_ + (first - data_);
            const T* end_now = data_ + size_;
            T* moved_end = std::copy(const_cast<T*>(last), const_cast<T*>(end_now), to);
            size_ = static_cast<std::uint32_t>(moved_end - data_);
            return to;
        }

        size_type size() const noexcept { return size_; }
        size_type capacity() const noexcept { return capacity_; }
        bool empty() const noexcept { return size_ == 0; }
        T* data() noexcept { return data_; }
        const T* data() const noexcept { return data_; }
        iterator begin() noexcept { return data_; }
        iterator end() noexcept { return data_ + size_; }
        const_iterator begin() const noexcept { return data_; }
        const_iterator end() const noexcept { return data_ + size_; }
        T& operator[](size_type k) noexcept { return data_[k]; }
        const T& operator[](size_type k) const noexcept { return data_[k]; }
        T& front() noexcept { return data_[0]; }
        const T& front() const noexcept { return data_[0]; }
        friend bool operator==(const scan_vector& a, const scan_vector& b)
        {
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        }

    private:
        // A borrowed vector has no capacity of its own.
        bool owned() const noexcept { return capacity_ != 0; }
        static size_type checked(size_type n)
        {
            if (n > std::numeric_limits<std::uint32_t>::max() / 2)
                throw std::length_error("scan_vector: too many elements");
            return n;
        }
        void grow(size_type capacity)
        {
            T* block = static_cast<T*>(::operator new(checked(capacity) * sizeof(T)));
            std::copy(begin(), end(), block);
            free();
            data_ = block;
            capacity_ = static_cast<std::uint32_t>(capacity);
        }
        void free() noexcept
        {
            if (owned())
                ::operator delete(static_cast<void*>(data_));
            data_ = nullptr;
            capacity_ = 0;
        }

        T* data_ = nullptr;
        std::uint32_t size_ = 0;
        std::uint32_t capacity_ = 0;
    };
}
