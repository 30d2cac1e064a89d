#include "engine/detect/lists/word_set.h"

namespace dlib
{
    namespace
    {
        bool is_white(char c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        }
    }

    word_set make_word_set(const char* literal)
    {
        word_set set;
        const char* p = literal;
        while (*p != '\0') {
            while (*p != '\0' && is_white(*p)) ++p;
            const char* start = p;
            while (*p != '\0' && !is_white(*p)) ++p;
            if (p != start) set.insert(std::string_view(start, static_cast<std::size_t>(p - start)));
        }
        return set;
    }

    word_set make_phrase_set(const char* literal)
    {
        word_set set;
        const char* start = literal;
        for (const char* p = literal;; ++p) {
            if (*p == '|' || *p == '\0') {
                if (p != start) set.insert(std::string_view(start, static_cast<std::size_t>(p - start)));
                if (*p == '\0') break;
                start = p + 1;
            }
        }
        return set;
    }
}
