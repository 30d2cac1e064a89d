// The fold of words that single blanks join, put together from the words'
// folds, against fold_text of the same bytes.
#include "engine/detect/names/spaced_word_fold.h"

#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace
{
    TEST(fold_spaced_words, no_letter_folds_to_nothing_or_to_a_blank)
    {
        // What the joined fold rests on: a letter alone folds to one byte
        // or more, none of them a blank.
        for (std::uint32_t c = 0; c < 0x110000; ++c) {
            if (!is_letter(c))
                continue;
            std::string utf8;
            append_utf8(utf8, c);
            const std::string folded = fold_text(utf8);
            EXPECT_FALSE(folded.empty()) << std::hex << c;
            EXPECT_EQ(folded.find(' '), std::string::npos) << std::hex << c;
        }
    }

    TEST(fold_spaced_words, every_run_of_words_folds_as_its_bytes_do)
    {
        // Runs joined by one blank and runs that are not (two blanks, a
        // no-break space, a tab, a hyphen, a soft hyphen inside a word, a
        // combining accent after a word, ligatures and letters beyond ASCII).
        const char* texts[] = {
            "Paul Vodizu",
            "Jean Pierre de la Fontaine",
            "Paul  Vodizu",
            "Paul\u00A0Vodizu",
            "Paul\tVodizu",
            "Jean-Pierre Durand",
            "l'Avocat Vodizu",
            "Vo\u00ADdizu Paul",
            "Rene\u0301 Vodizu",
            "\u00C9lodie \u0152uvre \u00C6sir \u1E9E\u00DF",
            "\u0391\u03BB\u03AD\u03BE\u03B1\u03BD\u03B4\u03C1\u03BF\u03C2 \u041F\u0430\u0432\u0435\u043B",
            "Paul 12 Vodizu",
            "ANNE WU mARIE",
            // Words of one to twenty bytes, each length copied its own way.
            "A Bc Cde Defg Efghi Fghijk Ghijklm Hijklmno Ijklmnopq Jklmnopqrs Klmnopqrstu Lmnopqrstuvw Mnopqrstuvwxy Nopqrstuvwxyza Opqrstuvwxyzabc Pqrstuvwxyzabcde Qrstuvwxyzabcdefg Rstuvwxyzabcdefghi Stuvwxyzabcdefghijk Tuvwxyzabcdefghijklm",
        };
        for (const char* t : texts) {
            const std::string text = t;
            const decoded_text decoded(text, true);
            const dlib::word_tokens tokens = dlib::tokenize_words(decoded);
            const std::vector<dlib::word_token>& words = tokens;
            for (std::size_t first = 0; first < words.size(); ++first) {
                for (std::size_t last = first; last < words.size(); ++last) {
                    std::string joined = "unchanged";
                    const bool made = dlib::fold_spaced_words(
                        text, decoded, std::span<const dlib::word_token>(words.data() + first, last - first + 1),
                        joined);
                    const std::uint64_t from = decoded.offsets[words[first].begin];
                    const std::string bytes = text.substr(from, decoded.offsets[words[last].end] - from);
                    if (made) {
                        EXPECT_EQ(joined, fold_text(bytes)) << t << " words " << first << " to " << last;
                    } else {
                        EXPECT_EQ(joined, "unchanged") << t;
                        // Refused only where the bytes are not words joined
                        // by single blanks.
                        EXPECT_TRUE(first != last || bytes != words[first].text) << t << " word " << first;
                    }
                }
            }
        }
        // Taken where it applies.
        const std::string text = "Paul Vodizu Durand";
        const decoded_text decoded(text, true);
        const dlib::word_tokens tokens = dlib::tokenize_words(decoded);
        std::string joined;
        ASSERT_TRUE(dlib::fold_spaced_words(text, decoded, std::span<const dlib::word_token>(tokens.list()), joined));
        EXPECT_EQ(joined, "paul vodizu durand");
        EXPECT_FALSE(dlib::fold_spaced_words(text, decoded, std::span<const dlib::word_token>(), joined));
    }
}
