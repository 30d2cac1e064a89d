/*
 * Puts the same cue questions to one shared window object and to has_cue_before, and expects equal
 * answers for each index, window size and cue list.
 */
#include "engine/detect/frame/cue_windows.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
    // The cached windows must answer exactly as the uncached search does.
    TEST(cue_windows, answers_as_the_direct_search)
    {
        const decoded_text text("Numéro de sécurité sociale: 1 85 05; N° client 42, IBAN FR76 tél. 06 12", true);
        const std::array<std::string_view, 3> social = {"securite sociale", "nir", "secu*"};
        const std::array<std::string_view, 2> client = {"client", "n"};
        const std::array<std::string_view, 2> phone = {"tel", "telephone"};
        const std::array<cue_list, 3> lists = {cue_list(social), cue_list(client), cue_list(phone)};
        dlib::cue_windows cues(text);
        // Runs two positions past the end of the text, so both searches must also agree on an
        // index out of range.
        for (std::size_t index = 0; index <= text.size() + 2; ++index)
            for (const std::size_t window : {0u, 24u, 48u})
                for (const cue_list& list : lists)
                    EXPECT_EQ(cues.has_cue_before(index, list, window), has_cue_before(text, index, list, window))
                        << index << " " << window;
        // The colon is at index 26, so 26 code points back reaches index 0.
        EXPECT_EQ(cues.folded_window(26, 26), "numero de securite sociale");
    }
}
