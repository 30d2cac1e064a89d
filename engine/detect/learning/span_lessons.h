// The values a document's accepted spans have taught already, each with how
// it was learned (its kind and the flags the learning step reads). The
// memory only grows over a document, so a value learned a second time the
// same way changes nothing: the learning step passes each value it finds
// here, however many texts of the document name it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    class span_lessons
    {
    public:
        // The bytes of values kept at most: past them, a value not kept
        // is learned each time it is met, which costs time alone.
        static constexpr std::size_t max_value_bytes = std::size_t{1} << 22;

        // True unless value was met with how (never 0) since clear; keeps
        // it while there is room.
        bool first_time(std::string_view value, std::uint32_t how);

        void clear() noexcept;

    private:
        // An open table at most half full; how 0 marks an empty slot.
        struct slot
        {
            std::uint64_t hash = 0;
            std::uint32_t at = 0;  // of the value in bytes
            std::uint32_t size = 0;
            std::uint32_t how = 0;
        };
        void grow();
        std::vector<slot> slots;
        std::size_t used = 0;
        std::string bytes;
    };
}
