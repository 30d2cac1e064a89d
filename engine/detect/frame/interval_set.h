// The disjoint occupied ranges of the rule pass, begin -> end in code
// points, kept sorted by begin in chunks of at most chunk_ranges ranges.
// It answers as an ordered map of begins would (the part of one that the
// pass and its final passes use), but its ranges lie side by side: a
// question is a binary search over the chunks' first begins and one over a
// chunk, and a range put in the middle moves at most a chunk's ranges, with
// a full chunk split in two. A range put after the last of a full chunk
// starts a new chunk instead, so that ranges put by rising begin fill
// chunks whole. An insertion or erasure may leave every iterator invalid.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory_resource>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace dlib
{
    class interval_set
    {
    public:
        using key_type = std::uint64_t;
        using mapped_type = std::uint64_t;
        using value_type = std::pair<std::uint64_t, std::uint64_t>;
        using size_type = std::size_t;

        // The most ranges a chunk holds.
        static constexpr std::uint32_t chunk_ranges = 32;

    private:
        // A chunk in order: the begin of its first range, where its ranges
        // lie in slots_ (at slot * chunk_ranges) and how many it holds,
        // never none.
        struct chunk
        {
            std::uint64_t first;
            std::uint32_t slot;
            std::uint32_t size;
        };

        template <bool Const>
        class basic_iterator
        {
        public:
            using set_type = std::conditional_t<Const, const interval_set, interval_set>;
            using iterator_category = std::bidirectional_iterator_tag;
            using value_type = interval_set::value_type;
            using difference_type = std::ptrdiff_t;
            using reference = std::conditional_t<Const, const value_type&, value_type&>;
            using pointer = std::conditional_t<Const, const value_type*, value_type*>;

            basic_iterator() = default;
            basic_iterator(set_type* set, std::size_t index, std::uint32_t place) noexcept
                : set_(set), index_(index), place_(place)
            {
            }
            // An iterator converts to a const_iterator.
            template <bool C = Const, typename = std::enable_if_t<C>>
            basic_iterator(const basic_iterator<false>& other) noexcept
                : set_(other.set_), index_(other.index_), place_(other.place_)
            {
            }

            reference operator*() const noexcept { return set_->range_at(index_, place_); }
            pointer operator->() const noexcept { return &set_->range_at(index_, place_); }

            basic_iterator& operator++() noexcept
            {
                if (++place_ == set_->chunks_[index_].size) {
                    ++index_;
                    place_ = 0;
                }
                return *this;
            }
            basic_iterator operator++(int) noexcept
            {
                basic_iterator before = *this;
                ++*this;
                return before;
            }
            basic_iterator& operator--() noexcept
            {
                if (place_ == 0) {
                    --index_;
                    place_ = set_->chunks_[index_].size;
                }
                --place_;
                return *this;
            }
            basic_iterator operator--(int) noexcept
            {
                basic_iterator before = *this;
                --*this;
                return before;
            }

            friend bool operator==(const basic_iterator& a, const basic_iterator& b) noexcept
            {
                return a.index_ == b.index_ && a.place_ == b.place_;
            }
            friend bool operator!=(const basic_iterator& a, const basic_iterator& b) noexcept { return !(a == b); }

        private:
            friend class interval_set;
            friend class basic_iterator<true>;
            set_type* set_ = nullptr;
            std::size_t index_ = 0;   // the chunk in order; chunks_.size() at the end
            std::uint32_t place_ = 0; // the range in the chunk; 0 at the end
        };

    public:
        using iterator = basic_iterator<false>;
        using const_iterator = basic_iterator<true>;

        interval_set() = default;
        // The storage comes from the resource: the rule pass gives a pool
        // that it frees whole when the pass ends.
        explicit interval_set(std::pmr::memory_resource* resource)
            : chunks_(resource), slots_(resource)
        {
        }
        // The ranges in any order; of two that begin alike, the first.
        interval_set(std::initializer_list<value_type> ranges)
        {
            for (const value_type& r : ranges) {
                const iterator it = lower_bound(r.first);
                if (it == end() || it->first != r.first)
                    insert_at(it, r.first, r.second);
            }
        }
        interval_set(const interval_set&) = default;
        interval_set& operator=(const interval_set&) = default;

        iterator begin() noexcept { return {this, 0, 0}; }
        iterator end() noexcept { return {this, chunks_.size(), 0}; }
        const_iterator begin() const noexcept { return {this, 0, 0}; }
        const_iterator end() const noexcept { return {this, chunks_.size(), 0}; }
        bool empty() const noexcept { return chunks_.empty(); }
        size_type size() const noexcept
        {
            size_type count = 0;
            for (const chunk& c : chunks_)
                count += c.size;
            return count;
        }

        // The first range that begins at or after key.
        iterator lower_bound(key_type key) noexcept
        {
            const auto [index, place] = find_place(key);
            return {this, index, place};
        }
        const_iterator lower_bound(key_type key) const noexcept
        {
            const auto [index, place] = find_place(key);
            return {this, index, place};
        }

        // The range that begins at key, or end().
        iterator find(key_type key) noexcept
        {
            const iterator it = lower_bound(key);
            return it != end() && it->first == key ? it : end();
        }
        const_iterator find(key_type key) const noexcept
        {
            const const_iterator it = lower_bound(key);
            return it != end() && it->first == key ? it : end();
        }

        // True when [begin, end) overlaps no range of the set: the range
        // before the first that begins at or after end ends by begin.
        bool is_free(key_type begin, key_type end) const noexcept
        {
            std::pair<std::size_t, std::uint32_t> place;
            return free_place(begin, end, place);
        }
        // As is_free, and place is left at lower_bound(end), where a range
        // of [begin, end) goes when it is free.
        bool is_free(key_type begin, key_type end, const_iterator& place) const noexcept
        {
            std::pair<std::size_t, std::uint32_t> found;
            const bool free = free_place(begin, end, found);
            place = const_iterator(this, found.first, found.second);
            return free;
        }

        // The end of the range that begins at key, which must be there.
        mapped_type& at(key_type key)
        {
            const iterator it = find(key);
            if (it == end())
                throw std::out_of_range("interval_set::at: no range begins there");
            return it->second;
        }
        const mapped_type& at(key_type key) const
        {
            const const_iterator it = find(key);
            if (it == end())
                throw std::out_of_range("interval_set::at: no range begins there");
            return it->second;
        }

        // The end of the range that begins at key, a range [key, 0) put
        // there first when none begins there.
        mapped_type& operator[](key_type key)
        {
            iterator it = lower_bound(key);
            if (it == end() || it->first != key)
                it = insert_at(it, key, 0);
            return it->second;
        }

        // Puts [key, value) at place, which is lower_bound(key) where no
        // range begins at key. The range put.
        iterator insert_at(const_iterator place, key_type key, mapped_type value)
        {
            std::size_t index = place.index_;
            std::uint32_t at = place.place_;
            if (at == 0) {
                if (index == 0) {
                    if (chunks_.empty())
                        add_chunk(0, key);
                } else {
                    // After the last range of the chunk before.
                    --index;
                    at = chunks_[index].size;
                }
            }
            if (chunks_[index].size == chunk_ranges) {
                if (at == chunk_ranges) {
                    // After the chunk's last range: a new chunk, the full one
                    // kept whole, which ranges put by rising begin fill.
                    add_chunk(++index, key);
                    at = 0;
                } else {
                    split(index);
                    constexpr std::uint32_t half = chunk_ranges / 2;
                    if (at > half) {
                        ++index;
                        at -= half;
                    }
                }
            }
            chunk& c = chunks_[index];
            value_type* const first = slots_.data() + std::size_t{c.slot} * chunk_ranges;
            std::move_backward(first + at, first + c.size, first + c.size + 1);
            first[at] = value_type{key, value};
            ++c.size;
            if (at == 0)
                c.first = key;
            return {this, index, at};
        }

        // Puts [key, value) after every range, all of which begin before key.
        [[gnu::noinline]] void push_back(key_type key, mapped_type value)
        {
            if (chunks_.empty() || chunks_.back().size == chunk_ranges)
                add_chunk(chunks_.size(), key);
            chunk& c = chunks_.back();
            slots_[std::size_t{c.slot} * chunk_ranges + c.size] = value_type{key, value};
            ++c.size;
        }

        // Takes room for count ranges put by rising begin.
        void reserve(size_type count)
        {
            const size_type chunks = count / chunk_ranges + 1;
            chunks_.reserve(chunks);
            slots_.reserve(chunks * chunk_ranges);
        }

        // Erases the range that begins at key; how many were erased.
        size_type erase(key_type key)
        {
            const iterator it = find(key);
            if (it == end())
                return 0;
            chunk& c = chunks_[it.index_];
            value_type* const first = slots_.data() + std::size_t{c.slot} * chunk_ranges;
            std::move(first + it.place_ + 1, first + c.size, first + it.place_);
            if (--c.size == 0) {
                // Its slots are not used again: the set lives for a pass.
                chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(it.index_));
            } else if (it.place_ == 0) {
                c.first = first[0].first;
            }
            return 1;
        }

        friend bool operator==(const interval_set& a, const interval_set& b)
        {
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        }
        friend bool operator!=(const interval_set& a, const interval_set& b) { return !(a == b); }

    private:
        value_type& range_at(std::size_t index, std::uint32_t place) noexcept
        {
            return slots_[std::size_t{chunks_[index].slot} * chunk_ranges + place];
        }
        const value_type& range_at(std::size_t index, std::uint32_t place) const noexcept
        {
            return slots_[std::size_t{chunks_[index].slot} * chunk_ranges + place];
        }

        // The chunk and place of the first range that begins at or after
        // key, as an iterator holds them.
        std::pair<std::size_t, std::uint32_t> find_place(key_type key) const noexcept
        {
            // The last chunk whose first range begins at or before key.
            const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), key,
                                                [](key_type k, const chunk& c) { return k < c.first; });
            if (after == chunks_.begin())
                return {0, 0};
            const std::size_t index = static_cast<std::size_t>(after - chunks_.begin()) - 1;
            const chunk& c = *(after - 1);
            const value_type* const first = slots_.data() + std::size_t{c.slot} * chunk_ranges;
            const value_type* const found = std::lower_bound(
                first, first + c.size, key, [](const value_type& r, key_type k) { return r.first < k; });
            const std::uint32_t place = static_cast<std::uint32_t>(found - first);
            if (place == c.size)
                return {index + 1, 0};
            return {index, place};
        }

        // What is_free answers, with the chunk and place of lower_bound(end).
        bool free_place(key_type begin, key_type end, std::pair<std::size_t, std::uint32_t>& place) const noexcept
        {
            // The last chunk whose first range begins before end.
            const auto after = std::lower_bound(chunks_.begin(), chunks_.end(), end,
                                                [](const chunk& c, key_type k) { return c.first < k; });
            if (after == chunks_.begin()) {
                place = {0, 0};
                return true;
            }
            const std::size_t index = static_cast<std::size_t>(after - chunks_.begin()) - 1;
            const chunk& c = after[-1];
            const value_type* const first = slots_.data() + std::size_t{c.slot} * chunk_ranges;
            const value_type* const last = std::lower_bound(
                first + 1, first + c.size, end, [](const value_type& r, key_type k) { return r.first < k; });
            const std::uint32_t at = static_cast<std::uint32_t>(last - first);
            place = at == c.size ? std::pair<std::size_t, std::uint32_t>{index + 1, 0}
                                 : std::pair<std::size_t, std::uint32_t>{index, at};
            return last[-1].second <= begin;
        }

        // Puts an empty chunk at index in order, its ranges to begin at first.
        void add_chunk(std::size_t index, key_type first)
        {
            const auto slot = static_cast<std::uint32_t>(slots_.size() / chunk_ranges);
            slots_.resize(slots_.size() + chunk_ranges);
            chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(index), chunk{first, slot, 0});
        }

        // Moves the upper half of the full chunk at index into a new chunk after it.
        void split(std::size_t index)
        {
            constexpr std::uint32_t half = chunk_ranges / 2;
            add_chunk(index + 1, 0);
            chunk& low = chunks_[index];
            chunk& high = chunks_[index + 1];
            value_type* const from = slots_.data() + std::size_t{low.slot} * chunk_ranges + half;
            std::copy(from, from + (chunk_ranges - half), slots_.data() + std::size_t{high.slot} * chunk_ranges);
            low.size = half;
            high.size = chunk_ranges - half;
            high.first = from[0].first;
        }

        std::pmr::vector<chunk> chunks_;     // the chunks in order of their ranges
        std::pmr::vector<value_type> slots_; // the chunks' ranges, chunk_ranges a chunk
    };
}
