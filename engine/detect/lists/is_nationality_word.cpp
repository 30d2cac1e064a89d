// The nationality test: a listed nationality word or phrase, or a German
// adjective made of a listed stem and one of its endings (deutschen,
// franzosischer, spanische).
#include "engine/detect/lists/word_list_catalogue.h"

namespace dlib
{
    bool is_nationality_word(std::string_view folded)
    {
        const word_set& words = nationality_words();
        if (words.contains(folded))
            return true;
        for (const std::string_view ending : {"e", "er", "es", "en", "em"}) {
            if (folded.size() <= ending.size() + 4 || !folded.ends_with(ending))
                continue;
            const std::string_view stem = folded.substr(0, folded.size() - ending.size());
            if ((stem == "deutsch" || stem.ends_with("isch")) && words.contains(stem))
                return true;
        }
        return false;
    }
}
