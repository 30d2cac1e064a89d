#include "engine/detect/names/recent_list_flags.h"

#include <vector>

namespace dlib
{
    namespace recent_list_detail
    {
        // Apart from the look-up, so that a kept answer costs no more than
        // the hash and one comparison.
        std::uint32_t work_out(answer* table, std::string_view folded, std::uint64_t key)
        {
            answer& slot = table[slot_of(folded.size(), key)];
            const std::uint32_t flags = word_list_flags(folded);
            slot.word.assign(folded);
            slot.key = key;
            slot.flags = flags;
            return flags;
        }

        namespace
        {
            // The thread's table, made on its first word and freed when the
            // thread ends.
            [[gnu::noinline]] answer* make_answers()
            {
                thread_local std::vector<answer> answers(std::size_t{1} << slot_bits);
                return answers.data();
            }

            // A plain pointer, read without the guard of a table built on
            // first use.
            thread_local answer* thread_answers = nullptr;
        }
    }

    recent_list_detail::answer* recent_list_table()
    {
        if (recent_list_detail::thread_answers == nullptr) [[unlikely]]
            recent_list_detail::thread_answers = recent_list_detail::make_answers();
        return recent_list_detail::thread_answers;
    }

    std::uint32_t recent_word_list_flags(std::string_view folded)
    {
        return recent_word_list_flags(recent_list_table(), folded);
    }
}
